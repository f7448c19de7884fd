// The floor of a scroll event: the least a program does to send a phrase across its band of a
// full-screen window. The phrase is drawn once, by the program's own drawing layer, at two
// places one event apart; the box of the pixels that differ between them is what every event
// changes, and the later drawing's pixels in that box go into shared memory once. Then the
// client wakes every 10 ms and sends one MIT-SHM PutImage of that box (clipped to the screen)
// at the phrase's next place, with no wait for the server: a clock_nanosleep, and the poll
// and writev of xcb's flush, an event.
//
//   sorvel_floor_scroll DISPLAY PHRASE [WHEEL-INDEX]
//
// PHRASE is one of the phrase table's texts; its band, font and step come from the table,
// exactly as the program takes them. The screen is first filled with the wheel's colour at
// WHEEL-INDEX (default 25, the colour when the first phrase starts), as the program fills it
// when a phrase starts. The run ends once the phrase has left the screen; exits 0, or 1 with
// a message when the server has no usable MIT-SHM.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "animation/PhraseTable.h"
#include "animation/Wheel.h"
#include "bench/process/FloorWindow.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "platform/drawing/Surface.h"

namespace {

// The phrase drawn with its cell's left edge at x on a surface of the background colour.
void DrawPhrase(TSurface& surface, const LOGFONT& lf, COLORREF background, std::string_view text,
                int x) {
    TSurfaceDC dc(surface);
    {
        TBrush brush(background);
        dc.SelectObject(brush);
    }
    TRegion all(surface.Bounds());
    dc.PaintRgn(all);
    {
        TFont font(lf);
        dc.SelectObject(font);
    }
    dc.SetBkColor(background);
    dc.TextOut(x, 0, text.data(), int(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DISPLAY PHRASE [WHEEL-INDEX]\n", argv[0]);
        return 2;
    }
    const Phrase* phrase = nullptr;
    for (const Phrase& p : PhraseTable)
        if (p.Text == argv[2]) phrase = &p;
    if (!phrase) {
        std::fprintf(stderr, "\"%s\" is not a phrase of the table\n", argv[2]);
        return 2;
    }
    constexpr int WheelSize = 2401;
    std::vector<WheelEntry> wheel(WheelSize);
    FillWheel(wheel.data(), WheelSize);
    const int index = argc > 3 ? std::atoi(argv[3]) : 25;
    if (index < 0 || index >= WheelSize) {
        std::fprintf(stderr, "WHEEL-INDEX must be 0..%d\n", WheelSize - 1);
        return 2;
    }
    const COLORREF background = PackColor(wheel[size_t(index)]);

    LOGFONT lf;
    lf.lfHeight = phrase->Height;
    lf.lfItalic = phrase->Italic;
    std::memcpy(lf.lfFaceName, phrase->Face.data(), phrase->Face.size());
    const int step = phrase->Step;
    SIZE extent{};
    {
        TSurface probe(1, 1);
        TSurfaceDC dc(probe);
        TFont font(lf);
        dc.SelectObject(font);
        dc.GetTextExtentPointA(phrase->Text.data(), int(phrase->Text.size()), &extent);
    }
    if (extent.cx <= 0 || extent.cy <= 0) {
        std::fprintf(stderr, "the phrase has no extent\n");
        return 1;
    }

    // The phrase one event before (at 0) and after (at step), and the box where they differ.
    const int bandWidth = int(extent.cx) + step;
    TSurface before(bandWidth, int(extent.cy)), after(bandWidth, int(extent.cy));
    DrawPhrase(before, lf, background, phrase->Text, 0);
    DrawPhrase(after, lf, background, phrase->Text, step);
    int left = bandWidth, right = 0, top = int(extent.cy), bottom = 0;
    for (int y = 0; y < int(extent.cy); ++y)
        for (int x = 0; x < bandWidth; ++x)
            if (before.At(x, y) != after.At(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    if (left >= right) {
        std::fprintf(stderr, "an event of the phrase changes no pixel\n");
        return 1;
    }
    const int boxW = right - left, boxH = bottom - top;
    std::printf("an event changes a box of %dx%d pixels, rows %d..%d of the band\n", boxW, boxH,
                top, bottom);
    std::fflush(stdout);

    floor_screen_t s;
    floor_connect(&s, argv[1]);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(s.c, &xcb_shm_id);
    if (!shm || !shm->present) {
        std::fprintf(stderr, "the X server has no MIT-SHM\n");
        return 1;
    }
    int bitsPerPixel = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(s.c)); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == s.screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
    if (bitsPerPixel != 32) {
        std::fprintf(stderr, "the screen's pixels are %d bits, not 32\n", bitsPerPixel);
        return 1;
    }

    // The box's pixels in shared memory, as the server reads them.
    const size_t bytes = size_t(boxW) * size_t(boxH) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        std::perror("shmget");
        return 1;
    }
    auto* pixels = static_cast<uint32_t*>(shmat(id, nullptr, 0));
    if (pixels == reinterpret_cast<void*>(-1)) {
        std::perror("shmat");
        shmctl(id, IPC_RMID, nullptr);
        return 1;
    }
    for (int y = 0; y < boxH; ++y)
        for (int x = 0; x < boxW; ++x) {
            const COLORREF c = after.ColorAt(left + x, top + y);
            pixels[size_t(y) * size_t(boxW) + size_t(x)] =
                floor_pixel(&s, GetRValue(c), GetGValue(c), GetBValue(c));
        }
    const xcb_shm_seg_t seg = xcb_generate_id(s.c);
    xcb_generic_error_t* error =
        xcb_request_check(s.c, xcb_shm_attach_checked(s.c, seg, uint32_t(id), 1));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::fprintf(stderr, "the X server cannot attach the shared memory (error %d)\n",
                     error->error_code);
        free(error);
        return 1;
    }

    floor_map_window(&s, 0, 0);
    const xcb_gcontext_t gc = xcb_generate_id(s.c);
    const uint32_t gcValues[2] = {
        floor_pixel(&s, GetRValue(background), GetGValue(background), GetBValue(background)), 0};
    xcb_create_gc(s.c, gc, s.window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    const xcb_rectangle_t whole{0, 0, uint16_t(s.width), uint16_t(s.height)};
    xcb_poly_fill_rectangle(s.c, s.window, gc, 1, &whole);
    floor_sync(&s);

    // The cell's left edge, as the program's TextX: the phrase waits just left of the screen.
    const int bandTop = s.height - phrase->BottomOffset;
    int textX = -int(extent.cx);
    floor_clock_t clock;
    floor_clock_start(&clock, 10000000L);
    while (textX < s.width) {
        floor_clock_wait(&clock);
        textX += step;
        // The box, placed as the drawing before this event had its cell at 0.
        int dstX = textX - step + left, srcX = 0, w = boxW;
        int dstY = bandTop + top, srcY = 0, h = boxH;
        if (dstX < 0) {
            srcX = -dstX;
            w -= srcX;
            dstX = 0;
        }
        if (dstX + w > s.width) w = s.width - dstX;
        if (dstY < 0) {
            srcY = -dstY;
            h -= srcY;
            dstY = 0;
        }
        if (dstY + h > s.height) h = s.height - dstY;
        if (w <= 0 || h <= 0) continue;
        xcb_shm_put_image(s.c, s.window, gc, uint16_t(boxW), uint16_t(boxH), uint16_t(srcX),
                          uint16_t(srcY), uint16_t(w), uint16_t(h), int16_t(dstX), int16_t(dstY),
                          s.screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, 0);
        xcb_flush(s.c);
    }
    floor_sync(&s);
    xcb_shm_detach(s.c, seg);
    shmdt(pixels);
    xcb_disconnect(s.c);
    return 0;
}
