#include "animation/Wheel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t WheelEntry::*Channels[] = {&WheelEntry::Red, &WheelEntry::Green,
                                             &WheelEntry::Blue};

// True iff `index` names an entry of a wheel of `size` entries.
bool InWheel(int32_t index, int32_t size) {
    return index >= 0 && index < size;
}

// Fills one channel of the entries strictly between first and last (first + 3 <= last).
void FillChannel(WheelEntry* wheel, int32_t first, int32_t last, int32_t WheelEntry::*channel) {
    const int32_t s = wheel[first].*channel;
    const int32_t e = wheel[last].*channel;
    // Dividing in double and storing into a float gives the correctly rounded single-precision
    // quotient for channel differences of -255..255 and lengths up to 2400.
    const float step = static_cast<float>((double(e) - double(s)) / double(last - first));
    for (int32_t i = first + 1; i < last; ++i) {
        // A float multiplier times a float step is exact in double: no rounding here.
        const double product = double(static_cast<float>(i - first)) * double(step);
        const double value = std::trunc(product) + double(s);
        wheel[i].*channel = static_cast<int32_t>(std::clamp(value, 0.0, 255.0));
    }
}

}  // namespace

void FillWheelSegment(WheelEntry* wheel, int32_t first, int32_t last, int32_t size) {
    if (!InWheel(first, size) || !InWheel(last, size)) return;
    if (last < first) std::swap(first, last);
    if (last - first < 3) return;
    for (auto channel : Channels) FillChannel(wheel, first, last, channel);
}

COLORREF PackColor(const WheelEntry& entry) {
    const auto low = [](int32_t channel) { return static_cast<COLORREF>(channel) & 0xFFu; };
    return low(entry.Red) | (low(entry.Green) << 8) | (low(entry.Blue) << 16);
}

void FillWheel(WheelEntry* wheel, int32_t size) {
    for (const WheelAnchor& anchor : WheelAnchors) wheel[anchor.Index] = anchor.Entry;
    for (size_t k = 1; k < WheelAnchors.size(); ++k)
        FillWheelSegment(wheel, WheelAnchors[k - 1].Index, WheelAnchors[k].Index, size);
}
