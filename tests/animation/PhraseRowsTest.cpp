// The eight phrases as the program must show them, written down here on their own rather than
// read from the program's phrase table, and checked against what the program does and draws:
// the schedule position at which each one starts, the font it asks for, the screen rows its
// band lands on for a given screen height, and how far each scroll event moves it.
//
// The drawn result is compared with a second, plain rendering: the phrase drawn whole, once,
// in a font made from the expected row, then placed on the screen by the rule of the marquee
// (after A one-pixel advances the phrase's column c stands at x = c - width + A - 1, each
// row behind it repeats its leftmost column, ahead of it the background is untouched).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "animation/Wheel.h"
#include "tests/support/Harness.h"

namespace {

struct TExpectedPhrase {
    int Tick;          // the schedule position at which the phrase starts, 0..190
    const char* Text;  // what it says
    const char* Face;  // the font family it asks for, in lower case
    int Height;        // cell height, pixels
    int Weight;        // 0: the family's regular weight
    int Italic;        // 1 slanted, 0 upright
    int Step;          // pixels the phrase moves per scroll event
    int BottomOffset;  // pixels from the screen's bottom edge up to the top of the band
};

// Every other position of the 191 has no phrase.
constexpr TExpectedPhrase ExpectedPhrases[] = {
    {4, "all is fine", "times new roman", 110, 0, 1, 5, 400},
    {30, "don't worry", "century gothic", 90, 0, 0, 7, 100},
    {50, "life is beautifull", "verdana", 50, 0, 1, 1, 500},
    {90, "tout va bien", "times new roman", 250, 0, 1, 20, 500},
    {110, "don't hesitate", "arial", 120, 0, 0, 12, 550},
    {150, "all is going well", "arial", 120, 0, 1, 3, 250},
    {170, "every cloud has a silver lining", "century gothic", 30, 0, 0, 5, 600},
    {171, "be happy", "century gothic", 110, 0, 0, 20, 200},
};

constexpr int SchedulePositions = 191;
constexpr int WheelEntries = 2401;

// A phrase as the program set it up at its start, in the terms of the expected rows.
struct TStartedPhrase {
    int Tick = 0;
    std::string Text;
    std::string Face;
    int Height = 0;
    int Weight = 0;
    int Italic = 0;
    int Step = 0;
    int BottomOffset = 0;
    // Every scroll event of its crossing moved TextX by Step.
    bool EveryEventMovedByItsStep = true;

    bool operator==(const TStartedPhrase&) const = default;
};

void PrintTo(const TStartedPhrase& p, std::ostream* os) {
    *os << "{tick " << p.Tick << ", \"" << p.Text << "\", \"" << p.Face << "\", height " << p.Height
        << ", weight " << p.Weight << ", italic " << p.Italic << ", step " << p.Step
        << ", bottom offset " << p.BottomOffset
        << (p.EveryEventMovedByItsStep ? "" : ", an event moved it by another step") << "}";
}

TStartedPhrase AsStarted(const TExpectedPhrase& e) {
    return TStartedPhrase{e.Tick,   e.Text, e.Face,         e.Height, e.Weight,
                          e.Italic, e.Step, e.BottomOffset, true};
}

LOGFONT FontOf(const TExpectedPhrase& e) {
    LOGFONT font;
    font.lfHeight = e.Height;
    font.lfWeight = e.Weight;
    font.lfItalic = uint8_t(e.Italic);
    std::strncpy(font.lfFaceName, e.Face, sizeof font.lfFaceName - 1);
    return font;
}

COLORREF WheelColour(int index) {
    std::vector<WheelEntry> wheel(WheelEntries);
    FillWheel(wheel.data(), WheelEntries);
    return PackColor(wheel[size_t(index)]);
}

TEST(PhraseRows, AWholeCycleStartsEachPhraseAtItsPositionWithItsFontPlaceAndStep) {
    constexpr int Height = 720;
    TWindowFixture f(48, Height);
    f.FirstPaint();
    SorvelWindow& w = f.Window();
    std::vector<TStartedPhrase> started;
    for (int event = 0; event < SchedulePositions; ++event) {
        const int tick = w.ScheduleTick;
        w.EvTimer(2);
        if (!w.TextActive) continue;
        TStartedPhrase p{tick,
                         w.Text,
                         w.TextFont.lfFaceName,
                         w.TextFont.lfHeight,
                         w.TextFont.lfWeight,
                         w.TextFont.lfItalic,
                         w.TextStep,
                         Height - w.TextY,
                         true};
        // The crossing, run to its end by scroll events alone.
        for (int scroll = 0; w.TextActive; ++scroll) {
            ASSERT_LT(scroll, 100000) << "\"" << p.Text << "\" never ends";
            const int before = w.TextX;
            w.EvTimer(3);
            if (w.TextActive && w.TextX - before != p.Step) p.EveryEventMovedByItsStep = false;
        }
        started.push_back(p);
    }
    EXPECT_EQ(w.ScheduleTick, 0) << "the cycle has 191 positions";

    std::vector<int> ticks;
    for (const TStartedPhrase& p : started) ticks.push_back(p.Tick);
    ASSERT_EQ(ticks, (std::vector<int>{4, 30, 50, 90, 110, 150, 170, 171}));
    for (size_t i = 0; i < started.size(); ++i)
        EXPECT_EQ(started[i], AsStarted(ExpectedPhrases[i])) << "the phrase at tick " << ticks[i];
}

struct TBandCase {
    const TExpectedPhrase* Phrase;
    int Width;   // of the screen, pixels
    int Height;  // of the screen, pixels
};

void PrintTo(const TBandCase& c, std::ostream* os) {
    *os << "\"" << c.Phrase->Text << "\" on " << c.Width << "x" << c.Height;
}

std::string CaseName(const testing::TestParamInfo<TBandCase>& i) {
    return "Tick" + std::to_string(i.param.Phrase->Tick) + "On" + std::to_string(i.param.Width) +
           "x" + std::to_string(i.param.Height);
}

std::vector<TBandCase> BandCases() {
    std::vector<TBandCase> cases;
    // Two screens that show every band whole, and a low one above whose top edge some bands
    // lie partly or wholly.
    for (const TExpectedPhrase& e : ExpectedPhrases)
        for (auto [width, height] : {std::pair{180, 720}, {240, 1000}, {160, 480}})
            cases.push_back(TBandCase{&e, width, height});
    return cases;
}

// The screen while the phrase crosses, made from the expected row alone.
class TExpectedBand {
public:
    TExpectedBand(const TExpectedPhrase& e, int screenHeight, COLORREF background)
        : Top(screenHeight - e.BottomOffset), Background(ToPixel(background)) {
        const LOGFONT font = FontOf(e);
        const SIZE size = TextSize(font, e.Text);
        Width = size.cx;
        Height = size.cy;
        Cells = std::make_unique<TSurface>(std::max(Width, 1), std::max(Height, 1));
        TSurfaceDC dc(*Cells);
        TFont selected(font);
        dc.SelectObject(selected);
        dc.SetBkColor(background);
        dc.TextOut(0, 0, e.Text, -1);
    }

