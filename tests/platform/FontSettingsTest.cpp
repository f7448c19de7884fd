// The process's font catalog under broken fontconfig settings, and the one line a face without
// any font gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/drawing/FontCatalog.h"

namespace {

LOGFONT MakeLogFont(const char* face, int height) {
    LOGFONT lf;
    lf.lfHeight = height;
    // Shorter names are padded with zeros; longer ones are cut to LF_FACESIZE - 1 characters.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// FONTCONFIG_FILE pointing at what a case makes, for the life of the object.
class TFontconfigFile {
public:
    // With neither content nor asDirectory, only the directory is made, and the variable names a
    // file that does not exist.
    TFontconfigFile(const std::string& name, const std::optional<std::string>& content,
                    bool asDirectory)
        : Dir(std::filesystem::temp_directory_path() /
              ("sorvel-fc-" + std::to_string(getpid()) + "-" + name)) {
        std::filesystem::create_directories(Dir);
        const std::filesystem::path file = Dir / "fonts.conf";
        if (asDirectory) std::filesystem::create_directories(file);
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the variable points to it.
        if (content) std::ofstream(file) << *content;
        const char* old = std::getenv("FONTCONFIG_FILE");
        // Copied before setenv runs, since that call may invalidate the pointer getenv returned.
        if (old) Saved = old;
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
    }
    // Restores the variable before deleting the directory, so it does not name a deleted path in
    // between.
    ~TFontconfigFile() {
        if (Saved)
            setenv("FONTCONFIG_FILE", Saved->c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        // The overload with an error code reports a failed removal without throwing, which in a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    // A copy would restore the variable and remove the directory a second time.
    TFontconfigFile(const TFontconfigFile&) = delete;
    TFontconfigFile& operator=(const TFontconfigFile&) = delete;

private:
    std::filesystem::path Dir;
    // Empty when the variable was not set, which is kept apart from set to an empty string.
    std::optional<std::string> Saved;
};

struct BrokenSettings {
    // Also becomes part of the directory's name and the test's name, so it must be unique and made
    // of letters and digits.
    const char* Name;
    std::optional<std::string> Content;  // none: the file is not there
    bool AsDirectory = false;            // a directory where the file should be: unreadable
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const BrokenSettings& c, std::ostream* out) {
    *out << c.Name;
}

class FontSettings : public testing::TestWithParam<BrokenSettings> {};

TEST_P(FontSettings, EveryPhraseFaceStillFindsItsStandIn) {
    const BrokenSettings& c = GetParam();
    // Must come before the catalog, which is made under this setting, and stays in force until the
    // test ends.
    const TFontconfigFile file(c.Name, c.Content, c.AsDirectory);
    const auto catalog = TFontCatalog::OverMachineConfig();
    // Starts after the catalog is made, so only what Resolve writes is checked.
    testing::internal::CaptureStderr();
    const struct {
        const char* Face;
        const char* Family;
    } faces[] = {{"times new roman", "Liberation Serif"},
                 {"arial", "Liberation Sans"},
                 {"century gothic", "URW Gothic"},
                 {"verdana", "DejaVu Sans"}};
    for (const auto& f : faces)
        EXPECT_EQ(catalog->Resolve(MakeLogFont(f.Face, 90)).Describe().Family, f.Family) << f.Face;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// "Missing" and "Unreadable" both lack content; the flag alone turns the second into a directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontSettings,
    testing::Values(
        BrokenSettings{"Missing", std::nullopt}, BrokenSettings{"Unreadable", std::nullopt, true},
        BrokenSettings{"Garbage", std::string("\x01\x02 this is <not fontconfig")},
        BrokenSettings{"NoFontDirectory", std::string("<?xml version=\"1.0\"?><fontconfig/>")},
        BrokenSettings{"RejectsEveryFont",
                       std::string("<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts</dir>"
                                   "<selectfont><rejectfont><glob>*</glob></rejectfont>"
                                   "</selectfont></fontconfig>")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FontSettingsWithoutAnyFont, EachFaceSaysSoOnceOnStandardError) {
    const auto catalog = TFontCatalog::FromConfigText("<fontconfig></fontconfig>");
    testing::internal::CaptureStderr();
    catalog->Resolve(MakeLogFont("Arial", 90));
    // Differs from the first call in case as well as size, yet adds no line; the message keeps the
    // spelling first asked for.
    catalog->Resolve(MakeLogFont("arial", 120));  // the same face at another size
    catalog->Resolve(MakeLogFont("Verdana", 90));
    catalog->Resolve(MakeLogFont("Verdana", 90));
    const std::string said = testing::internal::GetCapturedStderr();
    // Four calls give two lines, in the order the faces were first requested.
    EXPECT_EQ(said,
              "sorvel: no font found for the face \"Arial\" (fontconfig gave none): its text is "
              "not drawn\n"
              "sorvel: no font found for the face \"Verdana\" (fontconfig gave none): its text is "
              "not drawn\n");
    // Resolve still returns a usable object without a font; the empty family marks it.
    EXPECT_TRUE(catalog->Resolve(MakeLogFont("Arial", 90)).Describe().Family.empty());
}

}  // namespace
