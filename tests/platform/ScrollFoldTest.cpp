// The scroll fold (one move of the band for all the one-pixel shifts of an event) against the
// plain way (one move per shift), pixel for pixel: the marquee's real scroll step on every
// phrase at several steps and screen sizes, and seeded random sequences of drawing calls.
//
// Rerun one random case with its operations listed: SORVEL_SCROLLFOLD_SEED=<seed>.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "animation/PhraseTable.h"
#include "tests/support/Drawing.h"
#include "tests/support/Harness.h"
#include "tests/support/Shown.h"

namespace {

// A pattern in which neighbouring pixels differ, so a column in the wrong place shows.
void FillPattern(TSurface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            s.Row(y)[x] = Pixel((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) & 0xFFFFFF);
}

std::string Text(const RECT& r) {
    std::ostringstream os;
    os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return os.str();
}

// The first pixel in rows top..bottom (exclusive, clipped to the screens) where the screens
// differ, with both values, or empty.
std::string FirstDifference(const TSurface& folded, const TSurface& plain, int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, folded.Height());
    const size_t rowBytes = size_t(folded.Width()) * sizeof(Pixel);
    for (int y = top; y < bottom; ++y) {
        if (std::memcmp(folded.Row(y), plain.Row(y), rowBytes) == 0) continue;
        for (int x = 0; x < folded.Width(); ++x)
            if (folded.At(x, y) != plain.At(x, y)) {
                std::ostringstream os;
                os << "(" << x << ", " << y << ") is 0x" << std::hex << folded.At(x, y)
                   << " folded, 0x" << plain.At(x, y) << " plain";
                return os.str();
            }
    }
    return "";
}

std::string FirstDifference(const TSurface& folded, const TSurface& plain) {
    return FirstDifference(folded, plain, 0, folded.Height());
}

// Two screens of one size and the same pattern: one draws with the fold, one the plain way.
// Shown is what a display shows of the folded one, given its damage.
struct TScreens {
    TSurface Folded;
    TSurface Plain;
    TShownScreen Shown;
    TScreens(int w, int h) : Folded(w, h), Plain(w, h), Shown((FillPattern(Folded), Folded)) {
        Plain.Fold().Enable(false);
        Plain.EnableUniform(false);
        FillPattern(Plain);
    }
};

// One timer event of the window drawn on each screen through a DC of its own, from the same
// state of the window; the window ends in the state the event left.
// pending: the shifts the folded screen held when the event's drawing was done.
template <class Event>
std::string RunOnBoth(SorvelWindow& w, TScreens& s, Event event, int& pending,
                      PixmanRegion* foldedDamage = nullptr) {
    const int32_t textX = w.TextX, wheelIndex = w.WheelIndex;
    const bool active = w.TextActive;
    s.Folded.Damage.Clear();
    s.Plain.Damage.Clear();
    {
        TSurfaceDC dc(s.Folded);
        event(dc);
        pending = s.Folded.Fold().Pending();
    }
    const int32_t foldedX = w.TextX;
    w.TextX = textX;
    w.WheelIndex = wheelIndex;
    w.TextActive = active;
    {
        TSurfaceDC dc(s.Plain);
        event(dc);
    }
    if (w.TextX != foldedX) return "TextX differs";
    const std::string outside = DamageOutside(s.Folded, s.Plain);
    if (foldedDamage) *foldedDamage = s.Folded.Damage;
    s.Shown.Present(s.Folded);
    return outside;
}

// Rows top..bottom of s (clipped to it), one after the other.
std::vector<Pixel> CopyRows(const TSurface& s, int& top, int& bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, s.Height());
    std::vector<Pixel> rows;
    for (int y = top; y < bottom; ++y) rows.insert(rows.end(), s.Row(y), s.Row(y) + s.Width());
    return rows;
}

// The bounding box of the pixels right of column 0 in rows top..bottom of s that differ from
// before (CopyRows of them); empty when none does.
RECT ChangedBox(const std::vector<Pixel>& before, const TSurface& s, int top, int bottom) {
    RECT box{s.Width(), bottom, 0, top};
    for (int y = top; y < bottom; ++y) {
        const Pixel* was = &before[size_t(y - top) * size_t(s.Width())];
        for (int x = 1; x < s.Width(); ++x) {
            if (s.At(x, y) == was[x]) continue;
            box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
        }
    }
    return box.left < box.right ? box : RECT{};
}

