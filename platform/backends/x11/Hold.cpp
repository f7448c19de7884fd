#include "platform/backends/x11/Hold.h"

#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdio>

#include "platform/backends/x11/Connection.h"

namespace {

constexpr int64_t StartRetryMs = 100;      // grab retries while the program starts
constexpr int64_t StartRetryForMs = 5000;  // how long those go on
constexpr int64_t LaterRetryMs = 1000;     // grab retries for the rest of the run
constexpr int64_t RaiseGapMs = 100;        // the shortest time between two raises
constexpr int64_t FocusGapMs = 100;        // and between two times the focus is taken back

struct TRect {
    int X, Y, W, H;
};

bool Overlap(const TRect& a, const TRect& b) {
    return a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
}

}  // namespace

TX11Hold::TX11Hold(TX11Connection& x, int64_t nowMs)
    : X(x), StartedMs(nowMs), LastRaiseMs(nowMs - RaiseGapMs), LastFocusMs(nowMs - FocusGapMs) {}

TX11Hold::~TX11Hold() {
    for (xcb_window_t w : Windows) xcb_destroy_window(X.Get(), w);
    if (Anchor) xcb_destroy_window(X.Get(), Anchor);
    if (Started) {
        const uint32_t none = 0;
        xcb_change_window_attributes(X.Get(), X.Root(), XCB_CW_EVENT_MASK, &none);
    }
}

bool TX11Hold::Ours(xcb_window_t w) const {
    return std::find(Windows.begin(), Windows.end(), w) != Windows.end();
}

void TX11Hold::Name(xcb_window_t w) {
    xcb_connection_t* c = X.Get();
    X.NoteOwnWindow(w);
    const auto& atoms = X.Atoms();
    const uint32_t one = 1;
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atoms.Marker, XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atoms.NetWmPid, XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    static const char wmClass[] = "sorvel\0Sorvel";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6,
                        "Sorvel");
}

