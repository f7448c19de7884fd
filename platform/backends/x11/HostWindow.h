#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

class TX11Connection;

// The window an X11 screen saver hands its display program to draw into. XScreenSaver names
// it in XSCREENSAVER_WINDOW (decimal, or hexadecimal with 0x), owns it, holds the keyboard and
// the pointer itself, and may resize or destroy it while the program draws.
class THostWindow {
public:
    // The window XSCREENSAVER_WINDOW names: nothing when it is unset or empty, 0 when its
    // text is no window id at all (which names no window).
    static std::optional<uint32_t> IdFromEnvironment();
    // "123" or "0x7b" (any case) to the id; 0 for anything else: signs, spaces, other
    // bases, trailing text, 0 itself, or a value beyond the 29 bits an X id has.
    static uint32_t ParseId(const std::string& text);

    // Finds window id on the connection's server and asks to hear of its changes; null, with
    // the reason in why, when it is not there.
    static std::unique_ptr<THostWindow> Open(TX11Connection& x, uint32_t id, std::string& why);

    xcb_window_t Id() const { return Window; }
    // Its size in pixels when it was opened, and now.
    int FirstWidth() const { return W0; }
    int FirstHeight() const { return H0; }
    int Width() const { return W; }
    int Height() const { return H; }
    uint8_t Depth() const { return WindowDepth; }
    xcb_visualid_t Visual() const { return WindowVisual; }

    // Follows a ConfigureNotify of the window; true iff its size changed.
    bool Resized(const xcb_configure_notify_event_t& e);

private:
    xcb_window_t Window = 0;
    int W0 = 0, H0 = 0, W = 0, H = 0;
    uint8_t WindowDepth = 0;
    xcb_visualid_t WindowVisual = 0;
};

// Ends the process when the host window has gone: one line on standard error, status 1.
[[noreturn]] void EndWithoutHostWindow(uint32_t id);
