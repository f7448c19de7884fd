#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/Geometry.h"

// The 8-bit coverage of a rectangle of a text's cell box: 0 where only the background
// shows, 255 where a glyph covers the pixel fully. Coordinates are cell-box pixels, (0, 0)
// being the cell's top-left corner.
struct TTextCoverage {
    RECT Area;                   // the part of the cell box held; right, bottom exclusive
    std::vector<uint8_t> Alpha;  // Area's rows top to bottom, each Width() bytes

    int Width() const { return Area.right - Area.left; }
    int Height() const { return Area.bottom - Area.top; }
    // The coverage of row y (cell-box coordinates, inside Area), starting at Area.left.
    const uint8_t* Row(int y) const {
        return Alpha.data() + size_t(y - Area.top) * size_t(Width());
    }
    uint8_t* Row(int y) { return Alpha.data() + size_t(y - Area.top) * size_t(Width()); }
};

// The whole-box coverage of the last few strings drawn in one font, so that drawing a
// phrase again, or one column of it, costs a look-up instead of a rendering.
class TTextCoverageCache {
public:
    static constexpr int Capacity = 4;  // strings kept; the least recently used goes first

    // The kept coverage of text, or null.
    const TTextCoverage* Find(std::string_view text);
    // Keeps coverage for text in place of the least recently used entry.
    const TTextCoverage& Insert(std::string_view text, TTextCoverage coverage);

private:
    struct TEntry {
        std::string Text;
        TTextCoverage Coverage;
        uint64_t LastUse = 0;  // 0: the slot is free
    };
    std::array<TEntry, Capacity> Entries;
    uint64_t Clock = 0;
};
