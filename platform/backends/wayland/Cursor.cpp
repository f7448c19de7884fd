/*
 * Builds the arrow from rows of characters and turns cursor shapes into Wayland surfaces. A shape
 * holds one byte per pixel; TCursorImage translates each through ArgbOf into shared memory and
 * commits the result once, ready for the seats to use.
 */
#include "platform/backends/wayland/Cursor.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// 'X' black, 'o' white, anything else transparent.
constexpr std::array<std::string_view, 19> ArrowRows{
    "o",         "oo",         "oXo",        "oXXo",        "oXXXo",       "oXXXXo",   "oXXXXXo",
    "oXXXXXXo",  "oXXXXXXXo",  "oXXXXXXXXo", "oXXXXXXXXXo", "oXXXXXXoooo", "oXXXoXXo", "oXXo oXXo",
    "oXo  oXXo", "oo    oXXo", "o     oXXo", "       oXXo", "        oo",
};

uint32_t ArgbOf(uint8_t pixel) {
    switch (pixel) {
        case TCursorShape::White:
            return 0xffffffffu;
        case TCursorShape::Transparent:
            return 0;
        default:
            return 0xff000000u;  // black, and inverted
    }
}

}  // namespace

TCursorShape ArrowShape() {
    TCursorShape arrow;
    arrow.Width = 12;
    arrow.Height = int(ArrowRows.size());
    arrow.Pixels.assign(size_t(arrow.Width * arrow.Height), TCursorShape::Transparent);
    for (int y = 0; y < arrow.Height; ++y) {
        const std::string_view row = ArrowRows[size_t(y)];
        for (int x = 0; x < int(row.size()) && x < arrow.Width; ++x) {
            // Rows are stored one after another: x 1, y 2 is index 2 * 12 + 1 = 25, an 'X' and so
            // black. Cells past a row's end stay transparent.
            uint8_t& p = arrow.Pixels[size_t(y * arrow.Width + x)];
            if (row[size_t(x)] == 'X') p = TCursorShape::Black;
            if (row[size_t(x)] == 'o') p = TCursorShape::White;
        }
    }
    return arrow;
}

TCursorImage::TCursorImage(wl_compositor* compositor, wl_shm* shm, const TCursorShape& shape)
    : Holder(wl_compositor_create_surface(compositor)) {
    const int w = std::max(1, shape.Width);
    const int h = std::max(1, shape.Height);
    // Keeps the hot spot inside the image: 40 in a width of 32 becomes 31. An empty shape becomes
    // a single transparent pixel.
    Hot = POINT{std::clamp(shape.HotX, 0, w - 1), std::clamp(shape.HotY, 0, h - 1)};
    if (!Holder || !Image.Make(shm, w, h, WL_SHM_FORMAT_ARGB8888)) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // A pixel list shorter than the size promises is filled up with transparency instead
            // of being read past its end.
            const bool inside = x < shape.Width && y < shape.Height && i < shape.Pixels.size();
            Image.Pixels()[i] = inside ? ArgbOf(shape.Pixels[i]) : 0;
        }
    wl_surface_attach(Holder.get(), Image.Buffer(), 0, 0);
    wl_surface_damage(Holder.get(), 0, 0, w, h);
    wl_surface_commit(Holder.get());
}
