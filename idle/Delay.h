#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel_idle {

// The longest delay, in seconds. The X server keeps its saver timeout in 16 bits of seconds,
// so nine hours is as long as every idle source can count.
inline constexpr std::uint32_t MaxDelaySeconds = 9 * 3600;

// Reads a delay: a whole number of seconds ("300"), or one with a unit of seconds, minutes or
// hours ("90s", "5m", "1h"). Gives the delay in seconds, or nothing when the text is not a
// delay or gives one outside 1 s to MaxDelaySeconds.
std::optional<std::uint32_t> ParseDelay(std::string_view text);

}  // namespace sorvel_idle
