// The X11 display's pixel arithmetic without a server: the conversion of the surface's
// x8r8g8b8 into the visuals it shows (depth 24 as it is, 30 with ten bits a channel, 16 with
// five and six), and the bit planes of a cursor made from a cursor shape.
#include <gtest/gtest.h>

#include "platform/backends/x11/Cursor.h"
#include "platform/backends/x11/PixelFormat.h"

namespace {

// Builds pixel formats and cursor shapes by hand and compares what the conversion and the plane
// builder return with values worked out beforehand. Four constant formats feed the conversion
// tests: single pixels go through one parameterised test, while a loop and whole rows cover what a
// table of cases shows badly. The cursor tests look at raw plane bytes, so bit order and row
// padding are both pinned down. The tests share nothing but those constants, so they can run in
// any order.
TPixelFormat Format(int bytes, uint32_t r, uint32_t g, uint32_t b, uint8_t depth = 24) {
    TPixelFormat f;
    f.Depth = depth;
    f.BytesPerPixel = bytes;
    f.RedMask = r;
    f.GreenMask = g;
    f.BlueMask = b;
    return f;
}

const TPixelFormat Depth24 = Format(4, 0xFF0000, 0x00FF00, 0x0000FF);
const TPixelFormat Depth30 = Format(4, 0x3FF00000, 0x000FFC00, 0x000003FF, 30);
const TPixelFormat Depth16 = Format(2, 0xF800, 0x07E0, 0x001F, 16);
// At depth 32 Opaque() adds an alpha mask over the byte no colour uses, so a converted pixel comes
// out with that byte full.
const TPixelFormat Argb32 = Format(4, 0xFF0000, 0x00FF00, 0x0000FF, 32).Opaque();

struct TConvertCase {
    const char* Name;
    TPixelFormat Format;
    Pixel In;
    uint32_t Out;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure, not the raw bytes of the struct.
void PrintTo(const TConvertCase& c, std::ostream* os) {
    *os << c.Name;
}

class PixelConversion : public testing::TestWithParam<TConvertCase> {};

TEST_P(PixelConversion, GivesTheVisualsValue) {
    EXPECT_EQ(GetParam().Format.Convert(GetParam().In), GetParam().Out);
}

// The ten-bit values expected are the eight bits moved up by two with their top two repeated
// below: 0x80 gives 0x200 | 0x2 = 0x202, and 0xFF gives the full 0x3FF. Depth 16 cuts instead:
// 0x07 >> 3 and 0x03 >> 2 are both 0. The names become part of the test names, so they must be
// unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelConversion,
    testing::Values(TConvertCase{"Depth24AsItIs", Depth24, 0x123456, 0x123456},
                    TConvertCase{"Depth30White", Depth30, 0xFFFFFF, 0x3FFFFFFF},
                    TConvertCase{"Depth30Black", Depth30, 0x000000, 0},
                    TConvertCase{"Depth30Red", Depth30, 0xFF0000, 0x3FF00000},
                    TConvertCase{"Depth30HalfGreen", Depth30, 0x008000, 0x202u << 10},
                    TConvertCase{"Depth30LowBlue", Depth30, 0x000001, 0x004},
                    TConvertCase{"Depth16White", Depth16, 0xFFFFFF, 0xFFFF},
                    TConvertCase{"Depth16Red", Depth16, 0xFF0000, 0xF800},
                    TConvertCase{"Depth16Green", Depth16, 0x00FF00, 0x07E0},
                    TConvertCase{"Depth16DropsLowBits", Depth16, 0x070307, 0x0000},
                    TConvertCase{"Argb32Opaque", Argb32, 0x123456, 0xFF123456},
                    TConvertCase{"Argb32BlackOpaque", Argb32, 0x000000, 0xFF000000},
                    // The surface's spare byte is no colour's, whatever it holds.
                    TConvertCase{"Argb32IgnoresTheSpareByte", Argb32, 0x5A00FF00, 0xFF00FF00}),
    [](const auto& info) { return std::string(info.param.Name); });

// Ten bits keep every one of the eight: the top eight read back give the value again.
TEST(PixelConversion, Depth30KeepsEveryValueInItsTopBits) {
    // A grey puts v in the three channels at once. They start at bits 20, 10 and 0, so shifting
    // two bits further leaves the top eight of each ten.
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t p = Depth30.Convert(v << 16 | v << 8 | v);
        EXPECT_EQ((p >> 22) & 0xFF, v);
        EXPECT_EQ((p >> 12) & 0xFF, v);
        EXPECT_EQ((p >> 2) & 0xFF, v);
    }
}

