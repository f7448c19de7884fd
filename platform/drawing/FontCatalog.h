#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/drawing/FontFace.h"
#include "platform/drawing/FontHandles.h"
#include "platform/drawing/FontInstance.h"
#include "platform/drawing/LogFont.h"

// Where a LOGFONT becomes a face at a size. fontconfig chooses the font file from the face
// name and slant, FreeType opens it. Faces are opened once, instances (a face at a cell
// height) made once, and both kept for the catalog's life, so resolving a LOGFONT again is
// a map look-up and the instances' glyph caches last.
//
// Face names are matched without regard to case. The catalog puts its own aliases in front
// of every other rule of its configuration, so the four faces the program asks for get
// metric-compatible or look-alike stand-ins whatever the machine's fontconfig files say. A
// name that leads to no installed family, by itself or through the configuration's rules,
// gets the configuration's default sans-serif face.
class TFontCatalog {
public:
    // The process's catalog over the machine's fontconfig configuration; made on first use,
    // it lives until the process ends.
    static TFontCatalog& Process();

    // A catalog over the fonts that the fontconfig configuration text xml names (its own
    // font directories, or none), with the same aliases.
    static std::unique_ptr<TFontCatalog> FromConfigText(std::string_view xml);

    // A catalog as the process's is made: the aliases, the machine's configuration where it
    // loads, and the standard font directories whatever that says (without its rules when
    // they reject every font).
    static std::unique_ptr<TFontCatalog> OverMachineConfig();

    TFontCatalog(const TFontCatalog&) = delete;
    TFontCatalog& operator=(const TFontCatalog&) = delete;

    // The closest face to lf at lf's cell height: with no usable face, an instance without
    // one. The reference stays valid as long as the catalog.
    const TFontInstance& Resolve(const LOGFONT& lf);

private:
    explicit TFontCatalog(TFcConfig config);
    static TFcConfig MachineConfig();

    // The parts of a LOGFONT that choose the instance; the face name in lower case.
    struct TFontKey {
        int32_t Height = 0;
        bool Italic = false;
        std::array<char, LF_FACESIZE> Face{};
        auto operator<=>(const TFontKey&) const = default;
    };
    static TFontKey KeyOf(const LOGFONT& lf);

    // A font file that fontconfig chose: its path and the face's index in it.
    struct TFontMatch {
        std::string File;
        int Index = 0;
    };
    // The best match for family; unless anyFamily, only a font of a family that the
    // configuration puts in the pattern (the name itself, an alias or a fallback).
    std::optional<TFontMatch> Match(const std::string& family, bool italic, bool anyFamily) const;
    std::optional<TFontMatch> MatchFaceName(const std::string& faceName, bool italic) const;

    TFontFace* OpenFace(const TFontMatch& match);
    // key's instance; asked is the face name as the LOGFONT spells it.
    const TFontInstance& MakeInstance(const TFontKey& key, std::string_view asked);
    // One line on standard error, the first time a face name leads to no font at all.
    void SayNoFont(const std::string& name, std::string_view asked);
    const TFontInstance& Faceless(int cellHeight);

    // Members in the order they may be freed in reverse: instances hold sizes of faces,
    // faces belong to the library.
    TFcConfig Config;
    TFtLibrary Library;
    std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> Faces;  // null: unusable
    std::map<std::tuple<const TFontFace*, int, bool>, std::unique_ptr<TFontInstance>> Instances;
    std::map<TFontKey, const TFontInstance*> ByLogFont;
    std::set<std::string> Unfound;  // lower-case face names already reported as without font
};