xcb_window_t TX11Hold::MakeWindow(const TMonitor& b, uint32_t eventMask, uint32_t cursor,
                                  const TVisual* visual) {
    xcb_connection_t* c = X.Get();
    const xcb_window_t w = xcb_generate_id(c);
    if (visual) {
        // Another depth than the root's needs a border pixel and a colormap of its own. Value
        // order follows the mask bits: background, border, override-redirect, event mask,
        // colormap, cursor.
        const uint32_t values[] = {0xFF000000, 0, 1, eventMask, visual->Colormap, cursor};
        xcb_create_window(c, visual->Depth, w, X.Root(), int16_t(b.X), int16_t(b.Y),
                          uint16_t(b.Width), uint16_t(b.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual->Visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                              XCB_CW_EVENT_MASK | XCB_CW_COLORMAP | XCB_CW_CURSOR,
                          values);
    } else {
        // Value order follows the mask bits: override-redirect, event mask, cursor.
        const uint32_t values[] = {1, eventMask, cursor};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, X.Root(), int16_t(b.X), int16_t(b.Y),
                          uint16_t(b.Width), uint16_t(b.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    }
    Name(w);
    const auto& atoms = X.Atoms();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atoms.WmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &atoms.WmDeleteWindow);
    Windows.push_back(w);
    Bounds.push_back(b);
    return w;
}

void TX11Hold::Map(xcb_window_t window) {
    xcb_map_window(X.Get(), window);
    RaiseAll();
    // Started from the server's own saver (xss-lock does that), the screen stays blank until
    // the next input; the display must be seen at once.
    xcb_force_screen_saver(X.Get(), XCB_SCREEN_SAVER_RESET);
}

void TX11Hold::Destroy(xcb_window_t window) {
    const auto it = std::find(Windows.begin(), Windows.end(), window);
    if (it == Windows.end()) return;
    Bounds.erase(Bounds.begin() + (it - Windows.begin()));
    Windows.erase(it);
    xcb_destroy_window(X.Get(), window);
}

void TX11Hold::Move(xcb_window_t window, int x, int y) {
    const auto it = std::find(Windows.begin(), Windows.end(), window);
    if (it == Windows.end()) return;
    TMonitor& b = Bounds[size_t(it - Windows.begin())];
    if (b.X == x && b.Y == y) return;
    b.X = x;
    b.Y = y;
    const uint32_t values[] = {uint32_t(int32_t(x)), uint32_t(int32_t(y))};
    xcb_configure_window(X.Get(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
}

void TX11Hold::Start(xcb_window_t main, int64_t nowMs) {
    Main = main;
    Started = true;
    StartedMs = nowMs;
    // Every change of the stacking order shows here, whether or not a compositor runs.
    xcb_change_window_attributes(X.Get(), X.Root(), XCB_CW_EVENT_MASK, &RootEvents);
    xcb_set_input_focus(X.Get(), XCB_INPUT_FOCUS_PARENT, Main, XCB_CURRENT_TIME);
    MapAnchorOnXwayland();
    TryGrab(nowMs);
}

void TX11Hold::MapAnchorOnXwayland() {
    if (AnchorDecided || Windows.empty()) return;
    const std::optional<bool> xwayland = X.OnXwayland();
    if (!xwayland) return;  // asked again at the next tick
    AnchorDecided = true;
    if (!*xwayland) return;
    xcb_connection_t* c = X.Get();
    Anchor = xcb_generate_id(c);
    const TMonitor& main = Bounds.front();
    xcb_create_window(c, XCB_COPY_FROM_PARENT, Anchor, X.Root(), int16_t(main.X), int16_t(main.Y),
                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    Name(Anchor);
    const auto& atoms = X.Atoms();
    // WM_HINTS: the input field set and true, so that the window manager gives it the focus.
    const uint32_t hints[9] = {1, 1};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, Anchor, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, hints);
    // WM_NORMAL_HINTS: the program's position and size, the smallest and largest 1 x 1, so
    // that a tiling window manager floats it rather than make room for it.
    uint32_t size[18] = {};
    size[0] = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);  // PPosition PSize PMinSize PMaxSize
    size[1] = uint32_t(int32_t(main.X));
    size[2] = uint32_t(int32_t(main.Y));
    size[3] = size[4] = size[5] = size[6] = size[7] = size[8] = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, Anchor, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
    const xcb_atom_t state[] = {atoms.NetWmStateSkipTaskbar, atoms.NetWmStateSkipPager};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, Anchor, atoms.NetWmState, XCB_ATOM_ATOM, 32, 2,
                        state);
    xcb_map_window(c, Anchor);
    // The window manager says on the root which window is active: when another is, the
    // anchor asks to be activated again.
    const uint32_t mask = RootEvents | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, X.Root(), XCB_CW_EVENT_MASK, &mask);
}

void TX11Hold::ActivateAnchor() {
    xcb_connection_t* c = X.Get();
    auto active = X.Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply,
        xcb_get_property(c, 0, X.Root(), X.Atoms().NetActiveWindow, XCB_ATOM_WINDOW, 0, 1));
    if (active && xcb_get_property_value_length(active.get()) == 4 &&
        *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get())) == Anchor)
        return;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = Anchor;
    m.type = X.Atoms().NetActiveWindow;
    m.data.data32[0] = 2;  // as a pager asks
    xcb_send_event(c, 0, X.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
}

