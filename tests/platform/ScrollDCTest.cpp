// ScrollDC on small surfaces, against a per-pixel reference written the plain way: the
// one-pixel shift of the marquee, strips that hang off the surface, other shifts, and many
// seeded random sequences of ScrollDC, PaintRgn and SelectClipRgn.
//
// Rerun one random case with its operations listed: SORVEL_SCROLLDC_SEED=<seed>.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "tests/support/Drawing.h"

namespace {

std::string Text(const RECT& r) {
    std::ostringstream os;
    os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return os.str();
}

void FillPattern(TSurface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = Pixel(0x010000 + y * 0x100 + x);
}

// A set of pixels as a predicate, for the reference.
using TPixelSet = std::function<bool(int, int)>;

// The pixels of a set inside a window, as a picture.
std::string Picture(const TPixelSet& in, const RECT& window) {
    std::string out;
    for (int y = window.top; y < window.bottom; ++y) {
        for (int x = window.left; x < window.right; ++x) out += in(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

std::string Picture(const PixmanRegion& r, const RECT& window) {
    return Picture([&](int x, int y) { return r.Contains(x, y); }, window);
}

// The reference: the surface's pixels and one DC's state, each operation written pixel by
// pixel from what it is to do. Coordinates given to operations are logical (the DC's);
// the state is kept in surface coordinates.
class TReference {
public:
    // A DC on a copy of the surface's pixels as they are now.
    TReference(const TSurface& s, POINT origin, TPixelSet visible)
        : W(s.Width()),
          H(s.Height()),
          Pixels(std::make_shared<std::vector<Pixel>>(s.Data(), s.Data() + size_t(W) * H)),
          Px(*Pixels),
          Origin(origin),
          Visible(std::move(visible)) {}
    // Another DC on the same pixels as other.
    TReference(const TReference& other, POINT origin, TPixelSet visible)
        : W(other.W),
          H(other.H),
          Pixels(other.Pixels),
          Px(*Pixels),
          Origin(origin),
          Visible(std::move(visible)) {}

    Pixel At(int x, int y) const { return Px[size_t(y) * W + x]; }

    // The region filled with the brush where it is visible and inside the clip.
    void PaintRgn(const TPixelSet& region, COLORREF brush) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (region(x - Origin.x, y - Origin.y) && Drawable(x, y))
                    Px[size_t(y) * W + x] = ToPixel(brush);
    }

    void SelectClipRgn(const TPixelSet& region) {
        Clip.assign(size_t(W) * H, false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Clip[size_t(y) * W + x] = region(x - Origin.x, y - Origin.y);
        HasClip = true;
    }

    // Every visible pixel inside the clip rectangle takes the pixel (dx, dy) before it when
    // that one is a visible pixel of the scroll rectangle inside the clip rectangle; the
    // other pixels keep theirs. The pixels of the scroll rectangle inside the clip that took
    // nothing are the uncovered area (logical coordinates).
    std::vector<bool> ScrollDC(int dx, int dy, const RECT& scroll, const RECT& clip) {
        auto inClip = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < W && y < H && Visible(x, y) &&
                   InRect(clip, x - Origin.x, y - Origin.y);
        };
        auto inSource = [&](int x, int y) {
            return inClip(x, y) && InRect(scroll, x - Origin.x, y - Origin.y);
        };
        const std::vector<Pixel> old = Px;
        std::vector<bool> uncovered(size_t(W) * H, false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool moved = inClip(x, y) && inSource(x - dx, y - dy);
                if (moved) Px[size_t(y) * W + x] = old[size_t(y - dy) * W + (x - dx)];
                uncovered[size_t(y) * W + x] = inSource(x, y) && !moved;
            }
        return uncovered;
    }

    // The uncovered area of a ScrollDC as a set in logical coordinates.
    TPixelSet Logical(const std::vector<bool>& surfaceSet) const {
        return [this, surfaceSet](int x, int y) {
            x += Origin.x;
            y += Origin.y;
            return x >= 0 && y >= 0 && x < W && y < H && surfaceSet[size_t(y) * W + x];
        };
    }

    static RECT Bounds(const std::vector<bool>& set, int w, int h, POINT origin) {
        RECT b{};
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (set[size_t(y) * w + x]) {
                    if (!any) b = RECT{x, y, x + 1, y + 1};
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                    any = true;
                }
        if (!any) return RECT{};
        return RECT{b.left - origin.x, b.top - origin.y, b.right - origin.x, b.bottom - origin.y};
    }

    int W, H;

private:
    bool Drawable(int x, int y) const {
        return Visible(x, y) && (!HasClip || Clip[size_t(y) * W + x]);
    }

    std::shared_ptr<std::vector<Pixel>> Pixels;
    std::vector<Pixel>& Px;
    POINT Origin;
    TPixelSet Visible;
    std::vector<bool> Clip;
    bool HasClip = false;
};

// The first pixel where the surface and the reference differ, with both rows, or empty.
std::string FirstDifference(const TSurface& s, const TReference& ref) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != ref.At(x, y)) {
                std::ostringstream os;
                os << "(" << x << ", " << y << ") is 0x" << std::hex << s.At(x, y)
                   << ", expected 0x" << ref.At(x, y) << "\n  row:     ";
                for (int i = 0; i < s.Width(); ++i) os << " " << s.At(i, y);
                os << "\n  expected:";
                for (int i = 0; i < s.Width(); ++i) os << " " << ref.At(i, y);
                return os.str();
            }
    return "";
}

// Every pixel that changed since before lies in the surface's damage, so it is presented.
std::string UndamagedChange(const TSurface& s, const std::vector<Pixel>& before) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != before[size_t(y) * s.Width() + x] && !s.Damage.Contains(x, y)) {
                std::ostringstream os;
                os << "(" << x << ", " << y << ") changed outside the damage";
                return os.str();
            }
    return "";
}

