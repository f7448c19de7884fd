#pragma once

#include <string_view>

#include "platform/drawing/Colour.h"
#include "platform/drawing/Geometry.h"
#include "platform/drawing/LogFont.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Surface.h"

// Text drawing for the device contexts: a LOGFONT resolved to a real face through
// fontconfig, glyphs rendered by FreeType with grayscale antialiasing.
//
// A TFontInstance is one face at one cell height. Instances are made once per process and
// cached (with their glyphs) for its whole life, so resolving the same LOGFONT again costs a
// table look-up; the pointer stays valid until the process ends.
class TFontInstance;

namespace text {

// The closest face to lf; never null. With no usable font at all, an instance whose every
// text measures (0, lfHeight) and draws only its (empty) cell.
const TFontInstance* ResolveFont(const LOGFONT& lf);

// Width (sum of the glyph advances in whole pixels, no kerning) and height (the cell height)
// of the first len bytes of s.
SIZE MeasureText(const TFontInstance& font, std::string_view s);

// Draws s opaquely with the top-left corner of its cell box at (x, y) in surface
// coordinates: the box (x, y, x + cx, y + cy) is filled with bk, the glyphs blended on it in
// fg. Only pixels inside clip (surface coordinates) and on the surface change. The cost is
// proportional to the part of the box inside clip: the rendered coverage of a string is
// cached, so drawing one exposed column of a long phrase does not render the phrase again.
void DrawTextOpaque(TSurface& surface, const PixmanRegion& clip, int x, int y, std::string_view s,
                    const TFontInstance& font, COLORREF bk, COLORREF fg);

// What the face is, for tests and diagnostics: family and style names as FreeType reports
// them, and whether the slant is synthesised (the family has no italic or oblique face).
struct TFontDescription {
    std::string_view Family;
    std::string_view Style;
    bool SyntheticItalic = false;
    int CellHeight = 0;
};
TFontDescription DescribeFont(const TFontInstance& font);

}  // namespace text