void TX11Hold::RaiseAll() {
    // The mirrors go above the main window: one may cover it on a main monitor of another size.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    for (xcb_window_t w : Windows)
        xcb_configure_window(X.Get(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void TX11Hold::TryGrab(int64_t nowMs) {
    GrabRetryMs.reset();
    if (Grabbed || Suspended || !Main || GrabAnswer) return;
    GrabAnswer = xcb_grab_keyboard(X.Get(), 0, Main, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                   XCB_GRAB_MODE_ASYNC);
    (void)nowMs;
}

void TX11Hold::TakeGrabAnswer(int64_t nowMs, bool wait) {
    if (!GrabAnswer) return;
    xcb_grab_keyboard_reply_t* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (wait) {
        reply = xcb_grab_keyboard_reply(X.Get(), *GrabAnswer, &error);
    } else {
        void* answer = nullptr;
        if (!xcb_poll_for_reply(X.Get(), GrabAnswer->sequence, &answer, &error)) return;
        reply = static_cast<xcb_grab_keyboard_reply_t*>(answer);
    }
    GrabAnswer.reset();
    X.CheckAlive();
    const bool success = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    std::free(error);
    if (Suspended) {
        if (success) xcb_ungrab_keyboard(X.Get(), XCB_CURRENT_TIME);
        return;
    }
    if (success) {
        Grabbed = true;
        // Each of the two lines is written once a run at most.
        if (Warned && !ToldHeld) {
            std::fprintf(stderr, "sorvel: the keyboard is now held by the display\n");
            std::fflush(stderr);
        }
        ToldHeld = Warned;
        return;
    }
    const bool starting = nowMs - StartedMs < StartRetryForMs;
    if (!starting && !Warned) {
        std::fprintf(stderr,
                     "sorvel: another program holds the keyboard; keys reach the display only "
                     "while it has the focus\n");
        std::fflush(stderr);
        Warned = true;
    }
    GrabRetryMs = nowMs + (starting ? StartRetryMs : LaterRetryMs);
}

bool TX11Hold::Handle(const xcb_generic_event_t& event, int64_t nowMs) {
    switch (event.response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event != X.Root()) return false;
            if (!Ours(e.window)) LookWanted = true;
            return true;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.event != X.Root()) return false;
            if (!Ours(e.window)) LookWanted = true;
            return true;
        }
        case XCB_CIRCULATE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            LookWanted = true;
            return true;
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (e.event != X.Root()) return false;
            if (Ours(e.window) && !Suspended) {
                // Another client took one of ours off the screen: it comes back on top, and
                // the keyboard, which went with the main window, is asked for again.
                xcb_map_window(X.Get(), e.window);
                RaiseAll();
                if (e.window == Main) {
                    Grabbed = false;
                    FocusDueMs = nowMs;
                    TryGrab(nowMs);
                }
            }
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window != X.Root()) return false;
            if (Anchor && e.atom == X.Atoms().NetActiveWindow && !Suspended && !ActivateDueMs)
                ActivateDueMs = std::max(nowMs, LastActivateMs + FocusGapMs);
            return true;
        }
        case XCB_DESTROY_NOTIFY:
        case XCB_CREATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            return e.event == X.Root();
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            if (e.event != Main) return false;
            const bool out = (event.response_type & 0x7F) == XCB_FOCUS_OUT;
            // While the grab is ours every key comes to the main window whoever has the focus:
            // the focus is taken back only without it. (A window manager that gives the focus
            // back to its own choice at once, as wlroots' does under Xwayland, would otherwise
            // make a loop of it.)
            if (e.mode == XCB_NOTIFY_MODE_UNGRAB && !Grabbed) {
                // Another client let go of its grab: the keyboard may be had now.
                TryGrab(nowMs);
            } else if (out && !Suspended && !Grabbed &&
                       (e.mode == XCB_NOTIFY_MODE_NORMAL ||
                        e.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) &&
                       e.detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                       e.detail != XCB_NOTIFY_DETAIL_POINTER) {
                if (!FocusDueMs) FocusDueMs = std::max(nowMs, LastFocusMs + FocusGapMs);
            }
            return true;
        }
        default:
            return false;
    }
}

std::optional<int64_t> TX11Hold::NextDeadlineMs() const {
    std::optional<int64_t> next;
    for (const auto& due : {GrabRetryMs, LookDueMs, FocusDueMs, ActivateDueMs})
        if (due && (!next || *due < *next)) next = due;
    if (LookWanted && !Suspended)
        next = next ? std::min(*next, LastRaiseMs + RaiseGapMs) : LastRaiseMs + RaiseGapMs;
    return next;
}

