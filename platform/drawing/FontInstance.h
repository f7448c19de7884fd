#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/drawing/FontFace.h"
#include "platform/drawing/FontHandles.h"
#include "platform/drawing/Geometry.h"
#include "platform/drawing/Text.h"
#include "platform/drawing/TextCoverage.h"

// One face at one cell height, with its glyphs and the coverage of its last few strings.
// Made once per process by the font catalog; the caches fill on first use, which is why
// the const operations below may render.
//
// Text bytes are Latin-1 characters: byte b is code point b.
class TFontInstance {
public:
    // The tallest cell a face is sized for, in pixels; a taller request gets a faceless
    // instance (its glyph bitmaps would run to megabytes each).
    static constexpr int MaxCellHeight = 2048;
    // The largest whole-box coverage kept in the cache, in bytes (one per pixel). A larger
    // box is rendered anew on every draw, only the part that is drawn.
    static constexpr size_t MaxCachedCoverage = size_t(16) << 20;

    // An instance without a face: every text measures (0, cellHeight) and draws nothing.
    explicit TFontInstance(int cellHeight);
    // face sized to cellHeight pixels (size made by face.NewCellSize); slanted shears every
    // glyph, the synthesised italic of a family that has no italic face.
    TFontInstance(TFontFace& face, TFontFace::TCellSize size, int cellHeight, bool slanted);

    TFontInstance(const TFontInstance&) = delete;
    TFontInstance& operator=(const TFontInstance&) = delete;

    // cx: the sum of the glyph advances of s in whole pixels; cy: the cell height.
    SIZE Measure(std::string_view s) const;

    // The coverage of s's cell box, holding at least the part `needed` (cell-box
    // coordinates, inside the box). Usually the whole box from the cache; valid until the
    // next call on this instance.
    const TTextCoverage& Coverage(std::string_view s, const RECT& needed) const;

    text::TFontDescription Describe() const;

private:
    const TGlyph& Glyph(uint8_t byte) const;
    // Renders the part `area` of s's cell box.
    TTextCoverage Render(std::string_view s, const RECT& area) const;

    TFontFace* Face = nullptr;
    TFtSize Size;
    int Cell = 0;    // pixels, ascent + descent
    int Ascent = 0;  // pixels from the cell top to the baseline, 0..Cell
    bool Slanted = false;

    mutable std::array<std::unique_ptr<TGlyph>, 256> Glyphs;  // by byte, rendered on demand
    mutable TTextCoverageCache Cache;
    mutable TTextCoverage Uncached;  // the last part of a box too large for the cache
};
