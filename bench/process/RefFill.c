/* The plain way to cycle a full-screen window through colours on X11: a window of the
 * screen's size, and five times a second XFillRectangle of all of it in the next colour.
 *
 *   sorvel_ref_fill DISPLAY SECONDS
 *
 * Runs for SECONDS, then exits 0. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "bench/process/RefWindow.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DISPLAY SECONDS\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(argv[1]);
    if (!dpy) {
        fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 2;
    }
    int width = 0, height = 0;
    const Window win = ref_open_window(dpy, &width, &height);
    GC gc = XCreateGC(dpy, win, 0, NULL);
    const double end = ref_now() + atof(argv[2]);
    unsigned long colour = 0x0000FF;
    for (double next = ref_now(); next < end; next += 0.2) {
        XSetForeground(dpy, gc, colour);
        XFillRectangle(dpy, win, gc, 0, 0, (unsigned)width, (unsigned)height);
        XFlush(dpy);
        colour = (colour + 0x010203) & 0xFFFFFF;
        ref_sleep_until(next + 0.2);
    }
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return 0;
}
