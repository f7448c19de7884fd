#include "platform/drawing/FontCatalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct TFaceAlias {
    std::string_view Face;     // in lower case
    std::string_view StandIn;  // the installed family that takes its place
};

// Arial and Times New Roman have metric-compatible free twins; URW Gothic is the geometric
// sans Century Gothic was drawn to replace; DejaVu Sans descends from Verdana's sibling
// Bitstream Vera and is the nearest widely installed design.
constexpr TFaceAlias kFaceAliases[] = {
    {"times new roman", "Liberation Serif"},
    {"arial", "Liberation Sans"},
    {"century gothic", "URW Gothic"},
    {"verdana", "DejaVu Sans"},
};

// True iff the process cannot open one more file: what keeps fontconfig from reading its
// settings and the font files.
bool DescriptorsExhausted() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
}

// An em this many pixels high when a LOGFONT leaves the height to the platform (0).
constexpr int kDefaultEmPixels = 16;

constexpr char kDefaultFamily[] = "sans-serif";

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True iff a and b spell the same name when case and spaces are ignored.
bool SameFamily(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        while (i < a.size() && a[i] == ' ') ++i;
        while (j < b.size() && b[j] == ' ') ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (LowerAscii(a[i++]) != LowerAscii(b[j++])) return false;
    }
}

// fontconfig rules replacing each aliased family by its stand-in; loaded before any other
// configuration, so they see the family exactly as asked.
std::string AliasRules() {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const TFaceAlias& alias : kFaceAliases) {
        xml +=
            "  <match target=\"pattern\">\n    <test name=\"family\" compare=\"eq\" "
            "ignore-blanks=\"true\"><string>";
        xml += alias.Face;
        xml +=
            "</string></test>\n    <edit name=\"family\" mode=\"assign_replace\" "
            "binding=\"strong\"><string>";
        xml += alias.StandIn;
        xml += "</string></edit>\n  </match>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

bool ParseConfigText(FcConfig* config, const std::string& xml) {
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                          FcTrue);
}

// Where Debian and every other Linux system keep fonts, system-wide and per user.
std::vector<std::string> StandardFontDirs() {
    std::vector<std::string> dirs{"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && dataHome[0] == '/')
        dirs.push_back(std::string(dataHome) + "/fonts");
    else if (home && home[0] == '/')
        dirs.push_back(std::string(home) + "/.local/share/fonts");
    if (home && home[0] == '/') dirs.push_back(std::string(home) + "/.fonts");
    return dirs;
}

bool HasFontDir(FcConfig* config, const std::string& dir) {
    FcStrList* dirs = FcConfigGetFontDirs(config);
    if (!dirs) return false;
    bool found = false;
    while (FcChar8* d = FcStrListNext(dirs))
        found = found || dir == reinterpret_cast<const char*>(d);
    FcStrListDone(dirs);
    return found;
}

// The standard font directories the configuration does not name yet, and the standard cache
// directories, so that a configuration without them still finds, and quickly, every font.
bool AddStandardFontDirs(FcConfig* config) {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const std::string& dir : StandardFontDirs())
        if (!HasFontDir(config, dir)) xml += "  <dir>" + dir + "</dir>\n";
    xml +=
        "  <cachedir>/var/cache/fontconfig</cachedir>\n"
        "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n";
    return ParseConfigText(config, xml);
}

bool HasFonts(FcConfig* config) {
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    return fonts && fonts->nfont > 0;
}

// A configuration holding the aliases, then whatever load adds, with its fonts scanned;
// null when fontconfig fails.
template <typename Load>
TFcConfig BuildConfig(Load load) {
    TFcConfig config(FcConfigCreate());
    if (!config || !ParseConfigText(config.get(), AliasRules()) || !load(config.get()) ||
        !FcConfigBuildFonts(config.get())) {
        return nullptr;
    }
    return config;
}

TFtLibrary InitFreeType() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    return TFtLibrary(library);
}