    // The pixel at (x, y) of the screen after `advances` one-pixel advances.
    Pixel At(int x, int y, int advances) const {
        const int row = y - Top;
        if (row < 0 || row >= Height) return Background;
        const int c = x + Width - advances + 1;
        if (c >= Width) return Background;
        return Cells->At(std::max(c, 0), row);
    }

    // The first pixel of screen that differs, as text, or empty.
    std::string Compare(const TSurface& screen, int advances) const {
        for (int y = 0; y < screen.Height(); ++y) {
            const Pixel* row = screen.Row(y);
            for (int x = 0; x < screen.Width(); ++x) {
                const Pixel want = At(x, y, advances);
                if (row[x] != want) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "pixel (%d, %d) is 0x%06X, expected 0x%06X (band rows %d..%d)", x,
                                  y, row[x] & 0xFFFFFFu, want & 0xFFFFFFu, Top, Top + Height - 1);
                    return text;
                }
            }
        }
        return "";
    }

    // Pixels of the phrase's cells that are not the background: its ink.
    int InkPixels() const {
        int ink = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) ink += Cells->At(x, y) != Background;
        return ink;
    }

    int Top;     // first row of the band on the screen (may be negative)
    int Width;   // of the phrase in its font, pixels
    int Height;  // of its cells, pixels
    Pixel Background;

private:
    std::unique_ptr<TSurface> Cells;
};

// The rows of the band that lie on the screen, as they are now.
std::vector<Pixel> BandRows(const TSurface& screen, int top, int height) {
    std::vector<Pixel> rows;
    for (int y = std::max(top, 0); y < std::min(top + height, screen.Height()); ++y)
        rows.insert(rows.end(), screen.Row(y), screen.Row(y) + screen.Width());
    return rows;
}

class PhraseBand : public testing::TestWithParam<TBandCase> {};

TEST_P(PhraseBand, LandsOnItsRowsAndEachScrollEventShiftsItByItsStep) {
    const TExpectedPhrase& e = *GetParam().Phrase;
    const int width = GetParam().Width, height = GetParam().Height;
    TWindowFixture f(width, height);
    f.StartPhrase(e.Tick);  // after three colour steps: the screen shows wheel entry 3
    SorvelWindow& w = f.Window();
    ASSERT_TRUE(w.TextActive);
    const TExpectedBand band(e, height, WheelColour(3));
    ASSERT_EQ(band.Height, e.Height) << "the cell is as high as the phrase asks";
    ASSERT_GT(band.InkPixels(), 0) << "the plain rendering shows the phrase";
    ASSERT_EQ(band.Compare(f.Screen(), 0), "") << "the phrase start fills the screen";

    const int lastEvent = (width + band.Width + e.Step - 1) / e.Step;
    const int firstRow = std::max(band.Top, 0);
    int events = 0;
    int inkSeen = 0;  // pixels of the screen's band that were not the background, at any event
    for (;;) {
        const std::vector<Pixel> before = BandRows(f.Screen(), band.Top, band.Height);
        w.EvTimer(3);
        if (!w.TextActive) break;
        ++events;
        ASSERT_LE(events, lastEvent) << "the phrase crossed and goes on";
        ASSERT_EQ(band.Compare(f.Screen(), events * e.Step), "") << "after event " << events;
        // The band's pixels moved right by the step, the rest of the band came in at the left.
        const std::vector<Pixel> after = BandRows(f.Screen(), band.Top, band.Height);
        for (size_t i = 0; i < after.size(); ++i) {
            const int x = int(i % size_t(width));
            if (x >= e.Step) {
                ASSERT_EQ(after[i], before[i - size_t(e.Step)])
                    << "pixel (" << x << ", " << firstRow + int(i / size_t(width))
                    << ") after event " << events;
            }
            inkSeen += after[i] != band.Background;
        }
    }
    EXPECT_EQ(events, lastEvent) << "events with advances of a " << band.Width
                                 << "-pixel phrase across " << width << " pixels";
    const bool bandOnScreen = band.Top + band.Height > 0 && band.Top < height;
    if (bandOnScreen) {
        EXPECT_GT(inkSeen, 0) << "the phrase showed on the screen";
    } else {
        EXPECT_EQ(band.Compare(f.Screen(), 0), "") << "a band off the screen draws nothing";
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachPhrase, PhraseBand, testing::ValuesIn(BandCases()), CaseName);

}  // namespace
