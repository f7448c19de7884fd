/*
 * Gives pixman's C regions value semantics and lets them take RECTs. Each constructor initializes
 * the owned pixman region, the set operations then rewrite it in place, and the queries read it.
 * Rectangles are checked for emptiness before their sizes reach pixman, whose widths and heights
 * are unsigned. The const_casts only fit pixman's parameter types; those operands are read, not
 * changed.
 */
#include "platform/drawing/Region.h"

namespace {
// pixman wants a non-negative width and height; an inverted rectangle is empty.
void InitRect(pixman_region32_t* region, const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) {
        pixman_region32_init(region);
        return;
    }
    // Subtracting in 64 bits avoids int overflow: left -2147483648 and right 2147483647 give
    // 4294967295, which still fits unsigned.
    pixman_region32_init_rect(region, r.left, r.top, unsigned(int64_t(r.right) - r.left),
                              unsigned(int64_t(r.bottom) - r.top));
}
}  // namespace

PixmanRegion::PixmanRegion(const RECT& r) {
    InitRect(&Region, r);
}

PixmanRegion::PixmanRegion(const PixmanRegion& other) {
    // pixman_region32_copy needs an initialized destination, since it may reuse or free the
    // storage already there.
    pixman_region32_init(&Region);
    pixman_region32_copy(&Region, const_cast<pixman_region32_t*>(&other.Region));
}

PixmanRegion& PixmanRegion::operator=(const PixmanRegion& other) {
    if (this != &other)
        pixman_region32_copy(&Region, const_cast<pixman_region32_t*>(&other.Region));
    return *this;
}

void PixmanRegion::SetRect(const RECT& r) {
    // The old storage is released first, because InitRect overwrites the struct without freeing
    // anything.
    pixman_region32_fini(&Region);
    InitRect(&Region, r);
}

void PixmanRegion::Intersect(const PixmanRegion& other) {
    pixman_region32_intersect(&Region, &Region, const_cast<pixman_region32_t*>(&other.Region));
}

void PixmanRegion::IntersectRect(const RECT& r) {
    // Nothing intersects an empty rectangle, so the result is empty; an inverted one would
    // otherwise turn into a huge unsigned size.
    if (r.right <= r.left || r.bottom <= r.top) {
        Clear();
        return;
    }
    pixman_region32_intersect_rect(&Region, &Region, r.left, r.top,
                                   unsigned(int64_t(r.right) - r.left),
                                   unsigned(int64_t(r.bottom) - r.top));
}

void PixmanRegion::Subtract(const PixmanRegion& other) {
    pixman_region32_subtract(&Region, &Region, const_cast<pixman_region32_t*>(&other.Region));
}

void PixmanRegion::Union(const PixmanRegion& other) {
    pixman_region32_union(&Region, &Region, const_cast<pixman_region32_t*>(&other.Region));
}

void PixmanRegion::UnionRect(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    pixman_region32_union_rect(&Region, &Region, r.left, r.top, unsigned(int64_t(r.right) - r.left),
                               unsigned(int64_t(r.bottom) - r.top));
}

bool PixmanRegion::Empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&Region));
}

RECT PixmanRegion::Bounds() const {
    // An empty region's extents have no area but may lie away from the origin, so they are not
    // returned as they are.
    if (Empty()) return RECT{};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&Region));
    return RECT{b->x1, b->y1, b->x2, b->y2};
}

bool PixmanRegion::Contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&Region), x, y, nullptr);
}

bool PixmanRegion::operator==(const PixmanRegion& other) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&Region),
                                 const_cast<pixman_region32_t*>(&other.Region));
}

// The pointer leads into the region's own storage: it is good only until the region is changed or
// destroyed.
const pixman_box32_t* PixmanRegion::Boxes(int& count) const {
    return pixman_region32_rectangles(const_cast<pixman_region32_t*>(&Region), &count);
}
