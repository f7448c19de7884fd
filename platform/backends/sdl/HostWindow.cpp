/*
 * Finds the window that XSCREENSAVER_WINDOW names and watches for its end. The id is read and
 * parsed first, then Open checks it on an X connection of its own, which the object closes when it
 * is destroyed. Gone learns of the window's end in two ways, a DestroyNotify event or an X error
 * naming the id, and both set the same process-wide flag.
 */
#include "platform/backends/sdl/HostWindow.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The X error handler is one for the whole process, so what it watches is too: the host
// window's id, whether an error has named it, and the handler that was there before ours
// (SDL's, which chains to Xlib's default).
struct THostErrors {
    // Zero means that no window is watched, so the handler passes every error on.
    unsigned long Watched = 0;
    bool Named = false;
    XErrorHandler Previous = nullptr;
};
THostErrors HostErrors;

// Swallows only errors that say the watched window is not there, and records them for Open and
// Gone. Others go to the previous handler.
int OnXError(Display* display, XErrorEvent* error) {
    const bool aboutHost = HostErrors.Watched != 0 && error->resourceid == HostErrors.Watched &&
                           (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (aboutHost) {
        HostErrors.Named = true;
        return 0;
    }
    return HostErrors.Previous ? HostErrors.Previous(display, error) : 0;
}

bool AllDigits(const std::string& text, size_t from, int base) {
    // An empty digit part is refused. Checking each character also keeps out the signs, spaces and
    // trailing text that strtoull would accept.
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    return true;
}

}  // namespace

// Nothing means the variable is unset or empty; 0 means it holds text that is no id, which Open
// reports as such.
std::optional<unsigned long> THostWindow::IdFromEnvironment() {
    const char* text = std::getenv("XSCREENSAVER_WINDOW");
    if (!text || !*text) return std::nullopt;
    return ParseId(text);
}

unsigned long THostWindow::ParseId(const std::string& text) {
    constexpr unsigned long LargestId = 0x1FFFFFFF;
    // "0x1a00007" is read from index 2 in base 16 and gives 27262983. A bare "0x" is too short to
    // count as hex, so it fails the decimal check and gives 0.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t from = hex ? 2 : 0;
    const int base = hex ? 16 : 10;
    // More digits than any id has would overflow the conversion.
    if (!AllDigits(text, from, base) || text.size() - from > 10) return 0;
    const unsigned long long value = std::strtoull(text.c_str() + from, nullptr, base);
    return value <= LargestId ? static_cast<unsigned long>(value) : 0;
}

std::unique_ptr<THostWindow> THostWindow::Open(unsigned long id, std::string& why) {
    const std::string named = "XSCREENSAVER_WINDOW";
    if (id == 0) {
        const char* text = std::getenv(named.c_str());
        why = named + " names no window (\"" + (text ? text : "") + "\" is not a window id)";
        return nullptr;
    }
    Display* connection = XOpenDisplay(nullptr);
    if (!connection) {
        why = named + " names a window, but no X display could be opened";
        return nullptr;
    }
    // Installed once only; a second call would store OnXError as its own predecessor, and it would
    // then call itself without end.
    if (!HostErrors.Previous) HostErrors.Previous = XSetErrorHandler(OnXError);
    // Set before the first request that names the window, since a stale id can already raise an
    // error there.
    HostErrors.Watched = id;
    HostErrors.Named = false;
    // Selected first, so a destruction after the check is still reported.
    XSelectInput(connection, id, StructureNotifyMask);
    XWindowAttributes attributes;
    // This call waits for the server's reply, so an error from the XSelectInput before it has
    // reached the handler by the time Named is read.
    const bool found = XGetWindowAttributes(connection, id, &attributes) != 0 && !HostErrors.Named;
    if (!found || attributes.width <= 0 || attributes.height <= 0) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", id);
        why = named + " names no window on this display (" + hex + ")";
        HostErrors.Watched = 0;
        XCloseDisplay(connection);
        return nullptr;
    }
    return std::unique_ptr<THostWindow>(
        new THostWindow(connection, id, attributes.width, attributes.height));
}

THostWindow::THostWindow(Display* connection, unsigned long id, int width, int height)
    : Connection(connection), WindowId(id), W(width), H(height) {}

THostWindow::~THostWindow() {
    // Clears the watch only if it is still this window's, as a later Open may have replaced it.
    if (HostErrors.Watched == WindowId) HostErrors.Watched = 0;
    XCloseDisplay(Connection);
}

bool THostWindow::Gone() {
    if (HostErrors.Named) return true;
    // Takes only events that are already there, so it does not block. Reading them can also run
    // OnXError, which is why the flag itself is returned at the end.
    while (XPending(Connection) > 0) {
        XEvent event;
        XNextEvent(Connection, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == WindowId)
            HostErrors.Named = true;
    }
    return HostErrors.Named;
}
