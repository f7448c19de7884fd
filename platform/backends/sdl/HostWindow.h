#pragma once

#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

// The window an X11 screen saver hands its display program to draw into. XScreenSaver names
// it in XSCREENSAVER_WINDOW (decimal, or hexadecimal with 0x), owns it, holds the keyboard
// and the pointer itself, and may destroy the window while the program still draws.
//
// The host window is watched on an X connection of its own: its DestroyNotify arrives there,
// and an X error that names the window on any connection of the process (a present that
// raced the destruction) marks it gone instead of ending the process in Xlib's default
// handler. At most one host window is watched at a time.
class THostWindow {
public:
    // The window XSCREENSAVER_WINDOW names: nothing when it is unset or empty, 0 when its
    // text is no window id at all (which names no window).
    static std::optional<unsigned long> IdFromEnvironment();
    // "123" or "0x7b" (any case) to the id; 0 for anything else: signs, spaces, other
    // bases, trailing text, 0 itself, or a value beyond the 29 bits an X id has.
    static unsigned long ParseId(const std::string& text);

    // Opens a connection to the X display DISPLAY names and finds window id there; on
    // failure returns null and says why in why (one line).
    static std::unique_ptr<THostWindow> Open(unsigned long id, std::string& why);
    ~THostWindow();
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    unsigned long Id() const { return WindowId; }
    // The window's size in pixels when it was opened.
    int Width() const { return W; }
    int Height() const { return H; }
    // True once the window has been destroyed; reads what the X server sent, never waits.
    bool Gone();

private:
    THostWindow(_XDisplay* connection, unsigned long id, int width, int height);

    _XDisplay* Connection;
    unsigned long WindowId;
    int W;
    int H;
};
