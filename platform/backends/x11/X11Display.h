#pragma once

#include <xcb/xcb.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/backends/shared/KeyMap.h"
#include "platform/backends/shared/Wait.h"
#include "platform/backends/x11/Connection.h"
#include "platform/backends/x11/Hold.h"
#include "platform/backends/x11/HostWindow.h"
#include "platform/backends/x11/Keyboard.h"
#include "platform/backends/x11/Mirrors.h"
#include "platform/backends/x11/Monitors.h"
#include "platform/backends/x11/PixelFormat.h"
#include "platform/backends/x11/Presenter.h"

// The real screen on an X server, through one XCB connection of our own.
//
// The program's window is override-redirect at the exact bounds of the main monitor (RandR's
// primary, or the first), and the screen surface is that monitor's size; TX11Hold keeps it
// above everything and holds the keyboard, TX11Mirrors shows the picture on every other
// monitor, TX11Presenter puts what changed (from shared memory where the server attaches it;
// a fill by the server for a screen of one colour). Monitors that come, go, move, turn or
// change mode are followed 50 ms after the server's first notice: the main window moves to
// the main monitor but keeps its size, and a main monitor of another size is covered by a
// mirror as well.
//
// When XSCREENSAVER_WINDOW names a window the program draws into that window instead of
// opening one: its size when opened is the screen size, the display grabs nothing and sets no
// cursor, as the saver owns the input and the pointer. Should the window grow, the part beyond
// the animation is black; should it be destroyed, the process ends with a one-line reason and
// status 1.
//
// SIGTERM and SIGINT are close requests (a "No" while a failure box is up). A key that ends
// the program is followed by the rest of its chord: the windows and the grab stay until every
// key is up (at most THeldKeys::HandOverLimitMs), so no other client gets a key of it.
class TX11Display final : public TDisplay {
public:
    // The display on connection x; nothing, with the reason, when XSCREENSAVER_WINDOW names a
    // window that is not there.
    static std::unique_ptr<TX11Display> Make(std::unique_ptr<TX11Connection> x,
                                             std::string& reason);
    ~TX11Display() override;
    TX11Display(const TX11Display&) = delete;
    TX11Display& operator=(const TX11Display&) = delete;

    int ScreenWidth() override;
    int ScreenHeight() override;
    void OpenWindow() override;
    // Takes the windows away (after the chord is up); the screen stays. Never throws.
    void CloseWindow() noexcept override;
    TSurface* Screen() override { return Surface ? &*Surface : nullptr; }
    TClock& Clock() override { return Monotonic; }
    std::optional<TDisplayEvent> WaitEvent(std::optional<int64_t> deadlineMs) override;
    void Present() override;
    void SetCursor(const TCursorShape* shape) override;
    TMessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                                 TMessageBoxButtons buttons) override;

    // For tests: the connection, the main window (0 while none), the mirrors' windows.
    TX11Connection& Connection() { return *X; }
    xcb_window_t MainWindow() const { return Main; }
    std::vector<xcb_window_t> MirrorWindows() const;
    // How the windows store a pixel; nothing where the display cannot show the screen.
    const std::optional<TPixelFormat>& PixelFormat() const { return Format; }
    // True iff the screen's pixels reach the server through shared memory.
    bool SharedMemory() { return Shown && Shown->SharedMemory(); }

private:
    explicit TX11Display(std::unique_ptr<TX11Connection> x);
    void OpenInHost();
    // Handles one event; the platform's event when it is one.
    std::optional<TDisplayEvent> Dispatch(const xcb_generic_event_t& event);
    // Runs what is due after a batch of events or at a deadline.
    void Tick();
    std::optional<int64_t> NextOwnDeadlineMs() const;
    void FollowMonitors();
    void ExposeScreen(int x, int y, int w, int h);
    // The host grew: what lies beyond the animation is black.
    void FillBeyondAnimation();
    void WaitForChordUp();
    void GiveBackPixels(Pixel colour);
    void DropWindows();
    [[noreturn]] void Fail(const std::string& why);

    std::unique_ptr<TX11Connection> X;
    TCloseSignals Signals;
    TMonotonicClock Monotonic;
    std::vector<TMonitor> Monitors;
    std::optional<TMonitor> MainBounds;
    std::optional<TPixelFormat> Format;
    std::string FormatWhy;
    std::unique_ptr<THostWindow> Host;
    std::string StartFailure;  // why the window could not be made, once it could not
    TX11Keyboard Keys;
    THeldKeys Held;
    std::unique_ptr<TX11Hold> Hold;
    std::unique_ptr<TX11Mirrors> Mirrors;
    std::unique_ptr<TX11Presenter> Shown;  // holds Surface's pixels
    std::optional<TSurface> Surface;
    xcb_window_t Main = 0;
    bool Open = false;
    bool Presented = false;  // something went out: the keyboard may be read now
    std::optional<int64_t> MonitorsDueMs;
    bool Interrupted = false;
    bool PixelsWritten = false;  // the screen's pages hold pixels put since they went back  // a
                                 // close signal answered a failure box
    xcb_cursor_t Cursor = 0;
    std::deque<TDisplayEvent> Pending;
};
