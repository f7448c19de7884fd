/*
 * Parses digits and an optional one-letter unit into seconds, refusing anything else.
 */
#include "idle/Delay.h"

namespace sorvel_idle {

std::optional<std::uint32_t> ParseDelay(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        // Checked at each digit, so value cannot overflow however long the text is, and the
        // product below fits easily: "9h" gives 32400 and passes, "10h" gives 36000 and does not.
        if (value > MaxDelaySeconds) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    std::string_view unit = text.substr(digits);
    std::uint64_t scale = 0;
    if (unit.empty() || unit == "s")
        scale = 1;
    else if (unit == "m")
        scale = 60;
    else if (unit == "h")
        scale = 3600;
    else
        return std::nullopt;
    std::uint64_t seconds = value * scale;
    if (seconds == 0 || seconds > MaxDelaySeconds) return std::nullopt;
    return static_cast<std::uint32_t>(seconds);
}

}  // namespace sorvel_idle
