/*
 * Acts as a second client on the desktop, with its own connection. Most requests end in XSync so
 * that their effect is in place on return, while RaiseNow just flushes. The searches for top-level
 * windows filter the snapshot that Stacking() takes. For recording, RecordKeys and WatchStacking
 * select events, and Drain() sorts the queue into Keys and RestackCounts. Both records share that
 * queue, so reading one also collects events for the other.
 */
#include "tests/e2e/XProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/e2e/XErrors.h"

namespace {

constexpr auto ViewableLimit = std::chrono::seconds(30);

Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Judges by the property a running EWMH window manager sets on the root; the window it names is
// not looked up.
bool WindowManagerRunning(Display* d) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(d, DefaultRootWindow(d), Intern(d, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

void TXProbe::TCloser::operator()(Display* d) const {
    XCloseDisplay(d);
}

TXProbe::TXProbe(const std::string& displayName)
    : Connection(XOpenDisplay(displayName.c_str())), Dpy(Connection.get()) {
    TolerateVanishedWindows();
}

TXProbe::~TXProbe() = default;

// The background colour is the window's whole content: the server paints it, so no Expose events
// need handling. The function blocks, polling until the window is viewable or ViewableLimit has
// passed.
unsigned long TXProbe::MapWindow(TKind kind, int x, int y, int width, int height, uint32_t colour) {
    XSetWindowAttributes a{};
    a.background_pixel = colour;  // depth 24 TrueColor: the pixel is 0xRRGGBB
    // Override-redirect keeps the window manager out: it neither frames nor places the window.
    a.override_redirect = kind == TKind::Popup;
    const Window w = XCreateWindow(Dpy, DefaultRootWindow(Dpy), x, y, unsigned(width),
                                   unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWOverrideRedirect, &a);
    XSizeHints hints{};
    // The US flags mark position and size as the user's choice, which window managers usually
    // respect instead of placing the window themselves.
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(Dpy, w, &hints);
    // Type and state are set before the window is mapped, because a window manager reads them when
    // it handles the map request.
    if (kind == TKind::Notification) {
        const Atom type = Intern(Dpy, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
        XChangeProperty(Dpy, w, Intern(Dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        const Atom above = Intern(Dpy, "_NET_WM_STATE_ABOVE");
        XChangeProperty(Dpy, w, Intern(Dpy, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
    }
    XMapRaised(Dpy, w);
    XSync(Dpy, False);
    // A window manager that is still starting may miss the first request: it is made again
    // now and then (a mapped window's map request changes nothing).
    const auto end = std::chrono::steady_clock::now() + ViewableLimit;
    for (int tries = 1; !Viewable(w); ++tries) {
        if (std::chrono::steady_clock::now() >= end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // At 20 ms a try, the request is repeated about every half second; tries starts at 1, so
        // the first repeat comes after 25 waits.
        if (tries % 25 == 0) {
            XMapRaised(Dpy, w);
            XSync(Dpy, False);
        }
    }
    return w;
}

void TXProbe::Raise(unsigned long window) {
    XRaiseWindow(Dpy, window);
    // A window manager receives the raise as a request it may turn down, so activation is asked
    // for as well. EWMH has that message sent to the root with the two substructure masks, which
    // is how it reaches the manager.
    if (WindowManagerRunning(Dpy)) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = Intern(Dpy, "_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager: honoured whatever the focus rules
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(Dpy, DefaultRootWindow(Dpy), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XSync(Dpy, False);
}

void TXProbe::Resize(unsigned long window, int width, int height) {
    XResizeWindow(Dpy, window, unsigned(width), unsigned(height));
    XSync(Dpy, False);
}

void TXProbe::Unmap(unsigned long window) {
    XUnmapWindow(Dpy, window);
    XSync(Dpy, False);
}

void TXProbe::RaiseNow(unsigned long window) {
    XRaiseWindow(Dpy, window);
    // Flushing sends the request without waiting for the server, so the new order may not be in
    // place yet on return.
    XFlush(Dpy);
}

// Climbs from parent to parent until the next one is the root. The root itself has parent 0 and is
// returned as is; a window that vanishes on the way gives 0.
unsigned long TXProbe::TopLevelOf(unsigned long window) {
    Window w = window;
    for (;;) {
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

std::vector<unsigned long> TXProbe::Stacking() {
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> order;
    if (!XQueryTree(Dpy, DefaultRootWindow(Dpy), &root, &parent, &children, &count)) return order;
    // XQueryTree lists children from bottom to top, and Over() relies on that order. A root
    // without children gives a null list and count 0, hence an empty result.
    order.assign(children, children + count);
    if (children) XFree(children);
    return order;
}

// Both positions come from one snapshot, so they are comparable. With the order 5, 9, 7, window 7
// is over 5 because index 2 is greater than 0. If either window is not a child of the root, the
// answer is false.
bool TXProbe::Over(unsigned long upper, unsigned long lower) {
    const auto order = Stacking();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

bool TXProbe::Viewable(unsigned long window) {
    XWindowAttributes a;
    return XGetWindowAttributes(Dpy, window, &a) && a.map_state == IsViewable;
}

std::vector<unsigned long> TXProbe::TopLevelsOfProcess(int pid) {
    std::vector<unsigned long> found;
    const Atom pidAtom = Intern(Dpy, "_NET_WM_PID");
    for (unsigned long w : Stacking()) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) != Success)
            continue;
        // The value is compared before the buffer is freed. Format 32 data arrives as unsigned
        // long, hence the cast.
        const bool ours = data && format == 32 && items == 1 &&
                          int(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        // A window may have vanished since the snapshot; Viewable() then fails and it is left out.
        if (ours && Viewable(w)) found.push_back(w);
    }
    return found;
}

int TXProbe::DepthOf(unsigned long window) {
    XWindowAttributes a{};
    return XGetWindowAttributes(Dpy, window, &a) ? a.depth : 0;
}

std::vector<unsigned long> TXProbe::ViewableTopLevelsNamed(const std::string& name) {
    std::vector<unsigned long> found;
    for (unsigned long w : Stacking()) {
        char* title = nullptr;
        // The title stays null for a window without a name, so it is tested before the comparison,
        // which needs an exact match.
        const bool named = XFetchName(Dpy, w, &title) && title && name == title;
        if (title) XFree(title);
        if (named && Viewable(w)) found.push_back(w);
    }
    return found;
}

void TXProbe::Focus(unsigned long window) {
    // The server rejects a window that is not viewable with BadMatch, so map it first.
    XSetInputFocus(Dpy, window, RevertToPointerRoot, CurrentTime);
    XSync(Dpy, False);
}

// The result may be 0 for no focus or 1 for PointerRoot, which are not window ids.
unsigned long TXProbe::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy, &focus, &revert);
    return focus;
}

bool TXProbe::Inside(unsigned long window, unsigned long ancestor) {
    Window w = window;
    while (w != 0) {
        // This test comes before the one for the root, so the root counts as an ancestor of the
        // windows below it.
        if (w == ancestor) return true;
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (w == root) return false;
        w = parent;
    }
    return false;
}

// One window is recorded at a time: a later call moves Recorder, and Drain() then ignores keys
// sent to the earlier window. Keys already recorded are kept.
void TXProbe::RecordKeys(unsigned long window) {
    Recorder = window;
    XSelectInput(Dpy, window, KeyPressMask | KeyReleaseMask);
    XSync(Dpy, False);
}

std::vector<std::string> TXProbe::RecordedKeys() {
    XSync(Dpy, False);
    Drain();
    return Keys;
}

void TXProbe::WatchStacking() {
    XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
    XSync(Dpy, False);
    // Events queued before the call are drained first and their counts then cleared, so counting
    // starts from zero here.
    Drain();
    RestackCounts.clear();
}

int TXProbe::Restacks(unsigned long window) {
    // The round trip brings in the events the server has already sent, so Drain() sees them before
    // the count is read and reset.
    XSync(Dpy, False);
    Drain();
    const int n = RestackCounts[window];
    RestackCounts[window] = 0;
    return n;
}

void TXProbe::Drain() {
    // XPending reads what has arrived without blocking, and XNextEvent is called just when an
    // event is queued, so it does not block either.
    while (XPending(Dpy)) {
        XEvent e;
        XNextEvent(Dpy, &e);
        if ((e.type == KeyPress || e.type == KeyRelease) && e.xkey.window == Recorder)
            Keys.push_back(std::string(e.type == KeyPress ? "press " : "release ") +
                           std::to_string(e.xkey.keycode));
        // The event is delivered through the root, and its window field names the child that
        // changed. Moves and resizes send ConfigureNotify too, so they add to the count.
        if (e.type == ConfigureNotify) ++RestackCounts[e.xconfigure.window];
    }
}

void TXProbe::FakeKey(int code, bool press) {
    XTestFakeKeyEvent(Dpy, unsigned(code), press ? True : False, CurrentTime);
    XSync(Dpy, False);
}

int TXProbe::CodeOf(unsigned long keysym) {
    return XKeysymToKeycode(Dpy, KeySym(keysym));
}

void TXProbe::MapKeycode(int code, unsigned long keysym) {
    int perCode = 0;
    // The old mapping is fetched just for its width. If the server keeps 7 keysyms per keycode, 7
    // copies are written, so modifiers such as Shift do not select an old symbol.
    KeySym* old = XGetKeyboardMapping(Dpy, KeyCode(code), 1, &perCode);
    if (old) XFree(old);
    if (perCode <= 0) perCode = 1;
    std::vector<KeySym> syms(size_t(perCode), static_cast<KeySym>(keysym));
    XChangeKeyboardMapping(Dpy, code, perCode, syms.data(), 1);
    XSync(Dpy, False);
}

unsigned long TXProbe::KeysymOf(int code) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(Dpy, KeyCode(code), 1, &perCode);
    const unsigned long first = syms && perCode > 0 ? syms[0] : 0;
    if (syms) XFree(syms);
    return first;
}

// Finds the client whose id range holds the window, then asks XRes for its totals. The map is
// empty when the extension is missing, a query fails or no client matches.
std::map<std::string, int> TXProbe::ResourcesOfOwner(unsigned long window) {
    std::map<std::string, int> counts;
    int event, error;
    if (!XResQueryExtension(Dpy, &event, &error)) return counts;
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(Dpy, &clientCount, &clients)) return counts;
    XID base = 0;
    bool found = false;
    for (int i = 0; i < clientCount; ++i)
        if ((window & ~clients[i].resource_mask) == clients[i].resource_base) {
            base = clients[i].resource_base;
            found = true;
        }
    if (clients) XFree(clients);
    if (!found) return counts;
    int typeCount = 0;
    XResType* types = nullptr;
    if (!XResQueryClientResources(Dpy, base, &typeCount, &types)) return counts;
    for (int i = 0; i < typeCount; ++i) {
        char* name = XGetAtomName(Dpy, types[i].resource_type);
        counts[name ? name : "?"] = int(types[i].count);
        if (name) XFree(name);
    }
    if (types) XFree(types);
    return counts;
}
