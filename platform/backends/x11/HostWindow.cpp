/*
 * Turns the text of XSCREENSAVER_WINDOW into a window id, attaches to that window on the X server
 * and tracks its size. IdFromEnvironment hands the text to ParseId, and Open takes the resulting
 * id, where 0 stands for unusable text. Open fills a THostWindow from the server's replies; after
 * that Resized keeps the current size up to date from ConfigureNotify events, while the first size
 * stays as it was.
 */
#include "platform/backends/x11/HostWindow.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backends/x11/Connection.h"

namespace {

// False when nothing follows `from`, so an empty number is never taken for 0.
bool AllDigits(const std::string& text, size_t from, int base) {
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    return true;
}

std::string HexId(uint32_t id) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(id));
    return hex;
}

}  // namespace

std::optional<uint32_t> THostWindow::IdFromEnvironment() {
    const char* text = std::getenv("XSCREENSAVER_WINDOW");
    if (!text || !*text) return std::nullopt;
    return ParseId(text);
}

// A bare "0x" is too short to count as hexadecimal and fails on its 'x'. A leading zero does not
// mean octal: "010" gives 10. "0x1FFFFFFF" is the largest id accepted, "0x20000000" gives 0.
uint32_t THostWindow::ParseId(const std::string& text) {
    constexpr unsigned long long LargestId = 0x1FFFFFFF;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t from = hex ? 2 : 0;
    const int base = hex ? 16 : 10;
    // More digits than any id has would overflow the conversion.
    if (!AllDigits(text, from, base) || text.size() - from > 10) return 0;
    const unsigned long long value = std::strtoull(text.c_str() + from, nullptr, base);
    return value <= LargestId ? uint32_t(value) : 0;
}

std::unique_ptr<THostWindow> THostWindow::Open(TX11Connection& x, uint32_t id, std::string& why) {
    const std::string named = "XSCREENSAVER_WINDOW";
    if (id == 0) {
        const char* text = std::getenv(named.c_str());
        why = named + " names no window (\"" + (text ? text : "") + "\" is not a window id)";
        return nullptr;
    }
    xcb_connection_t* c = x.Get();
    // Asked first, so a change or destruction after the look is still heard of.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    // Selecting events sets this client's own mask and leaves the owner's selection alone. All
    // three requests are issued before the first answer is awaited.
    const xcb_void_cookie_t select =
        xcb_change_window_attributes_checked(c, id, XCB_CW_EVENT_MASK, &mask);
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    const auto geometryCookie = xcb_get_geometry(c, id);
    const bool selected = x.Check(select);
    TXcbPtr<xcb_generic_error_t> error;
    auto attributes = x.Reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply,
                                                                 attributesCookie, &error);
    auto geometry =
        x.Reply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply, geometryCookie, &error);
    // Both replies have been collected by now even if the selection failed, so none is left
    // unclaimed on the connection.
    if (!selected || !attributes || !geometry || geometry->width == 0 || geometry->height == 0) {
        why = named + " names no window on this display (" + HexId(id) + ")";
        return nullptr;
    }
    auto host = std::make_unique<THostWindow>();
    host->Window = id;
    host->W0 = host->W = geometry->width;
    host->H0 = host->H = geometry->height;
    host->WindowDepth = geometry->depth;
    host->WindowVisual = attributes->visual;
    x.WatchHost(id);
    return host;
}

// A move without a new size returns false.
bool THostWindow::Resized(const xcb_configure_notify_event_t& e) {
    if (e.window != Window || (e.width == W && e.height == H)) return false;
    W = e.width;
    H = e.height;
    return true;
}

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
void EndWithoutHostWindow(uint32_t id) {
    std::fprintf(stderr, "the window XSCREENSAVER_WINDOW named (%s) was destroyed\n",
                 HexId(id).c_str());
    std::fflush(stderr);
    std::exit(1);
}
