#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/backends/sdl/HostWindow.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/backends/sdl/WaylandPresenter.h"
#include "platform/backends/sdl/X11Fill.h"
#include "platform/backends/sdl/X11Monitors.h"
#include "platform/backends/sdl/X11Presenter.h"
#include "platform/backends/sdl/X11Wait.h"

struct SDL_Surface;
struct SDL_Rect;
class TX11Session;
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
// On X11 the screen surface is shared memory of ours that a TX11Presenter shows, where the
// server can attach it and takes its pixels as they are; SDL's framebuffer otherwise. On
// Wayland the screen surface is ours and a TWaylandPresenter shows what changed of it.
// When XSCREENSAVER_WINDOW names a window (see THostWindow) the program draws into that
// window instead of opening one: its size is the screen size, and the display grabs nothing
// and sets no cursor, as the saver owns the input and the pointer. Should that window be
// destroyed, the process ends with a one-line reason on standard error and exit status 1.
// On X11 the primary display is the main monitor of TX11Session, which holds the screen and
// the keyboard and mirrors the picture on every other monitor.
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
    // Hides the window; it goes with the display. Copies and allocates nothing, never throws.
    void CloseWindow() noexcept override;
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
    // On X11: the same until deadlineMs, with SDL's pump run only when the server has sent
    // something, or at a deadline once PumpEveryMs have passed without one.
    bool NextX11Event(SDL_Event& event, int64_t deadlineMs);
    // Handles what concerns only this display; returns the event the platform gets, if any.
    std::optional<TDisplayEvent> Translate(const SDL_Event& event);
    // Takes the window's surface as the screen, keeping the pixels the screen had.
    bool AttachWindowSurface();
    // Puts the old screen's pixels (oldW x oldH, row after row) into the new screen where they
    // fit, and queues the area they leave uncovered as Expose.
    void KeepPixels(const std::vector<Pixel>& old, int oldW, int oldH);
    // True iff the screen is the window's surface at the window's size, still valid in SDL.
    bool SurfaceFitsWindow() const;
    // Makes the full-screen window (throws TXWindow), and destroys it with its screen.
    void MakeWindow(const SDL_Rect& bounds);
    // Takes the window's surface as the screen; where SDL's own framebuffer gives none, on
    // SDL's default path. Throws as FailWindow does.
    void AttachScreen(const SDL_Rect& bounds);
    // Keeps the reason, drops the window and throws: std::bad_alloc when memory ran out,
    // otherwise TXWindow.
    [[noreturn]] void FailWindow(const std::string& reason);
    void DropWindow();
    void PresentAll();
    // Finds the window XSCREENSAVER_WINDOW names, if it names one; NoDisplay says why not.
    void FindHostWindow();
    // Shows the program in the host window instead of a window of its own.
    void OpenInHostWindow();
    // Wayland: makes the screen surface ours and a presenter for it; false when there is
    // none, and SDL's window surface is used instead.
    bool AttachPresenter();
    // Wayland: follows a new window size, keeping the pixels that still fit.
    void ResizePresenter();
    // Makes the screen width x height over pixels (rows w apart; ours when null), keeping the
    // pixels of the old screen that still fit, all of it damaged.
    void RemakeScreen(Pixel* pixels, int w, int h);
    // X11: makes the screen surface shared memory of ours and a presenter for it; false when
    // there is none, and SDL's window surface is used instead.
    bool AttachX11Screen();
    // X11: follows a new window size, keeping the pixels that still fit; SDL's window surface
    // takes over when no presenter can be made at the new size.
    void ResizeX11Screen();
    // On X11: the monitors of the screen, read once; nothing elsewhere or when unreadable.
    const std::optional<std::vector<TMonitor>>& X11Monitors();
    // On X11: the monitor the animation runs on; nothing elsewhere, or when no monitor can be
    // read (SDL's first display stands in then).
    std::optional<TMonitor> X11MainMonitor();

    TSdlVideo Video;
    std::string NoDisplay;
    bool Wayland = false;  // SDL runs on its Wayland driver
    bool X11 = false;      // SDL runs on its X11 driver
    // On X11, read once: the monitors, or nothing when they could not be read.
    std::optional<std::optional<std::vector<TMonitor>>> Monitors;
    TMonotonicClock Monotonic;
    std::string StartFailure;  // why the window could not be made, once it could not
    TSdlWindow Window;
    TSdlWindow ClosedWindow;  // hidden, kept for its pixels, which the screen may borrow
    uint32_t WindowId = 0;
    SDL_Surface* WindowSurface = nullptr;  // owned by Window; replaced on a resize
    bool Converting = false;               // Surface is ours, not the window's pixels
    std::optional<TSurface> Surface;
    std::unique_ptr<TX11Presenter> X11Screen;  // holds Surface's pixels while it is there
    std::deque<TDisplayEvent> Pending;         // Expose events of a resize, handed out first
    TSdlCursor Cursor;
    std::unique_ptr<THostWindow> Host;  // the saver's window, when there is one
    std::unique_ptr<TWaylandPresenter> Presenter;
    std::unique_ptr<TX11Session> Session;  // on X11 while the window is open
    TX11Fill ServerFill;                   // damage of a screen of one colour, on X11
    TX11Wait XWait;                        // waits on X11 without SDL's pump
    static constexpr int64_t PumpEveryMs = 100;
    int64_t LastPumpMs = 0;
};
