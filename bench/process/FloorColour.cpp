// The floor of colour cycling: the least a program does to glide a full-screen window through
// the wheel. It wakes every 200 ms, steps to the wheel's next entry, and only when that entry's
// colour differs from the one shown fills the window with it: one ChangeGC and one
// PolyFillRectangle, written in one go, with no wait for the server.
//
//   sorvel_floor_colour [--keys] DISPLAY SECONDS [FIRST-INDEX | --follow OTHER-DISPLAY]
//
// FIRST-INDEX (default 0) is the wheel entry shown first. With --follow, the client first
// watches the top-left pixel of OTHER-DISPLAY's screen (where the program cycles) until its
// colour changes, and then starts at the first wheel entry of that colour at once: its ticks
// then fill exactly when the program's do, so that a window of both sees the same fills. Runs
// for SECONDS (from its start), then exits 0.
//
// With --keys it is the floor of a program that also ends on a key, as Sorvel must: it holds
// the keyboard (one grab at the start) and waits on its connection instead of sleeping, reads
// what arrives, and exits 0 on a key press. Beside the plain floor this shows what listening
// for a key costs a wake.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation/Wheel.h"
#include "bench/process/FloorWindow.h"

namespace {

// The colour of the top-left pixel of the screen, as 0x00BBGGRR, or nothing.
bool CornerColour(floor_screen_t& s, COLORREF& colour) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        s.c, xcb_get_image(s.c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.screen->root, 0, 0, 1, 1, ~0u),
        nullptr);
    if (!image) return false;
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image),
                std::min<size_t>(4, size_t(xcb_get_image_data_length(image))));
    std::free(image);
    auto channel = [](uint32_t p, uint32_t mask) {
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        return ((p & mask) >> shift) & 0xFF;
    };
    colour = RGB(uint8_t(channel(pixel, s.red_mask)), uint8_t(channel(pixel, s.green_mask)),
                 uint8_t(channel(pixel, s.blue_mask)));
    return true;
}

// Waits (30 s at most) until the colour of the other screen changes, and returns the first
// wheel entry of its new colour: where the program's wheel stands just after its fill.
int FollowedIndex(const char* display, const std::vector<WheelEntry>& wheel) {
    floor_screen_t other;
    floor_connect(&other, display);
    COLORREF first = 0, now = 0;
    if (!CornerColour(other, first)) {
        std::fprintf(stderr, "cannot read the screen of %s\n", display);
        return -1;
    }
    const double end = floor_now() + 30;
    for (;;) {
        if (!CornerColour(other, now)) {
            std::fprintf(stderr, "cannot read the screen of %s\n", display);
            return -1;
        }
        if (now != first) break;
        if (floor_now() > end) {
            std::fprintf(stderr, "the colour of %s did not change within 30 s\n", display);
            return -1;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    xcb_disconnect(other.c);
    for (size_t i = 0; i < wheel.size(); ++i)
        if (PackColor(wheel[i]) == now && (i == 0 || PackColor(wheel[i - 1]) != now)) return int(i);
    std::fprintf(stderr, "%s shows a colour that is not on the wheel\n", display);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    const bool keys = argc > 1 && std::strcmp(argv[1], "--keys") == 0;
    if (keys) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr,
                     "usage: %s [--keys] DISPLAY SECONDS [FIRST-INDEX | --follow OTHER-DISPLAY]\n",
                     program);
        return 2;
    }
    constexpr int WheelSize = 2401;
    std::vector<WheelEntry> wheel(WheelSize);
    FillWheel(wheel.data(), WheelSize);
    const double seconds = std::atof(argv[2]);
    const bool follow = argc > 3 && std::strcmp(argv[3], "--follow") == 0;
    if (follow && argc != 5) {
        std::fprintf(stderr, "--follow needs the display to follow\n");
        return 2;
    }
    int index = argc > 3 && !follow ? std::atoi(argv[3]) % WheelSize : 0;
    if (index < 0) index = 0;

    floor_screen_t s;
    floor_connect(&s, argv[1]);
    floor_map_window(&s, 0, 0);
    const xcb_gcontext_t gc = xcb_generate_id(s.c);
    xcb_create_gc(s.c, gc, s.window, 0, nullptr);
    const xcb_rectangle_t whole{0, 0, uint16_t(s.width), uint16_t(s.height)};
    floor_sync(&s);
    if (keys) {
        xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
            s.c,
            xcb_grab_keyboard(s.c, 1, s.window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                              XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool held = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        if (!held) {
            std::fprintf(stderr, "cannot hold the keyboard of %s\n", argv[1]);
            return 1;
        }
    }

    auto fill = [&](COLORREF colour) {
        const uint32_t pixel =
            floor_pixel(&s, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        xcb_change_gc(s.c, gc, XCB_GC_FOREGROUND, &pixel);
        xcb_poly_fill_rectangle(s.c, s.window, gc, 1, &whole);
        xcb_flush(s.c);
    };
    // Everything is made before the wheel starts, so that its ticks start with the followed one.
    if (follow) {
        index = FollowedIndex(argv[4], wheel);
        if (index < 0) return 1;
    }
    COLORREF shown = PackColor(wheel[size_t(index)]);
    fill(shown);
    std::printf("started at wheel entry %d\n", index);
    std::fflush(stdout);

    floor_clock_t clock;
    floor_clock_start(&clock, 200000000L);
    const double end = floor_now() + seconds;
    const int fd = xcb_get_file_descriptor(s.c);
    while (floor_now() < end) {
        if (!keys) {
            floor_clock_wait(&clock);
        } else if (floor_clock_wait_input(&clock, fd)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(s.c)) {
                const bool key = (event->response_type & 0x7F) == XCB_KEY_PRESS;
                std::free(event);
                if (key) return 0;
            }
            if (xcb_connection_has_error(s.c)) {
                std::fprintf(stderr, "the X connection broke\n");
                return 1;
            }
            continue;
        }
        if (++index >= WheelSize) index = 0;
        const COLORREF colour = PackColor(wheel[size_t(index)]);
        if (colour == shown) continue;
        shown = colour;
        fill(colour);
    }
    floor_sync(&s);
    xcb_disconnect(s.c);
    return 0;
}
