#include "platform/backends/sdl/X11Fill.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>

namespace {

// Rectangles sent in one request at most; the display hands over no more than this.
constexpr int MaxRects = 64;

// A visual whose pixel values are x8r8g8b8 as they are, so that a fill writes the values an
// image of the same pixels would. (Xvfb's windows may be DirectColor: the colormap acts on
// fills and images alike.)
bool TakesOurPixels(const XWindowAttributes& a) {
    const Visual* v = a.visual;
    return a.depth == 24 && v && (v->c_class == TrueColor || v->c_class == DirectColor) &&
           v->red_mask == 0xFF0000 && v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF;
}

}  // namespace

TX11Fill::~TX11Fill() {
    if (Gc) XFreeGC(Connection, Gc);
}

bool TX11Fill::Usable(SDL_Window* window) {
    const uint32_t id = SDL_GetWindowID(window);
    if (id == CheckedWindow) return CheckedUsable;
    CheckedWindow = id;
    CheckedUsable = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        !TakesOurPixels(attributes))
        return false;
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
        if (r.x < 0 || r.y < 0 || r.x > 32767 || r.y > 32767 || r.w <= 0 || r.h <= 0 ||
            r.w > 65535 || r.h > 65535)
            return false;
        boxes[size_t(i)] = XRectangle{short(r.x), short(r.y), static_cast<unsigned short>(r.w),
                                      static_cast<unsigned short>(r.h)};
    }
    XSetForeground(Connection, Gc, colour);
    XFillRectangles(Connection, XWindow, Gc, boxes.data(), count);
    XFlush(Connection);
    return true;
}