TEST(PixelConversion, RowsAreConvertedPixelByPixel) {
    const Pixel row[] = {0xFF0000, 0x00FF00, 0x0000FF};
    uint16_t out16[3] = {};
    // The count is in pixels: 3 of them fill 6 bytes here and 12 in the four-byte formats. Reading
    // the result back as integers expects the host's byte order.
    Depth16.ConvertRow(row, 3, reinterpret_cast<uint8_t*>(out16));
    EXPECT_EQ(out16[0], 0xF800);
    EXPECT_EQ(out16[1], 0x07E0);
    EXPECT_EQ(out16[2], 0x001F);
    uint32_t out24[3] = {};
    Depth24.ConvertRow(row, 3, reinterpret_cast<uint8_t*>(out24));
    EXPECT_EQ(out24[2], 0x0000FFu);
    uint32_t out32[3] = {};
    Argb32.ConvertRow(row, 3, reinterpret_cast<uint8_t*>(out32));
    EXPECT_EQ(out32[0], 0xFFFF0000u);
    EXPECT_EQ(out32[2], 0xFF0000FFu);
}

// Only depth 32 has alpha: the spare bits of depths 24 and 30 stay no one's.
TEST(PixelConversion, OnlyDepth32TakesAlpha) {
    EXPECT_EQ(Argb32.AlphaMask, 0xFF000000u);
    // The colour masks are the surface's own, yet a plain copy would leave the alpha bits unset,
    // so this format is no identity.
    EXPECT_FALSE(Argb32.Identity());
    EXPECT_TRUE(Argb32.SurfaceColours());
    for (const TPixelFormat& f : {Depth24, Depth30, Depth16}) {
        EXPECT_EQ(f.Opaque().AlphaMask, 0u);
        EXPECT_EQ(f.Opaque().Convert(0x123456), f.Convert(0x123456));
    }
}

// Pixels holds one kind per byte, row after row, so callers pass w x h of them.
TCursorShape Shape(int w, int h, std::vector<uint8_t> pixels) {
    TCursorShape s;
    s.Width = w;
    s.Height = h;
    s.Pixels = std::move(pixels);
    return s;
}

TEST(CursorPlanes, EachPixelKindHasItsSourceAndMaskBits) {
    using P = TCursorShape;
    // With the least significant bit first, Source is 0x01 | 0x08 = 0x09 and Mask 0x0B; the other
    // way round they are 0x90 and 0xD0.
    const TCursorShape shape = Shape(4, 1, {P::Black, P::White, P::Transparent, P::Inverted});
    for (bool lsb : {true, false}) {
        SCOPED_TRACE(lsb ? "least significant bit first" : "most significant bit first");
        const TCursorPlanes planes = CursorPlanesOf(shape, 32, lsb);
        ASSERT_EQ(planes.RowBytes, 4);
        auto bit = [&](int x) { return lsb ? uint8_t(1u << x) : uint8_t(0x80u >> x); };
        EXPECT_EQ(planes.Source[0], bit(0) | bit(3)) << "black and inverted (drawn black)";
        EXPECT_EQ(planes.Mask[0], bit(0) | bit(1) | bit(3)) << "all but the transparent one";
    }
}

TEST(CursorPlanes, RowsArePaddedToTheServersScanlinePad) {
    const TCursorShape shape = Shape(9, 2, std::vector<uint8_t>(18, TCursorShape::Black));
    // Nine pixels need two bytes, which pads of 8 and 16 bits leave at 2 and a pad of 32 rounds up
    // to 4.
    EXPECT_EQ(CursorPlanesOf(shape, 32, true).RowBytes, 4);
    EXPECT_EQ(CursorPlanesOf(shape, 16, true).RowBytes, 2);
    EXPECT_EQ(CursorPlanesOf(shape, 8, true).RowBytes, 2);
    const TCursorPlanes planes = CursorPlanesOf(shape, 32, true);
    EXPECT_EQ(planes.Mask[4], 0xFF) << "the second row starts a pad further";
    EXPECT_EQ(planes.Mask[5], 0x01);
    EXPECT_EQ(planes.Mask[6], 0x00);
}

TEST(CursorPlanes, ABlankShapeShowsNothingAndAnEmptyOneGivesNoPlanes) {
    const TCursorShape blank = Shape(32, 32, std::vector<uint8_t>(1024, TCursorShape::Transparent));
    const TCursorPlanes planes = CursorPlanesOf(blank, 32, true);
    EXPECT_EQ(planes.Width, 32);
    for (uint8_t b : planes.Mask) EXPECT_EQ(b, 0);
    // A width of 0 is how a caller tells that there are no planes, whereas the blank shape keeps
    // its width of 32.
    EXPECT_EQ(CursorPlanesOf(TCursorShape{}, 32, true).Width, 0);
}

}  // namespace
