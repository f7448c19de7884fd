/*
 * Has the X server draw rectangles of one colour on an SDL window. Fill checks its input and asks
 * Usable about the window; Usable leaves behind the connection, graphics context and X window that
 * the drawing calls then read, and its answer holds until a different window comes.
 */
#include "platform/backends/sdl/X11Fill.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>

#include "platform/backends/sdl/X11Pixels.h"

namespace {

// Rectangles sent in one request at most; the display hands over no more than this.
constexpr int MaxRects = 64;

}  // namespace

TX11Fill::~TX11Fill() {
    if (Gc) XFreeGC(Connection, Gc);
}

bool TX11Fill::Usable(SDL_Window* window) {
    const uint32_t id = SDL_GetWindowID(window);
    if (id == CheckedWindow) return CheckedUsable;
    // Noted before the checks, so a window that fails one is refused from memory next time.
    CheckedWindow = id;
    CheckedUsable = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        !x11::TakesOurPixels(attributes))
        return false;
    // A graphics context belongs to the connection that made it, so it is freed there before
    // Connection changes.
    if (Gc && display != Connection) {
        XFreeGC(Connection, Gc);
        Gc = nullptr;
    }
    Connection = display;
    if (!Gc) Gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
    XWindow = info.info.x11.window;
    CheckedUsable = Gc != nullptr;
    return CheckedUsable;
}

bool TX11Fill::Fill(SDL_Window* window, const SDL_Rect* rects, int count, Pixel colour) {
    if (!window || count <= 0 || count > MaxRects || !Usable(window)) return false;
    std::array<XRectangle, MaxRects> boxes;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        // XRectangle holds 16-bit numbers: an x of 40000 would turn into -25536 in the cast.
        if (r.x < 0 || r.y < 0 || r.x > 32767 || r.y > 32767 || r.w <= 0 || r.h <= 0 ||
            r.w > 65535 || r.h > 65535)
            return false;
        boxes[size_t(i)] = XRectangle{short(r.x), short(r.y), static_cast<unsigned short>(r.w),
                                      static_cast<unsigned short>(r.h)};
    }
    XSetForeground(Connection, Gc, colour);
    XFillRectangles(Connection, XWindow, Gc, boxes.data(), count);
    // Xlib buffers requests; without the flush the fill could wait there for a later call.
    XFlush(Connection);
    return true;
}
