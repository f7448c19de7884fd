#include "platform/drawing/Surface.h"

#include <algorithm>

TSurface::TSurface(int width, int height)
    : Owned(size_t(width) * size_t(height), 0), Pixels(Owned.data()), W(width), H(height),
      StridePixels(width) {}

TSurface::TSurface(Pixel* pixels, int width, int height, int stride)
    : Pixels(pixels), W(width), H(height), StridePixels(stride) {}

void TSurface::Fill(const PixmanRegion& region, Pixel value) {
    Settled();
    PixmanRegion clipped(region);
    clipped.IntersectRect(Bounds());
    int count = 0;
    const pixman_box32_t* boxes = clipped.Boxes(count);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        if (!pixman_fill(reinterpret_cast<uint32_t*>(Pixels), StridePixels, 32, b.x1, b.y1,
                         b.x2 - b.x1, b.y2 - b.y1, value)) {
            for (int y = b.y1; y < b.y2; ++y) std::fill(Row(y) + b.x1, Row(y) + b.x2, value);
        }
    }
    Damage.Union(clipped);
}

void TSurface::FillRect(const RECT& r, Pixel value) { Fill(PixmanRegion(r), value); }
