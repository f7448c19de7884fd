// Mirrors: where the picture lands, and the pixels a scaler writes, against a per-pixel
// reference written the plain way (the source pixel under each mirror pixel's centre).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "platform/backends/shared/MirrorGeometry.h"

namespace {

constexpr Pixel Untouched = 0xDEADBEEF;

// The reference: for mirror pixel (x, y), the source pixel it shows, or nothing on the bars.
struct TReference {
    int SourceW, SourceH, MirrorW, MirrorH;
    TMirrorPlacement Place;

    bool Placed(int x, int y) const {
        return x >= Place.Left && x < Place.Right && y >= Place.Top && y < Place.Bottom;
    }
    // Centre of the mirror pixel, in source pixels, rounded down.
    int SourceX(int x) const {
        return int(std::floor((x - Place.Left + 0.5) * SourceW / (Place.Right - Place.Left)));
    }
    int SourceY(int y) const {
        return int(std::floor((y - Place.Top + 0.5) * SourceH / (Place.Bottom - Place.Top)));
    }
    Pixel Expected(const TSurface& source, int x, int y) const {
        return Placed(x, y) ? source.At(SourceX(x), SourceY(y)) : 0;
    }
};

struct TSizes {
    int SourceW, SourceH, MirrorW, MirrorH;
};

std::string Describe(const TSizes& s, uint32_t seed) {
    std::ostringstream out;
    out << "source " << s.SourceW << "x" << s.SourceH << " mirror " << s.MirrorW << "x" << s.MirrorH
        << " seed " << seed;
    return out.str();
}

void Paint(TSurface& surface, std::mt19937& random) {
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x) surface.Row(y)[x] = random() & 0xFFFFFFu;
}

RECT RandomRect(std::mt19937& random, int w, int h) {
    // Reaching a little past the source on every side, to check the clipping.
    std::uniform_int_distribution<int> xs(-2, w + 2), ys(-2, h + 2);
    int x0 = xs(random), x1 = xs(random), y0 = ys(random), y1 = ys(random);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return RECT{x0, y0, x1, y1};
}

// Sizes met in use, and the awkward ones: one pixel, a mirror smaller than the source, odd
// aspects, equal sizes.
const TSizes FixedSizes[] = {
    {1280, 720, 1920, 1080},
    {1920, 1080, 1280, 1024},
    {1920, 1080, 1080, 1920},
    {1, 1, 1, 1},
    {1, 1, 7, 3},
    {7, 3, 1, 1},
    {1, 40, 30, 30},
    {40, 1, 30, 30},
    {30, 30, 1, 40},
    {30, 30, 40, 1},
    {17, 5, 17, 5},
    {37, 23, 11, 29},
};

std::vector<TSizes> Sizes() {
    std::vector<TSizes> sizes(std::begin(FixedSizes), std::end(FixedSizes));
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> length(1, 48);
    for (int i = 0; i < 150; ++i)
        sizes.push_back({length(random), length(random), length(random), length(random)});
    return sizes;
}

TEST(PlaceMirror, KeepsTheAspectFillsOneSideAndCentres) {
    for (const TSizes& s : Sizes()) {
        SCOPED_TRACE(Describe(s, 0));
        const TMirrorPlacement p = PlaceMirror(s.SourceW, s.SourceH, s.MirrorW, s.MirrorH);
        const int w = p.Right - p.Left, h = p.Bottom - p.Top;
        ASSERT_GE(w, 1);
        ASSERT_GE(h, 1);
        ASSERT_GE(p.Left, 0);
        ASSERT_GE(p.Top, 0);
        ASSERT_LE(p.Right, s.MirrorW);
        ASSERT_LE(p.Bottom, s.MirrorH);
        EXPECT_TRUE(w == s.MirrorW || h == s.MirrorH) << "it fills the width or the height";
        // Centred: the bars on either side differ by at most a pixel, the odd one right/below.
        EXPECT_GE(s.MirrorW - p.Right - p.Left, 0);
        EXPECT_LE(s.MirrorW - p.Right - p.Left, 1);
        EXPECT_GE(s.MirrorH - p.Bottom - p.Top, 0);
        EXPECT_LE(s.MirrorH - p.Bottom - p.Top, 1);
        // The aspect kept to the nearest pixel on the side that is not filled (at least one).
        if (w == s.MirrorW && h < s.MirrorH) {
            const double exact = std::max(1.0, double(s.SourceH) * w / s.SourceW);
            EXPECT_LE(std::abs(h - exact), 0.5 + 1e-9);
        }
        if (h == s.MirrorH && w < s.MirrorW) {
            const double exact = std::max(1.0, double(s.SourceW) * h / s.SourceH);
            EXPECT_LE(std::abs(w - exact), 0.5 + 1e-9);
        }
    }
}

