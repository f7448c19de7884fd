// A surface that knows it is one colour: a fill of the whole surface records the colour and
// writes no pixel until the pixels are read or drawn on; a fill in the colour the surface has
// adds no damage. Against the plain way (every fill written, all its pixels damaged), pixel
// for pixel and by what the damage shows: single cases, seeded random sequences of drawing
// calls, and whole schedule cycles of the program at several screen sizes.
//
// Rerun one random case with its operations listed: SORVEL_UNIFORM_SEED=<seed>.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "animation/PhraseTable.h"
#include "tests/support/Drawing.h"
#include "tests/support/Harness.h"
#include "tests/support/Shown.h"

namespace {

TEST(UniformSurface, AWholeFillWritesNoPixelUntilThePixelsAreRead) {
    // 4 x 2 pixels in rows of 6, the padding kept apart.
    std::vector<Pixel> memory(6 * 2, 0x00777777);
    TSurface s(memory.data(), 4, 2, 6);
    EXPECT_FALSE(s.UniformColour()) << "borrowed pixels may hold anything";
    s.FillRect(RECT{-5, -5, 50, 50}, 0x00123456);
    ASSERT_EQ(s.UniformColour(), Pixel(0x00123456));
    EXPECT_EQ(memory[0], 0x00777777u) << "the colour is only recorded";
    EXPECT_EQ(s.Damage.Bounds().right, 4);
    EXPECT_EQ(s.At(3, 1), 0x00123456u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(memory[size_t(y) * 6 + x], x < 4 ? 0x00123456u : 0x00777777u)
                << x << ", " << y;
    EXPECT_EQ(s.UniformColour(), Pixel(0x00123456)) << "reading keeps the surface one colour";
}

TEST(UniformSurface, AScrollAfterAWholeFillWritesTheBandsRowsAlone) {
    const Pixel old = 0x00777777, colour = 0x00123456;
    std::vector<Pixel> memory(8 * 6, old);
    TSurface s(memory.data(), 8, 6, 8);
    s.FillRect(RECT{0, 0, 8, 6}, colour);
    const RECT band{0, 2, 8, 4};
    {
        TSurfaceDC dc(s);
        dc.ScrollDC(1, 0, band, band, nullptr, nullptr);
    }
    EXPECT_FALSE(s.UniformColour()) << "the band may change";
    // The display reads the damaged rows: only they are written.
    const Pixel* rows = s.SettleRows(band.top, band.bottom);
    EXPECT_EQ(rows, memory.data());
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(memory[size_t(y) * 8 + 3], y >= 2 && y < 4 ? colour : old) << "row " << y;
    // Any other reader sees every pixel in the colour.
    EXPECT_EQ(s.At(5, 0), colour);
    for (Pixel p : memory) EXPECT_EQ(p, colour);
    // The next whole fill waits again, rows written before or not.
    s.FillRect(RECT{0, 0, 8, 6}, old);
    s.SettleRows(5, 99);
    EXPECT_EQ(memory[0], colour);
    EXPECT_EQ(memory[5 * 8], old);
    EXPECT_EQ(s.At(0, 0), old);
}

// What a sequence of fills leaves: the colour the surface claims and its damage.
struct TFillCase {
    const char* Name;
    std::vector<std::pair<RECT, Pixel>> Fills;  // after the damage was cleared, the last one
    bool DrawTextFirst;                         // text drawn before the last fill
    std::optional<Pixel> Uniform;
    bool Damaged;  // the last fill added damage
};

TEST(UniformSurface, AFillInTheColourTheSurfaceHasAddsNoDamage) {
    const RECT all{0, 0, 30, 20};
    const RECT part{5, 5, 10, 10};
    const Pixel a = 0x00102030, b = 0x00405060;
    const std::vector<TFillCase> cases = {
        {"a new surface is black", {{all, 0}}, false, Pixel(0), false},
        {"the whole in its colour", {{all, a}, {all, a}}, false, a, false},
        {"a part in its colour", {{all, a}, {part, a}}, false, a, false},
        {"the whole in another", {{all, a}, {all, b}}, false, b, true},
        {"a part in another", {{all, a}, {part, b}}, false, std::nullopt, true},
        {"the whole after a part", {{all, a}, {part, b}, {all, b}}, false, b, true},
        {"a part after text", {{all, a}, {part, a}}, true, std::nullopt, true},
    };
    for (const TFillCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSurface s(30, 20);
        for (size_t i = 0; i + 1 < c.Fills.size(); ++i)
            s.FillRect(c.Fills[i].first, c.Fills[i].second);
        if (c.DrawTextFirst) {
            TSurfaceDC dc(s);
            dc.TextOut(0, 0, "Wj", -1);
        }
        s.Damage.Clear();
        s.FillRect(c.Fills.back().first, c.Fills.back().second);
        EXPECT_EQ(s.UniformColour(), c.Uniform);
        EXPECT_EQ(!s.Damage.Empty(), c.Damaged);
        const RECT last = c.Fills.back().first;
        EXPECT_EQ(s.At(last.left, last.top), c.Fills.back().second);
    }
}

// Seeded random sequences of the program's drawing calls on two screens, one with the
// shortcut, one the plain way; most fills cover the whole screen in one of three colours, so
// repeats are common. What the shortcut screen's damage shows, presented as the display
// presents it, is compared with the plain screen now and then.
std::string RunRandomCase(uint32_t seed, std::ostream* log) {
    TRandom rnd(seed);
    const int w = rnd.Between(1, 70), h = rnd.Between(1, 40);
    TSurface fast(w, h), plain(w, h);
    plain.EnableUniform(false);
    plain.Fold().Enable(false);
    TShownScreen shown(fast);
    if (log) *log << "screens " << w << "x" << h << "\n";
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 0), RGB(1, 2, 3)};
    const RECT strip{0, h / 3, w, h / 3 + rnd.Between(1, h)};
    TSurfaceDC fastDc(fast), plainDc(plain);
    int steps = rnd.Between(1, 300);
    for (int step = 0; step < steps; ++step) {
        std::ostringstream op;
        std::string failure;
        const int kind = rnd.Between(0, 9);
        auto both = [&](auto call) {
            call(fastDc);
            call(plainDc);
        };
        if (kind < 4) {  // a fill, mostly of the whole screen
            const COLORREF c = colours[rnd.Between(0, 2)];
            const bool whole = !rnd.OneIn(4);
            const int l = rnd.Between(-2, w), t = rnd.Between(-2, h);
            const RECT r =
                whole ? RECT{0, 0, w, h} : RECT{l, t, l + rnd.Between(0, w), t + rnd.Between(0, h)};
            op << "PaintRgn (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
               << ") in 0x" << std::hex << c;
            both([&](TDC& dc) {
                TBrush brush(c);
                dc.SelectObject(brush);
                TRegion clip(RECT{-5, -5, w + 5, h + 5});
                dc.SelectClipRgn(clip);
                TRegion region(r);
                dc.PaintRgn(region);
            });
        } else if (kind < 6) {  // the marquee's advance
            const int x = rnd.Between(-20, w);
            op << "advance, text at " << x;
            both([&](TDC& dc) {
                {
                    TRegion band(strip);
                    dc.SelectClipRgn(band);
                }
                TRegion update;
                dc.ScrollDC(1, 0, strip, strip, &update, nullptr);
                dc.SelectClipRgn(update);
                dc.TextOut(x, strip.top, "tout", -1);
            });
        } else if (kind < 7) {  // text anywhere
            const int x = rnd.Between(-10, w), y = rnd.Between(-8, h);
            const COLORREF bk = colours[rnd.Between(0, 2)];
            op << "TextOut at (" << x << ", " << y << ")";
            both([&](TDC& dc) {
                TRegion clip(RECT{0, 0, w, h});
                dc.SelectClipRgn(clip);
                dc.SetBkColor(bk);
                dc.TextOut(x, y, "go", -1);
            });
        } else if (kind < 8) {  // another scroll
            const int dx = rnd.Between(-2, 2), dy = rnd.Between(-2, 2);
            op << "ScrollDC (" << dx << ", " << dy << ")";
            both([&](TDC& dc) {
                dc.ScrollDC(dx, dy, RECT{0, 0, w, h}, RECT{0, 0, w, h}, nullptr, nullptr);
            });
        } else {  // a present, as the display does after an event
            op << "present";
            fast.Fold().Settle(fast);  // as the event's DC does when it goes
            shown.Present(fast);
            plain.Damage.Clear();
            failure = shown.Difference(plain);
        }
        if (log) *log << "  " << step << ": " << op.str() << "\n";
        if (failure.empty()) failure = DamageOutside(fast, plain);
        if (!failure.empty()) {
            std::ostringstream os;
            os << "seed " << seed << ", step " << step << " (" << op.str() << "): " << failure;
            return os.str();
        }
    }
    fast.Fold().Settle(fast);
    shown.Present(fast);
    std::string failure = shown.Difference(plain);
    if (failure.empty()) failure = TShownScreen(fast).Difference(plain);  // the pixels themselves
    return failure.empty() ? "" : "seed " + std::to_string(seed) + " at the end: " + failure;
}

