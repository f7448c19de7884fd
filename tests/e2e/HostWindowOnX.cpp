/*
 * Holds an X connection open for the life of one window, and syncs after mapping or destroying it
 * so that other clients find the change made.
 */
#include "tests/e2e/HostWindowOnX.h"

#include <X11/Xlib.h>

THostWindowOnX::THostWindowOnX(const std::string& display, int x, int y, int width, int height)
    : Dpy(XOpenDisplay(display.c_str())) {
    if (!Dpy) return;
    Window = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), x, y, unsigned(width),
                                 unsigned(height), 0, 0, BlackPixel(Dpy, DefaultScreen(Dpy)));
    XMapWindow(Dpy, Window);
    XSync(Dpy, False);
}

THostWindowOnX::~THostWindowOnX() {
    // Closing the connection also destroys a window still there, by X's default close-down mode.
    if (Dpy) XCloseDisplay(Dpy);
}

void THostWindowOnX::Destroy() {
    if (!Dpy || !Window) return;
    XDestroyWindow(Dpy, Window);
    XSync(Dpy, False);
    Window = 0;
}