void TX11Hold::Tick(int64_t nowMs) {
    if (!Started) return;
    MapAnchorOnXwayland();
    TakeGrabAnswer(nowMs, false);
    if (GrabRetryMs && *GrabRetryMs <= nowMs) TryGrab(nowMs);
    if (FocusDueMs && *FocusDueMs <= nowMs) {
        FocusDueMs.reset();
        if (!Suspended) {
            LastFocusMs = nowMs;
            xcb_set_input_focus(X.Get(), XCB_INPUT_FOCUS_PARENT, Main, XCB_CURRENT_TIME);
        }
    }
    if (ActivateDueMs && *ActivateDueMs <= nowMs) {
        ActivateDueMs.reset();
        LastActivateMs = nowMs;
        if (!Suspended) ActivateAnchor();
    }
    if (Suspended) return;
    if (LookDueMs && *LookDueMs <= nowMs) {
        LookDueMs.reset();
        LookWanted = true;
    }
    if (!LookWanted) return;
    if (nowMs - LastRaiseMs < RaiseGapMs) {
        LookDueMs = LastRaiseMs + RaiseGapMs;
        LookWanted = false;
        return;
    }
    LookWanted = false;
    if (!Covered()) return;
    LastRaiseMs = nowMs;
    RaiseAll();
}

// True when a viewable window that is not one of the program's (nor a copy's) lies above one
// of our windows and overlaps it. The stacking order is read once, then every window above
// our lowest is asked about at once; one that has gone meanwhile is passed over.
bool TX11Hold::Covered() {
    xcb_connection_t* c = X.Get();
    TXcbPtr<xcb_generic_error_t> error;
    auto tree =
        X.Reply<xcb_query_tree_reply_t>(xcb_query_tree_reply, xcb_query_tree(c, X.Root()), &error);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int lowest = -1;
    for (int i = 0; i < count && lowest < 0; ++i)
        if (Ours(children[i])) lowest = i;
    if (lowest < 0) return false;
    struct TAsked {
        xcb_window_t Window;
        xcb_get_window_attributes_cookie_t Attributes;
        xcb_get_geometry_cookie_t Geometry;
        xcb_get_property_cookie_t Marker;
    };
    std::vector<TAsked> asked;
    for (int i = lowest + 1; i < count; ++i) {
        if (Ours(children[i])) continue;
        asked.push_back(
            {children[i], xcb_get_window_attributes(c, children[i]),
             xcb_get_geometry(c, children[i]),
             xcb_get_property(c, 0, children[i], X.Atoms().Marker, XCB_ATOM_ANY, 0, 1)});
    }
    // Each of ours, with the windows above it in stacking order.
    std::vector<TRect> below;
    bool covered = false;
    size_t next = 0;
    for (int i = lowest; i < count; ++i) {
        if (Ours(children[i])) {
            const auto it = std::find(Windows.begin(), Windows.end(), children[i]);
            const TMonitor& b = Bounds[size_t(it - Windows.begin())];
            below.push_back(TRect{b.X, b.Y, b.Width, b.Height});
            continue;
        }
        const TAsked& a = asked[next++];
        auto attributes = X.Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply, a.Attributes, &error);
        auto geometry =
            X.Reply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply, a.Geometry, &error);
        auto marker = X.Reply<xcb_get_property_reply_t>(xcb_get_property_reply, a.Marker, &error);
        if (covered || !attributes || !geometry) continue;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        if (marker && marker->type != XCB_ATOM_NONE) continue;  // a copy of the program
        const int border = geometry->border_width;
        const TRect r{geometry->x, geometry->y, geometry->width + 2 * border,
                      geometry->height + 2 * border};
        if (std::any_of(below.begin(), below.end(), [&](const TRect& o) { return Overlap(r, o); }))
            covered = true;
    }
    return covered;
}

void TX11Hold::Suspend() {
    Suspended = true;
    LookDueMs.reset();
    LookWanted = false;
    GrabRetryMs.reset();
    FocusDueMs.reset();
    ActivateDueMs.reset();
    if (Grabbed) xcb_ungrab_keyboard(X.Get(), XCB_CURRENT_TIME);
    Grabbed = false;
}

void TX11Hold::Resume(int64_t nowMs) {
    Suspended = false;
    if (!Started) return;
    RaiseAll();
    xcb_set_input_focus(X.Get(), XCB_INPUT_FOCUS_PARENT, Main, XCB_CURRENT_TIME);
    TryGrab(nowMs);
}
