// The BlankCursor resource: its bytes field by field against the cursor layout, its parse
// into a fully transparent 32 x 32 shape, and the headers the parser turns away.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/windows/Module.h"
#include "resources/BlankCursor.h"

namespace {

// Adds up size bytes, lowest first: the group's bytes 14 to 17 are 0x34, 0x01, 0, 0 and give 0x34
// + 0x100 = 308. size may be at most 4, as a larger shift would pass the width of uint32_t.
// Nothing here checks at + size against the span, so callers make sure of the length first.
uint32_t ReadLE(std::span<const uint8_t> bytes, size_t at, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
    return v;
}

// One little-endian field and the value it must hold. The tables list their fields in rising
// offset without gaps, because the tests compare each offset with the end of the field before.
struct TField {
    const char* Name;
    size_t Offset;
    size_t Size;
    uint32_t Value;
};

// The cursor group, 20 bytes.
const TField GroupLayout[] = {
    {"reserved", 0, 2, 0},
    {"resource type", 2, 2, 2},
    {"number of images", 4, 2, 1},
    {"width", 6, 2, 32},
    {"height", 8, 2, 64},
    {"planes", 10, 2, 1},
    {"bits per pixel", 12, 2, 1},
    {"size of the image resource", 14, 4, 308},
    {"name of the image resource", 18, 2, 1},
};

// The cursor image up to its masks: hot spot, BITMAPINFOHEADER, colour table.
const TField ImageLayout[] = {
    {"hot spot x", 0, 2, 0},
    {"hot spot y", 2, 2, 0},
    {"biSize", 4, 4, 40},
    {"biWidth", 8, 4, 32},
    {"biHeight", 12, 4, 64},
    {"biPlanes", 16, 2, 1},
    {"biBitCount", 18, 2, 1},
    {"biCompression", 20, 4, 0},
    {"biSizeImage", 24, 4, 128},
    {"biXPelsPerMeter", 28, 4, 0},
    {"biYPelsPerMeter", 32, 4, 0},
    {"biClrUsed", 36, 4, 2},
    {"biClrImportant", 40, 4, 2},
    {"colour 0 (black)", 44, 4, 0x00000000},
    {"colour 1 (white)", 48, 4, 0x00FFFFFF},
};

// The first mask begins where the last ImageLayout field ends, 48 + 4 = 52. At one bit a pixel a
// row of 32 takes 4 bytes, so a mask is 32 * 4 = 128 bytes, the second starts at 52 + 128 = 180
// and the image ends at 308.
constexpr size_t XorMaskAt = 52;
constexpr size_t AndMaskAt = 180;
constexpr size_t MaskBytes = 128;

TEST(BlankCursor, TheGroupBytesAreTheLayoutFieldByField) {
    std::span<const uint8_t> group(BlankCursorGroup);
    // An ASSERT, because the reads below index the span unchecked and must not run on a shorter
    // one.
    ASSERT_EQ(group.size(), 20u);
    size_t covered = 0;
    for (const TField& f : GroupLayout) {
        EXPECT_EQ(ReadLE(group, f.Offset, f.Size), f.Value) << f.Name;
        // Together with the final check on covered, this proves that each byte belongs to exactly
        // one field; a gap or an overlap in the table fails here.
        EXPECT_EQ(f.Offset, covered) << f.Name << " follows the field before it";
        covered = f.Offset + f.Size;
    }
    EXPECT_EQ(covered, group.size());
}

TEST(BlankCursor, TheImageBytesAreTheLayoutFieldByFieldWithBlankMasks) {
    std::span<const uint8_t> image(BlankCursorImage);
    ASSERT_EQ(image.size(), 308u);
    size_t covered = 0;
    for (const TField& f : ImageLayout) {
        EXPECT_EQ(ReadLE(image, f.Offset, f.Size), f.Value) << f.Name;
        EXPECT_EQ(f.Offset, covered) << f.Name << " follows the field before it";
        covered = f.Offset + f.Size;
    }
    // The table stops where the masks start, and the loop and the last check carry the cover on to
    // the end of the image.
    EXPECT_EQ(covered, XorMaskAt);
    for (size_t i = 0; i < MaskBytes; ++i) {
        // A pixel with its XOR bit 0 and its AND bit 1 leaves the screen as it was, which is what
        // makes the cursor blank.
        EXPECT_EQ(image[XorMaskAt + i], 0x00) << "XOR mask byte " << i;
        EXPECT_EQ(image[AndMaskAt + i], 0xFF) << "AND mask byte " << i;
    }
    EXPECT_EQ(AndMaskAt + MaskBytes, image.size());
}

TEST(BlankCursor, TheProgramCarriesTheGroupAndItsImageAndNothingElse) {
    std::span<const TResource> all = ProgramResources();
    ASSERT_EQ(all.size(), 2u);
    // 12 and 1 are the Windows resource types of a cursor group and of a single cursor image.
    EXPECT_EQ(all[0].Type, 12);
    EXPECT_EQ(all[0].Name, 123);
    // Compares addresses, so the resource must refer to the array itself; an equal copy would
    // fail.
    EXPECT_EQ(all[0].Bytes.data(), BlankCursorGroup);
    EXPECT_EQ(all[0].Bytes.size(), 20u);
    EXPECT_EQ(all[1].Type, 1);
    // Name and size are read out of the group's own bytes, so group and image cannot drift apart
    // unnoticed.
    EXPECT_EQ(all[1].Name, ReadLE(BlankCursorGroup, 18, 2)) << "the image the group names";
    EXPECT_EQ(all[1].Bytes.data(), BlankCursorImage);
    EXPECT_EQ(all[1].Bytes.size(), ReadLE(BlankCursorGroup, 14, 4));
}

// A failed ASSERT leaves only this helper, not the test that called it. In the loop it stops at
// the first wrong pixel instead of reporting up to 1024 of them.
void ExpectBlank(const TCursorShape& shape) {
    EXPECT_EQ(shape.Width, 32);
    EXPECT_EQ(shape.Height, 32);
    EXPECT_EQ(shape.HotX, 0);
    EXPECT_EQ(shape.HotY, 0);
    ASSERT_EQ(shape.Pixels.size(), 32u * 32u);
    for (size_t i = 0; i < shape.Pixels.size(); ++i)
        ASSERT_EQ(shape.Pixels[i], TCursorShape::Transparent) << "pixel " << i;
}

TEST(BlankCursor, ParsesToA32By32TransparentShapeWithItsHotSpotAtTheCorner) {
    auto shape = ParseCursor(BlankCursorGroup, BlankCursorImage);
    ASSERT_NE(shape, nullptr);
    ExpectBlank(*shape);
}

// Groups and images are looked up by type and name together: name 1 exists only as an image and
// 123 only as a group, so each is tried under the other type as well.
TEST(BlankCursor, TheModuleLoadsGroup123AndNoOtherCursor) {
    TModule module;
    auto shape = module.LoadCursor(123);
    ASSERT_NE(shape, nullptr);
    ExpectBlank(*shape);
    EXPECT_EQ(module.LoadCursor(1), nullptr) << "1 is the image, not a group";
    EXPECT_EQ(module.LoadCursor(124), nullptr);
    EXPECT_EQ(module.FindResource(RT_CURSOR, 1).size(), 308u);
    EXPECT_TRUE(module.FindResource(RT_CURSOR, 123).empty());
}

// Images decode as AND and XOR bits: rows bottom-up, the leftmost pixel in a byte's top bit.
TEST(BlankCursor, MaskBitsDecodeToTheirPixelsRowsBottomUp) {
    // Works on a copy, since the other tests need the blank image unchanged.
    std::vector<uint8_t> image(std::begin(BlankCursorImage), std::end(BlankCursorImage));
    // Shape pixel (x, y) lies in stored row 31 - y, byte x / 8, bit 7 - x % 8.
    auto bit = [&](size_t mask, int x, int y, bool on) {
        // For (9, 0) this is stored row 31, byte 31 * 4 + 1 = 125 of the mask, and the bit 0x80 >>
        // 1 = 0x40.
        uint8_t& b = image[mask + size_t(31 - y) * 4 + size_t(x / 8)];
        const uint8_t m = uint8_t(0x80 >> (x % 8));
        b = on ? uint8_t(b | m) : uint8_t(b & ~m);
    };
    bit(AndMaskAt, 0, 0, false);  // AND 0, XOR 0: black
    bit(AndMaskAt, 9, 0, false);  // AND 0, XOR 1: white
    bit(XorMaskAt, 9, 0, true);
    // The far corner lies in stored row 0, byte 3, lowest bit. With (0, 0) and (9, 0) it would
    // show swapped rows, a reversed bit order or a wrong byte step.
    bit(XorMaskAt, 31, 31, true);  // AND 1, XOR 1: inverted
    // Only the low byte of each two-byte coordinate is written; the high bytes are already 0.
    image[0] = 5;                  // hot spot (5, 7)
    image[2] = 7;
    auto shape = ParseCursor(BlankCursorGroup, image);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->HotX, 5);
    EXPECT_EQ(shape->HotY, 7);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t expected = TCursorShape::Transparent;
            if (x == 0 && y == 0) expected = TCursorShape::Black;
            if (x == 9 && y == 0) expected = TCursorShape::White;
            if (x == 31 && y == 31) expected = TCursorShape::Inverted;
            EXPECT_EQ(shape->Pixels[size_t(y) * 32 + x], expected) << "(" << x << ", " << y << ")";
        }
}