TEST(PlaceMirror, NothingPlacedForAnEmptySize) {
    for (const TSizes& s : {TSizes{0, 10, 10, 10}, TSizes{10, 0, 10, 10}, TSizes{10, 10, 0, 10},
                            TSizes{10, 10, 10, -1}}) {
        const TMirrorPlacement p = PlaceMirror(s.SourceW, s.SourceH, s.MirrorW, s.MirrorH);
        EXPECT_EQ(p.Right - p.Left, 0);
        EXPECT_EQ(p.Bottom - p.Top, 0);
    }
    EXPECT_TRUE(SourceIndices(0, 5).empty());
    EXPECT_TRUE(SourceIndices(5, 0).empty());
}

TEST(MirrorScaler, CopyWholeIsTheReferenceWithBlackBars) {
    uint32_t seed = 1;
    for (const TSizes& s : Sizes()) {
        SCOPED_TRACE(Describe(s, seed));
        std::mt19937 random(seed++);
        TSurface source(s.SourceW, s.SourceH);
        Paint(source, random);
        const TMirrorScaler scaler(s.SourceW, s.SourceH, s.MirrorW, s.MirrorH);
        const TReference ref{s.SourceW, s.SourceH, s.MirrorW, s.MirrorH, scaler.Placement()};
        const int stride = s.MirrorW + 3;
        std::vector<Pixel> mirror(size_t(stride) * s.MirrorH, Untouched);
        scaler.CopyWhole(source, mirror.data(), stride);
        for (int y = 0; y < s.MirrorH; ++y) {
            for (int x = 0; x < stride; ++x) {
                const Pixel want = x < s.MirrorW ? ref.Expected(source, x, y) : Untouched;
                ASSERT_EQ(mirror[size_t(y) * stride + x], want) << "at " << x << "," << y;
            }
        }
    }
}

// MirrorRectOf covers exactly the mirror pixels whose source pixel lies in the changed
// rectangle, Copy writes exactly those, and nothing else.
TEST(MirrorScaler, CopyWritesExactlyThePixelsThatShowTheChangedRect) {
    uint32_t seed = 1000;
    for (const TSizes& s : Sizes()) {
        const TMirrorScaler scaler(s.SourceW, s.SourceH, s.MirrorW, s.MirrorH);
        const TReference ref{s.SourceW, s.SourceH, s.MirrorW, s.MirrorH, scaler.Placement()};
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(Describe(s, seed));
            std::mt19937 random(seed++);
            TSurface source(s.SourceW, s.SourceH);
            Paint(source, random);
            const RECT changed = RandomRect(random, s.SourceW, s.SourceH);
            // The reference's box of the mirror pixels that show the changed pixels.
            RECT box{s.MirrorW, s.MirrorH, 0, 0};
            int shown = 0;
            auto inChanged = [&](int x, int y) {
                if (!ref.Placed(x, y)) return false;
                const int sx = ref.SourceX(x), sy = ref.SourceY(y);
                return sx >= changed.left && sx < changed.right && sy >= changed.top &&
                       sy < changed.bottom;
            };
            for (int y = 0; y < s.MirrorH; ++y) {
                for (int x = 0; x < s.MirrorW; ++x) {
                    if (!inChanged(x, y)) continue;
                    ++shown;
                    box = RECT{std::min(box.left, x), std::min(box.top, y),
                               std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
                }
            }
            const RECT r = scaler.MirrorRectOf(changed);
            if (shown == 0) {
                EXPECT_TRUE(r.left >= r.right || r.top >= r.bottom) << "nothing shows it";
            } else {
                EXPECT_EQ(int64_t(box.right - box.left) * (box.bottom - box.top), shown)
                    << "the pixels showing a rectangle form a rectangle";
                EXPECT_EQ(r.left, box.left);
                EXPECT_EQ(r.top, box.top);
                EXPECT_EQ(r.right, box.right);
                EXPECT_EQ(r.bottom, box.bottom);
            }
            const int stride = s.MirrorW + 1;
            std::vector<Pixel> mirror(size_t(stride) * s.MirrorH, Untouched);
            const RECT written = scaler.Copy(source, changed, mirror.data(), stride);
            EXPECT_EQ(written.left, r.left);
            EXPECT_EQ(written.top, r.top);
            EXPECT_EQ(written.right, r.right);
            EXPECT_EQ(written.bottom, r.bottom);
            for (int y = 0; y < s.MirrorH; ++y) {
                for (int x = 0; x < stride; ++x) {
                    const Pixel want =
                        x < s.MirrorW && inChanged(x, y) ? ref.Expected(source, x, y) : Untouched;
                    ASSERT_EQ(mirror[size_t(y) * stride + x], want) << "at " << x << "," << y;
                }
            }
        }
    }
}

