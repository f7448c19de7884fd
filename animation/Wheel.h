#pragma once

#include <array>
#include <cstdint>

#include "platform/drawing/Colour.h"

// One colour of the wheel. Each channel is an intensity 0..255 once the wheel is built; the
// channels are full integers so that the interpolation can write and clamp them as such.
struct WheelEntry {
    int32_t Red;
    int32_t Green;
    int32_t Blue;
};

// A colour placed at a fixed index of the wheel before the segments between them are filled.
struct WheelAnchor {
    int32_t Index;  // 0..2400
    WheelEntry Entry;
};

// Red, yellow, green, cyan, blue, magenta and red again, in increasing index order. The
// indices are fixed numbers that fit a wheel of exactly 2401 entries (the last one is the
// closing red), not fractions of its size.
inline constexpr std::array<WheelAnchor, 7> WheelAnchors{{
    {0, {255, 0, 0}},
    {800, {255, 255, 0}},
    {1050, {0, 255, 0}},
    {1300, {0, 255, 255}},
    {1600, {0, 0, 255}},
    {2000, {255, 0, 255}},
    {2400, {255, 0, 0}},
}};

// Interpolates every channel of the entries strictly between `first` and `last` (indices into
// `wheel`, which holds `size` entries; the ends in either order) from the values at the two
// ends, in single precision: step = (e - s) / (last - first) as a float, entry i gets
// s + trunc((i - first) * step) with the product exact in double, clamped to 0..255. The two
// ends are only read. Writes nothing if an end lies outside 0..size-1 or if fewer than two
// entries lie between the ends.
void FillWheelSegment(WheelEntry* wheel, int32_t first, int32_t last, int32_t size);

// The colour value 0x00BBGGRR of `entry`; only the low byte of each channel is used.
COLORREF PackColor(const WheelEntry& entry);

// Builds the whole wheel into `wheel`, which holds `size` entries; `size` must be at least
// 2401, the index of the last anchor plus one. Writes the anchors, then fills the six segments
// between neighbouring anchors; together they write every entry 0..2400.
void FillWheel(WheelEntry* wheel, int32_t size);
