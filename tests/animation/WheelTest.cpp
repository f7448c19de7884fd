/*
 * Checks the colour wheel against a second copy of its anchors and plain second implementations of
 * the interpolation, down to the entries where float arithmetic shifts a channel by one.
 * BuiltWheel runs the fill under test, WheelBy builds a table from the local anchors by a chosen
 * rule, and DifferingIndices tells where two tables part. Tables start out filled with a marker,
 * so a skipped entry shows up as a difference. The later tests call the segment fill and the
 * colour packing directly, on small cases worked out by hand.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "animation/Wheel.h"

namespace {

// Indices run from 0 to 2400, and both ends hold red, so a full turn passes red twice in a row at
// the seam.
constexpr int32_t Size = 2401;

// Kept apart from WheelAnchors so that the table in the code is checked as well.
struct Anchor {
    int32_t Index;
    int32_t Red;
    int32_t Green;
    int32_t Blue;
};
// Each segment moves exactly one channel between 0 and 255, but the lengths differ: 800, 250, 250,
// 300, 400 and 400. A channel therefore moves by 0.31875 per entry in the first segment and by
// 1.02 in the second.
constexpr Anchor Anchors[] = {
    {0, 255, 0, 0},    {800, 255, 255, 0},  {1050, 0, 255, 0}, {1300, 0, 255, 255},
    {1600, 0, 0, 255}, {2000, 255, 0, 255}, {2400, 255, 0, 0},
};

enum class Channel { Red, Green, Blue };
constexpr Channel AllChannels[] = {Channel::Red, Channel::Green, Channel::Blue};

// Returns a reference so that WheelBy and the departure test can write the chosen channel.
int32_t& ChannelOf(WheelEntry& entry, Channel c) {
    return c == Channel::Red ? entry.Red : c == Channel::Green ? entry.Green : entry.Blue;
}
int32_t ChannelOf(const WheelEntry& entry, Channel c) {
    // The cast only lets this overload reuse the one above; the channel is read and returned by
    // value, so the const entry is never written.
    return ChannelOf(const_cast<WheelEntry&>(entry), c);
}
int32_t ChannelOf(const Anchor& anchor, Channel c) {
    return c == Channel::Red ? anchor.Red : c == Channel::Green ? anchor.Green : anchor.Blue;
}

// A tuple brings the equality and ordering that the comparisons and the sets of colours need.
std::tuple<int32_t, int32_t, int32_t> Rgb(const WheelEntry& e) {
    return {e.Red, e.Green, e.Blue};
}

// Marks entries that no one wrote; outside 0..255, so never a value the fill writes.
constexpr WheelEntry Unwritten{-1, -1, -1};

std::vector<WheelEntry> BuiltWheel() {
    std::vector<WheelEntry> wheel(Size, Unwritten);
    FillWheel(wheel.data(), Size);
    return wheel;
}

// One entry of a segment from its ends: k = i - first (1..length-1), s and e the channel at
// the two ends, length = last - first.
using Rule = int32_t (*)(int32_t k, int32_t s, int32_t e, int32_t length);

// A plain second implementation of the wheel: the documented anchors, then every channel of
// every segment by `rule`.
std::vector<WheelEntry> WheelBy(Rule rule) {
    // The marker stays in any entry that neither the anchors nor the rule reach, so a gap in this
    // table cannot pass for a colour.
    std::vector<WheelEntry> wheel(Size, Unwritten);
    for (const Anchor& a : Anchors) wheel[a.Index] = {a.Red, a.Green, a.Blue};
    for (size_t n = 1; n < std::size(Anchors); ++n) {
        const Anchor& from = Anchors[n - 1];
        const Anchor& to = Anchors[n];
        // Only k from 1 to length - 1 is written below, so the anchors keep their exact values
        // whatever the rule does.
        const int32_t length = to.Index - from.Index;
        for (Channel c : AllChannels)
            for (int32_t k = 1; k < length; ++k)
                ChannelOf(wheel[from.Index + k], c) =
                    rule(k, ChannelOf(from, c), ChannelOf(to, c), length);
    }
    return wheel;
}

// Exact rational interpolation; integer division truncates toward zero.
int32_t Exact(int32_t k, int32_t s, int32_t e, int32_t length) {
    // Multiplying first keeps the fraction until the single division, and the truncation applies
    // to the offset, not to the sum. With s = 255, e = 0 and length = 250, k = 1 gives -255 / 250
    // = -1 and so 254.
    return s + k * (e - s) / length;
}

static_assert(FLT_EVAL_METHOD == 0, "the float variant below needs float arithmetic in float");

// The product rounded to single precision.
int32_t FloatProduct(int32_t k, int32_t s, int32_t e, int32_t length) {
    const float step = float(e - s) / float(length);
    // At entry 160 the float step is slightly below 0.31875 and the unrounded product slightly
    // below 51. Rounding the product to float brings it back to 51, where the wheel holds 50.
    const float product = float(k) * step;
    return s + int32_t(product);
}

// The step kept in double precision.
int32_t DoubleStep(int32_t k, int32_t s, int32_t e, int32_t length) {
    // In double precision the step is close enough that the whole-number products come out whole
    // again, as at entry 160 with 160 x 0.31875 = 51.
    const double step = double(e - s) / double(length);
    return s + int32_t(double(k) * step);
}

int32_t RoundedProduct(int32_t k, int32_t s, int32_t e, int32_t length) {
    const float step = float(e - s) / float(length);
    // Rounding to the nearest moves each change of colour forward: at entry 3 the offset 0.956
    // becomes 1, while the wheel truncates it to 0 and still shows red.
    return s + int32_t(std::round(double(k) * double(step)));
}

int32_t FlooredProduct(int32_t k, int32_t s, int32_t e, int32_t length) {
    const float step = float(e - s) / float(length);
    // Differs from truncation only where a channel falls: at entry 801 the offset -1.02 becomes -2
    // and gives 253, while the wheel holds 254.
    return s + int32_t(std::floor(double(k) * double(step)));
}

// The entries where the single-precision rule leaves exact interpolation: Delta is the wheel's
// value minus the exact one.
struct Departure {
    int32_t Index;
    Channel Which;
    int32_t Delta;
};
// At these entries the exact offset is a whole number and the wheel's offset stops one short of
// it: -1 where the channel rises, +1 where it falls. At 850, 50 x -1.02 should be -51, but the
// wheel has 255 - 50 = 205. Five segments have four such entries each; the one from cyan to blue
// has none.
constexpr Departure Departures[] = {
    {160, Channel::Green, -1}, {320, Channel::Green, -1}, {480, Channel::Green, -1},
    {640, Channel::Green, -1}, {850, Channel::Red, +1},   {900, Channel::Red, +1},
    {950, Channel::Red, +1},   {1000, Channel::Red, +1},  {1100, Channel::Blue, -1},
    {1150, Channel::Blue, -1}, {1200, Channel::Blue, -1}, {1250, Channel::Blue, -1},
    {1680, Channel::Red, -1},  {1760, Channel::Red, -1},  {1840, Channel::Red, -1},
    {1920, Channel::Red, -1},  {2080, Channel::Blue, +1}, {2160, Channel::Blue, +1},
    {2240, Channel::Blue, +1}, {2320, Channel::Blue, +1},
};

std::set<int32_t> DepartureIndices() {
    std::set<int32_t> indices;
    for (const Departure& d : Departures) indices.insert(d.Index);
    return indices;
}

// Compares whole entries, so an index appears once however many channels differ. Entries beyond
// the shorter table are not looked at.
std::set<int32_t> DifferingIndices(const std::vector<WheelEntry>& a,
                                   const std::vector<WheelEntry>& b) {
    std::set<int32_t> indices;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (Rgb(a[i]) != Rgb(b[i])) indices.insert(int32_t(i));
    return indices;
}

TEST(WheelAnchorsTest, AreTheSevenColoursInIndexOrder) {
    // Must stop the test on a mismatch, because the loop uses the same index for both tables.
    ASSERT_EQ(WheelAnchors.size(), std::size(Anchors));
    for (size_t n = 0; n < WheelAnchors.size(); ++n) {
        SCOPED_TRACE("anchor " + std::to_string(n));
        EXPECT_EQ(WheelAnchors[n].Index, Anchors[n].Index);
        EXPECT_EQ(Rgb(WheelAnchors[n].Entry),
                  std::make_tuple(Anchors[n].Red, Anchors[n].Green, Anchors[n].Blue));
    }
}

class WheelTest : public ::testing::Test {
protected:
    // The fixture is created anew for each test, so every test reads a freshly filled table.
    const std::vector<WheelEntry> Wheel = BuiltWheel();
};

TEST_F(WheelTest, IsExactInterpolationExceptAtTheTwentyDepartures) {
    std::vector<WheelEntry> expected = WheelBy(Exact);
    // Only the named channel is shifted; the other two must still match exact interpolation.
    for (const Departure& d : Departures) ChannelOf(expected[d.Index], d.Which) += d.Delta;
    for (int32_t i = 0; i < Size; ++i) EXPECT_EQ(Rgb(Wheel[i]), Rgb(expected[i])) << "entry " << i;
}

TEST_F(WheelTest, HoldsFifteenHundredTwentyDistinctColours) {
    std::set<std::tuple<int32_t, int32_t, int32_t>> colours;
    for (const WheelEntry& e : Wheel) colours.insert(Rgb(e));
    // In the four segments with a step below 1, each of the 255 changes of value is met. The two
    // segments of 250 entries step by 1.02 and skip values, so they add 250 colours each. Together
    // that is 4 x 255 + 2 x 250 = 1520, with the closing red counted once, as the first.
    EXPECT_EQ(colours.size(), 1520u);
}

TEST_F(WheelTest, ChannelsAreMonotonicWithinEachSegment) {
    for (size_t n = 1; n < std::size(Anchors); ++n) {
        for (Channel c : AllChannels) {
            // Only the sign matters: a change may be zero, since slow channels stand still for
            // several entries, but it may not go against the direction of the segment. The last
            // step of the loop lands on the end anchor.
            const int32_t direction = ChannelOf(Anchors[n], c) - ChannelOf(Anchors[n - 1], c);
            for (int32_t i = Anchors[n - 1].Index; i < Anchors[n].Index; ++i) {
                const int32_t change = ChannelOf(Wheel[i + 1], c) - ChannelOf(Wheel[i], c);
                if (direction == 0)
                    EXPECT_EQ(change, 0) << "entry " << i;
                else
                    EXPECT_GE(change * direction, 0) << "entry " << i;
            }
        }
    }
}

TEST_F(WheelTest, NeighboursDifferByAtMostTwoInEveryChannelAcrossTheSeamToo) {
    for (int32_t i = 0; i < Size; ++i) {
        const WheelEntry& a = Wheel[i];
        // The modulo pairs entry 2400 with entry 0. The bound is 2 and not 1 because a step of
        // 1.02 sometimes skips a value, as from entry 1049 to 1050, where red goes from 2 to 0.
        const WheelEntry& b = Wheel[(i + 1) % Size];
        for (Channel c : AllChannels)
            EXPECT_LE(std::abs(ChannelOf(b, c) - ChannelOf(a, c)), 2) << "entry " << i;
    }
}

TEST_F(WheelTest, SeamShowsExactlyFiveReds) {
    const auto red = std::make_tuple(255, 0, 0);
    // Green is 3 x 0.31875 = 0.956 at entry 3, still 0 after truncation, and 1.275 at entry 4,
    // which gives 1. With the closing anchor that makes five reds in a row.
    for (int32_t i : {2400, 0, 1, 2, 3}) EXPECT_EQ(Rgb(Wheel[i]), red) << "entry " << i;
    EXPECT_NE(Rgb(Wheel[2399]), red);
    EXPECT_NE(Rgb(Wheel[4]), red);
}

TEST_F(WheelTest, EntryAfterCyanEqualsTheAnchor) {
    // Green falls by 0.85 per entry here, and the first offset, -0.85, truncates to 0.
    EXPECT_EQ(Rgb(Wheel[1301]), Rgb(Wheel[1300]));
    EXPECT_EQ(Rgb(Wheel[1301]), std::make_tuple(0, 255, 255));
}

// Each variant of the arithmetic lands on exact interpolation at the 20 departures and
// agrees with the wheel everywhere else.
TEST_F(WheelTest, SinglePrecisionProductOrDoubleStepChangeExactlyTheTwentyDepartures) {
    const struct {
        const char* Name;
        Rule Variant;
    } variants[] = {{"exact rationals", Exact},
                    {"product in single precision", FloatProduct},
                    {"step in double precision", DoubleStep}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.Name);
        // The sets must be equal, so a departure that is missing fails as well as one too many.
        EXPECT_EQ(DifferingIndices(WheelBy(v.Variant), Wheel), DepartureIndices());
    }
}

TEST_F(WheelTest, RoundingOrFlooringTheProductChangesHundredsOfEntries) {
    EXPECT_GE(DifferingIndices(WheelBy(RoundedProduct), Wheel).size(), 100u);
    EXPECT_GE(DifferingIndices(WheelBy(FlooredProduct), Wheel).size(), 100u);
}

struct ReferenceRow {
    int32_t Index;
    int32_t Red;
    int32_t Green;
    int32_t Blue;
};

// GoogleTest calls this overload to show the parameter in its messages; without it a struct like
// this is printed as raw bytes.
void PrintTo(const ReferenceRow& row, std::ostream* os) {
    *os << "entry " << row.Index;
}

// Joins the fixture that builds the wheel with a parameter, so that each row is a test of its own.
class WheelReferenceRowTest : public WheelTest,
                              public ::testing::WithParamInterface<ReferenceRow> {};

TEST_P(WheelReferenceRowTest, HasItsColour) {
    const ReferenceRow& row = GetParam();
    EXPECT_EQ(Rgb(Wheel[row.Index]), std::make_tuple(row.Red, row.Green, row.Blue));
}

// Anchors, their neighbours, segment middles and some departures. The middles show the truncation:
// an offset of 127.5 becomes 127, which gives 127 for a rising channel (entry 400) and 255 - 127 =
// 128 for a falling one (entry 925).
constexpr ReferenceRow ReferenceRows[] = {
    {0, 255, 0, 0},      {1, 255, 0, 0},      {2, 255, 0, 0},      {3, 255, 0, 0},
    {4, 255, 1, 0},      {160, 255, 50, 0},   {399, 255, 127, 0},  {400, 255, 127, 0},
    {799, 255, 254, 0},  {800, 255, 255, 0},  {801, 254, 255, 0},  {850, 205, 255, 0},
    {925, 128, 255, 0},  {1049, 2, 255, 0},   {1050, 0, 255, 0},   {1100, 0, 255, 50},
    {1175, 0, 255, 127}, {1299, 0, 255, 253}, {1300, 0, 255, 255}, {1301, 0, 255, 255},
    {1320, 0, 238, 255}, {1450, 0, 128, 255}, {1599, 0, 1, 255},   {1600, 0, 0, 255},
    {1680, 50, 0, 255},  {1800, 127, 0, 255}, {1999, 254, 0, 255}, {2000, 255, 0, 255},
    {2080, 255, 0, 205}, {2200, 255, 0, 128}, {2399, 255, 0, 1},   {2400, 255, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, WheelReferenceRowTest, ::testing::ValuesIn(ReferenceRows),
                         [](const auto& info) {
                             return "Entry" + std::to_string(info.param.Index);
                         });

TEST(FillWheelSegmentTest, ReversedEndsFillAsInOrder) {
    std::vector<WheelEntry> forward(Size, Unwritten);
    forward[0] = {255, 0, 0};
    forward[800] = {255, 255, 0};
    // Copied before either fill, so both calls start from the same two anchors.
    std::vector<WheelEntry> reversed = forward;
    FillWheelSegment(forward.data(), 0, 800, Size);
    FillWheelSegment(reversed.data(), 800, 0, Size);
    EXPECT_EQ(DifferingIndices(forward, reversed), std::set<int32_t>{});
    EXPECT_EQ(forward[160].Green, 50);  // it did fill
}

// Which entries a call writes, on a wheel of 10 entries followed by one more entry past it.
struct GuardCase {
    const char* Name;
    int32_t First;
    int32_t Last;
    // An empty set means that the call must leave the whole table as it was.
    std::set<int32_t> Written;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.Name;
}

class FillWheelSegmentGuardTest : public ::testing::TestWithParam<GuardCase> {
protected:
    static constexpr int32_t GuardSize = 10;
    static constexpr WheelEntry Low{0, 0, 0};
    static constexpr WheelEntry High{255, 255, 255};
};

TEST_P(FillWheelSegmentGuardTest, WritesOnlyBetweenValidEnds) {
    const GuardCase& c = GetParam();
    // The extra entry at index 10 lies inside the vector but outside the size passed to the fill,
    // so a write there shows as a difference.
    std::vector<WheelEntry> wheel(GuardSize + 1, Unwritten);
    // Ends get their values only where the vector has an entry. Index 10 is allowed for that
    // reason, while -1 must not be used as an index.
    if (c.First >= 0 && c.First <= GuardSize) wheel[c.First] = Low;
    if (c.Last >= 0 && c.Last <= GuardSize) wheel[c.Last] = High;
    const std::vector<WheelEntry> before = wheel;

    FillWheelSegment(wheel.data(), c.First, c.Last, GuardSize);

    // A write shows only as a changed value. That is enough here, because the marker -1 lies
    // outside the range the fill writes.
    EXPECT_EQ(DifferingIndices(before, wheel), c.Written);
}

// The ends may come in either order but must be at least three apart and lie within 0 to 9. Ends 2
// and 4 leave entry 3 alone, while 2 and 5 fill entries 3 and 4.
INSTANTIATE_TEST_SUITE_P(Ends, FillWheelSegmentGuardTest,
                         ::testing::Values(GuardCase{"ThreeApart", 2, 5, {3, 4}},
                                           GuardCase{"ThreeApartReversed", 5, 2, {3, 4}},
                                           GuardCase{"WholeWheel", 0, 9, {1, 2, 3, 4, 5, 6, 7, 8}},
                                           GuardCase{"TwoApartKeepsTheMiddle", 2, 4, {}},
                                           GuardCase{"OneApart", 2, 3, {}},
                                           GuardCase{"ZeroApart", 4, 4, {}},
                                           GuardCase{"LastEqualsSize", 6, 10, {}},
                                           GuardCase{"FirstEqualsSize", 10, 6, {}},
                                           GuardCase{"FirstNegative", -1, 5, {}},
                                           GuardCase{"LastNegative", 5, -1, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Ends (0, last) with the given values; the expected entries 1..last-1.
struct InterpolationCase {
    const char* Name;
    WheelEntry Start;
    WheelEntry End;
    std::vector<WheelEntry> Between;
};

void PrintTo(const InterpolationCase& c, std::ostream* os) {
    *os << c.Name;
}

class FillWheelSegmentValueTest : public ::testing::TestWithParam<InterpolationCase> {};

TEST_P(FillWheelSegmentValueTest, WritesTheInterpolatedValues) {
    const InterpolationCase& c = GetParam();
    // The number of expected entries sets the segment's length: two entries between the ends put
    // the last one at index 3.
    const int32_t last = int32_t(c.Between.size()) + 1;
    std::vector<WheelEntry> wheel(last + 1, Unwritten);
    wheel[0] = c.Start;
    wheel[last] = c.End;

    FillWheelSegment(wheel.data(), 0, last, last + 1);

    for (int32_t i = 1; i < last; ++i)
        EXPECT_EQ(Rgb(wheel[i]), Rgb(c.Between[i - 1])) << "entry " << i;
}

// In the first case 20 / 3 = 6.67 becomes 6 and 40 / 3 = 13.33 becomes 13. In the clamped case red
// moves by 700 / 7 = 100 per entry, through -100, 0, 100, 200, 300 and 400, and each value is
// clamped on its own. Clamping the ends first would give other values in between.
INSTANTIATE_TEST_SUITE_P(
    Ends, FillWheelSegmentValueTest,
    ::testing::Values(
        InterpolationCase{"RisingThirds", {0, 0, 0}, {10, 20, 30}, {{3, 6, 10}, {6, 13, 20}}},
        // -3.33 and -6.67 truncate toward zero, to -3 and -6, not down to -4 and -7.
        InterpolationCase{
            "FallingTruncatesTowardZero", {10, 10, 10}, {0, 0, 0}, {{7, 7, 7}, {4, 4, 4}}},
        // Ends outside 0..255: the written values are clamped, the ends are left alone.
        InterpolationCase{
            "ClampsToTheChannelRange",
            {-200, 500, 0},
            {500, -200, 0},
            {{0, 255, 0}, {0, 255, 0}, {100, 200, 0}, {200, 100, 0}, {255, 0, 0}, {255, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct PackCase {
    const char* Name;
    WheelEntry Entry;
    COLORREF Expected;
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.Name;
}

class PackColorTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackColorTest, PutsRedLowAndBlueInBitsSixteenToTwentyThree) {
    EXPECT_EQ(PackColor(GetParam().Entry), GetParam().Expected);
}

// Only the low eight bits of a channel are kept, with no clamping: 0x1FF gives FF, 0x300 gives 00,
// and -2 gives FE. A channel out of range must not spill into its neighbours or into the top byte,
// which stays 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, PackColorTest,
    ::testing::Values(PackCase{"Red", {255, 0, 0}, 0x000000FFu},
                      PackCase{"Magenta", {255, 0, 255}, 0x00FF00FFu},
                      PackCase{"Mixed", {0x12, 0x34, 0x56}, 0x00563412u},
                      PackCase{"OnlyLowBytes", {0x1FF, 0x2FE, 0x300}, 0x0000FEFFu},
                      PackCase{"NegativeChannels", {-1, -256, -2}, 0x00FE00FFu}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
