#pragma once

#include <memory>
#include <span>

#include "platform/backends/Display.h"

// A module: where a program's resources are found. The program's resources are the ones
// compiled into it (resources/).
class TModule {
public:
    TModule() = default;
    virtual ~TModule() = default;
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    // The bytes of resource (type, name), or an empty span.
    std::span<const uint8_t> FindResource(uint16_t type, uint16_t name) const;

    // Loads cursor group resId and its image (LoadCursorA). Returns null when the resource is
    // missing or malformed.
    std::shared_ptr<const TCursorShape> LoadCursor(uint16_t resId) const;
};

// Parses a cursor group and the image it names into a shape. The group must name one
// 32 x 32 (height 64: XOR and AND masks stacked) 1-bit image; anything else gives null.
std::shared_ptr<const TCursorShape> ParseCursor(std::span<const uint8_t> group,
                                                std::span<const uint8_t> image);

// The module the program's resources come from, as the start-up records it.
TModule*& GlobalModule();
