#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/drawing/LogFont.h"

// A phrase of the schedule: when it starts, what it says, where and how it crosses.
struct Phrase {
    int32_t Tick;           // the ScheduleTick at which the phrase starts, 0..190
    std::string_view Text;  // plain ASCII
    int32_t BottomOffset;   // pixels from the bottom of the screen to the phrase's top
    int32_t Height;         // cell height in pixels (LOGFONT lfHeight)
    uint8_t Italic;         // 1 italic, 0 upright
    std::string_view Face;  // font family, lower case
    int32_t Step;           // one-pixel advances per scroll event
};

// Size of the phrase buffer and of a face name, with their terminating NUL.
constexpr size_t TextBufferSize = 128;
constexpr size_t FaceBufferSize = LF_FACESIZE;

// The eight phrases, in ascending order of tick; every other tick has none.
inline constexpr std::array<Phrase, 8> PhraseTable{{
    {4, "all is fine", 400, 110, 1, "times new roman", 5},
    {30, "don't worry", 100, 90, 0, "century gothic", 7},
    {50, "life is beautifull", 500, 50, 1, "verdana", 1},
    {90, "tout va bien", 500, 250, 1, "times new roman", 20},
    {110, "don't hesitate", 550, 120, 0, "arial", 12},
    {150, "all is going well", 250, 120, 1, "arial", 3},
    {170, "every cloud has a silver lining", 600, 30, 0, "century gothic", 5},
    {171, "be happy", 200, 110, 0, "century gothic", 20},
}};

constexpr bool PhrasesFitTheirBuffers() {
    for (const Phrase& p : PhraseTable)
        if (p.Text.size() >= TextBufferSize || p.Face.size() >= FaceBufferSize) return false;
    return true;
}
static_assert(PhrasesFitTheirBuffers(), "a phrase or face name does not fit its buffer");

// The phrase that starts at tick, or null.
const Phrase* FindPhrase(int32_t tick);
