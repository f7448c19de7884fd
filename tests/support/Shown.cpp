/*
 * Keeps a copy of what a display would show and updates it only where a surface reports damage, so
 * a changed pixel missing from the damage stays stale and Difference finds it. Present carries
 * damage into the copy, and Hash and PixelHash digest the copy and a surface in the same way, so
 * equal pictures give equal digests.
 */
#include "tests/support/Shown.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

std::string Text(const RECT& r) {
    std::ostringstream os;
    os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return os.str();
}

// FNV-1a over 64-bit words (a pixel pair at a time), then the odd pixel.
uint64_t HashPixels(uint64_t h, const Pixel* p, size_t n) {
    constexpr uint64_t Prime = 0x100000001B3ull;
    size_t i = 0;
    // The first pixel of a pair fills the low 32 bits and the second the high 32, so swapping two
    // different pixels changes the word.
    for (; i + 2 <= n; i += 2) h = (h ^ (uint64_t(p[i]) | uint64_t(p[i + 1]) << 32)) * Prime;
    if (i < n) h = (h ^ p[i]) * Prime;
    return h;
}

constexpr uint64_t HashStart = 0xCBF29CE484222325ull;

}  // namespace

TShownScreen::TShownScreen(int width, int height)
    : W(width), H(height), Pixels(size_t(width) * size_t(height), 0) {}

uint64_t TShownScreen::Hash() const {
    uint64_t h = HashStart;
    // Hashed row by row, as PixelHash must do too: at width 3 each row is a pair and then a single
    // pixel, whereas one pass over the whole buffer would pair pixels across rows.
    for (int y = 0; y < H; ++y) h = HashPixels(h, &Pixels[size_t(y) * size_t(W)], size_t(W));
    return h;
}

uint64_t PixelHash(const TSurface& surface) {
    uint64_t h = HashStart;
    for (int y = 0; y < surface.Height(); ++y)
        h = HashPixels(h, surface.Row(y), size_t(surface.Width()));
    return h;
}

TShownScreen::TShownScreen(const TSurface& surface)
    : W(surface.Width()), H(surface.Height()), Pixels(size_t(W) * size_t(H)) {
    for (int y = 0; y < H; ++y)
        std::memcpy(&Pixels[size_t(y) * size_t(W)], surface.Row(y), size_t(W) * sizeof(Pixel));
}

void TShownScreen::Present(TSurface& surface) {
    // A copy, so that clipping leaves the surface's own region alone; the clip keeps the writes
    // below inside Pixels.
    PixmanRegion damage(surface.Damage);
    damage.IntersectRect(RECT{0, 0, W, H});
    int count = 0;
    const pixman_box32_t* boxes = damage.Boxes(count);
    const std::optional<Pixel> colour = surface.UniformColour();
    // As the display reads: only the damaged rows settled, the others left as they are.
    const RECT bounds = damage.Bounds();
    // Stays null when there is nothing to copy or one colour fills it all; the loop then never
    // reads it.
    const Pixel* settled =
        count > 0 && !colour ? surface.SettleRows(bounds.top, bounds.bottom) : nullptr;
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        for (int y = b.y1; y < b.y2; ++y) {
            Pixel* dst = &Pixels[size_t(y) * size_t(W) + size_t(b.x1)];
            if (colour)
                std::fill_n(dst, b.x2 - b.x1, *colour);
            else
                std::memcpy(dst, settled + ptrdiff_t(y) * surface.Stride() + b.x1,
                            size_t(b.x2 - b.x1) * sizeof(Pixel));
        }
    }
    surface.Damage.Clear();
}

std::string TShownScreen::Difference(const TSurface& expected, int top, int bottom) const {
    top = std::max(top, 0);
    bottom = std::min(bottom, H);
    for (int y = top; y < bottom; ++y) {
        const Pixel* shown = &Pixels[size_t(y) * size_t(W)];
        const Pixel* want = expected.Row(y);
        // Equal rows are passed over whole; only a differing row is searched for its first pixel.
        if (std::memcmp(shown, want, size_t(W) * sizeof(Pixel)) == 0) continue;
        for (int x = 0; x < W; ++x)
            if (shown[x] != want[x]) {
                std::ostringstream os;
                os << "(" << x << ", " << y << ") shows 0x" << std::hex << shown[x]
                   << ", the plain way drew 0x" << want[x];
                return os.str();
            }
    }
    return "";
}

std::string DamageOutside(const TSurface& inner, const TSurface& outer) {
    PixmanRegion outside(inner.Damage);
    outside.Subtract(outer.Damage);
    // Decided on the regions, not their bounds: damage can leave outer's region and still lie
    // within its bounding box.
    if (outside.Empty()) return "";
    return "damage " + Text(inner.Damage.Bounds()) + " reaches outside " +
           Text(outer.Damage.Bounds());
}
