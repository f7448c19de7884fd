#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/drawing/Colour.h"

// How a window's visual stores a pixel, and the conversion from the screen surface's
// x8r8g8b8 into it. Depth 24 with the usual masks takes the surface's pixels as they are;
// depth 30 (10 bits a channel) and the 16-bit depths take them converted. A format with an
// alpha mask (an ARGB visual of depth 32) has every pixel opaque: its alpha bits all set.
struct TPixelFormat {
    uint8_t Depth = 24;
    int BytesPerPixel = 4;  // 4, 2, or 1 (the failure box on a TrueColor visual of depth 8)
    uint32_t RedMask = 0xFF0000;
    uint32_t GreenMask = 0x00FF00;
    uint32_t BlueMask = 0x0000FF;
    uint32_t AlphaMask = 0;

    // The format of a window of `visual` at `depth`; nothing, with the reason, for a visual
    // whose pixels are no red, green and blue bits (PseudoColor at depth 8, for one), or
    // images whose bytes come in the other order.
    static std::optional<TPixelFormat> Of(const xcb_setup_t* setup, const xcb_visualtype_t& visual,
                                          uint8_t depth, std::string& why);
    // True iff the surface's pixels are this format's as they are.
    bool Identity() const { return SurfaceColours() && AlphaMask == 0; }
    // True iff the colour bits are the surface's, in the same places (the alpha bits aside).
    bool SurfaceColours() const {
        return BytesPerPixel == 4 && RedMask == 0xFF0000 && GreenMask == 0x00FF00 &&
               BlueMask == 0x0000FF;
    }
    // This format, its pixels opaque: at depth 32 the bits that are no colour's are alpha.
    TPixelFormat Opaque() const {
        TPixelFormat f = *this;
        if (Depth == 32 && BytesPerPixel == 4) f.AlphaMask = ~(RedMask | GreenMask | BlueMask);
        return f;
    }
    // Bytes of one row of an image `width` pixels wide, padded to 32 bits as the server pads.
    size_t RowBytes(int width) const {
        return (size_t(width) * size_t(BytesPerPixel) + 3) & ~size_t(3);
    }
    // The pixel value of p in this format.
    uint32_t Convert(Pixel p) const;
    // Writes `count` surface pixels into `out` (BytesPerPixel each).
    void ConvertRow(const Pixel* in, int count, uint8_t* out) const;
};

// The visual of `id` on `screen`, null when the screen lists none.
const xcb_visualtype_t* FindVisual(const xcb_screen_t* screen, xcb_visualid_t id);
