/*
 * Resolves fonts from Windows-style LOGFONT requests, then checks what they measure and which
 * pixels and damage they leave on a TSurface. Most tests go through MakeLogFont and Font to the
 * shared resolver. The ones that need particular fonts or rules build their own TFontCatalog from
 * fontconfig text, often over a FontDirectory. Drawing tests usually fill a surface with a
 * sentinel colour, draw with DrawTextOpaque, and compare the result with the expected area or with
 * a second surface drawn another way. FillSurface also empties the damage, so it has to come
 * before the draw whose damage is checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drawing/FontCatalog.h"
#include "platform/drawing/Text.h"

namespace {

// The height is positive, which in a LOGFONT asks for the height of the whole character cell, and
// the extent tests rely on that. strncpy pads a short name with NULs and writes at most
// LF_FACESIZE - 1 bytes, so the last byte of the buffer keeps whatever LOGFONT itself starts with.
LOGFONT MakeLogFont(const char* face, int height, bool italic) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Hands out a reference to the resolver's own instance. Callers keep it across further calls and
// never free it.
const TFontInstance& Font(const char* face, int height, bool italic) {
    return *text::ResolveFont(MakeLogFont(face, height, italic));
}

// The phrases the program sends across the screen, in their fonts.
struct PhraseCase {
    const char* Text;
    int Height;
    bool Italic;
    const char* Face;
};
// PlacementCase picks entries by index, so the order matters: a new phrase goes at the end, or the
// indices in the TextPlacement cases must move with it.
const PhraseCase kPhrases[] = {
    {"all is fine", 110, true, "times new roman"},
    {"don't worry", 90, false, "century gothic"},
    {"life is beautifull", 50, true, "verdana"},
    {"tout va bien", 250, true, "times new roman"},
    {"don't hesitate", 120, false, "arial"},
    {"all is going well", 120, true, "arial"},
    {"every cloud has a silver lining", 30, false, "century gothic"},
    {"be happy", 110, false, "century gothic"},
};

const char* const kFaces[] = {"times new roman", "arial", "century gothic", "verdana"};

// Far from any mix of kBk and black: with red 1 the line would want green near 1, not 254. A pixel
// left unpainted therefore fails OnBkToBlackLine instead of passing for a faint glyph edge.
constexpr COLORREF kSentinel = RGB(1, 254, 3);
// The three channels differ, so swapped channels show. Half coverage is (100, 75, 50); with red
// and blue exchanged it would be (50, 75, 100), which is off the line to black.
constexpr COLORREF kBk = RGB(200, 150, 100);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Writes straight to the memory, over the full stride and not just the visible width. Damage is
// emptied last, so that afterwards it holds only what later draws add.
void FillSurface(TSurface& surface, COLORREF c) {
    std::fill(surface.Data(), surface.Data() + size_t(surface.Stride()) * surface.Height(),
              ToPixel(c));
    surface.Damage.Clear();
}

// Empty when a and b hold the same pixels, else where they first differ.
std::string FirstDifference(const TSurface& a, const TSurface& b) {
    // Scans row by row, so the position reported is the topmost difference, and the leftmost in
    // that row. The bounds are those of a, so b must be at least as large.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x vs %06x", x, y, a.At(x, y),
                              b.At(x, y));
                return text;
            }
        }
    }
    return {};
}

// True iff c lies on the line from bk (coverage 0) to black (coverage 1), within rounding.
bool OnBkToBlackLine(COLORREF c) {
    // Red gives the fraction because it is the largest channel of kBk, which keeps its rounding
    // error small. Half a unit in red shifts t by 0.0025, or 0.375 in green; with green's own
    // rounding of 0.5 that makes 0.875, still within the tolerance of 1. For example (100, 75, 50)
    // gives t = 0.5 and passes.
    const double t = GetRValue(c) / double(GetRValue(kBk));
    return GetRValue(c) <= GetRValue(kBk) && std::abs(GetGValue(c) - t * GetGValue(kBk)) <= 1.0 &&
           std::abs(GetBValue(c) - t * GetBValue(kBk)) <= 1.0;
}

// A private font directory holding copies of the given font files, removed at the end.
class FontDirectory {
public:
    // The process id keeps test processes running side by side apart, and the counter keeps
    // directories of one process apart. A leftover from an earlier process with the same id is
    // removed first, so the directory holds exactly the files asked for. copy_file throws when a
    // source is missing, which fails the test with the path in the message.
    explicit FontDirectory(const std::vector<std::string>& files) {
        Path = std::filesystem::path(testing::TempDir()) /
               ("sorvel-fonts-" + std::to_string(::getpid()) + "-" + std::to_string(Count++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
        for (const std::string& file : files) {
            std::filesystem::copy_file(file, Path / std::filesystem::path(file).filename());
        }
    }
    // The tests declare the directory before the catalog built over it, so the catalog is
    // destroyed first and the files outlive it.
    ~FontDirectory() { std::filesystem::remove_all(Path); }

    // A fontconfig configuration over the directory, its cache kept beside the fonts.
    std::string Config() const {
        // Lists no other directory, so installed fonts cannot be matched and a test controls
        // exactly which faces exist.
        return "<fontconfig><dir>" + Path.string() + "</dir>" + CacheDir() + "</fontconfig>";
    }
    // Separate from Config so that a configuration over other font directories can still keep its
    // cache in this private place.
    std::string CacheDir() const {
        return "<cachedir>" + (Path / "cache").string() + "</cachedir>";
    }
    std::filesystem::path File(const std::string& name) const { return Path / name; }

private:
    // Shared by all instances in the process, so two directories alive at once get different
    // names.
    static inline int Count = 0;
    std::filesystem::path Path;
};

// Only the upright file is copied from here, which gives a family that has no slanted face of its
// own.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Where the system's package put a font file: Liberation's folder is liberation2 on Debian 12
// and liberation on Debian 13.
std::string SystemFontFile(const std::string& name) {
    namespace fs = std::filesystem;
    // With an error code the iterator does not throw: a missing folder or a failed step turns it
    // into the end iterator, and the search falls through to the path returned below.
    std::error_code ignored;
    for (fs::recursive_directory_iterator
             it("/usr/share/fonts", fs::directory_options::skip_permission_denied, ignored),
         end;
         it != end; it.increment(ignored)) {
        if (it->path().filename() == name) return it->path().string();
    }
    return "/usr/share/fonts/" + name;  // none: copying it fails and names it
}

// --- Face matching -----------------------------------------------------------------------

struct FaceCase {
    const char* Face;
    bool Italic;
    const char* Family;
};

class FaceMatching : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceMatching, ResolvesToStandInFamilyAndSlant) {
    const FaceCase& c = GetParam();
    const text::TFontDescription d = text::DescribeFont(Font(c.Face, 110, c.Italic));
    EXPECT_EQ(d.Family, c.Family);
    // Families name their slant differently: the Liberation faces say Italic, DejaVu Sans and URW
    // Gothic say Oblique.
    const bool slantedStyle = d.Style.find("Italic") != std::string_view::npos ||
                              d.Style.find("Oblique") != std::string_view::npos;
    // Compared both ways, so an upright request that gets a slanted face fails as well.
    EXPECT_EQ(slantedStyle, c.Italic) << "style " << d.Style;
    EXPECT_FALSE(d.SyntheticItalic) << "each stand-in family has a slanted face";
}

// A test name from a face name as written (its case kept, spaces as '_') and its slant.
std::string CaseName(const char* face, bool italic, int height = 0) {
    // gtest accepts only letters, digits and underscores in a parameter name and rejects
    // duplicates. Keeping the case keeps "times new roman" and "Times New Roman" apart. For
    // example "arial", italic, 30 becomes arial_30_Italic.
    std::string name = face;
    std::replace(name.begin(), name.end(), ' ', '_');
    if (height > 0) name += "_" + std::to_string(height);
    return italic ? name + "_Italic" : name;
}

INSTANTIATE_TEST_SUITE_P(PhraseFaces, FaceMatching,
                         testing::Values(FaceCase{"times new roman", false, "Liberation Serif"},
                                         FaceCase{"times new roman", true, "Liberation Serif"},
                                         FaceCase{"arial", false, "Liberation Sans"},
                                         FaceCase{"arial", true, "Liberation Sans"},
                                         FaceCase{"century gothic", false, "URW Gothic"},
                                         FaceCase{"century gothic", true, "URW Gothic"},
                                         FaceCase{"verdana", false, "DejaVu Sans"},
                                         FaceCase{"verdana", true, "DejaVu Sans"},
                                         FaceCase{"Times New Roman", true, "Liberation Serif"},
                                         FaceCase{"ARIAL", false, "Liberation Sans"},
                                         FaceCase{"Century Gothic", false, "URW Gothic"},
                                         FaceCase{"VerDana", true, "DejaVu Sans"},
                                         FaceCase{"liberation serif", false, "Liberation Serif"}),
                         [](const testing::TestParamInfo<FaceCase>& i) {
                             return CaseName(i.param.Face, i.param.Italic);
                         });

TEST(FaceMatchingFallback, UnknownEmptyAndUnterminatedNamesGetTheDefaultSansFace) {
    // The reference is whatever the machine resolves for "sans-serif", so no particular font is
    // assumed. It must not be empty: a font without a face also reports an empty family, and the
    // comparisons below would then hold without proving anything.
    const std::string_view sans = text::DescribeFont(Font("sans-serif", 50, false)).Family;
    ASSERT_FALSE(sans.empty());
    EXPECT_EQ(text::DescribeFont(Font("no such face anywhere", 50, false)).Family, sans);
    EXPECT_EQ(text::DescribeFont(Font("", 50, false)).Family, sans);

    LOGFONT unterminated = MakeLogFont("", 50, false);
    // Every byte of the buffer is a letter, so the resolver has to stop at LF_FACESIZE and not
    // look for a terminator. The name matches no font, and the requested height must still be
    // honoured.
    std::memset(unterminated.lfFaceName, 'q', LF_FACESIZE);  // no NUL in the buffer
    const TFontInstance* font = text::ResolveFont(unterminated);
    EXPECT_EQ(text::DescribeFont(*font).Family, sans);
    EXPECT_EQ(text::MeasureText(*font, "q").cy, 50);
}

TEST(FaceMatchingFallback, SameLogFontResolvesToTheSameInstanceWhateverTheCase) {
    // Identity is compared, not equality: face (ignoring case), height and slant together select
    // one instance, and changing the slant or the height must give another.
    const TFontInstance* first = text::ResolveFont(MakeLogFont("arial", 120, true));
    EXPECT_EQ(text::ResolveFont(MakeLogFont("arial", 120, true)), first);
    EXPECT_EQ(text::ResolveFont(MakeLogFont("Arial", 120, true)), first);
    EXPECT_NE(text::ResolveFont(MakeLogFont("arial", 120, false)), first);
    EXPECT_NE(text::ResolveFont(MakeLogFont("arial", 110, true)), first);
}

TEST(FaceMatchingFallback, AliasesHoldAgainstTheConfigurationsOwnRules) {
    // A configuration whose own rules send every phrase face to DejaVu Serif.
    const FontDirectory cache({});
    // The installed fonts are used, but the index made for this configuration goes to the private
    // directory. That is the only use of the FontDirectory here, hence its empty file list.
    std::string config = "<fontconfig><dir>/usr/share/fonts</dir>" + cache.CacheDir();
    for (const char* face : kFaces) {
        config += "<match target=\"pattern\"><test name=\"family\"><string>";
        config += face;
        config +=
            "</string></test><edit name=\"family\" mode=\"prepend_first\" "
            "binding=\"strong\"><string>DejaVu Serif</string></edit></match>";
    }
    // The same rule for a name that is not a phrase face. It is the control: a catalog that
    // ignored the configuration text altogether would pass the four phrase checks but fail on this
    // one.
    config +=
        "<match target=\"pattern\"><test name=\"family\"><string>liberation mono</string>"
        "</test><edit name=\"family\" mode=\"prepend_first\" binding=\"strong\">"
        "<string>DejaVu Serif</string></edit></match>";
    config += "</fontconfig>";
    const auto catalog = TFontCatalog::FromConfigText(config);
    EXPECT_EQ(catalog->Resolve(MakeLogFont("times new roman", 90, false)).Describe().Family,
              "Liberation Serif");
    EXPECT_EQ(catalog->Resolve(MakeLogFont("arial", 90, false)).Describe().Family,
              "Liberation Sans");
    EXPECT_EQ(catalog->Resolve(MakeLogFont("century gothic", 90, false)).Describe().Family,
              "URW Gothic");
    EXPECT_EQ(catalog->Resolve(MakeLogFont("verdana", 90, false)).Describe().Family, "DejaVu Sans");
    // The configuration's rules are in force for every other name.
    EXPECT_EQ(catalog->Resolve(MakeLogFont("liberation mono", 90, false)).Describe().Family,
              "DejaVu Serif");
}

TEST(FaceMatchingFallback, FamilyWithoutSlantedFaceGetsSynthesisedSlant) {
    const FontDirectory fonts({kDejaVuSans});
    const auto catalog = TFontCatalog::FromConfigText(fonts.Config());
    const TFontInstance& upright = catalog->Resolve(MakeLogFont("dejavu sans", 90, false));
    const TFontInstance& italic = catalog->Resolve(MakeLogFont("dejavu sans", 90, true));
    EXPECT_FALSE(upright.Describe().SyntheticItalic);
    EXPECT_TRUE(italic.Describe().SyntheticItalic);
    EXPECT_EQ(italic.Describe().Family, "DejaVu Sans");

    // A shear moves ink, not advances.
    const SIZE size = italic.Measure("lll");
    // Equal widths also give the two surfaces below the same size, which FirstDifference needs.
    EXPECT_EQ(size.cx, upright.Measure("lll").cx);
    TSurface a(size.cx, size.cy);
    TSurface b(size.cx, size.cy);
    text::DrawTextOpaque(a, PixmanRegion(a.Bounds()), 0, 0, "lll", upright, kBk, kBlack);
    text::DrawTextOpaque(b, PixmanRegion(b.Bounds()), 0, 0, "lll", italic, kBk, kBlack);
    // The flag alone would not show that the slant reaches the pixels. The upright strokes of
    // "lll" change visibly under a shear, so the two drawings must differ.
    EXPECT_FALSE(FirstDifference(a, b).empty());
}

// --- Cell height and extents ----------------------------------------------------------------

TEST(TextExtent, CellHeightIsExactlyTheRequestedHeight) {
    for (const char* face : kFaces) {
        for (int height : {30, 50, 90, 110, 120, 250}) {
            for (bool italic : {false, true}) {
                const TFontInstance& font = Font(face, height, italic);
                EXPECT_EQ(text::MeasureText(font, "Hg").cy, height) << face << " " << height;
                EXPECT_EQ(text::DescribeFont(font).CellHeight, height) << face << " " << height;
            }
        }
    }
}

struct BaselineCase {
    const char* Face;
    int Height;
    bool Italic;
    // Only the ratio of the two counts, so faces with different units per em need no conversion.
    int WinAscent;  // the stand-in's OS/2 usWinAscent and usWinDescent, in font units
    int WinDescent;
};

class TextBaseline : public testing::TestWithParam<BaselineCase> {};

// The cell is split in the face's proportion of ascent to descent; a flat-bottomed capital
// stands on the baseline, its last row of ink right above it.
TEST_P(TextBaseline, CapitalStandsOnTheBaselineAtTheFacesAscent) {
    const BaselineCase& c = GetParam();
    // For arial at 120 this is 120 * 1854 / (1854 + 434) = 97.24, rounded to 97. The baseline then
    // lies below row 96, counting from 0, and row 96 must be the last with ink.
    const int ascent =
        int(std::lround(double(c.Height) * c.WinAscent / (c.WinAscent + c.WinDescent)));
    const TFontInstance& font = Font(c.Face, c.Height, c.Italic);
    const SIZE size = text::MeasureText(font, "H");
    TSurface surface(size.cx, size.cy);
    text::DrawTextOpaque(surface, PixmanRegion(surface.Bounds()), 0, 0, "H", font, kBk, kBlack);
    // Stays -1 when nothing is drawn, which can never equal ascent - 1 for these cases, so a blank
    // surface fails.
    int lastInk = -1;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            // Any pixel that is not pure background counts, however faint, so even a slight
            // antialiased spill below the baseline is caught. The cell fills the whole surface, so
            // no unpainted pixel can be taken for ink.
            if (surface.ColorAt(x, y) != kBk) lastInk = y;
        }
    }
    EXPECT_EQ(lastInk, ascent - 1);
}

INSTANTIATE_TEST_SUITE_P(StandIns, TextBaseline,
                         testing::Values(BaselineCase{"arial", 120, false, 1854, 434},
                                         BaselineCase{"arial", 30, true, 1854, 434},
                                         BaselineCase{"times new roman", 250, true, 1825, 443},
                                         BaselineCase{"times new roman", 110, false, 1825, 443},
                                         BaselineCase{"century gothic", 90, false, 1019, 260},
                                         BaselineCase{"verdana", 50, false, 1901, 483},
                                         BaselineCase{"verdana", 110, true, 1901, 483}),
                         [](const testing::TestParamInfo<BaselineCase>& i) {
                             return CaseName(i.param.Face, i.param.Italic, i.param.Height);
                         });

TEST(TextExtent, PhrasesMeasurePositiveStableAndAsTheSumOfTheirCharacters) {
    for (const PhraseCase& p : kPhrases) {
        const TFontInstance& font = Font(p.Face, p.Height, p.Italic);
        const SIZE size = text::MeasureText(font, p.Text);
        EXPECT_GT(size.cx, 0) << p.Text;
        EXPECT_EQ(size.cy, p.Height) << p.Text;

        int sum = 0;  // no kerning: each character's own rounded advance
        // Measures one byte at a time, which is one character because the phrases are plain ASCII.
        for (const char* c = p.Text; *c; ++c) sum += text::MeasureText(font, {c, 1}).cx;
        EXPECT_EQ(size.cx, sum) << p.Text;

        // A draw between the two measurements, with the cell partly off the surface: rendering the
        // glyphs must not change what the font measures afterwards.
        TSurface surface(64, 64);
        text::DrawTextOpaque(surface, PixmanRegion(surface.Bounds()), -10, -10, p.Text, font, kBk,
                             kBlack);
        const SIZE again = text::MeasureText(font, p.Text);
        EXPECT_EQ(again.cx, size.cx) << p.Text;
        EXPECT_EQ(again.cy, size.cy) << p.Text;
    }
}

TEST(TextExtent, EmptyTextHasNoWidth) {
    // No characters means no advance, yet the cell keeps its height, as it does for any other
    // text.
    EXPECT_EQ(text::MeasureText(Font("arial", 90, false), "").cx, 0);
    EXPECT_EQ(text::MeasureText(Font("arial", 90, false), "").cy, 90);
}

// --- Opaque drawing -----------------------------------------------------------------------

TEST(TextDraw, FillsItsCellInsideTheClipAndNothingElse) {
    const TFontInstance& font = Font("times new roman", 110, true);
    const char* text = "all is fine";
    const SIZE size = text::MeasureText(font, text);
    const int x = 7;
    const int y = 5;
    TSurface surface(size.cx + 20, size.cy + 12);

    // One rectangle reaches beyond the box's left and bottom edges, one lies inside it.
    PixmanRegion clip(RECT{0, 30, 120, surface.Height()});
    // The two rectangles leave columns 120 to 199 uncovered, so a draw that used the bounding box
    // of the clip would paint over the gap and be noticed.
    clip.UnionRect(RECT{200, 10, x + size.cx - 40, y + size.cy - 20});
    PixmanRegion painted(clip);
    // The expected area is the clip cut to the cell. The cell is 110 high and starts at (7, 5), so
    // the first rectangle shrinks to columns 7..119 and rows 30..114.
    painted.IntersectRect(RECT{x, y, x + size.cx, y + size.cy});

    // With the text colour equal to the background, the glyphs vanish: what remains is the
    // cell box, in the background colour.
    FillSurface(surface, kSentinel);
    text::DrawTextOpaque(surface, clip, x, y, text, font, kBk, kBk);
    for (int py = 0; py < surface.Height(); ++py) {
        for (int px = 0; px < surface.Width(); ++px) {
            ASSERT_EQ(surface.ColorAt(px, py), painted.Contains(px, py) ? kBk : kSentinel)
                << "(" << px << ", " << py << ")";
        }
    }
    // Damage must be this exact area, gap included, and not merely a box around it.
    EXPECT_TRUE(surface.Damage == painted);

    // Starts over for the second draw; it also empties the damage, so the final check does not see
    // the first draw's.
    FillSurface(surface, kSentinel);
    text::DrawTextOpaque(surface, clip, x, y, text, font, kBk, kBlack);
    int black = 0;
    int background = 0;
    for (int py = 0; py < surface.Height(); ++py) {
        for (int px = 0; px < surface.Width(); ++px) {
            const COLORREF c = surface.ColorAt(px, py);
            if (!painted.Contains(px, py)) {
                ASSERT_EQ(c, kSentinel) << "(" << px << ", " << py << ")";
                continue;
            }
            // Antialiased edges may be any mix of the two colours but nothing else, so a pixel the
            // draw skipped inside the area fails here too.
            ASSERT_TRUE(OnBkToBlackLine(c)) << "(" << px << ", " << py << "): " << std::hex << c;
            black += c == kBlack;
            background += c == kBk;
        }
    }
    // Loose lower limits that only rule out a blank cell or a solid block. Exact counts would tie
    // the test to one rendering of the font.
    EXPECT_GT(black, 100);
    EXPECT_GT(background, 1000);
    EXPECT_TRUE(surface.Damage == painted);
}

struct PlacementCase {
    int Phrase;  // index into kPhrases
    int X;
    int Y;
};

class TextPlacement : public testing::TestWithParam<PlacementCase> {};

// The marquee draws a phrase one exposed column at a time; the columns must add up to the
// phrase drawn whole.
TEST_P(TextPlacement, ColumnByColumnEqualsOneWholeDraw) {
    const PhraseCase& p = kPhrases[GetParam().Phrase];
    const TFontInstance& font = Font(p.Face, p.Height, p.Italic);
    const SIZE size = text::MeasureText(font, p.Text);
    const int x = GetParam().X;
    const int y = GetParam().Y;
    // A little over half the phrase's width, so a long phrase is cut by the surface's edge as well
    // as by the clip.
    TSurface whole(size.cx / 2 + 40, size.cy + 30);
    TSurface columns(whole.Width(), whole.Height());
    FillSurface(whole, kSentinel);
    FillSurface(columns, kSentinel);

    text::DrawTextOpaque(whole, PixmanRegion(whole.Bounds()), x, y, p.Text, font, kBk, kBlack);
    // Starts two columns before the surface and ends two after it: strips that miss the surface
    // must add neither pixels nor damage. The strips' rows, -5 to 999, reach past every surface
    // used here, the tallest being 250 + 30 rows.
    for (int column = -2; column < whole.Width() + 2; ++column) {
        text::DrawTextOpaque(columns, PixmanRegion(RECT{column, -5, column + 1, 1000}), x, y,
                             p.Text, font, kBk, kBlack);
    }
    EXPECT_EQ(FirstDifference(whole, columns), "");
    // The damage gathered from many one-column draws must add up to the same area as that of the
    // single draw.
    EXPECT_TRUE(whole.Damage == columns.Damage);
}

// The same pixels, wherever the box lies: a surface that shows only part of the box
// shows that part of a draw onto a surface that holds it all.
TEST_P(TextPlacement, PartlyOffTheSurfaceShowsTheCorrespondingPart) {
    const PhraseCase& p = kPhrases[GetParam().Phrase];
    const TFontInstance& font = Font(p.Face, p.Height, p.Italic);
    const SIZE size = text::MeasureText(font, p.Text);
    const int x = GetParam().X;
    const int y = GetParam().Y;
    // Exactly the size of the cell with the text at (0, 0), so each position in the cell can be
    // looked up directly.
    TSurface reference(size.cx, size.cy);
    text::DrawTextOpaque(reference, PixmanRegion(reference.Bounds()), 0, 0, p.Text, font, kBk,
                         kBlack);

    TSurface small(size.cx / 2 + 40, size.cy + 30);
    FillSurface(small, kSentinel);
    text::DrawTextOpaque(small, PixmanRegion(RECT{-1000, -1000, 100000, 100000}), x, y, p.Text,
                         font, kBk, kBlack);
    PixmanRegion visible(RECT{x, y, x + size.cx, y + size.cy});
    visible.IntersectRect(small.Bounds());
    for (int py = 0; py < small.Height(); ++py) {
        for (int px = 0; px < small.Width(); ++px) {
            // Subtracting the text's position turns a surface pixel into a cell position. With the
            // text at (-150, 4), pixel (0, 4) must equal reference pixel (150, 0).
            const Pixel expected =
                visible.Contains(px, py) ? reference.At(px - x, py - y) : ToPixel(kSentinel);
            ASSERT_EQ(small.At(px, py), expected) << "(" << px << ", " << py << ")";
        }
    }
    EXPECT_TRUE(small.Damage == visible);
}

// A number for a test name, which may hold no '-'.
std::string SignedName(int n) {
    return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n);
}

INSTANTIATE_TEST_SUITE_P(Phrases, TextPlacement,
                         testing::Values(PlacementCase{0, 10, 12},     // whole width inside
                                         PlacementCase{0, -150, 4},    // left part off
                                         PlacementCase{3, -700, -90},  // off left and top
                                         PlacementCase{5, 150, 60},    // off right and bottom
                                         PlacementCase{6, -1, 0},
                                         PlacementCase{2, -300, -49},  // one row showing
                                         PlacementCase{7, 0, 0}),
                         [](const testing::TestParamInfo<PlacementCase>& i) {
                             // Gives names such as Phrase0AtMinus150_4.
                             return "Phrase" + std::to_string(i.param.Phrase) + "At" +
                                    SignedName(i.param.X) + "_" + SignedName(i.param.Y);
                         });

// A box too large for the coverage cache is rendered piecewise, only the part drawn; the
// pixels must be those of the cached whole-box rendering. "every" fits the cache at this
// size, the whole phrase does not, and the phrase's first word is drawn alike in both.
TEST(TextDraw, BoxTooLargeForTheCacheDrawsTheSamePixels) {
    const int height = 2000;
    const TFontInstance& font = Font("century gothic", height, false);
    const SIZE word = text::MeasureText(font, "every");
    const SIZE phrase = text::MeasureText(font, "every cloud has a silver lining");
    // These two checks hold the premise of the test. If the cache limit or the fonts changed so
    // that both boxes fell on the same side, the comparison would no longer set one way of
    // rendering against the other.
    ASSERT_LE(size_t(word.cx) * size_t(word.cy), TFontInstance::MaxCachedCoverage);
    ASSERT_GT(size_t(phrase.cx) * size_t(phrase.cy), TFontInstance::MaxCachedCoverage);

    // The surface then shows only the second half of the word and ends before the next character
    // of the phrase begins. A word 5001 wide gives x = -2500 and a surface 2500 wide, which shows
    // columns 2500 to 4999 of the word.
    const int x = -word.cx / 2;  // the middle of the word at the surface's left edge
    TSurface cached(word.cx / 2, height);
    TSurface whole(cached.Width(), height);
    TSurface columns(cached.Width(), height);
    // Only this surface needs the sentinel: it is painted in strips, and a gap between two of them
    // would otherwise go unnoticed.
    FillSurface(columns, kSentinel);
    text::DrawTextOpaque(cached, PixmanRegion(cached.Bounds()), x, 0, "every", font, kBk, kBlack);
    text::DrawTextOpaque(whole, PixmanRegion(whole.Bounds()), x, 0,
                         "every cloud has a silver lining", font, kBk, kBlack);
    // The last strip may reach past the right edge, where the surface cuts it off.
    for (int column = 0; column < columns.Width(); column += 7) {
        text::DrawTextOpaque(columns, PixmanRegion(RECT{column, 0, column + 7, height}), x, 0,
                             "every cloud has a silver lining", font, kBk, kBlack);
    }
    EXPECT_EQ(FirstDifference(cached, whole), "");
    EXPECT_EQ(FirstDifference(whole, columns), "");
}

TEST(TextDraw, BoxWhollyOffTheSurfaceChangesNothing) {
    const TFontInstance& font = Font("arial", 120, false);
    const SIZE size = text::MeasureText(font, "don't hesitate");
    // The first three boxes just touch the surface: edges are exclusive, so a box ending at column
    // 0 or row 0, or starting at 40, covers no pixel. The others sit at the limits of int, where
    // adding the text's width or height to INT_MAX does not fit an int; a sum that wrapped round
    // could make a far box seem to reach the surface.
    const POINT places[] = {{-size.cx, 0},     {40, -size.cy},     {40, 40},
                            {INT_MAX, 0},      {INT_MIN, INT_MIN}, {INT_MAX - 10, INT_MAX - 10},
                            {0, INT_MIN + 50}, {INT_MIN + 1, 0}};
    for (const POINT& at : places) {
        TSurface surface(40, 40);
        FillSurface(surface, kSentinel);
        // The clip covers the whole surface, so only the position of the text can keep it from
        // being drawn.
        text::DrawTextOpaque(surface,
                             PixmanRegion(RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}),
                             at.x, at.y, "don't hesitate", font, kBk, kBlack);
        TSurface untouched(40, 40);
        FillSurface(untouched, kSentinel);
        EXPECT_EQ(FirstDifference(surface, untouched), "") << at.x << ", " << at.y;
        EXPECT_TRUE(surface.Damage.Empty()) << at.x << ", " << at.y;
    }
}

TEST(TextDraw, EmptyClipChangesNothing) {
    TSurface surface(30, 30);
    FillSurface(surface, kSentinel);
    // The text would start at the surface's corner, so the empty clip is the only thing that holds
    // the draw back.
    text::DrawTextOpaque(surface, PixmanRegion(), 0, 0, "be happy", Font("arial", 30, false), kBk,
                         kBlack);
    EXPECT_EQ(surface.ColorAt(5, 5), kSentinel);
    EXPECT_TRUE(surface.Damage.Empty());
}

// --- Without usable fonts -----------------------------------------------------------------

void ExpectFacelessFont(const TFontInstance& font, int height) {
    // What the resolver gives when no face can be used: still a valid instance, with no family and
    // no width but with the requested cell height. Callers can therefore measure and draw with it
    // as usual, and drawing leaves both pixels and damage alone.
    EXPECT_EQ(font.Describe().Family, "");
    const SIZE size = text::MeasureText(font, "all is fine");
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, height);
    TSurface surface(50, 50);
    FillSurface(surface, kSentinel);
    text::DrawTextOpaque(surface, PixmanRegion(surface.Bounds()), 0, 0, "all is fine", font, kBk,
                         kBlack);
    EXPECT_EQ(surface.ColorAt(0, 0), kSentinel);
    EXPECT_TRUE(surface.Damage.Empty());
}

TEST(TextWithoutFonts, NoFontInstalledMeasuresOnlyTheCellHeight) {
    const auto catalog = TFontCatalog::FromConfigText(
        "<fontconfig><dir>/nonexistent/sorvel-no-fonts</dir></fontconfig>");
    // Known phrase faces, an empty name and an unknown one all have to end the same way, since
    // there is nothing to fall back to.
    for (const char* face : {"arial", "verdana", "", "no such face"}) {
        for (int height : {30, 110}) {
            ExpectFacelessFont(catalog->Resolve(MakeLogFont(face, height, true)), height);
        }
    }
}

TEST(TextWithoutFonts, FaceThatFailsToOpenMeasuresOnlyTheCellHeight) {
    const FontDirectory fonts({SystemFontFile("LiberationSans-Regular.ttf")});
    // The catalog has to be built before the file is overwritten. Otherwise the font would not be
    // indexed at all, and this would only repeat the case of no font installed.
    const auto catalog = TFontCatalog::FromConfigText(fonts.Config());
    // fontconfig has indexed the file; now it is no longer a font.
    std::ofstream(fonts.File("LiberationSans-Regular.ttf"), std::ios::trunc) << "not a font";
    ExpectFacelessFont(catalog->Resolve(MakeLogFont("liberation sans", 90, false)), 90);
    ExpectFacelessFont(catalog->Resolve(MakeLogFont("arial", 50, false)), 50);
}

}  // namespace
