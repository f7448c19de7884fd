#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/backends/Display.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/backends/sdl/X11Fill.h"

struct SDL_Surface;
union SDL_Event;

// The monotonic clock of the process in milliseconds (CLOCK_MONOTONIC).
class TMonotonicClock final : public TClock {
public:
    int64_t NowMs() override;
};

// The real screen through SDL2: X11, Wayland or the console's KMS driver, whichever SDL finds.
//
// The program's window is borderless and covers the primary display; the screen surface is
// the window's own pixels (x8r8g8b8) where SDL gives them in that layout, otherwise a surface
// of ours converted into the window's on every present. Screen() keeps its address while the
// window is open and after it is closed; when the windowing system resizes the window, the
// surface takes the new size inside WaitEvent (between events, never while a device context
// is in use), keeps the pixels that still fit and reports the new area as Expose.
//
// With no usable display the object is still made: ScreenWidth/Height read 0, OpenWindow
// throws TXWindow and MessageBox writes to standard error only.
class TSdlDisplay final : public TDisplay {
public:
    TSdlDisplay();
    ~TSdlDisplay() override;
    TSdlDisplay(const TSdlDisplay&) = delete;
    TSdlDisplay& operator=(const TSdlDisplay&) = delete;

    // Why there is no display to use; empty when there is one.
    const std::string& NoDisplayReason() const { return NoDisplay; }
    // SDL's id of the program's window; 0 while none is open.
    uint32_t SdlWindowId() const { return WindowId; }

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

private:
    // Takes the next SDL event, waiting until deadlineMs at most; false when none came.
    bool NextSdlEvent(SDL_Event& event, std::optional<int64_t> deadlineMs);
    // Handles what concerns only this display; returns the event the platform gets, if any.
    std::optional<TDisplayEvent> Translate(const SDL_Event& event);
    // Takes the window's surface as the screen, keeping the pixels the screen had.
    bool AttachWindowSurface();
    void PresentAll();

    TSdlVideo Video;
    std::string NoDisplay;
    bool Wayland = false;  // SDL runs on its Wayland driver
    TMonotonicClock Monotonic;
    TSdlWindow Window;
    uint32_t WindowId = 0;
    SDL_Surface* WindowSurface = nullptr;  // owned by Window; replaced on a resize
    bool Converting = false;               // Surface is ours, not the window's pixels
    std::optional<TSurface> Surface;
    std::deque<TDisplayEvent> Pending;  // Expose events of a resize, handed out first
    TSdlCursor Cursor;
    TX11Fill ServerFill;  // damage of a screen of one colour, on X11
};
