// The floor of colour cycling: the least a program does to glide a full-screen window through
// the wheel. It wakes every 200 ms, steps to the wheel's next entry, and only when that entry's
// colour differs from the one shown fills the window with it: one ChangeGC and one
// PolyFillRectangle, written in one go, with no wait for the server.
//
//   sorvel_floor_colour DISPLAY SECONDS [FIRST-INDEX]
//
// FIRST-INDEX (default 0) is the wheel entry shown first. Runs for SECONDS, then exits 0.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "animation/Wheel.h"
#include "bench/process/FloorWindow.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DISPLAY SECONDS [FIRST-INDEX]\n", argv[0]);
        return 2;
    }
    constexpr int WheelSize = 2401;
    std::vector<WheelEntry> wheel(WheelSize);
    FillWheel(wheel.data(), WheelSize);
    const double seconds = std::atof(argv[2]);
    int index = argc > 3 ? std::atoi(argv[3]) % WheelSize : 0;
    if (index < 0) index = 0;

    floor_screen_t s;
    floor_connect(&s, argv[1]);
    floor_map_window(&s, 0, 0);
    const xcb_gcontext_t gc = xcb_generate_id(s.c);
    xcb_create_gc(s.c, gc, s.window, 0, nullptr);
    const xcb_rectangle_t whole{0, 0, uint16_t(s.width), uint16_t(s.height)};

    auto fill = [&](COLORREF colour) {
        const uint32_t pixel =
            floor_pixel(&s, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        xcb_change_gc(s.c, gc, XCB_GC_FOREGROUND, &pixel);
        xcb_poly_fill_rectangle(s.c, s.window, gc, 1, &whole);
        xcb_flush(s.c);
    };
    COLORREF shown = PackColor(wheel[size_t(index)]);
    fill(shown);
    floor_sync(&s);

    floor_clock_t clock;
    floor_clock_start(&clock, 200000000L);
    const double end = floor_now() + seconds;
    while (floor_now() < end) {
        floor_clock_wait(&clock);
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
