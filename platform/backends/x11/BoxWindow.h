#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/backends/Display.h"
#include "platform/backends/x11/Monitors.h"
#include "platform/backends/x11/PixelFormat.h"

class TFailureBox;
class TX11Connection;
class TX11Keyboard;
class TCloseSignals;

// The failure box on X11: a window of its own, override-redirect, centred on the main
// monitor above the display's windows, with the standard arrow over it and the keyboard
// grabbed to it while it is up. It shows the box's pixels and feeds it keys (by keysym) and
// the first pointer button until the box has an answer.
//
// The visual the box's window is made with: the root window's where the box can be drawn in
// it, otherwise the deepest TrueColor visual the screen offers beside it (at depth 8, for
// one), in a colormap of the box's own.
struct TBoxVisual {
    xcb_visualid_t Visual = 0;
    uint8_t Depth = 0;
    TPixelFormat Format;
    bool OwnColormap = false;
};
// Nothing, with the reason, when the screen offers no visual the box can be drawn in.
std::optional<TBoxVisual> FindBoxVisual(TX11Connection& x, std::string& why);

// Returns the answer; nothing when a close signal (SIGTERM, SIGINT) came first, which the
// caller takes as the box's unanswered result. Events that are not the box's go to `other`.
std::optional<TMessageBoxResult> RunFailureBox(
    TX11Connection& x, TX11Keyboard& keys, TCloseSignals* signals, TClock& clock,
    const TBoxVisual& visual, const TMonitor& where, TFailureBox& box,
    const std::function<void(const xcb_generic_event_t&)>& other);
