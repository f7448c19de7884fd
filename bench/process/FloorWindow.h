/* What the floor clients share: the least an XCB client does to hold a screen with one window
 * (an override-redirect window of the screen's size, mapped), the pixel value of a colour on
 * the screen's visual, and a wake on an absolute deadline of the monotonic clock (one
 * clock_nanosleep a wake, nothing else; one poll on the connection for a client that must hear
 * it). Each floor client is the least a perfect program could do for one visible result of
 * Sorvel, so that the program is measured against it. */
#pragma once

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

typedef struct {
    xcb_connection_t* c;
    xcb_screen_t* screen;
    xcb_window_t window;
    int width;
    int height;
    /* The root visual's channel masks, for floor_pixel. */
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
} floor_screen_t;

/* Connects to display (NULL: $DISPLAY) and finds its first screen; ends the process with a
 * message and 2 when that cannot be had. */
static inline void floor_connect(floor_screen_t* s, const char* display) {
    int number = 0;
    s->c = xcb_connect(display, &number);
    if (xcb_connection_has_error(s->c)) {
        fprintf(stderr, "cannot open display %s\n", display ? display : "(DISPLAY)");
        exit(2);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s->c));
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        fprintf(stderr, "display %s has no screen %d\n", display ? display : "", number);
        exit(2);
    }
    s->screen = it.data;
    s->width = s->screen->width_in_pixels;
    s->height = s->screen->height_in_pixels;
    s->red_mask = s->green_mask = s->blue_mask = 0;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s->screen); d.rem;
         xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v))
            if (v.data->visual_id == s->screen->root_visual) {
                s->red_mask = v.data->red_mask;
                s->green_mask = v.data->green_mask;
                s->blue_mask = v.data->blue_mask;
            }
    if (!s->red_mask || !s->green_mask || !s->blue_mask) {
        fprintf(stderr, "the root visual of display %s is not a true-colour one\n",
                display ? display : "");
        exit(2);
    }
}

/* The value of one 0..255 channel placed in mask. */
static inline uint32_t floor_channel(uint32_t value, uint32_t mask) {
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

/* The screen's pixel value of red, green and blue (each 0..255). */
static inline uint32_t floor_pixel(const floor_screen_t* s, uint32_t r, uint32_t g, uint32_t b) {
    return floor_channel(r, s->red_mask) | floor_channel(g, s->green_mask) |
           floor_channel(b, s->blue_mask);
}

/* Creates the override-redirect window over the whole screen and maps it. With a background
 * (has_background), the server fills it with that pixel value as it maps; without, it has
 * none and the server draws nothing into it. Sends the requests and does not wait. */
static inline void floor_map_window(floor_screen_t* s, int has_background, uint32_t background) {
    s->window = xcb_generate_id(s->c);
    const uint32_t mask =
        (has_background ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP) | XCB_CW_OVERRIDE_REDIRECT;
    const uint32_t values[2] = {has_background ? background : (uint32_t)XCB_BACK_PIXMAP_NONE, 1};
    xcb_create_window(s->c, XCB_COPY_FROM_PARENT, s->window, s->screen->root, 0, 0,
                      (uint16_t)s->width, (uint16_t)s->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, mask, values);
    xcb_map_window(s->c, s->window);
}

/* Waits until the server has handled every request sent so far; ends the process with a
 * message and 1 when the connection broke. */
static inline void floor_sync(floor_screen_t* s) {
    free(xcb_get_input_focus_reply(s->c, xcb_get_input_focus(s->c), NULL));
    if (xcb_connection_has_error(s->c)) {
        fprintf(stderr, "the X connection broke\n");
        exit(1);
    }
}

/* Seconds on the monotonic clock. */
static inline double floor_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* A deadline of the monotonic clock, advanced by whole periods so that wakes never drift. */
typedef struct {
    struct timespec at;
    long period_ns;
} floor_clock_t;

static inline void floor_clock_start(floor_clock_t* k, long period_ns) {
    clock_gettime(CLOCK_MONOTONIC, &k->at);
    k->period_ns = period_ns;
}

/* When the period after the last one begins. */
static inline struct timespec floor_clock_next(const floor_clock_t* k) {
    struct timespec next = k->at;
    next.tv_nsec += k->period_ns;
    while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
    }
    return next;
}

/* Sleeps until the next period begins. */
static inline void floor_clock_wait(floor_clock_t* k) {
    k->at = floor_clock_next(k);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &k->at, NULL) == EINTR) {
    }
}

/* Like floor_clock_wait, for a client that must also hear its connection, as one that ends on
 * a key does: waits on the connection's one descriptor until the next period begins. Returns 1
 * as soon as the descriptor is readable (the period is not used up), 0 at the period's start.
 * One poll a wake, the time left taken from the clock. */
static inline int floor_clock_wait_input(floor_clock_t* k, int fd) {
    const struct timespec next = floor_clock_next(k);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left_ns = (long long)(next.tv_sec - now.tv_sec) * 1000000000LL +
                                  (next.tv_nsec - now.tv_nsec);
        /* Whole milliseconds, rounded up, so that the wake never comes before the period. */
        const int timeout = left_ns <= 0 ? 0 : (int)((left_ns + 999999) / 1000000);
        struct pollfd watched = {fd, POLLIN, 0};
        const int ready = poll(&watched, 1, timeout);
        if (ready > 0) return 1;
        if (ready == 0) {
            k->at = next;
            return 0;
        }
        if (errno != EINTR) {
            fprintf(stderr, "poll failed\n");
            exit(1);
        }
    }
}
