#pragma once

#include <cstdint>
#include <span>

// The program's resources, as they would be laid out in its resource section: little-endian
// bytes, language-neutral. There are two: the cursor group and its one cursor image.
constexpr uint16_t RT_CURSOR = 1;
constexpr uint16_t RT_GROUP_CURSOR = 12;

// Cursor group 123: one 32 x 32 monochrome image, image resource 1.
constexpr uint16_t BlankCursorGroupId = 123;
constexpr uint16_t BlankCursorImageId = 1;

extern const uint8_t BlankCursorGroup[20];
extern const uint8_t BlankCursorImage[308];

struct TResource {
    uint16_t Type;
    uint16_t Name;
    std::span<const uint8_t> Bytes;
};

// Every resource the program carries.
std::span<const TResource> ProgramResources();
