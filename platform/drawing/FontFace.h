#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/FontHandles.h"

// One rendered glyph: its rounded advance and its 8-bit coverage bitmap placed relative to
// the pen on the baseline.
struct TGlyph {
    int Advance = 0;  // pixels, the unhinted advance rounded to a whole pixel
    int Left = 0;     // pixels from the pen to the bitmap's left column (may be negative)
    int Top = 0;      // pixels from the baseline up to the bitmap's top row
    int Width = 0;    // bitmap columns
    int Rows = 0;     // bitmap rows
    std::vector<uint8_t> Alpha;  // Rows x Width, row-major, 0 (none) .. 255 (full)
};

// One face of one font file, opened once per process and shared by every cell height made
// of it. Each height has its own FT_Size, so the face itself is never resized.
class TFontFace {
public:
    // Face `index` of `file`; null when FreeType cannot open it or it has no outlines.
    static std::unique_ptr<TFontFace> Open(FT_Library library, const char* file, int index);

    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    std::string_view Family() const { return FamilyName; }
    std::string_view Style() const { return StyleName; }
    // True iff the face is drawn slanted (an italic or oblique design).
    bool IsItalic() const { return (Face->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

    // The cell height in pixels (ascent + descent) of an em emPixels high, rounded.
    int CellForEm(int emPixels) const;

    // A size whose cell (ascent + descent) is exactly cellHeight pixels, and the ascent in
    // pixels (0..cellHeight) that puts the baseline below the cell top. Empty when FreeType
    // refuses the size.
    struct TCellSize {
        TFtSize Size;
        int Ascent = 0;
    };
    std::optional<TCellSize> NewCellSize(int cellHeight);

    // The glyph of a Unicode code point at size, grayscale antialiased, sheared to the
    // right when slanted. A glyph that cannot be rendered comes back empty (no advance).
    TGlyph RenderGlyph(FT_Size size, bool slanted, uint32_t codePoint);

private:
    explicit TFontFace(TFtFace face);

    TFtFace Face;
    std::string FamilyName;
    std::string StyleName;
    // The vertical metrics in font units: the OS/2 table's usWinAscent and usWinDescent
    // where the face has them, else FreeType's ascender and -descender.
    int AscentUnits = 0;
    int CellUnits = 0;  // ascent + descent, > 0
};
