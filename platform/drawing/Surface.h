#pragma once

#include <cstdint>
#include <optional>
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
//
// A surface also knows when it is all one colour. A fill of the whole surface only records
// the colour and writes no pixel: the pixels are written when something first reads or draws
// part of the surface (they are pending, as the fold's shifts are). A fill in the colour the
// whole surface already has changes nothing and adds no damage. The display may show damage
// of a one-colour surface without reading its pixels (UniformColour()). The colour is written
// row by row as it is needed: a scroll of a band writes the rows its shifts change, and a
// display that reads only some rows (SettleRows) has only those written; every other access
// writes all.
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
    // Write access: the surface may stop being one colour. The pointer is for writes until
    // the next call into the surface.
    Pixel* Data() { return Writable(); }
    const Pixel* Data() const { return Settled(); }
    Pixel* Row(int y) { return Writable() + int64_t(y) * StridePixels; }
    const Pixel* Row(int y) const { return Settled() + int64_t(y) * StridePixels; }
    Pixel At(int x, int y) const { return Row(y)[x]; }
    COLORREF ColorAt(int x, int y) const { return ToColorRef(At(x, y)); }
    RECT Bounds() const { return RECT{0, 0, W, H}; }

    // Fills every pixel of the region that lies on the surface, at the speed of memset.
    void Fill(const PixmanRegion& region, Pixel value);
    void FillRect(const RECT& r, Pixel value);

    // Writes what is pending (a colour, scrolls) into the pixels, for a reader that reaches
    // them other than through this class (the display showing them).
    void Settle() const { Settled(); }
    // The same for a reader that reads only rows top..bottom (clipped to the surface): the
    // other rows may still wait for their colour. Returns the pixels from row 0 on, rows
    // Stride() pixels apart.
    const Pixel* SettleRows(int top, int bottom) const;

    // The colour of every pixel when the surface is known to be one colour (whether or not
    // its pixels are written yet), else nothing.
    const std::optional<Pixel>& UniformColour() const { return Uniform; }
    // Off: every fill writes its pixels at once and the surface never claims one colour (the
    // plain way, for tests that compare both).
    void EnableUniform(bool on);

    PixmanRegion Damage;

    TScrollFold& Fold() { return Scrolls; }

private:
    friend class TScrollFold;
    // The pixels, after the pending colour and scrolls were made real.
    Pixel* Settled() const {
        if (PendingRows > 0) WritePending(0, H);
        if (Scrolls.Pending()) Scrolls.Settle(*const_cast<TSurface*>(this));
        return Pixels;
    }
    // Settled, for a caller that may change pixels: the surface no longer claims one colour,
    // and what the fold knew of the pixels it left is void.
    Pixel* Writable() {
        Settled();
        Uniform.reset();
        ++Writes;
        return Pixels;
    }
    // For the fold's first shift of a band: the claim of one colour dropped. Rows of the
    // band still waiting for their colour keep waiting: the fold writes a row only when the
    // shifts change it (see RowWaits).
    void BeforeFold() { Uniform.reset(); }
    // Row y has not been written with the colour of the last whole fill yet: its pixels are
    // PendingColour, whatever the memory holds.
    bool RowWaits(int y) const { return PendingRows > 0 && RowPending[size_t(y)]; }
    // Writes the recorded colour into the rows of top..bottom that still wait for it.
    void WritePending(int top, int bottom) const;
    // Row y as it is now, pending scrolls or not: for the fold, and for Fill once it settled.
    Pixel* RawRow(int y) const { return Pixels + int64_t(y) * StridePixels; }

    std::vector<Pixel> Owned;
    Pixel* Pixels;
    int W;
    int H;
    int StridePixels;
    mutable TScrollFold Scrolls;   // settled by const readers too
    std::optional<Pixel> Uniform;  // every pixel is this colour
    // The rows not yet written with the colour of the last fill of the whole surface: how
    // many, and which (the flags mean nothing while none is).
    mutable int PendingRows = 0;
    mutable std::vector<uint8_t> RowPending;
    mutable Pixel PendingColour = 0;
    mutable uint64_t Writes = 0;  // writes to the pixels other than the fold's
    bool UniformEnabled = true;
};
