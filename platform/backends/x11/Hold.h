#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backends/x11/Monitors.h"

class TX11Connection;

// Holding the screen as screen lockers do, whatever window manager runs:
//
// - The windows are override-redirect (no window manager places or restacks them), at the
//   exact bounds they are given, on the root visual with the parent's colormap, marked with
//   _SORVEL_SCREEN before they map so that another copy of the program leaves them above.
// - The stacking order is watched (the root's substructure notifications: a window mapped,
//   moved, restacked or reparented): when a window that is not a copy's comes to lie over one
//   of ours, they are all raised again, at most ten times a second.
// - An active keyboard grab on the main window, asked for without waiting for the answer.
//   While another client holds the keyboard it tries every 100 ms for 5 s, then says so once
//   on standard error and tries once a second; once it holds the keyboard after that it says
//   so. While another client holds the keyboard, the focus is taken back when it is taken
//   away (ten times a second at most), so keys reach the display while it has the focus.
// - When the windows map, the server's own screen saver is reset.
// - On Xwayland a managed window of 1 x 1 pixel is mapped too, below ours, for the compositor
//   to activate: only then does KWin give Xwayland the keyboard. When the window manager
//   makes another window active (a Wayland window takes the keyboard from every X client
//   without a FocusOut), it asks to be activated again, as a pager does (ten times a second
//   at most); KWin does so, sway only marks it urgent.
//
// Times are milliseconds of the display's monotonic clock.
class TX11Hold {
public:
    TX11Hold(TX11Connection& x, int64_t nowMs);
    ~TX11Hold();
    TX11Hold(const TX11Hold&) = delete;
    TX11Hold& operator=(const TX11Hold&) = delete;

    // A visual other than the root's for a window, with its depth and a colormap made for it.
    struct TVisual {
        xcb_visualid_t Visual = 0;
        uint8_t Depth = 0;
        xcb_colormap_t Colormap = 0;
    };
    // Makes a window of ours at the bounds (unmapped), for the main picture or a mirror: of the
    // root's visual, or of `visual` with an opaque black background until drawn.
    xcb_window_t MakeWindow(const TMonitor& bounds, uint32_t eventMask, uint32_t cursor,
                            const TVisual* visual = nullptr);
    // Maps a window made by MakeWindow and raises it with the others.
    void Map(xcb_window_t window);
    void Destroy(xcb_window_t window);
    void Move(xcb_window_t window, int x, int y);

    // Starts holding: the main window takes the focus and the keyboard.
    void Start(xcb_window_t main, int64_t nowMs);
    // Lets go of the keyboard and stops raising (a box is shown above), and takes both again.
    void Suspend();
    void Resume(int64_t nowMs);
    bool HoldsKeyboard() const { return Grabbed; }

    // Looks at an event; true iff it concerned only the holding.
    bool Handle(const xcb_generic_event_t& event, int64_t nowMs);
    // Runs what is due or was asked for by the events just handled (a look at the stacking,
    // the answer to a grab).
    void Tick(int64_t nowMs);
    // When Tick wants to run next; nothing when it waits for events only.
    std::optional<int64_t> NextDeadlineMs() const;

    void RaiseAll();

private:
    bool Covered();
    void TryGrab(int64_t nowMs);
    void TakeGrabAnswer(int64_t nowMs, bool wait);
    bool Ours(xcb_window_t w) const;
    void MapAnchorOnXwayland();
    // What the display selects on the root from its start on (the anchor adds property
    // changes to it).
    static constexpr uint32_t RootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    void ActivateAnchor();
    // Marks a window of ours (_SORVEL_SCREEN, _NET_WM_PID) and names it.
    void Name(xcb_window_t w);

    TX11Connection& X;
    xcb_window_t Main = 0;
    std::vector<xcb_window_t> Windows;  // ours, main first, in the order they are raised
    std::vector<TMonitor> Bounds;       // of each of Windows
    xcb_window_t Anchor = 0;            // the managed window on Xwayland
    bool AnchorDecided = false;
    std::optional<int64_t> ActivateDueMs;
    int64_t LastActivateMs = 0;
    bool Started = false;
    bool Suspended = false;
    bool Grabbed = false;
    bool Warned = false;    // said that another program holds the keyboard
    bool ToldHeld = false;  // and then that the display holds it
    int64_t StartedMs = 0;
    std::optional<xcb_grab_keyboard_cookie_t> GrabAnswer;
    std::optional<int64_t> GrabRetryMs;
    bool LookWanted = false;  // the stacking changed since the last look
    std::optional<int64_t> LookDueMs;
    int64_t LastRaiseMs;
    std::optional<int64_t> FocusDueMs;
    int64_t LastFocusMs;
};
