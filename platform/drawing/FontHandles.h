#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <memory>

// The one owner of each FreeType and fontconfig handle the text layer keeps: non-copyable,
// movable, freed exactly once. An FT_Size belongs to its FT_Face and an FT_Face to its
// FT_Library, so whoever holds them must destroy them in that order (sizes first).
struct TFtLibraryFree {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct TFtFaceFree {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct TFtSizeFree {
    void operator()(FT_Size size) const { FT_Done_Size(size); }
};
struct TFcConfigFree {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct TFcPatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};

using TFtLibrary = std::unique_ptr<FT_LibraryRec_, TFtLibraryFree>;
using TFtFace = std::unique_ptr<FT_FaceRec_, TFtFaceFree>;
using TFtSize = std::unique_ptr<FT_SizeRec_, TFtSizeFree>;
using TFcConfig = std::unique_ptr<FcConfig, TFcConfigFree>;
using TFcPattern = std::unique_ptr<FcPattern, TFcPatternFree>;
