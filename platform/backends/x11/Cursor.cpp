/*
 * Makes X cursors, either from a shape's pixels or from the server's cursor font. For a shape,
 * CursorPlanesOf packs the pixels into two one-bit planes in the server's own layout, and
 * MakeCursor sends them through temporary pixmaps. The caller owns the cursor and must free it.
 */
#include "platform/backends/x11/Cursor.h"

#include <algorithm>

#include "platform/backends/x11/Connection.h"

TCursorPlanes CursorPlanesOf(const TCursorShape& shape, int scanlinePad, bool lsbFirst) {
    TCursorPlanes planes;
    if (shape.Width <= 0 || shape.Height <= 0) return planes;
    // A pad below 8 would make pad / 8 zero, and a pad of 0 would divide by zero.
    const int pad = std::max(8, scanlinePad);
    planes.Width = shape.Width;
    planes.Height = shape.Height;
    // Rounds the row up to whole pads: with a pad of 32, width 17 takes 4 bytes and width 33 takes
    // 8.
    planes.RowBytes = (shape.Width + pad - 1) / pad * (pad / 8);
    const size_t bytes = size_t(planes.RowBytes) * size_t(shape.Height);
    planes.Source.assign(bytes, 0);
    planes.Mask.assign(bytes, 0);
    for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x) {
            const size_t i = size_t(y) * size_t(shape.Width) + size_t(x);
            // A pixel list shorter than the shape leaves the rest transparent.
            const uint8_t pixel =
                i < shape.Pixels.size() ? shape.Pixels[i] : uint8_t(TCursorShape::Transparent);
            // Core X cursors cannot invert what lies under them, so inverted pixels become black.
            // White has only its mask bit set.
            const bool source = pixel == TCursorShape::Black || pixel == TCursorShape::Inverted;
            const bool mask = pixel != TCursorShape::Transparent;
            const size_t byte = size_t(y) * size_t(planes.RowBytes) + size_t(x / 8);
            // For x = 10 the byte is 1 and the bit 0x04 with the lowest bit first, 0x20 otherwise.
            const uint8_t bit = lsbFirst ? uint8_t(1u << (x % 8)) : uint8_t(0x80u >> (x % 8));
            if (source) planes.Source[byte] |= bit;
            if (mask) planes.Mask[byte] |= bit;
        }
    }
    return planes;
}

xcb_cursor_t MakeCursor(TX11Connection& x, const TCursorShape& shape) {
    const xcb_setup_t* setup = x.Setup();
    const TCursorPlanes planes =
        CursorPlanesOf(shape, setup->bitmap_format_scanline_pad,
                       setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST);
    // An empty shape sends no requests and gives 0, X's value for no cursor.
    if (planes.Width == 0) return 0;
    xcb_connection_t* c = x.Get();
    const xcb_pixmap_t source = xcb_generate_id(c);
    const xcb_pixmap_t mask = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, source, x.Root(), uint16_t(planes.Width), uint16_t(planes.Height));
    xcb_create_pixmap(c, 1, mask, x.Root(), uint16_t(planes.Width), uint16_t(planes.Height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Made for `source` but used for both pixmaps, which X allows as they share root and depth.
    xcb_create_gc(c, gc, source, 0, nullptr);
    for (auto [pixmap, bits] : {std::pair{source, &planes.Source}, std::pair{mask, &planes.Mask}})
        xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, gc, uint16_t(planes.Width),
                      uint16_t(planes.Height), 0, 0, 0, 1, uint32_t(bits->size()), bits->data());
    // X refuses a hot spot outside the pixmap: at width 16 a HotX of 20 becomes 15.
    const int hotX = std::clamp(shape.HotX, 0, planes.Width - 1);
    const int hotY = std::clamp(shape.HotY, 0, planes.Height - 1);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, source, mask, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, uint16_t(hotX),
                      uint16_t(hotY));
    // The server lets these go at once; the cursor does not depend on them any more.
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, source);
    xcb_free_pixmap(c, mask);
    return cursor;
}

xcb_cursor_t MakeArrowCursor(TX11Connection& x) {
    constexpr uint16_t LeftPointer = 68;  // the cursor font's left_ptr glyph
    xcb_connection_t* c = x.Get();
    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(c);
    // In the cursor font each glyph's mask is the glyph after it, here 69.
    xcb_create_glyph_cursor(c, cursor, font, font, LeftPointer, LeftPointer + 1, 0, 0, 0, 0xFFFF,
                            0xFFFF, 0xFFFF);
    xcb_close_font(c, font);
    return cursor;
}
