/*
 * Turns questions about the desktop into Xlib calls on one connection: window manager and client
 * windows are found through window properties, the compositing manager through a selection owner.
 * Requests that change something are followed by XSync, so the server has handled them when the
 * method returns and another client can observe the result.
 */
#include "tests/e2e/DesktopClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <vector>

#include "tests/e2e/XErrors.h"

namespace {

// Returns at most 16 items, and an empty vector when the property is missing or not of format 32.
// Xlib hands out format 32 data as an array of long, even where long has 64 bits.
std::vector<unsigned long> CardinalProperty(Display* d, Window w, const char* name) {
    std::vector<unsigned long> values;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(d, name, False);
    if (XGetWindowProperty(d, w, atom, 0, 16, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
    }
    if (data) XFree(data);
    return values;
}

// Searches depth first, testing a window before its children. A window that fails the test is
// still descended into, which is how a client inside a window manager's frame is reached.
Window FindByPid(Display* d, Window w, pid_t pid) {
    const std::vector<unsigned long> owner = CardinalProperty(d, w, "_NET_WM_PID");
    XWindowAttributes a;
    if (owner.size() == 1 && pid_t(owner[0]) == pid && XGetWindowAttributes(d, w, &a) &&
        a.map_state == IsViewable)
        return w;
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindByPid(d, children[i], pid);
    if (children) XFree(children);
    return found;
}

}  // namespace

void TDesktopClient::TCloser::operator()(Display* d) const {
    XCloseDisplay(d);
}

TDesktopClient::TDesktopClient(const std::string& displayName)
    : Connection(XOpenDisplay(displayName.c_str())), Dpy(Connection.get()) {
    // A window listed by XQueryTree can be gone before it is asked about, and Xlib's default error
    // handler would end the process.
    TolerateVanishedWindows();
}

TDesktopClient::~TDesktopClient() = default;

bool TDesktopClient::WindowManagerRunning() {
    // The property's presence is enough; the window it names is not looked up.
    return !CardinalProperty(Dpy, DefaultRootWindow(Dpy), "_NET_SUPPORTING_WM_CHECK").empty();
}

bool TDesktopClient::Compositing() {
    // The selection name is fixed to screen 0.
    const Atom cm = XInternAtom(Dpy, "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(Dpy, cm) != None;
}

unsigned long TDesktopClient::ClientWindowOf(pid_t pid) {
    return FindByPid(Dpy, DefaultRootWindow(Dpy), pid);
}

void TDesktopClient::Focus(unsigned long window) {
    XRaiseWindow(Dpy, window);
    // Should the window stop being viewable, the focus reverts to whatever window the pointer is
    // in.
    XSetInputFocus(Dpy, window, RevertToPointerRoot, CurrentTime);
    XSync(Dpy, False);
}

unsigned long TDesktopClient::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy, &focus, &revert);
    return focus;
}

bool TDesktopClient::GrabKeyboard() {
    // The asynchronous modes keep pointer and keyboard events flowing during the grab.
    const int r = XGrabKeyboard(Dpy, DefaultRootWindow(Dpy), False, GrabModeAsync, GrabModeAsync,
                                CurrentTime);
    XSync(Dpy, False);
    return r == GrabSuccess;
}

void TDesktopClient::UngrabKeyboard() {
    XUngrabKeyboard(Dpy, CurrentTime);
    XSync(Dpy, False);
}

void TDesktopClient::ActivateServerSaver() {
    XForceScreenSaver(Dpy, ScreenSaverActive);
    XSync(Dpy, False);
}

bool TDesktopClient::ServerSaverOn() {
    XScreenSaverInfo info{};
    // Zero means the server lacks the extension, which counts as the saver being off.
    if (!XScreenSaverQueryInfo(Dpy, DefaultRootWindow(Dpy), &info)) return false;
    return info.state == ScreenSaverOn;
}