// A mirror kept up to date piece by piece, as a display presents it, equals the mirror made
// whole from the final source: the pieces meet without seams.
TEST(MirrorScaler, PiecesCopiedOneByOneEqualTheWholeCopy) {
    uint32_t seed = 5000;
    for (const TSizes& s : Sizes()) {
        SCOPED_TRACE(Describe(s, seed));
        std::mt19937 random(seed++);
        TSurface source(s.SourceW, s.SourceH);
        Paint(source, random);
        const TMirrorScaler scaler(s.SourceW, s.SourceH, s.MirrorW, s.MirrorH);
        const int stride = s.MirrorW;
        std::vector<Pixel> pieces(size_t(stride) * s.MirrorH, Untouched);
        scaler.CopyWhole(source, pieces.data(), stride);
        for (int step = 0; step < 12; ++step) {
            const RECT changed = RandomRect(random, s.SourceW, s.SourceH);
            const Pixel colour = random() & 0xFFFFFFu;
            source.FillRect(changed, colour);
            scaler.Copy(source, changed, pieces.data(), stride);
        }
        std::vector<Pixel> whole(size_t(stride) * s.MirrorH, Untouched);
        scaler.CopyWhole(source, whole.data(), stride);
        ASSERT_EQ(pieces, whole);
    }
}

// A source of one colour (pixels not yet written) mirrors as that colour.
TEST(MirrorScaler, ASourceOfOneColourMirrorsAsThatColour) {
    TSurface source(64, 48);
    source.FillRect(source.Bounds(), 0x123456);
    ASSERT_TRUE(source.UniformColour());
    const TMirrorScaler scaler(64, 48, 100, 100);
    std::vector<Pixel> mirror(100 * 100, Untouched);
    const RECT r = scaler.Copy(source, RECT{10, 10, 20, 20}, mirror.data(), 100);
    ASSERT_LT(r.left, r.right);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(mirror[size_t(y) * 100 + x], inside ? 0x123456u : Untouched);
        }
    scaler.CopyWhole(source, mirror.data(), 100);
    const TMirrorPlacement& p = scaler.Placement();
    EXPECT_EQ(p.Top, 12);
    EXPECT_EQ(p.Bottom, 87);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(mirror[size_t(y) * 100 + x], y >= p.Top && y < p.Bottom ? 0x123456u : 0u);
}

}  // namespace

namespace {

// A source smaller than the scaler was made for is not read out of its bounds.
TEST(MirrorScaler, ASmallerSourceThanItWasMadeForWritesNothing) {
    TSurface small(10, 10);
    const TMirrorScaler scaler(20, 10, 40, 20);
    std::vector<Pixel> mirror(40 * 20, Untouched);
    const RECT r = scaler.Copy(small, RECT{0, 0, 20, 10}, mirror.data(), 40);
    EXPECT_TRUE(r.left >= r.right || r.top >= r.bottom);
    EXPECT_EQ(std::count(mirror.begin(), mirror.end(), Untouched), 40 * 20);
}

}  // namespace
