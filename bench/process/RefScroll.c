/* The plain way to send a block of ink across a band of a full-screen X11 window, as a
 * phrase crosses: 100 times a second, XCopyArea moves the band STEP pixels to the right on
 * the server and XPutImage puts the STEP columns it uncovered at its left edge (ink while
 * the block enters, the background after). The block is INK pixels wide; the run ends once
 * it has left the screen.
 *
 *   sorvel_ref_scroll DISPLAY TOP HEIGHT STEP INK
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "bench/process/RefWindow.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s DISPLAY TOP HEIGHT STEP INK\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(argv[1]);
    if (!dpy) {
        fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 2;
    }
    const int top = atoi(argv[2]), band = atoi(argv[3]), step = atoi(argv[4]), ink = atoi(argv[5]);
    if (band <= 0 || step <= 0 || ink <= 0) {
        fprintf(stderr, "HEIGHT, STEP and INK must be positive\n");
        return 2;
    }
    int width = 0, height = 0;
    const Window win = ref_open_window(dpy, &width, &height);
    GC gc = XCreateGC(dpy, win, 0, NULL);
    const unsigned long background = 0x336699, inkColour = 0xFFFFFF;
    XSetForeground(dpy, gc, background);
    XFillRectangle(dpy, win, gc, 0, 0, (unsigned)width, (unsigned)height);

    /* The uncovered columns: one image of ink, one of background. */
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    XImage* images[2];
    for (int i = 0; i < 2; ++i) {
        uint32_t* pixels = malloc((size_t)step * (size_t)band * 4);
        if (!pixels) return 1;
        for (size_t p = 0; p < (size_t)step * (size_t)band; ++p)
            pixels[p] = (uint32_t)(i == 0 ? inkColour : background);
        images[i] = XCreateImage(dpy, visual, (unsigned)depth, ZPixmap, 0, (char*)pixels,
                                 (unsigned)step, (unsigned)band, 32, 0);
    }
    const int events = (width + ink + step - 1) / step;
    double next = ref_now();
    for (int e = 0; e < events; ++e) {
        XCopyArea(dpy, win, win, gc, 0, top, (unsigned)(width - step), (unsigned)band, step, top);
        XPutImage(dpy, win, gc, images[e * step < ink ? 0 : 1], 0, 0, 0, top, (unsigned)step,
                  (unsigned)band);
        XFlush(dpy);
        next += 0.01;
        ref_sleep_until(next);
    }
    XSync(dpy, False);
    for (int i = 0; i < 2; ++i) XDestroyImage(images[i]);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return 0;
}