// One change to the group or the image that makes the cursor malformed.
struct TMalformed {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* Name;
    bool InGroup;
    size_t Offset;
    size_t Size;
    uint32_t Value;
};

class MalformedCursor : public testing::TestWithParam<TMalformed> {};

TEST_P(MalformedCursor, IsRejected) {
    const TMalformed& c = GetParam();
    std::vector<uint8_t> group(std::begin(BlankCursorGroup), std::end(BlankCursorGroup));
    std::vector<uint8_t> image(std::begin(BlankCursorImage), std::end(BlankCursorImage));
    std::vector<uint8_t>& target = c.InGroup ? group : image;
    // Writes the value lowest byte first, as ReadLE reads it: uint32_t(-64) becomes C0 FF FF FF.
    // The other bytes stay valid, so the changed field alone has to cause the rejection.
    for (size_t i = 0; i < c.Size; ++i) target[c.Offset + i] = uint8_t(c.Value >> (8 * i));
    EXPECT_EQ(ParseCursor(group, image), nullptr);
}

// Heights count both masks, so 64 is right for a 32-row cursor and 32 leaves room for one mask
// only. The group sizes 307 and 309 miss the true 308 by one on either side.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedCursor,
    testing::Values(
        TMalformed{"GroupReserved", true, 0, 2, 1}, TMalformed{"GroupTypeIcon", true, 2, 2, 1},
        TMalformed{"GroupNoImage", true, 4, 2, 0}, TMalformed{"GroupTwoImages", true, 4, 2, 2},
        TMalformed{"GroupWidth16", true, 6, 2, 16},
        TMalformed{"GroupHeightOneMask", true, 8, 2, 32},
        TMalformed{"GroupHeightOdd", true, 8, 2, 65}, TMalformed{"GroupPlanes", true, 10, 2, 2},
        TMalformed{"GroupFourBits", true, 12, 2, 4},
        TMalformed{"GroupSizeTooSmall", true, 14, 4, 307},
        TMalformed{"GroupSizeTooLarge", true, 14, 4, 309},
        TMalformed{"ImageInfoSize", false, 4, 4, 12}, TMalformed{"ImageWidth", false, 8, 4, 31},
        TMalformed{"ImageHeightOneMask", false, 12, 4, 32},
        TMalformed{"ImageHeightTopDown", false, 12, 4, uint32_t(-64)},
        TMalformed{"ImagePlanes", false, 16, 2, 0}, TMalformed{"ImageEightBits", false, 18, 2, 8},
        TMalformed{"ImageCompressed", false, 20, 4, 1}),
    [](const testing::TestParamInfo<TMalformed>& i) { return std::string(i.param.Name); });

TEST(BlankCursor, TruncatedOrMissingBytesAreRejected) {
    std::span<const uint8_t> group(BlankCursorGroup), image(BlankCursorImage);
    EXPECT_EQ(ParseCursor({}, image), nullptr);
    // One byte short of the 20 that a group with one image takes.
    EXPECT_EQ(ParseCursor(group.first(19), image), nullptr);
    EXPECT_EQ(ParseCursor(group, {}), nullptr);
    EXPECT_EQ(ParseCursor(group, image.first(307)), nullptr);
    std::vector<uint8_t> longer(image.begin(), image.end());
    longer.push_back(0);
    EXPECT_EQ(ParseCursor(group, longer), nullptr) << "the image is not the size the group says";
    // A group that says the image is shorter than its masks.
    std::vector<uint8_t> shortGroup(group.begin(), group.end());
    // 308 is stored as 0x34, 0x01, so both low bytes must change to make it 100. The image is cut
    // to 100 bytes as well, so the two sizes agree and the rejection has to come from the masks
    // not fitting: they end at byte 308.
    shortGroup[14] = 100;
    shortGroup[15] = 0;
    EXPECT_EQ(ParseCursor(shortGroup, image.first(100)), nullptr);
}

}  // namespace
