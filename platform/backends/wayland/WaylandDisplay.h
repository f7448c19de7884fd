#pragma once

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/backends/shared/FailureBox.h"
#include "platform/backends/shared/KeyMap.h"
#include "platform/backends/shared/Wait.h"
#include "platform/backends/wayland/BoxSurface.h"
#include "platform/backends/wayland/Connection.h"
#include "platform/backends/wayland/Cursor.h"
#include "platform/backends/wayland/OutputSurface.h"
#include "platform/backends/wayland/Presenter.h"

// The program's display on a Wayland compositor.
//
// The screen is the first output the compositor announced (Wayland names no primary), at
// its mode's size in device pixels, read once. Every output gets a surface of its own that
// covers it (TOutputSurface); the main output shows the screen pixel for pixel, the others
// show it scaled with its aspect kept, centred on black, and outputs that come, go or change
// their mode are followed while the program runs.
//
// Keys are handled on any of the program's surfaces. The program ends on a key's press, but
// the display keeps its surfaces and the keyboard until every key is up (2 s at most), so
// that no part of the chord reaches the window that gets the keyboard next. Where the layer
// shell gives the keyboard, a compositor that hands it to a later window (KWin) is asked for
// it back once it has been away from every surface of the program for a moment.
//
// A close from the compositor (a toplevel's close, a layer surface ended while its output
// stays) and SIGTERM or SIGINT are Close events; a compositor that goes away ends the process
// with exit status 1 (TWaylandConnection::Lost).
class TWaylandDisplay final : public TDisplay, private TOutputsListener, private TInputSink {
public:
    explicit TWaylandDisplay(std::unique_ptr<TWaylandConnection> connection);
    ~TWaylandDisplay() override;
    TWaylandDisplay(const TWaylandDisplay&) = delete;
    TWaylandDisplay& operator=(const TWaylandDisplay&) = delete;

    int ScreenWidth() override;
    int ScreenHeight() override;
    void OpenWindow() override;
    void CloseWindow() override;
    TSurface* Screen() override { return Surface ? &*Surface : nullptr; }
    TClock& Clock() override { return Monotonic; }
    std::optional<TDisplayEvent> WaitEvent(std::optional<int64_t> deadlineMs) override;
    void Present() override;
    void SetCursor(const TCursorShape* shape) override;
    TMessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                                 TMessageBoxButtons buttons) override;

    // What the tests look at: how many outputs have a surface of the program, and whether
    // the layer shell holds them.
    size_t SurfaceCount() const { return Views.size(); }
    bool OnLayerShell() const { return Connection->LayerShell() != nullptr; }
    // True iff every output's surface was configured and shows all that was presented.
    bool AllShown() const;
    // True iff the keyboard is on one of the program's surfaces.
    bool HasKeyboard() const { return KeyboardOnUs(); }
    // True iff a key pressed while the keyboard was on the program is still down.
    bool KeysHeld() const { return !Held.AllUp(); }

    // How long the keyboard may be away from every surface before it is asked back, ms.
    static constexpr int64_t HandBackAfterMs = 50;
    // How long between two asks while it stays away, ms.
    static constexpr int64_t HandBackAgainMs = 1000;
    // A wait for an event that ends within this many ms does not wake for the compositor
    // (input is read when it ends).
    static constexpr int64_t QuietSleepMs = 25;
    // The same while a commit's frame callback is due (one step of the colours: 200 ms).
    static constexpr int64_t QuietAfterCommitMs = 250;
    // A wait whose deadline has passed reads the socket only if it was last read this many
    // ms ago or more.
    static constexpr int64_t ReadAgainMs = 2;

private:
    struct TView {
        std::unique_ptr<TOutputSurface> Surface;
        std::unique_ptr<TOutputPresenter> Presenter;
    };

    // The screen's output: the first announced that has a mode.
    TWaylandOutput* MainOutput() const;
    // Reads the screen size from the main output, once, waiting for its mode if need be.
    void MeasureScreen();
    void AddView(TWaylandOutput& output);
    // Handles what the last dispatch changed: surfaces closed, presents that can go on now,
    // the failure box.
    void AfterDispatch();
    void ShowWaiting();
    void QueueClose();
    bool IsOurs(wl_surface* surface) const;
    bool KeyboardOnUs() const;
    void AskKeyboardBack();
    // Gives the program's surfaces the overlay layer and the first of them the keyboard, or
    // takes them away.
    void SetViewsKeyboard(bool exclusive);

    // TOutputsListener
    void OutputChanged(TWaylandOutput& output) override;
    void OutputRemoving(TWaylandOutput& output) override;
    // TInputSink
    void KeyboardEntered(wl_surface* surface) override;
    void KeyboardLeft(wl_surface* surface) override;
    void Key(const TKeyInput& key) override;
    const TCursorImage* CursorFor(wl_surface* surface) override;
    void PointerAt(wl_surface*, int, int) override {}
    void PointerButton(wl_surface* surface, int x, int y, bool pressed) override;

    TCloseSignals Signals;
    std::unique_ptr<TWaylandConnection> Connection;
    TMonotonicClock Monotonic;
    bool Measured = false;
    int Width = 0, Height = 0;
    std::optional<TSurface> Surface;
    bool Open = false;
    std::vector<TView> Views;
    // The surfaces of outputs that went away, destroyed once the events read with the removal
    // have been dispatched: libwayland-client 1.21 never frees a surface destroyed while an
    // event that names it waits in the queue (the event comes with the surface null, and the
    // reference the queue held on it is not given back).
    std::vector<TWl<wl_surface>> Retired;
    std::deque<TDisplayEvent> Queued;
    bool CloseQueued = false;
    THeldKeys Held;
    std::optional<int64_t> HandBackAtMs;
    // When the socket was last read (a wait ended), on Monotonic.
    int64_t ReadAtMs = std::numeric_limits<int64_t>::min() / 2;
    std::unique_ptr<TCursorImage> Arrow;
    std::unique_ptr<TCursorImage> ScreenCursor;  // null: the arrow
    // While a failure box is up.
    TFailureBox* Box = nullptr;
    TBoxSurface* BoxShown = nullptr;
    std::optional<TMessageBoxResult> Answer;
};