TEST(UniformSurface, RandomSequencesShowWhatThePlainWayDraws) {
    RunSeededCases("SORVEL_UNIFORM_SEED", 400, RunRandomCase);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

// A whole schedule cycle of the program, run twice: the plain way, with a digest of the
// screen at every present; then with the shortcuts, presented as the X11 display presents
// (a screen of one colour filled, its pixels never read), with a digest of what is shown at
// every present. The digests must agree present by present.
struct TCycleDigests {
    std::vector<uint64_t> Digests;
    int PresentsWithDamage = 0;
};

TCycleDigests RunCycle(int width, int height, bool plain) {
    TProgramRun run(width, height);
    TCycleDigests out;
    std::optional<TShownScreen> shown;
    run.Display.OnPresent = [&](THeadlessDisplay& display) {
        TSurface& s = *display.Screen();
        if (!s.Damage.Empty()) ++out.PresentsWithDamage;
        if (plain) {
            s.EnableUniform(false);
            s.Fold().Enable(false);
            out.Digests.push_back(PixelHash(s));
            return;
        }
        if (!shown) shown.emplace(width, height);
        shown->Present(s);
        out.Digests.push_back(shown->Hash());
    };
    int scheduleEvents = 0;
    bool sent = false;
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        if (msg.message == WM_TIMER && msg.wParam == 2 && ++scheduleEvents == 191 && !sent) {
            PostMessage(w.GetHandle(), WM_KEYDOWN, 'Q', 1);
            sent = true;
        }
    });
    EXPECT_EQ(run.Run(), 0);
    return out;
}

class UniformCycle : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(UniformCycle, EveryPresentShowsWhatThePlainWayDrew) {
    const auto [width, height] = GetParam();
    const TCycleDigests plain = RunCycle(width, height, true);
    const TCycleDigests fast = RunCycle(width, height, false);
    ASSERT_EQ(fast.Digests.size(), plain.Digests.size());
    for (size_t i = 0; i < plain.Digests.size(); ++i)
        ASSERT_EQ(fast.Digests[i], plain.Digests[i]) << "present " << i;
    EXPECT_LT(fast.PresentsWithDamage, plain.PresentsWithDamage)
        << "ticks that repeat the colour on the screen present nothing";
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, UniformCycle,
                         testing::Values(std::pair{97, 650}, std::pair{640, 480},
                                         std::pair{1920, 1080}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& i) {
                             return std::to_string(i.param.first) + "x" +
                                    std::to_string(i.param.second);
                         });

}  // namespace
