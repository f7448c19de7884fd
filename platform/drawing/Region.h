#pragma once

#include <pixman.h>

#include "platform/drawing/Geometry.h"

// A set of pixels stored as pixman's sorted bands of rectangles. Owns its pixman_region32_t;
// copyable by value (each copy owns its own storage).
class PixmanRegion {
public:
    PixmanRegion() { pixman_region32_init(&Region); }
    explicit PixmanRegion(const RECT& r);
    PixmanRegion(const PixmanRegion& other);
    PixmanRegion& operator=(const PixmanRegion& other);
    ~PixmanRegion() { pixman_region32_fini(&Region); }

    void SetRect(const RECT& r);
    void Clear() { pixman_region32_clear(&Region); }
    void Intersect(const PixmanRegion& other);
    void IntersectRect(const RECT& r);
    void Subtract(const PixmanRegion& other);
    void Union(const PixmanRegion& other);
    void UnionRect(const RECT& r);
    void Translate(int dx, int dy) { pixman_region32_translate(&Region, dx, dy); }

    // True iff the region holds no pixel.
    bool Empty() const;
    // Bounding box; (0, 0, 0, 0) for an empty region.
    RECT Bounds() const;
    bool Contains(int x, int y) const;
    bool operator==(const PixmanRegion& other) const;

    // The rectangles of the region, in band order.
    const pixman_box32_t* Boxes(int& count) const;

private:
    pixman_region32_t Region;
};
