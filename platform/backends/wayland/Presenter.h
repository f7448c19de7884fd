#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/backends/shared/MirrorGeometry.h"
#include "platform/backends/wayland/ColourLayer.h"
#include "platform/backends/wayland/OutputSurface.h"
#include "platform/backends/wayland/ShmBuffer.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Surface.h"

// Shows the program's screen on one output's surface, through wl_shm buffers.
//
// The screen is shown as it is where the surface's buffers have its size (the main output),
// and otherwise scaled with its aspect kept and centred on black (TMirrorScaler), so the
// same presenter serves the main output and the mirrors.
//
//   screen (ours) --changed rects--> buffer A or B (shared) --commit, damage--> compositor
//                 --one colour-----> colour layer (1x1, scaled)
//
// What changed on the screen is kept in screen coordinates: once as what the compositor has
// not been shown yet, and once per buffer as what that buffer lacks. A buffer is written only
// while the compositor does not hold it, and only where it lacks something, so a buffer that
// sat out a present catches up on its next use; the second buffer is made only when the
// first is held at a present. A commit asks for a frame callback, and no other commit is
// made before it comes: changes made meanwhile are shown together at the next frame.
class TOutputPresenter {
public:
    TOutputPresenter(TWaylandConnection& connection, TOutputSurface& surface);
    TOutputPresenter(const TOutputPresenter&) = delete;
    TOutputPresenter& operator=(const TOutputPresenter&) = delete;

    // Notes that area (screen coordinates) of the screen changed.
    void Changed(const PixmanRegion& area);
    // Shows what changed of screen, if the compositor is ready for it (configured, the last
    // frame done, a buffer free); otherwise it waits for the next call. nowMs is the
    // display's clock.
    void Show(const TSurface& screen, int64_t nowMs);
    // When Show should be called again though nothing arrives: a frame callback that has not
    // come for FrameWaitMs is not waited for any longer (compositors send none for a surface
    // they do not draw, and a mirror must not stop because of that). Nothing: no such time.
    std::optional<int64_t> WakeAtMs() const;
    static constexpr int64_t FrameWaitMs = 1000;
    // True iff a commit's frame callback has not come yet.
    bool AwaitsFrame() const { return bool(Frame); }
    // True iff something waits to be shown.
    bool Waiting() const { return !Unshown.Empty() || Whole || Target.ResizePending(); }

private:
    static void FrameDone(void* data, wl_callback* callback, uint32_t time);
    // Re-makes what depends on the buffer size or the screen size.
    void Reset(const TSurface& screen);
    bool ShowColour(Pixel colour, int64_t nowMs);
    // Writes what buffer i lacks; returns false when it cannot be had.
    bool Fill(int i, const TSurface& screen);
    // The buffer to write for a present: -1 when both are held.
    int FreeBuffer();
    // The area of the surface that shows the screen, in surface coordinates.
    RECT PictureArea() const;
    void Commit(int i, int64_t nowMs);
    void AskFrame(int64_t nowMs);

    TWaylandConnection& Connection;
    TOutputSurface& Target;
    TColourLayer Layer;
    std::array<TShmBuffer, 2> Buffers;
    std::array<PixmanRegion, 2> Lacks;      // per buffer, screen coordinates
    std::array<bool, 2> Blank{true, true};  // never written: lacks everything
    PixmanRegion Unshown;                   // screen coordinates
    bool Whole = true;                      // the whole surface waits to be shown
    std::optional<TMirrorScaler> Scaler;    // when the buffers' size is not the screen's
    int ScreenW = 0, ScreenH = 0;
    TWl<wl_callback> Frame;
    int64_t FrameAskedMs = 0;  // when the frame callback was asked for
    bool ShowsScreen = false;  // the surface has shown a buffer of the screen
};
