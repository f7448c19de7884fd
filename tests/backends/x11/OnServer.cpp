/*
 * Puts a display on a chosen X server, runs its events and compares what the server shows with
 * what was drawn. The environment is pointed at the server first; then a connection is opened and
 * handed over to the display. Pixels are read back from the root window over a separate,
 * short-lived connection, so they are the server's own. Pixels read and pixels expected from a
 * surface go through the same reduction to 8 bits a channel, so lost colour bits do not count as
 * differences. Comparing is repeated for a while, because drawing reaches the server independently
 * of the reader.
 */
#include "tests/backends/x11/OnServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/backends/x11/PixelFormat.h"
#include "platform/drawing/Surface.h"

namespace x11test {

namespace {

// The mask's bits must be contiguous. With mask 0xF800, 0x8000 gives c = 16 of 31, and (16 * 255 +
// 15) / 31 = 132, rounded to nearest.
uint32_t Channel8(uint32_t v, uint32_t mask) {
    // __builtin_ctz is undefined for zero.
    if (!mask) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    const uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Fewer bits: the value as a fraction of the largest, as 8 bits.
    return (c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

}  // namespace

// Changes the whole process, so a test that wants XSCREENSAVER_WINDOW must set it after this call.
void UseServer(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XSCREENSAVER_WINDOW");
}

// Returns null after recording the failure; an ASSERT cannot be used in a function that returns a
// value, so callers check.
std::unique_ptr<TX11Display> OpenOn(const std::string& display) {
    UseServer(display);
    std::string reason;
    std::unique_ptr<TX11Connection> x = TX11Connection::Open(reason);
    EXPECT_NE(x, nullptr) << reason;
    if (!x) return nullptr;
    std::unique_ptr<TX11Display> d = TX11Display::Make(std::move(x), reason);
    EXPECT_NE(d, nullptr) << reason;
    return d;
}

uint32_t AsRead(uint32_t v, uint32_t red, uint32_t green, uint32_t blue) {
    return Channel8(v, red) << 16 | Channel8(v, green) << 8 | Channel8(v, blue);
}

TRootImage ReadRoot(const std::string& display) {
    TRootImage image;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        // A failed connection still has to be released.
        xcb_disconnect(c);
        return image;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_visualtype_t* visual = FindVisual(screen, screen->root_visual);
    const int w = screen->width_in_pixels;
    const int h = screen->height_in_pixels;
    image.Width = w;
    image.Height = h;
    image.Pixels.resize(size_t(w) * size_t(h));
    // Taken from the server's formats, not from the depth: depth 24 usually occupies 32 bits.
    int bytes = 4;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) bytes = f.data->bits_per_pixel / 8;
    // In bands of rows, each within one request.
    for (int top = 0; top < h; top += 64) {
        // The last band may be shorter: 200 rows are read as 64, 64, 64 and 8.
        const int rows = std::min(64, h - top);
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0,
                                              int16_t(top), uint16_t(w), uint16_t(rows), ~0u),
                                nullptr);
        // Rows not read stay 0, which is black.
        if (!reply) break;
        const uint8_t* data = xcb_get_image_data(reply);
        // Rows may be padded, so the stride comes from the reply's length and not from the width.
        const int stride = xcb_get_image_data_length(reply) / rows;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = data + size_t(y) * size_t(stride) + size_t(x) * size_t(bytes);
                // Assembled lowest byte first, as a little-endian server sends them.
                const uint32_t v = bytes == 4 ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24)
                                   : bytes == 2 ? uint32_t(p[0] | p[1] << 8)
                                                : p[0];
                image.Pixels[size_t(top + y) * size_t(w) + size_t(x)] =
                    visual ? AsRead(v, visual->red_mask, visual->green_mask, visual->blue_mask) : v;
            }
        std::free(reply);
    }
    xcb_disconnect(c);
    return image;
}

std::string ServerDifference(const std::string& display, int left, int top, int width, int height,
                             const std::vector<uint32_t>& expected) {
    std::string why;
    // The pauses alone allow about ten seconds; a match returns at once.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const TRootImage shown = ReadRoot(display);
        why.clear();
        // Checked first, so that no pixel outside the picture is asked for; an unreachable server,
        // read as 0 x 0, ends here too.
        if (shown.Width < left + width || shown.Height < top + height) why = "screen size";
        for (int y = 0; y < height && why.empty(); ++y)
            for (int x = 0; x < width && why.empty(); ++x) {
                const uint32_t is = shown.At(left + x, top + y);
                const uint32_t held = expected[size_t(y) * size_t(width) + size_t(x)];
                if (is == held) continue;
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) shows 0x%06x, should be 0x%06x",
                              left + x, top + y, unsigned(is), unsigned(held));
                why = text;
            }
        if (why.empty()) return why;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return why;
}

std::vector<uint32_t> AsShown(const TSurface& s, const TPixelFormat& format) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(s.Width()) * size_t(s.Height()));
    // Converting to the server's format and back drops the same bits that the server drops.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            pixels.push_back(AsRead(format.Convert(s.At(x, y)), format.RedMask, format.GreenMask,
                                    format.BlueMask));
    return pixels;
}

std::optional<TDisplayEvent> NextEvent(TX11Display& display) {
    return display.WaitEvent(display.Clock().NowMs() + 20000);
}

void Drain(TX11Display& display) {
    // Ends after 300 ms without an event; each event returned starts the wait anew.
    while (display.WaitEvent(display.Clock().NowMs() + 300)) {
    }
}

std::string ReadToEnd(int fd) {
    std::string all;
    char buffer[512];
    // Blocks until every writing end is closed; a read error also ends it. The descriptor is
    // closed here, so the caller must not use it again.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
    close(fd);
    return all;
}

}  // namespace x11test
