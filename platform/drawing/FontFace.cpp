#include "platform/drawing/FontFace.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The shear of a synthesised italic: x += 0.2126 y (12 degrees), in 16.16 fixed point, the
// slant FreeType's own oblique synthesis uses.
constexpr FT_Fixed kSyntheticSlant = 0x0366A;

// Unhinted outlines: at display sizes (tens to hundreds of pixels) hinting gains nothing
// visible, and the light auto-hinter was seen to move the baseline by half a pixel. Every
// glyph keeps its exact design shape and sits exactly on the baseline.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

std::string OrEmpty(const char* s) {
    return s ? std::string(s) : std::string();
}

void CopyBitmap(const FT_Bitmap& bitmap, TGlyph& glyph) {
    glyph.Width = int(bitmap.width);
    glyph.Rows = int(bitmap.rows);
    glyph.Alpha.resize(size_t(glyph.Width) * size_t(glyph.Rows));
    // A negative pitch stores the rows bottom-up; either way pitch steps one row down.
    const int pitch = bitmap.pitch;
    const unsigned char* top =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + ptrdiff_t(-pitch) * (glyph.Rows - 1);
    for (int row = 0; row < glyph.Rows; ++row) {
        std::memcpy(glyph.Alpha.data() + size_t(row) * glyph.Width, top + ptrdiff_t(row) * pitch,
                    size_t(glyph.Width));
    }
}

}  // namespace

std::unique_ptr<TFontFace> TFontFace::Open(FT_Library library, const char* file, int index) {
    FT_Face raw = nullptr;
    if (!library || !file || FT_New_Face(library, file, index, &raw) != 0) return nullptr;
    TFtFace face(raw);
    if (!FT_IS_SCALABLE(raw) || raw->units_per_EM == 0) return nullptr;
    std::unique_ptr<TFontFace> result(new TFontFace(std::move(face)));
    if (result->CellUnits <= 0) return nullptr;
    return result;
}

TFontFace::TFontFace(TFtFace face)
    : Face(std::move(face)),
      FamilyName(OrEmpty(Face->family_name)),
      StyleName(OrEmpty(Face->style_name)) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face.get(), FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        AscentUnits = os2->usWinAscent;
        CellUnits = os2->usWinAscent + os2->usWinDescent;
    } else {
        AscentUnits = Face->ascender;
        CellUnits = Face->ascender - Face->descender;
    }
}

int TFontFace::CellForEm(int emPixels) const {
    const double cell = double(emPixels) * CellUnits / Face->units_per_EM;
    return int(std::clamp(std::lround(cell), 0L, long(INT32_MAX)));
}

std::optional<TFontFace::TCellSize> TFontFace::NewCellSize(int cellHeight) {
    FT_Size raw = nullptr;
    if (cellHeight < 1 || FT_New_Size(Face.get(), &raw) != 0) return std::nullopt;
    TCellSize result{TFtSize(raw), 0};
    FT_Activate_Size(raw);
    // The em that scales CellUnits to exactly cellHeight pixels, in 26.6 pixels.
    const double em = double(cellHeight) * Face->units_per_EM / CellUnits;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = FT_Long(std::lround(em * 64.0));
    if (request.height < 1 || FT_Request_Size(Face.get(), &request) != 0) return std::nullopt;
    const long ascent = std::lround(double(cellHeight) * AscentUnits / CellUnits);
    result.Ascent = int(std::clamp(ascent, 0L, long(cellHeight)));
    return result;
}

TGlyph TFontFace::RenderGlyph(FT_Size size, bool slanted, uint32_t codePoint) {
    TGlyph glyph;
    FT_Activate_Size(size);
    FT_Matrix shear{0x10000, kSyntheticSlant, 0, 0x10000};
    FT_Set_Transform(Face.get(), slanted ? &shear : nullptr, nullptr);
    const FT_UInt index = FT_Get_Char_Index(Face.get(), codePoint);
    if (FT_Load_Glyph(Face.get(), index, kLoadFlags) != 0) return glyph;
    FT_GlyphSlot slot = Face->glyph;
    glyph.Advance = int((slot->linearHoriAdvance + 0x8000) >> 16);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    CopyBitmap(slot->bitmap, glyph);
    return glyph;
}
