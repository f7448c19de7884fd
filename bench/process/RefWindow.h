/* What the reference clients share: a borderless window of the screen's size, shown, and
 * the clock they pace their work by. */
#pragma once

#include <X11/Xlib.h>
#include <time.h>

/* Seconds on the monotonic clock. */
static inline double ref_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static inline void ref_sleep_until(double at) {
    const double left = at - ref_now();
    if (left <= 0) return;
    struct timespec t;
    t.tv_sec = (time_t)left;
    t.tv_nsec = (long)((left - (double)t.tv_sec) * 1e9);
    nanosleep(&t, NULL);
}

/* An override-redirect window covering the screen, mapped, its first Expose awaited. */
static inline Window ref_open_window(Display* dpy, int* width, int* height) {
    const int screen = DefaultScreen(dpy);
    *width = DisplayWidth(dpy, screen);
    *height = DisplayHeight(dpy, screen);
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = 0;
    a.event_mask = ExposureMask;
    const Window win = XCreateWindow(
        dpy, RootWindow(dpy, screen), 0, 0, (unsigned)*width, (unsigned)*height, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(dpy, win);
    XEvent e;
    do XNextEvent(dpy, &e);
    while (e.type != Expose);
    return win;
}
