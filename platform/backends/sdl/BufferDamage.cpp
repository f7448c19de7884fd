/*
 * Tracks what each of two buffers lacks: a change is added to both, and filling one empties only
 * that one's region.
 */
#include "platform/backends/sdl/BufferDamage.h"

TBufferDamage::TBufferDamage(const RECT& bounds) {
    for (PixmanRegion& r : Behind) r.SetRect(bounds);
}

void TBufferDamage::Changed(const PixmanRegion& damage) {
    for (PixmanRegion& r : Behind) r.Union(damage);
}

int TBufferDamage::Choose(const std::array<bool, Count>& held) const {
    // With Last 1, tries 1, then 0.
    for (int i : {Last, 1 - Last})
        if (!held[size_t(i)]) return i;
    return -1;
}

void TBufferDamage::Filled(int i) {
    Behind[size_t(i)].Clear();
    Last = i;
}
