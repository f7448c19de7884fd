#pragma once

#include <cstdint>
#include <vector>

#include "platform/drawing/Colour.h"
#include "platform/drawing/Geometry.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/ScrollFold.h"

// A 32-bit x8r8g8b8 pixel buffer: the screen the device contexts draw on. The pixels are
// either owned (headless screens, test surfaces) or borrowed from a display (a window's
// framebuffer). Stride is in pixels. Every drawing operation adds what it changed to Damage,
// which the display presents and clears.
//
// A surface may hold pending one-pixel scrolls of a band (Fold(), see ScrollFold.h). Every
// access to its pixels through this class settles them first, so no reader ever sees them
// pending; only the fold itself reaches the pixels without settling.
class TSurface {
public:
    // An owned surface of width x height pixels, all 0 (black).
    TSurface(int width, int height);
    // A surface over borrowed pixels; stride is in pixels.
    TSurface(Pixel* pixels, int width, int height, int stride);
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    int Width() const { return W; }
    int Height() const { return H; }
    int Stride() const { return StridePixels; }
    Pixel* Data() { return Settled(); }
    const Pixel* Data() const { return Settled(); }
    Pixel* Row(int y) { return Settled() + int64_t(y) * StridePixels; }
    const Pixel* Row(int y) const { return Settled() + int64_t(y) * StridePixels; }
    Pixel At(int x, int y) const { return Row(y)[x]; }
    COLORREF ColorAt(int x, int y) const { return ToColorRef(At(x, y)); }
    RECT Bounds() const { return RECT{0, 0, W, H}; }

    // Fills every pixel of the region that lies on the surface, at the speed of memset.
    void Fill(const PixmanRegion& region, Pixel value);
    void FillRect(const RECT& r, Pixel value);

    PixmanRegion Damage;

    TScrollFold& Fold() { return Scrolls; }

private:
    friend class TScrollFold;
    // The pixels, after the pending scrolls were made real.
    Pixel* Settled() const {
        if (Scrolls.Pending()) Scrolls.Settle(*const_cast<TSurface*>(this));
        return Pixels;
    }
    // Row y as it is now, pending scrolls or not: for the fold, and for Fill once it settled.
    Pixel* RawRow(int y) const { return Pixels + int64_t(y) * StridePixels; }

    std::vector<Pixel> Owned;
    Pixel* Pixels;
    int W;
    int H;
    int StridePixels;
    mutable TScrollFold Scrolls;  // settled by const readers too
};
