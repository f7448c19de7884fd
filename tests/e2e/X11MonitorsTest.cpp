// The X11 display's monitor arithmetic: which monitor runs the animation, where a mirror puts
// the picture, which source pixel each mirror pixel shows, and the screen a display name names.
#include <gtest/gtest.h>

#include <set>

#include "platform/backends/sdl/X11Monitors.h"

namespace {

// Checks the monitor functions with plain values and opens no display. Monitor selection is tested
// with three literal monitors, and placement runs as a parameterised suite over a table of named
// cases. The index and display-name tests loop over cases of their own, the first checking
// properties of the result and the second exact answers.
TEST(X11Monitors, MainIsThePrimaryOrElseTheFirst) {
    const TMonitor a{0, 0, 1280, 720, false};
    const TMonitor b{1280, 0, 1024, 768, true};
    const TMonitor c{2304, 0, 800, 600, false};
    EXPECT_EQ(MainMonitor({a, b, c}), b);
    EXPECT_EQ(OtherMonitors({a, b, c}), (std::vector<TMonitor>{a, c}));
    EXPECT_EQ(MainMonitor({c, a}), c);
    EXPECT_EQ(OtherMonitors({c, a}), (std::vector<TMonitor>{a}));
    EXPECT_EQ(MainMonitor({}), std::nullopt);
    EXPECT_TRUE(OtherMonitors({}).empty());
    // Two monitors of the same geometry (a cloned output): only one is taken as the main one.
    EXPECT_EQ(OtherMonitors({a, a}), (std::vector<TMonitor>{a}));
}

struct TPlaceCase {
    const char* Name;
    int SourceW, SourceH, MirrorW, MirrorH;
    TMirrorPlacement Expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const TPlaceCase& c, std::ostream* os) {
    *os << c.Name;
}

class X11MirrorPlacement : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(X11MirrorPlacement, KeepsTheAspectAndCentres) {
    const TPlaceCase& c = GetParam();
    const TMirrorPlacement p = PlaceMirror(c.SourceW, c.SourceH, c.MirrorW, c.MirrorH);
    EXPECT_EQ(p.Left, c.Expected.Left);
    EXPECT_EQ(p.Top, c.Expected.Top);
    EXPECT_EQ(p.Right, c.Expected.Right);
    EXPECT_EQ(p.Bottom, c.Expected.Bottom);
}

// Right and Bottom are exclusive. In WideOnSquarer the width is the limit: 1024/1280 is 0.8, 720 *
// 0.8 is 576 rows, and the 192 left over split into 96 above and 96 below, so the picture spans 96
// to 672. Tiny must keep one row although the exact height is about 0.56.
INSTANTIATE_TEST_SUITE_P(
    Cases, X11MirrorPlacement,
    ::testing::Values(TPlaceCase{"Same", 1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
                      TPlaceCase{"WideOnSquarer", 1280, 720, 1024, 768, {0, 96, 1024, 672}},
                      TPlaceCase{"SquarerOnWide", 1024, 768, 1280, 720, {160, 0, 1120, 720}},
                      TPlaceCase{"HalfSize", 3840, 2160, 1920, 1080, {0, 0, 1920, 1080}},
                      TPlaceCase{"Portrait", 1920, 1080, 1080, 1920, {0, 656, 1080, 1264}},
                      TPlaceCase{"Tiny", 1920, 1080, 1, 1, {0, 0, 1, 1}},
                      TPlaceCase{"NoSource", 0, 1080, 800, 600, {0, 0, 0, 0}},
                      TPlaceCase{"NoMirror", 1920, 1080, 0, 600, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(X11Monitors, SourceIndicesAreNearestAndOrderedAndInRange) {
    for (const auto& [source, placed] :
         std::vector<std::pair<int, int>>{{1280, 1024}, {720, 768}, {1080, 1}, {1, 500}, {7, 7}}) {
        const std::vector<int> indices = SourceIndices(source, placed);
        ASSERT_EQ(int(indices.size()), placed);
        for (int i = 0; i < placed; ++i) {
            ASSERT_GE(indices[size_t(i)], 0);
            ASSERT_LT(indices[size_t(i)], source);
            if (i > 0) {
                ASSERT_LE(indices[size_t(i - 1)], indices[size_t(i)]);
            }
        }
        // Scaling up shows every source pixel; 1:1 is the identity.
        if (placed >= source) {
            // The indices are already known to be in range, so as many distinct values as source
            // pixels means that none was skipped: 720 to 768 must yield 720 of them.
            EXPECT_EQ(std::set<int>(indices.begin(), indices.end()).size(), size_t(source));
        }
        if (placed == source) {
            for (int i = 0; i < placed; ++i) {
                EXPECT_EQ(indices[size_t(i)], i);
            }
        }
    }
    EXPECT_TRUE(SourceIndices(100, 0).empty());
}

TEST(X11Monitors, ScreenOfDisplayName) {
    // The colons inside the brackets of an IPv6 host must not be taken for the one before the
    // display number. A missing, non-numeric or oversized screen number gives 0.
    const std::pair<const char*, int> cases[] = {
        {":0", 0},   {":1.1", 1}, {":12.3", 3}, {"host:0.2", 2}, {"[::1]:0.1", 1},   {":0.", 0},
        {":0.x", 0}, {"", 0},     {nullptr, 0}, {"nocolon", 0},  {":0.99999999", 0},
    };
    for (const auto& [name, screen] : cases)
        EXPECT_EQ(ScreenOfDisplayName(name), screen) << (name ? name : "(null)");
}

}  // namespace
