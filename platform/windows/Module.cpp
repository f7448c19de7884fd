/*
 * Finds resources by scanning the table compiled into the program, and decodes a monochrome cursor
 * into one colour state per pixel. LoadCursor takes the image's name from the group and passes
 * both byte spans to ParseCursor, which compares the headers with the single layout it accepts
 * before reading pixels. A missing resource travels as an empty span and ends as a null shape.
 */
#include "platform/windows/Module.h"

#include "platform/Process.h"
#include "resources/BlankCursor.h"

namespace {

// Little-endian: bytes 34 12 (hex) give 0x1234. Nothing here checks bounds, so callers must test
// the span's size first.
uint16_t U16(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    // Each byte is widened to unsigned before shifting; as a promoted int, a high byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

}  // namespace

std::span<const uint8_t> TModule::FindResource(uint16_t type, uint16_t name) const {
    for (const TResource& r : ProgramResources())
        if (r.Type == type && r.Name == name) return r.Bytes;
    return {};
}

std::shared_ptr<const TCursorShape> TModule::LoadCursor(uint16_t resId) const {
    std::span<const uint8_t> group = FindResource(RT_GROUP_CURSOR, resId);
    // The image's name occupies bytes 18 and 19, so a shorter group cannot be read.
    if (group.size() < 20) return nullptr;
    return ParseCursor(group, FindResource(RT_CURSOR, U16(group, 18)));
}

std::shared_ptr<const TCursorShape> ParseCursor(std::span<const uint8_t> group,
                                                std::span<const uint8_t> image) {
    // Group: reserved 0, type 2 (cursor), one image of 32 x 64 (both masks), 1 plane, 1 bpp,
    // the image's size in bytes, and its name.
    if (group.size() < 20 || U16(group, 0) != 0 || U16(group, 2) != 2 || U16(group, 4) != 1)
        return nullptr;
    const int width = U16(group, 6);
    const int height = 32;
    if (width != 32 || U16(group, 8) != 2 * height || U16(group, 10) != 1 || U16(group, 12) != 1)
        return nullptr;
    if (image.size() != U32(group, 14)) return nullptr;

    // Image: hot spot, BITMAPINFOHEADER, two colours, XOR rows then AND rows, bottom-up.
    constexpr size_t header = 4, info = 40, palette = 8;
    const size_t rowBytes = size_t(width) / 8;
    const size_t maskBytes = rowBytes * size_t(height);
    // 4 + 40 + 8 + 2 * 128 = 308 bytes at least. This must precede the header checks below, which
    // read up to offset 23.
    if (image.size() < header + info + palette + 2 * maskBytes) return nullptr;
    if (U32(image, 4) != info || int32_t(U32(image, 8)) != width ||
        int32_t(U32(image, 12)) != 2 * height || U16(image, 16) != 1 || U16(image, 18) != 1 ||
        U32(image, 20) != 0)
        return nullptr;

    auto shape = std::make_shared<TCursorShape>();
    shape->Width = width;
    shape->Height = height;
    shape->HotX = U16(image, 0);
    shape->HotY = U16(image, 2);
    shape->Pixels.resize(size_t(width) * size_t(height));
    const size_t xorAt = header + info + palette;
    const size_t andAt = xorAt + maskBytes;
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(height - 1 - y) * rowBytes;  // rows are stored bottom-up
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's second byte.
            const int bit = 7 - (x & 7);
            const bool a = (image[andAt + row + size_t(x / 8)] >> bit) & 1;
            const bool o = (image[xorAt + row + size_t(x / 8)] >> bit) & 1;
            // AND 0 replaces the screen pixel by the XOR colour; AND 1 keeps it (XOR 0) or
            // inverts it (XOR 1).
            shape->Pixels[size_t(y) * width + x] =
                a ? (o ? TCursorShape::Inverted : TCursorShape::Transparent)
                  : (o ? TCursorShape::White : TCursorShape::Black);
        }
    }
    return shape;
}

// Returns a reference to the process's own slot, so assigning through it changes the module for
// every later reader.
TModule*& GlobalModule() {
    return Process().Module;
}