// True iff one of the font's family names is one of the families the pattern asks for,
// the configuration's aliases and fallbacks included. When none is, fontconfig has chosen
// on the other properties alone: nothing the configuration knows leads to the name.
bool HasAskedFamily(const FcPattern* font, const FcPattern* pattern) {
    FcChar8* name = nullptr;
    FcChar8* asked = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        for (int j = 0; FcPatternGetString(pattern, FC_FAMILY, j, &asked) == FcResultMatch; ++j) {
            if (SameFamily(reinterpret_cast<const char*>(name),
                           reinterpret_cast<const char*>(asked))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TFcConfig TFontCatalog::MachineConfig() {
    // The machine's configuration (a null file name: FONTCONFIG_FILE, or fonts.conf) gives its
    // rules where it loads; missing, unreadable or garbage, it adds nothing, and what it says
    // about directories is overruled by the standard ones.
    TFcConfig config = BuildConfig([](FcConfig* c) {
        FcConfigParseAndLoad(c, nullptr, FcFalse);
        return AddStandardFontDirs(c);
    });
    if (config && HasFonts(config.get())) return config;
    // Rules that rejected every font: the standard directories alone.
    return BuildConfig(AddStandardFontDirs);
}

std::unique_ptr<TFontCatalog> TFontCatalog::OverMachineConfig() {
    return std::unique_ptr<TFontCatalog>(new TFontCatalog(MachineConfig()));
}

TFontCatalog& TFontCatalog::Process() {
    static const std::unique_ptr<TFontCatalog> catalog = OverMachineConfig();
    return *catalog;
}

std::unique_ptr<TFontCatalog> TFontCatalog::FromConfigText(std::string_view xml) {
    const std::string text(xml);
    return std::unique_ptr<TFontCatalog>(new TFontCatalog(
        BuildConfig([&text](FcConfig* config) { return ParseConfigText(config, text); })));
}

TFontCatalog::TFontCatalog(TFcConfig config) : Config(std::move(config)), Library(InitFreeType()) {}

const TFontInstance& TFontCatalog::Resolve(const LOGFONT& lf) {
    const TFontKey key = KeyOf(lf);
    if (auto found = ByLogFont.find(key); found != ByLogFont.end()) return *found->second;
    const TFontInstance& instance =
        MakeInstance(key, std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
    ByLogFont.emplace(key, &instance);
    return instance;
}

TFontCatalog::TFontKey TFontCatalog::KeyOf(const LOGFONT& lf) {
    TFontKey key;
    key.Height = lf.lfHeight;
    key.Italic = lf.lfItalic != 0;
    // The name need not be terminated within its buffer: read at most LF_FACESIZE bytes.
    const size_t length = strnlen(lf.lfFaceName, LF_FACESIZE);
    std::transform(lf.lfFaceName, lf.lfFaceName + length, key.Face.begin(), LowerAscii);
    return key;
}

std::optional<TFontCatalog::TFontMatch> TFontCatalog::Match(const std::string& family, bool italic,
                                                            bool anyFamily) const {
    if (!Config) return std::nullopt;
    TFcPattern pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!FcConfigSubstitute(Config.get(), pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    TFcPattern font(FcFontMatch(Config.get(), pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!font || FcPatternGetString(font.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    if (!anyFamily && !HasAskedFamily(font.get(), pattern.get())) return std::nullopt;
    TFontMatch match{reinterpret_cast<const char*>(file), 0};
    FcPatternGetInteger(font.get(), FC_INDEX, 0, &match.Index);
    return match;
}

std::optional<TFontCatalog::TFontMatch> TFontCatalog::MatchFaceName(const std::string& faceName,
                                                                    bool italic) const {
    if (!faceName.empty()) {
        if (auto match = Match(faceName, italic, false)) return match;
    }
    return Match(kDefaultFamily, italic, true);
}

TFontFace* TFontCatalog::OpenFace(const TFontMatch& match) {
    auto [slot, added] = Faces.try_emplace(std::make_pair(match.File, match.Index));
    if (added) slot->second = TFontFace::Open(Library.get(), match.File.c_str(), match.Index);
    return slot->second.get();
}

const TFontInstance& TFontCatalog::MakeInstance(const TFontKey& key, std::string_view asked) {
    const int faceless = std::max(key.Height, 0);
    const std::string name(key.Face.data(), strnlen(key.Face.data(), LF_FACESIZE));
    const std::optional<TFontMatch> match = MatchFaceName(name, key.Italic);
    TFontFace* face = match ? OpenFace(*match) : nullptr;
    if (!face) {
        SayNoFont(name, asked);
        return Faceless(faceless);
    }

    int cell = key.Height;
    if (key.Height <= 0) {
        const int64_t em = key.Height == 0 ? kDefaultEmPixels : -int64_t(key.Height);
        cell = face->CellForEm(int(std::min<int64_t>(em, INT32_MAX)));
    }
    if (cell < 1 || cell > TFontInstance::MaxCellHeight) return Faceless(faceless);

    // fontconfig's own rules may call a roman face oblique; the face's flags say what it is.
    const bool slanted = key.Italic && !face->IsItalic();
    const auto instanceKey = std::make_tuple(face, cell, slanted);
    if (auto found = Instances.find(instanceKey); found != Instances.end()) return *found->second;
    std::optional<TFontFace::TCellSize> size = face->NewCellSize(cell);
    if (!size) return Faceless(faceless);
    auto instance = std::make_unique<TFontInstance>(*face, std::move(*size), cell, slanted);
    return *Instances.emplace(instanceKey, std::move(instance)).first->second;
}

void TFontCatalog::SayNoFont(const std::string& name, std::string_view asked) {
    if (!Unfound.insert(name).second) return;
    const std::string face(asked);
    const char* why = DescriptorsExhausted()
                          ? "fontconfig gave none: no file descriptor is left to read font files "
                            "with, the process has as many open as its limit allows, see ulimit -n"
                          : "fontconfig gave none";
    std::fprintf(stderr, "sorvel: no font found for the face \"%s\" (%s): its text is not drawn\n",
                 face.c_str(), why);
    std::fflush(stderr);
}

const TFontInstance& TFontCatalog::Faceless(int cellHeight) {
    std::unique_ptr<TFontInstance>& slot = Instances[{nullptr, cellHeight, false}];
    if (!slot) slot = std::make_unique<TFontInstance>(cellHeight);
    return *slot;
}
