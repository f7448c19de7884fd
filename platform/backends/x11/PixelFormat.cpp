/*
 * Works out how a visual lays out its pixels and converts the surface's pixels to that layout. Of
 * builds the format from the server's setup and the visual's masks, or refuses with a reason.
 * Convert and ConvertRow then take the cheapest path that fits: a plain copy, setting the alpha
 * bits, or spreading the channels one by one.
 */
#include "platform/backends/x11/PixelFormat.h"

#include <cstring>

namespace {

// One channel of 8 bits spread over the bits of mask.
uint32_t Channel(uint32_t value8, uint32_t mask) {
    // An absent channel adds no bits, and __builtin_ctz is undefined for 0.
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    uint32_t v = 0;
    if (bits >= 8) {
        // Repeats the high bits into the low ones: 0xFF becomes all ones.
        v = value8 << (bits - 8);
        // For 10 bits, 0xFF gives 0x3FC | 3 = 0x3FF and 0x80 gives 0x200 | 2 = 0x202.
        if (bits > 8) v |= value8 >> (16 - bits);
    } else {
        // Narrow channels keep the high bits: for 5 bits, 0xFF becomes 31 and 0x80 becomes 16.
        v = value8 >> (8 - bits);
    }
    return (v << shift) & mask;
}

int BitsPerPixelOf(const xcb_setup_t* setup, uint8_t depth) {
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth && it.data->scanline_pad <= 32) return it.data->bits_per_pixel;
    // No bits per pixel, which Of turns into a refusal.
    return 0;
}

}  // namespace

// The result points into the connection's setup data: it is not to be freed and is valid only
// while the connection is open.
const xcb_visualtype_t* FindVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
    xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen);
    for (; d.rem; xcb_depth_next(&d)) {
        xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
        for (; v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == id) return v.data;
    }
    return nullptr;
}

std::optional<TPixelFormat> TPixelFormat::Of(const xcb_setup_t* setup,
                                             const xcb_visualtype_t& visual, uint8_t depth,
                                             std::string& why) {
    const bool rgb = visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                     visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
    if (!rgb) {
        why = "the X screen is of depth " + std::to_string(depth) +
              " with a colour map of its own (no red, green and blue bits); Sorvel shows "
              "TrueColor screens of 16, 24 and 30 bits";
        return std::nullopt;
    }
    const int bits = BitsPerPixelOf(setup, depth);
    if (bits != 32 && bits != 16 && bits != 8) {
        why = "the X screen's images of depth " + std::to_string(depth) + " take " +
              std::to_string(bits) + " bits a pixel; Sorvel shows 8, 16 and 32";
        return std::nullopt;
    }
    const bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    // Pixels are written as the machine's own integers, so the server must read images in the same
    // byte order.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) {
        why = "the X server's images have their bytes in the other order";
        return std::nullopt;
    }
    TPixelFormat f;
    // AlphaMask stays 0 here, even at depth 32; Opaque sets it.
    f.Depth = depth;
    f.BytesPerPixel = bits / 8;
    f.RedMask = visual.red_mask;
    f.GreenMask = visual.green_mask;
    f.BlueMask = visual.blue_mask;
    return f;
}

uint32_t TPixelFormat::Convert(Pixel p) const {
    if (Identity()) return p;
    if (SurfaceColours()) return (p & 0xFFFFFF) | AlphaMask;
    // With 5-6-5 masks 0xFF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
    return Channel((p >> 16) & 0xFF, RedMask) | Channel((p >> 8) & 0xFF, GreenMask) |
           Channel(p & 0xFF, BlueMask) | AlphaMask;
}

// Gives the same values as Convert, with the choice of layout made once per row. The caller
// provides count * BytesPerPixel bytes at out, aligned for that pixel size.
void TPixelFormat::ConvertRow(const Pixel* in, int count, uint8_t* out) const {
    if (Identity()) {
        std::memcpy(out, in, size_t(count) * 4);
        return;
    }
    if (SurfaceColours()) {
        auto* o = reinterpret_cast<uint32_t*>(out);
        for (int i = 0; i < count; ++i) o[i] = (in[i] & 0xFFFFFF) | AlphaMask;
    } else if (BytesPerPixel == 4) {
        auto* o = reinterpret_cast<uint32_t*>(out);
        for (int i = 0; i < count; ++i) o[i] = Convert(in[i]);
    } else if (BytesPerPixel == 2) {
        auto* o = reinterpret_cast<uint16_t*>(out);
        for (int i = 0; i < count; ++i) o[i] = uint16_t(Convert(in[i]));
    } else {
        for (int i = 0; i < count; ++i) out[i] = uint8_t(Convert(in[i]));
    }
}
