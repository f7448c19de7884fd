#pragma once

#include <array>
#include <cstddef>

#include "platform/drawing/Region.h"

// What each of a presenter's two buffers lacks of the screen surface. A buffer that the
// compositor still holds cannot be written, so a present may have to fill the other one,
// which then lacks everything that changed since it was last filled, not only what changed
// since the last present:
//
//   present   changed   buffer filled   A lacks          B lacks
//   1         R1        A               -                everything
//   2         R2        B (A held)      R2               -
//   3         R3        A               -                R3        (A got R2 + R3)
//
// Pure bookkeeping, no pixels: the presenter copies Stale(i) into buffer i.
class TBufferDamage {
public:
    static constexpr int Count = 2;

    // Both buffers lack all of bounds (right and bottom exclusive).
    explicit TBufferDamage(const RECT& bounds);

    // The surface changed in damage.
    void Changed(const PixmanRegion& damage);
    // The buffer to fill for a present, given which ones the compositor holds: the one filled
    // last when it is free (it lacks the least), else the other; -1 when both are held.
    int Choose(const std::array<bool, Count>& held) const;
    // What buffer i lacks of the surface.
    const PixmanRegion& Stale(int i) const { return Behind[size_t(i)]; }
    // Buffer i was brought up to date (Stale(i) copied into it) and committed.
    void Filled(int i);

private:
    std::array<PixmanRegion, Count> Behind;
    int Last = 0;
};