struct TCrossingCase {
    int Tick;
    int Width;
    int Height;
    int Step;  // advances per event; 0 keeps the phrase's own
};

std::string Name(const TCrossingCase& c) {
    return "Tick" + std::to_string(c.Tick) + "_" + std::to_string(c.Width) + "x" +
           std::to_string(c.Height) + (c.Step ? "_step" + std::to_string(c.Step) : "");
}

class FoldedCrossing : public testing::TestWithParam<TCrossingCase> {};

// The band's rows are compared after every event (nothing else is drawn there), the whole
// screens after the first event, every 50th and the last; so is what the folded screen's
// damage showed, which the fold narrows to the pixels that changed: right of the uncovered
// column, to exactly their box. The fourth event is a colour tick that came during the
// phrase: it repaints around the phrase, then scrolls.
TEST_P(FoldedCrossing, EveryEventLeavesThePixelsAndDamageOfThePlainWay) {
    const TCrossingCase& c = GetParam();
    TWindowFixture f(c.Width, c.Height);
    f.StartPhrase(c.Tick);
    SorvelWindow& w = f.Window();
    ASSERT_TRUE(w.TextActive);
    if (c.Step) w.TextStep = c.Step;
    const int top = w.TextY - 1, bottom = w.TextY + PhraseSize(w).cy + 1;
    const bool onScreen = top + 1 < c.Height && bottom - 1 > 0;
    TScreens screens(c.Width, c.Height);
    const RECT screen{0, 0, c.Width, c.Height};

    for (int event = 1; w.TextActive; ++event) {
        SCOPED_TRACE("event " + std::to_string(event));
        ASSERT_LE(event, c.Width + 2000) << "the phrase never ended";
        std::string failure;
        int pending = 0;
        // Where one settle ends the event's shifts, its damage right of the uncovered column
        // is exactly the box of the pixels that changed there.
        const bool exact = event != 4 && w.TextStep <= TScrollFold::MaxPending && onScreen;
        int rowsTop = top, rowsBottom = bottom;
        const std::vector<Pixel> before =
            exact ? CopyRows(screens.Plain, rowsTop, rowsBottom) : std::vector<Pixel>{};
        PixmanRegion damage;
        if (event == 4) {
            failure = RunOnBoth(
                w, screens,
                [&](TDC& dc) {
                    w.ColorStep(dc, screen);
                    w.ScrollStep(dc);
                },
                pending);
        } else {
            failure = RunOnBoth(
                w, screens, [&](TDC& dc) { w.ScrollStep(dc); }, pending, &damage);
        }
        ASSERT_EQ(failure, "");
        if (exact) {
            // (A row whose uncovered column took text is damaged from column 1 on.)
            PixmanRegion column(damage);
            column.IntersectRect(RECT{0, rowsTop, 1, rowsBottom});
            damage.IntersectRect(RECT{1, rowsTop, c.Width, rowsBottom});
            const RECT changed = ChangedBox(before, screens.Plain, rowsTop, rowsBottom);
            RECT box = damage.Bounds();
            if (!column.Empty() && box.left == 1 && changed.left > 1) box.left = changed.left;
            EXPECT_EQ(Text(box), Text(changed));
        }
        if (w.TextActive && onScreen) {
            EXPECT_EQ(pending, (w.TextStep - 1) % TScrollFold::MaxPending + 1)
                << "the event's shifts were folded";
        }
        const bool whole = event == 1 || event == 4 || event % 50 == 0 || !w.TextActive;
        ASSERT_EQ(whole ? FirstDifference(screens.Folded, screens.Plain)
                        : FirstDifference(screens.Folded, screens.Plain, top, bottom),
                  "");
        ASSERT_EQ(whole ? screens.Shown.Difference(screens.Plain)
                        : screens.Shown.Difference(screens.Plain, top, bottom),
                  "");
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

std::vector<TCrossingCase> CrossingCases() {
    std::vector<TCrossingCase> cases;
    // Every phrase at its own step: on a screen narrower than any phrase, on a small one and
    // on a full HD one.
    for (const Phrase& p : PhraseTable)
        for (auto [w, h] : {std::pair{97, 650}, std::pair{800, 600}, std::pair{1920, 1080}})
            cases.push_back(TCrossingCase{p.Tick, w, h, 0});
    // Steps around the most the fold holds before it settles, and far beyond it.
    for (int tick : {90, 170})
        for (int step : {1, 2, 63, 64, 65, 129, 300})
            cases.push_back(TCrossingCase{tick, 640, 720, step});
    // The widest band there is.
    cases.push_back(TCrossingCase{90, 3840, 2160, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Phrases, FoldedCrossing, testing::ValuesIn(CrossingCases()),
                         [](const testing::TestParamInfo<TCrossingCase>& i) {
                             return Name(i.param);
                         });

TEST(ScrollFold, ShiftsOfOneBandStayPendingUntilThePixelsAreRead) {
    TSurface s(12, 6);
    FillPattern(s);
    const RECT strip{0, 2, 12, 5};
    TSurfaceDC dc(s);
    TRegion update;
    for (int i = 0; i < 3; ++i) {
        {
            TRegion band(strip);
            dc.SelectClipRgn(band);
        }
        dc.ScrollDC(1, 0, strip, strip, &update, nullptr);
        dc.SelectClipRgn(update);
        dc.TextOut(-40, 2, "x", -1);  // its cell ends left of the column: draws nothing
    }
    EXPECT_EQ(s.Fold().Pending(), 3) << "the shifts were held";
    EXPECT_EQ(Text(s.Fold().ExposedColumn()), Text(RECT{0, 2, 1, 5}));
    const Pixel first = Pixel((0u ^ 2u * 40503u) & 0xFFFFFF);
    EXPECT_EQ(s.At(3, 2), first) << "column 0 moved three to the right";
    EXPECT_EQ(s.Fold().Pending(), 0) << "reading a pixel settled them";
    EXPECT_EQ(s.At(0, 2), first) << "the uncovered columns kept the old column 0";
}

// Left of the phrase each row of the band repeats one colour and right of it lies the
// background, so a shift changes nothing there: a scroll event damages the phrase's columns
// and the step it moves, not the band.
TEST(ScrollFold, AScrollEventDamagesOnlyTheColumnsThatChanged) {
    TWindowFixture f(1920, 1080);
    f.StartPhrase(90);
    SorvelWindow& w = f.Window();
    const SIZE phrase = PhraseSize(w);
    TSurface& s = f.Screen();
    while (w.TextX < 400) {
        TScreenDC dc;
        w.ScrollStep(dc);
    }
    s.Damage.Clear();
    const int before = w.TextX;
    {
        TScreenDC dc;
        w.ScrollStep(dc);
    }
    const RECT d = s.Damage.Bounds();
    EXPECT_GE(d.left, before);
    EXPECT_LE(d.right, before + phrase.cx + w.TextStep);
    EXPECT_GT(d.right, d.left);
    EXPECT_GE(d.top, w.TextY);
    EXPECT_LE(d.bottom, w.TextY + phrase.cy);
}

// Each phrase crossing a screen filled whole, shown as the X11 display shows it: a present
// writes and reads only the rows its damage spans. The rows written are the rows shown, and
// of the phrase's band only those its text changes: a cell is taller than the ink of most
// phrase (the ascent's leading, descents no letter uses), and those rows never take memory.
class CrossingRows : public testing::TestWithParam<Phrase> {};

TEST_P(CrossingRows, OnlyTheRowsShownAreWritten) {
    constexpr int Width = 1920, Height = 1080;
    TWindowFixture f(Width, Height);
    f.StartPhrase(GetParam().Tick);
    SorvelWindow& w = f.Window();
    ASSERT_TRUE(w.TextActive);
    TSurface& s = f.Screen();
    ASSERT_TRUE(s.UniformColour()) << "the phrase starts on a screen of one colour";
    const Pixel background = *s.UniformColour();
    const Pixel unwritten = 0;  // the fixture's screen memory starts black
    ASSERT_NE(background, unwritten);
    const int bandTop = std::max(w.TextY, 0);
    const int bandBottom = std::min(w.TextY + int(PhraseSize(w).cy), Height);
    std::vector<bool> shown(Height, false);
    auto present = [&] {
        s.Damage.IntersectRect(s.Bounds());
        if (!s.Damage.Empty() && !s.UniformColour()) {
            const RECT b = s.Damage.Bounds();
            s.SettleRows(b.top, b.bottom);
            for (int y = b.top; y < b.bottom; ++y) shown[size_t(y)] = true;
        }
        s.Damage.Clear();
    };
    present();
    for (int event = 0; w.TextActive; ++event) {
        ASSERT_LE(event, Width + 2000) << "the phrase never ended";
        {
            TScreenDC dc;
            w.ScrollStep(dc);
        }
        present();
    }
    // The memory as it is, nothing pending written: an empty range settles no row.
    const Pixel* memory = s.SettleRows(0, 0);
    int bandRowsUnwritten = 0;
    for (int y = 0; y < Height; ++y) {
        const Pixel* row = memory + ptrdiff_t(y) * s.Stride();
        const bool written = std::any_of(row, row + Width, [&](Pixel p) { return p != unwritten; });
        EXPECT_TRUE(!written || shown[size_t(y)]) << "row " << y << " written, never shown";
        if (!written && y >= bandTop && y < bandBottom) ++bandRowsUnwritten;
    }
    EXPECT_GT(bandRowsUnwritten, 0)
        << "every row of the band " << bandTop << ".." << bandBottom << " was written";
    RecordProperty("bandRowsUnwritten", bandRowsUnwritten);
    // Read whole, the rows left alone show the screen's colour, as the plain way drew them.
    for (int y = bandTop; y < bandBottom; ++y) {
        if (shown[size_t(y)]) continue;
        ASSERT_EQ(s.At(Width / 2, y), background) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Phrases, CrossingRows, testing::ValuesIn(PhraseTable),
                         [](const testing::TestParamInfo<Phrase>& i) {
                             return "Tick" + std::to_string(i.param.Tick);
                         });

TEST(ScrollFold, ADeviceContextSettlesWhatItLeftPendingWhenItGoes) {
    TSurface s(5, 3);
    {
        TSurfaceDC dc(s);
        dc.ScrollDC(1, 0, s.Bounds(), s.Bounds(), nullptr, nullptr);
        ASSERT_EQ(s.Fold().Pending(), 1);
    }
    EXPECT_EQ(s.Fold().Pending(), 0);
}

// Seeded random sequences of the marquee's advance (on one of two bands, some hanging off
// the surface) mixed with every other drawing call, on both screens through DCs of their
// own; the pixels are read, and compared, only now and then, so that many shifts are
// pending when the other calls come.

// A rectangle about a w x h surface, reaching a little past its left and top edges.
RECT RandomRect(TRandom& rnd, int w, int h) {
    const int l = rnd.Between(-4, w), t = rnd.Between(-4, h);
    return RECT{l, t, l + rnd.Between(0, w + 4), t + rnd.Between(0, h + 4)};
}

LOGFONT SmallFont(bool italic) {
    LOGFONT lf;
    lf.lfHeight = 11;
    lf.lfItalic = italic ? 1 : 0;
    std::strcpy(lf.lfFaceName, "times new roman");
    return lf;
}

// A DC on each screen, given the same calls.
struct TTwoDCs {
    TSurfaceDC Folded;
    TSurfaceDC Plain;
    explicit TTwoDCs(TScreens& s) : Folded(s.Folded), Plain(s.Plain) {}
    template <class Call>
    void Both(Call call) {
        call(Folded);
        call(Plain);
    }
};

std::string RunRandomCase(uint32_t seed, std::ostream* log) {
    TRandom rnd(seed);
    const int w = rnd.Between(1, 90), h = rnd.Between(1, 40);
    TScreens screens(w, h);
    const RECT bands[2] = {RandomRect(rnd, w, h),
                           RECT{-rnd.Between(0, 3), rnd.Between(-3, h - 1), w + rnd.Between(0, 3),
                                h + rnd.Between(0, 5)}};
    if (log)
        *log << "screens " << w << "x" << h << ", bands " << Text(bands[0]) << " " << Text(bands[1])
             << "\n";
    const char* const texts[] = {"tout va bien", "Wj", "l", "every cloud"};
    TTwoDCs dcs(screens);
    const int steps = rnd.Between(1, 400);
    for (int step = 0; step < steps; ++step) {
        std::ostringstream op;
        std::string failure;
        const int kind = rnd.Between(0, 19);
        if (kind < 12) {  // the marquee's advance
            const RECT strip = bands[rnd.OneIn(8) ? 1 : 0];
            const int x = rnd.Between(-30, w + 2), y = strip.top + rnd.Between(-2, 2);
            const char* s = texts[rnd.Between(0, 3)];
            op << "advance on " << Text(strip) << ", \"" << s << "\" at (" << x << ", " << y << ")";
            RECT rects[2];
            int i = 0;
            dcs.Both([&](TDC& dc) {
                {
                    TRegion band(strip);
                    dc.SelectClipRgn(band);
                }
                TRegion update;
                dc.ScrollDC(1, 0, strip, strip, &update, &rects[i++]);
                dc.SelectClipRgn(update);
                dc.TextOut(x, y, s, -1);
            });
            if (Text(rects[0]) != Text(rects[1]))
                failure = "update rect " + Text(rects[0]) + " folded, " + Text(rects[1]) + " plain";
        } else if (kind < 14) {  // text anywhere, in a clip of its own
            const RECT clip = RandomRect(rnd, w, h);
            const int x = rnd.Between(-20, w), y = rnd.Between(-8, h);
            op << "TextOut at (" << x << ", " << y << ") clipped to " << Text(clip);
            dcs.Both([&](TDC& dc) {
                TRegion region(clip);
                dc.SelectClipRgn(region);
                dc.TextOut(x, y, "go", -1);
            });
        } else if (kind < 15) {  // another font, another background
            const bool italic = rnd.OneIn(2);
            const COLORREF bk = COLORREF(rnd.Between(0, 0xFFFFFF));
            op << "font " << (italic ? "italic" : "upright") << ", background 0x" << std::hex << bk;
            dcs.Both([&](TDC& dc) {
                TFont font(SmallFont(italic));
                dc.SelectObject(font);
                dc.SetBkColor(bk);
            });
        } else if (kind < 16) {  // a fill
            const RECT r = RandomRect(rnd, w, h);
            op << "PaintRgn " << Text(r);
            dcs.Both([&](TDC& dc) {
                TBrush brush(RGB(9, 99, 199));
                dc.SelectObject(brush);
                TRegion clip(RECT{-10, -10, w + 10, h + 10});
                dc.SelectClipRgn(clip);
                TRegion region(r);
                dc.PaintRgn(region);
            });
        } else if (kind < 18) {  // another scroll
            const RECT scroll = RandomRect(rnd, w, h);
            const RECT clip = rnd.OneIn(2) ? scroll : RandomRect(rnd, w, h);
            const int dx = rnd.Between(-2, 2), dy = rnd.Between(-1, 1);
            op << "ScrollDC (" << dx << ", " << dy << ") scroll " << Text(scroll) << " clip "
               << Text(clip);
            dcs.Both([&](TDC& dc) { dc.ScrollDC(dx, dy, scroll, clip, nullptr, nullptr); });
        } else {  // a look at the pixels, and a present of the damage
            op << "compare";
            failure = FirstDifference(screens.Folded, screens.Plain);
            screens.Shown.Present(screens.Folded);
            screens.Plain.Damage.Clear();
            if (failure.empty()) failure = screens.Shown.Difference(screens.Plain);
        }
        if (log) *log << "  " << step << ": " << op.str() << "\n";
        if (failure.empty()) failure = DamageOutside(screens.Folded, screens.Plain);
        if (!failure.empty()) {
            std::ostringstream os;
            os << "seed " << seed << ", step " << step << " (" << op.str() << "): " << failure;
            return os.str();
        }
    }
    std::string failure = FirstDifference(screens.Folded, screens.Plain);
    screens.Shown.Present(screens.Folded);
    if (failure.empty()) failure = screens.Shown.Difference(screens.Plain);
    return failure.empty() ? "" : "seed " + std::to_string(seed) + " at the end: " + failure;
}

TEST(ScrollFold, RandomSequencesGiveThePixelsOfThePlainWay) {
    RunSeededCases("SORVEL_SCROLLFOLD_SEED", 400, RunRandomCase);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

}  // namespace