std::vector<Pixel> Snapshot(const TSurface& s) {
    return std::vector<Pixel>(s.Data(), s.Data() + size_t(s.Width()) * s.Height());
}

class ScrollDc : public testing::Test {
protected:
    void SetUp() override { Baseline = gdi::LiveObjects(); }
    void TearDown() override { EXPECT_EQ(gdi::LiveObjects(), Baseline); }
    int Baseline = 0;
};

// The marquee's shift: one pixel to the right, the strip as scroll and as clip rectangle.

TEST_F(ScrollDc, AShiftByOneToTheRightKeepsColumnZeroAndReportsExactlyThatColumn) {
    struct TCase {
        int W, H;
        RECT Strip;
    };
    for (const TCase& c :
         {TCase{9, 6, {0, 2, 9, 5}}, TCase{9, 6, {0, 0, 9, 6}}, TCase{2, 1, {0, 0, 2, 1}},
          TCase{7, 3, {0, 1, 7, 2}}, TCase{1, 1, {0, 0, 1, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " strip " << Text(c.Strip));
        TSurface s(c.W, c.H);
        FillPattern(s);
        const std::vector<Pixel> old = Snapshot(s);
        auto before = [&](int x, int y) { return old[size_t(y) * c.W + x]; };
        TSurfaceDC dc(s);
        // As the marquee does it: the strip is the clip, the update region starts empty.
        {
            TRegion strip(c.Strip);
            dc.SelectClipRgn(strip);
        }
        TRegion update;
        RECT updateRect{-1, -1, -1, -1};
        dc.ScrollDC(1, 0, c.Strip, c.Strip, &update, &updateRect);

        for (int y = 0; y < c.H; ++y) {
            const bool inStrip = y >= c.Strip.top && y < c.Strip.bottom;
            for (int x = 0; x < c.W; ++x) {
                const Pixel expected = !inStrip || x == 0 ? before(x, y) : before(x - 1, y);
                EXPECT_EQ(s.At(x, y), expected) << "(" << x << ", " << y << ")";
            }
            if (!inStrip || c.W == 1) continue;
            EXPECT_EQ(s.At(0, y), s.At(1, y)) << "column 0 equals column 1";
            for (int x = 0; x < c.W; ++x)
                EXPECT_NE(s.At(x, y), before(c.W - 1, y)) << "the old rightmost column is gone";
        }
        const RECT column{0, c.Strip.top, 1, c.Strip.bottom};
        const RECT window{-2, -2, c.W + 2, c.H + 2};
        EXPECT_EQ(Picture(update.Pixels(), window),
                  Picture([&](int x, int y) { return InRect(column, x, y); }, window));
        EXPECT_EQ(Text(updateRect), Text(column));
    }
}

TEST_F(ScrollDc, TheUpdateRegionIsReplacedAndEitherOutputMayBeLeftOut) {
    TSurface s(6, 4);
    FillPattern(s);
    TSurfaceDC dc(s);
    const RECT strip{0, 1, 6, 3};
    TRegion update(RECT{2, 0, 5, 4});
    dc.ScrollDC(1, 0, strip, strip, &update, nullptr);
    const RECT window{0, 0, 6, 4};
    EXPECT_EQ(Picture(update.Pixels(), window),
              Picture([](int x, int y) { return x == 0 && y >= 1 && y < 3; }, window))
        << "the old content of the update region is gone";
    RECT rect{};
    dc.ScrollDC(1, 0, strip, strip, nullptr, &rect);
    EXPECT_EQ(Text(rect), Text(RECT{0, 1, 1, 3}));
    dc.ScrollDC(1, 0, strip, strip, nullptr, nullptr);
    EXPECT_EQ(s.At(5, 1), Pixel(0x010000 + 0x100 + 2)) << "three shifts moved column 2 to 5";
}

TEST_F(ScrollDc, TheMovedAreaIsDamagedSoItIsPresented) {
    TSurface s(8, 5);
    FillPattern(s);
    TSurfaceDC dc(s);
    s.Damage.Clear();
    const RECT strip{0, 1, 8, 4};
    dc.ScrollDC(1, 0, strip, strip, nullptr, nullptr);
    const RECT window{0, 0, 8, 5};
    EXPECT_EQ(Picture(s.Damage, window),
              Picture([](int x, int y) { return x >= 1 && y >= 1 && y < 4; }, window));
}

// Strips that lie partly or wholly off the surface, and other shifts, against the reference.

struct TScrollCase {
    const char* Name;
    int W, H;
    int Dx, Dy;
    RECT Scroll;
    RECT Clip;
};

class ScrollDcCases : public ScrollDc, public testing::WithParamInterface<TScrollCase> {};

TEST_P(ScrollDcCases, MovesUncoversAndReportsAsTheReference) {
    const TScrollCase& c = GetParam();
    TSurface s(c.W, c.H);
    FillPattern(s);
    TReference ref(s, POINT{0, 0}, [](int, int) { return true; });
    TSurfaceDC dc(s);
    TRegion update;
    RECT updateRect{-1, -1, -1, -1};
    dc.ScrollDC(c.Dx, c.Dy, c.Scroll, c.Clip, &update, &updateRect);
    const std::vector<bool> uncovered = ref.ScrollDC(c.Dx, c.Dy, c.Scroll, c.Clip);
    EXPECT_EQ(FirstDifference(s, ref), "");
    const RECT window{-3, -3, c.W + 3, c.H + 3};
    EXPECT_EQ(Picture(update.Pixels(), window), Picture(ref.Logical(uncovered), window));
    EXPECT_EQ(Text(updateRect), Text(TReference::Bounds(uncovered, c.W, c.H, POINT{0, 0})));
}

INSTANTIATE_TEST_SUITE_P(
    Strips, ScrollDcCases,
    testing::Values(TScrollCase{"PartlyAbove", 9, 6, 1, 0, {0, -2, 9, 2}, {0, -2, 9, 2}},
                    TScrollCase{"PartlyBelow", 9, 6, 1, 0, {0, 4, 9, 10}, {0, 4, 9, 10}},
                    TScrollCase{"WhollyAbove", 9, 6, 1, 0, {0, -5, 9, 0}, {0, -5, 9, 0}},
                    TScrollCase{"WhollyBelow", 9, 6, 1, 0, {0, 6, 9, 9}, {0, 6, 9, 9}},
                    TScrollCase{"HangingOffTheLeft", 9, 6, 1, 0, {-3, 1, 9, 4}, {-3, 1, 9, 4}},
                    TScrollCase{"WiderThanTheSurface", 9, 6, 1, 0, {-2, 1, 14, 4}, {-2, 1, 14, 4}},
                    TScrollCase{"OnePixelHigh", 9, 6, 1, 0, {0, 5, 9, 6}, {0, 5, 9, 6}},
                    TScrollCase{"OddSizedSurface", 13, 7, 1, 0, {0, 3, 13, 6}, {0, 3, 13, 6}}),
    [](const testing::TestParamInfo<TScrollCase>& i) { return std::string(i.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Shifts, ScrollDcCases,
    testing::Values(TScrollCase{"RightByTwo", 8, 7, 2, 0, {0, 1, 8, 5}, {0, 1, 8, 5}},
                    TScrollCase{"LeftByOne", 8, 7, -1, 0, {0, 1, 8, 5}, {0, 1, 8, 5}},
                    TScrollCase{"LeftByThree", 8, 7, -3, 0, {1, 1, 7, 5}, {1, 1, 7, 5}},
                    TScrollCase{"DownByOne", 8, 7, 0, 1, {1, 1, 7, 6}, {1, 1, 7, 6}},
                    TScrollCase{"UpByTwo", 8, 7, 0, -2, {1, 0, 7, 7}, {1, 0, 7, 7}},
                    TScrollCase{"RightUp", 8, 7, 3, -2, {0, 0, 8, 7}, {0, 0, 8, 7}},
                    TScrollCase{"LeftDown", 8, 7, -2, 3, {1, 1, 8, 7}, {1, 1, 8, 7}},
                    TScrollCase{"FurtherThanTheStrip", 8, 7, 9, 0, {0, 1, 8, 5}, {0, 1, 8, 5}},
                    TScrollCase{"NoShift", 8, 7, 0, 0, {0, 1, 8, 5}, {0, 1, 8, 5}},
                    TScrollCase{"ClipInsideScroll", 8, 7, 1, 1, {0, 0, 8, 7}, {2, 2, 6, 5}},
                    TScrollCase{"ClipAroundScroll", 8, 7, 1, 0, {2, 2, 5, 4}, {0, 0, 8, 7}},
                    TScrollCase{"ClipBesideScroll", 8, 7, 2, 0, {0, 0, 4, 7}, {3, 0, 8, 7}},
                    TScrollCase{"EmptyClip", 8, 7, 1, 0, {0, 0, 8, 7}, {4, 4, 4, 9}}),
    [](const testing::TestParamInfo<TScrollCase>& i) { return std::string(i.param.Name); });

// Seeded random sequences.

// A rectangle about a w x h surface, reaching a little past it; now and then an inverted or
// empty one.
RECT RandomRect(TRandom& rnd, int w, int h) {
    const int l = rnd.Between(-3, w + 1), t = rnd.Between(-3, h + 1);
    return RECT{l, t, l + rnd.Between(-1, w + 3), t + rnd.Between(-1, h + 3)};
}

// A random region: a union of rectangles, less one rectangle now and then.
struct TShape {
    std::vector<RECT> Plus;
    std::optional<RECT> Minus;

    bool Contains(int x, int y) const {
        if (Minus && InRect(*Minus, x, y)) return false;
        for (const RECT& r : Plus)
            if (InRect(r, x, y)) return true;
        return false;
    }
    std::string Describe() const {
        std::string out;
        for (const RECT& r : Plus) out += (out.empty() ? "" : " + ") + Text(r);
        if (Minus) out += " - " + Text(*Minus);
        return out.empty() ? "empty" : out;
    }
    // Made as the program makes regions: from rectangles, combined by CombineRgn.
    void Build(TRegion& region) const {
        for (const RECT& r : Plus) {
            TRegion piece(r);
            CombineRgn(region, region, piece, RGN_OR);
        }
        if (Minus) {
            TRegion hole(*Minus);
            CombineRgn(region, region, hole, RGN_DIFF);
        }
    }
};

TShape RandomShape(TRandom& rnd, int w, int h) {
    TShape shape;
    const int pieces = rnd.Between(0, 3);
    for (int i = 0; i < pieces; ++i) shape.Plus.push_back(RandomRect(rnd, w, h));
    if (rnd.OneIn(3)) shape.Minus = RandomRect(rnd, w, h);
    return shape;
}

// One DC of a random case and its reference.
struct TCaseDc {
    std::string Name;
    POINT Origin;
    std::unique_ptr<TDC> Dc;
    TReference Ref;
};

// A ScrollDC on both, with the update region and rectangle compared; returns a failure or
// empty. The update region is left in update and, as a logical set, in uncoveredSet.
std::string ScrollBoth(TCaseDc& d, int w, int h, int dx, int dy, const RECT& scroll,
                       const RECT& clip, TRegion& update, TPixelSet& uncoveredSet) {
    RECT updateRect{-7, -7, -7, -7};
    d.Dc->ScrollDC(dx, dy, scroll, clip, &update, &updateRect);
    const std::vector<bool> uncovered = d.Ref.ScrollDC(dx, dy, scroll, clip);
    uncoveredSet = d.Ref.Logical(uncovered);
    const POINT o = d.Origin;
    const RECT window{-o.x - 1, -o.y - 1, w - o.x + 1, h - o.y + 1};
    const std::string got = Picture(update.Pixels(), window);
    const std::string want = Picture(uncoveredSet, window);
    if (got != want) return "update region\n" + got + "expected\n" + want;
    const RECT wantRect = TReference::Bounds(uncovered, w, h, o);
    if (Text(updateRect) != Text(wantRect))
        return "update rect " + Text(updateRect) + ", expected " + Text(wantRect);
    return "";
}

// Runs one case; returns the first disagreement with the reference, or empty. With log,
// every operation is written to it.
std::string RunRandomCase(uint32_t seed, std::ostream* log) {
    TRandom rnd(seed);
    const int w = rnd.Between(1, 12), h = rnd.Between(1, 12);
    TSurface s(w, h);
    FillPattern(s);

    // The first DC: an origin and, half the time, a visible region of a few rectangles (so
    // that moves have several boxes), as a paint DC has. Half the time a second, plain DC
    // on the same surface takes turns with it.
    const POINT origin{rnd.OneIn(2) ? 0 : rnd.Between(-2, 3),
                       rnd.OneIn(2) ? 0 : rnd.Between(-2, 3)};
    std::optional<TShape> visible;
    if (rnd.OneIn(2)) {
        visible = TShape{};
        for (int i = rnd.Between(1, 3); i > 0; --i) visible->Plus.push_back(RandomRect(rnd, w, h));
    }
    PixmanRegion visiblePixels(s.Bounds());
    if (visible) {
        visiblePixels.Clear();
        for (const RECT& r : visible->Plus) visiblePixels.UnionRect(r);
    }
    std::vector<TCaseDc> dcs;
    dcs.push_back(TCaseDc{"dc0", origin, std::make_unique<TTestDC>(s, origin, visiblePixels),
                          TReference(s, origin, [visible](int x, int y) {
                              return !visible || visible->Contains(x, y);
                          })});
    if (rnd.OneIn(2))
        dcs.push_back(TCaseDc{"dc1", POINT{0, 0}, std::make_unique<TSurfaceDC>(s),
                              TReference(dcs[0].Ref, POINT{0, 0}, [](int, int) { return true; })});
    if (log)
        *log << "surface " << w << "x" << h << "; dc0 origin (" << origin.x << ", " << origin.y
             << "), visible " << (visible ? visible->Describe() : "all")
             << (dcs.size() > 1 ? "; dc1 plain" : "") << "\n";

    const int steps = rnd.Between(1, 30);
    for (int step = 0; step < steps; ++step) {
        TCaseDc& d = dcs[size_t(rnd.Between(0, int(dcs.size()) - 1))];
        std::ostringstream op;
        op << d.Name << " ";
        const std::vector<Pixel> before = Snapshot(s);
        s.Damage.Clear();
        std::string failure;
        switch (rnd.Between(0, 4)) {
            case 0: {  // PaintRgn with a new brush
                const TShape shape = RandomShape(rnd, w, h);
                const COLORREF colour = COLORREF(rnd.Between(0, 0xFFFFFF));
                op << "PaintRgn " << shape.Describe() << " colour 0x" << std::hex << colour;
                {
                    TBrush brush(colour);
                    d.Dc->SelectObject(brush);
                }
                TRegion region;
                shape.Build(region);
                d.Dc->PaintRgn(region);
                d.Ref.PaintRgn([&](int x, int y) { return shape.Contains(x, y); }, colour);
                break;
            }
            case 1: {  // SelectClipRgn
                const TShape shape = RandomShape(rnd, w, h);
                op << "SelectClipRgn " << shape.Describe();
                TRegion region;
                shape.Build(region);
                d.Dc->SelectClipRgn(region);
                d.Ref.SelectClipRgn([&](int x, int y) { return shape.Contains(x, y); });
                break;
            }
            case 2: {  // a run of the marquee's advances on one band, pixels read at its end
                const RECT band = RandomRect(rnd, w, h);
                const int advances = rnd.Between(1, 70);
                op << advances << " advances of the band " << Text(band);
                TRegion update;
                for (int i = 0; i < advances && failure.empty(); ++i) {
                    {
                        TRegion strip(band);
                        d.Dc->SelectClipRgn(strip);
                        d.Ref.SelectClipRgn([&](int x, int y) { return InRect(band, x, y); });
                    }
                    TPixelSet uncovered;
                    failure = ScrollBoth(d, w, h, 1, 0, band, band, update, uncovered);
                    if (!failure.empty()) failure = "advance " + std::to_string(i) + ": " + failure;
                    d.Dc->SelectClipRgn(update);
                    d.Ref.SelectClipRgn(uncovered);
                }
                break;
            }
            default: {  // any ScrollDC
                const bool strip = rnd.OneIn(2);
                RECT scroll = RandomRect(rnd, w, h);
                RECT clip = strip ? scroll : RandomRect(rnd, w, h);
                const int dx = strip ? 1 : rnd.OneIn(8) ? rnd.Between(-14, 14) : rnd.Between(-3, 3);
                const int dy = strip ? 0 : rnd.OneIn(8) ? rnd.Between(-14, 14) : rnd.Between(-3, 3);
                op << "ScrollDC (" << dx << ", " << dy << ") scroll " << Text(scroll) << " clip "
                   << Text(clip);
                TRegion update(RandomRect(rnd, w, h));  // whatever it held is replaced
                TPixelSet uncovered;
                failure = ScrollBoth(d, w, h, dx, dy, scroll, clip, update, uncovered);
                break;
            }
        }
        if (log) *log << "  " << step << ": " << op.str() << "\n";
        if (failure.empty()) failure = UndamagedChange(s, before);
        if (failure.empty()) failure = FirstDifference(s, d.Ref);
        if (!failure.empty()) {
            std::ostringstream os;
            os << "seed " << seed << ", step " << step << " (" << op.str() << "): " << failure;
            return os.str();
        }
    }
    // What the DCs leave behind when they go.
    TReference& ref = dcs[0].Ref;
    for (TCaseDc& d : dcs) d.Dc.reset();
    if (const std::string failure = FirstDifference(s, ref); !failure.empty())
        return "seed " + std::to_string(seed) + ", after the DCs were destroyed: " + failure;
    return "";
}

TEST_F(ScrollDc, RandomSequencesAgreeWithTheReference) {
    RunSeededCases("SORVEL_SCROLLDC_SEED", 2000, RunRandomCase);
}

}  // namespace
