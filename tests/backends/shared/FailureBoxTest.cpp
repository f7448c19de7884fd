// The real displays' failure box: its pixels, its layout and its answers.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/backends/shared/FailureBox.h"
#include "platform/drawing/Text.h"

namespace {

const std::string Caption = "Unhandled Exception";
// One long line without a break, so tests that need a wide box or a far-reaching line of ink use
// it.
const std::string Failure =
    "Exception #32739 (Could not load description string; <owl/except.rc> not bound?).";

// The box drawn on a surface of its size.
struct TDrawnBox {
    // Box must stay declared before Surface: members are initialised in the order of declaration,
    // and Surface takes its size from Box.
    TFailureBox Box;
    TSurface Surface;
    TDrawnBox(const std::string& caption, const std::string& text, TMessageBoxButtons buttons)
        : Box(caption, text, buttons), Surface(Box.Width(), Box.Height()) {
        Box.Draw(Surface);
    }
    COLORREF At(int x, int y) const { return Surface.ColorAt(x, y); }
    // Pixels in [left, right) x [top, bottom) that are not `colour`.
    int NotOfColour(const RECT& r, COLORREF colour) const {
        // Each comparison adds 0 or 1 to the count.
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) count += At(x, y) != colour;
        return count;
    }
    // The rest of the rectangle's area: in a 10 x 4 rectangle with 3 pixels of other colours this
    // gives 40 - 3 = 37.
    int CountOf(const RECT& r, COLORREF colour) const {
        return (r.right - r.left) * (r.bottom - r.top) - NotOfColour(r, colour);
    }
};

// All three channels must be low, so strongly coloured pixels such as a pure red do not count as
// text ink, and neither do the paler edges of smoothed letters.
bool Dark(COLORREF c) {
    return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96;
}

TEST(FailureBoxLayout, AShortYesNoBoxHasItsMinimumSizeAndTwoButtonsAtTheBottomRight) {
    // Both lines are short, so the size checked here comes from the box's lower limits and not
    // from its text.
    const TFailureBox box(Caption, "Short.\nOK to Resume?", TMessageBoxButtons::YesNo);
    EXPECT_EQ(box.Width(), 360);
    EXPECT_EQ(box.Height(), 140);
    ASSERT_EQ(box.ButtonCount(), 2);
    EXPECT_EQ(box.ButtonAnswer(0), TMessageBoxResult::Yes);
    EXPECT_EQ(box.ButtonAnswer(1), TMessageBoxResult::No);
    EXPECT_EQ(box.Focused(), 0) << "Yes has the focus first";
    const RECT yes = box.ButtonRect(0), no = box.ButtonRect(1);
    EXPECT_LT(yes.right, no.left) << "Yes left of No, apart";
    EXPECT_EQ(yes.top, no.top);
    // RECT's right and bottom lie one past the button, so these differences are the margins to the
    // box's edges.
    EXPECT_LT(box.Width() - no.right, 30);
    EXPECT_LT(box.Height() - no.bottom, 30);
    EXPECT_GT(no.right - no.left, 60);
    EXPECT_GT(no.bottom - no.top, 20);
    EXPECT_EQ(box.Lines(), (std::vector<std::string>{"Short.", "OK to Resume?"}));
}

TEST(FailureBoxLayout, AnOkBoxHasOneButton) {
    const TFailureBox box(Caption, Failure, TMessageBoxButtons::Ok);
    ASSERT_EQ(box.ButtonCount(), 1);
    EXPECT_EQ(box.ButtonAnswer(0), TMessageBoxResult::Ok);
    EXPECT_EQ(box.Lines(), std::vector<std::string>{Failure});
}

TEST(FailureBoxLayout, ALongerTextWidensTheBoxAndMoreLinesMakeItTaller) {
    const TFailureBox small(Caption, "x", TMessageBoxButtons::YesNo);
    const TFailureBox wide(Caption, Failure + "\nOK to Resume?", TMessageBoxButtons::YesNo);
    std::string tall = "one";
    // "one" and nine times "line" make the ten lines expected below.
    for (int i = 0; i < 9; ++i) tall += "\nline";
    const TFailureBox high(Caption, tall, TMessageBoxButtons::YesNo);
    EXPECT_GT(wide.Width(), small.Width());
    EXPECT_GT(high.Height(), small.Height());
    EXPECT_EQ(high.Lines().size(), 10u);
    // The text fits: the widest line and the last line lie inside the box, above the buttons.
    LOGFONT lf;
    // The test measures with a font it resolves itself. If the box were laid out in another face
    // or height, the widths compared here and in the wrapping test would have to follow.
    lf.lfHeight = 16;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "arial");
    const int failureWidth = text::MeasureText(*text::ResolveFont(lf), Failure).cx;
    EXPECT_GE(wide.Width(), failureWidth + 60);
}

TEST(FailureBoxLayout, LinesWiderThanTheLimitAreWrappedAtSpacesAndKeepEveryWord) {
    std::string words;
    // The space goes before every word but the first, so the text has none at either end: "word0
    // word1 ... word299". The comparison with the rejoined lines relies on that.
    for (int i = 0; i < 300; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
    // Without a space in it, this word offers no place to break and has to be cut between letters.
    const std::string longWord(400, 'm');
    const TFailureBox box(Caption, words + "\n" + longWord + "\nOK to Resume?",
                          TMessageBoxButtons::YesNo);
    LOGFONT lf;
    lf.lfHeight = 16;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "arial");
    const TFontInstance& font = *text::ResolveFont(lf);
    const auto& lines = box.Lines();
    ASSERT_GT(lines.size(), 4u);
    std::string joined, letters;
    // The index runs on through both loops and the last check, which also proves the order: lines
    // of words, then lines of m, then the question.
    size_t i = 0;
    for (; i < lines.size() && lines[i].rfind("word", 0) == 0; ++i) {
        EXPECT_LE(text::MeasureText(font, lines[i]).cx, 1024) << lines[i];
        EXPECT_NE(lines[i].back(), ' ');
        // One space is put back at each join, standing for the one dropped where the line was
        // broken. A lost, doubled or split word would make the result differ from the input.
        joined += (i ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, words) << "broken at spaces only, nothing lost";
    // At least two lines hold words, so the text really was wrapped.
    EXPECT_GT(i, 1u);
    for (; i < lines.size() && lines[i].find_first_not_of('m') == std::string::npos; ++i) {
        EXPECT_LE(text::MeasureText(font, lines[i]).cx, 1024);
        // No space is put back here, since the cuts fall inside the word.
        letters += lines[i];
    }
    EXPECT_EQ(letters, longWord) << "a word wider than a line is cut where it reaches the limit";
    // Exactly one line may remain after the words and the letters.
    ASSERT_EQ(i + 1, lines.size());
    EXPECT_EQ(lines.back(), "OK to Resume?");
    EXPECT_LE(box.Width(), 1024 + 100);
}

TEST(FailureBoxLayout, AVeryLongTextEndsInAnEllipsisAndTheBoxStaysOnAScreen) {
    std::string manyLines;
    for (int i = 0; i < 200; ++i) manyLines += "line " + std::to_string(i) + "\n";
    std::string oneHugeLine;
    // 100000 times five characters in a single line, which can be broken at spaces. The third
    // text, 1 << 20 letters without a space, can only be cut.
    for (int i = 0; i < 100000; ++i) oneHugeLine += "word ";
    for (const std::string& text : {manyLines, oneHugeLine, std::string(1 << 20, 'w')}) {
        const TFailureBox box(Caption, text, TMessageBoxButtons::YesNo);
        // The limit counts the ellipsis: 39 lines of text and then "...". ASSERT stops here if the
        // count is wrong, before the last line is read.
        ASSERT_EQ(box.Lines().size(), 40u);
        EXPECT_EQ(box.Lines().back(), "...");
        EXPECT_LE(box.Width(), 1024 + 100);
        EXPECT_LE(box.Height(), 1000);
    }
    EXPECT_EQ(TFailureBox(Caption, manyLines, TMessageBoxButtons::Ok).Lines()[38], "line 38");
}

TEST(FailureBoxPixels, TheCaptionIsInkInTheBar) {
    const TDrawnBox drawn(Caption, Failure, TMessageBoxButtons::YesNo);
    // The same box without a caption shows that any ink found in the bar of the other one comes
    // from the caption.
    const TDrawnBox blank("", Failure, TMessageBoxButtons::YesNo);
    // The bar: the top rows inside the frame, as wide as the box.
    const int w = drawn.Box.Width();
    // Starts at row 1, under the frame, and goes down the column just inside the right frame, far
    // from the caption's letters. It ends on the first row that is no longer bar, which suits a
    // RECT's exclusive bottom.
    int barBottom = 1;
    while (drawn.At(w - 2, barBottom) == TFailureBox::BarColour) ++barBottom;
    EXPECT_GE(barBottom, 20) << "a bar as tall as a line of text";
    // Leaves out the frame on the left, top and right, which would otherwise count as pixels of
    // another colour.
    const RECT bar{1, 1, w - 1, barBottom};
    EXPECT_EQ(blank.NotOfColour(bar, TFailureBox::BarColour), 0) << "no caption, no ink";
    EXPECT_GT(drawn.CountOf(bar, TFailureBox::CaptionInk), 50) << "the caption's white ink";
    // The ink starts near the left edge and ends before the middle: "Unhandled Exception".
    int first = w, last = 0;
    // first and last begin at the opposite extremes, so the first ink pixel replaces both. Without
    // any ink they would stay at w and 0 and fail the checks below.
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left; x < bar.right; ++x)
            if (drawn.At(x, y) != TFailureBox::BarColour) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // Bounds rather than exact columns, so small differences in how the letters are drawn do not
    // matter.
    EXPECT_LT(first, 16);
    EXPECT_GT(last, 100);
    EXPECT_LT(last, 220);
    // The frame around the box.
    EXPECT_EQ(drawn.At(0, 0), TFailureBox::Frame);
    EXPECT_EQ(drawn.At(w - 1, drawn.Box.Height() - 1), TFailureBox::Frame);
    EXPECT_EQ(drawn.At(w - 1, barBottom + 5), TFailureBox::Frame);
}

TEST(FailureBoxPixels, TheStopIconIsARedDiscWithAWhiteCross) {
    const TDrawnBox drawn(Caption, Failure, TMessageBoxButtons::YesNo);
    // The icon is left of the text, below the bar: find the red.
    int top = -1;
    // Both loops also stop once top is set. The scan goes row by row, so the first red pixel found
    // lies in the topmost red row.
    for (int y = 0; y < drawn.Box.Height() && top < 0; ++y)
        for (int x = 0; x < 60 && top < 0; ++x)
            if (drawn.At(x, y) == TFailureBox::StopRed) top = y;
    ASSERT_GE(top, 26) << "no red below the bar";
    // Measure the red's extent: a disc about 32 pixels across.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1, white = 0;
    // Starts two rows above the disc and goes past its bottom, so the extent found is the disc's
    // own and not the window's.
    for (int y = top - 2; y < top + 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const COLORREF c = drawn.At(x, y);
            if (c == TFailureBox::StopRed) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            white += c == RGB(255, 255, 255);
        }
    // The difference is one less than the number of pixels: red from column 10 to 40 gives 30 but
    // covers 31 columns.
    EXPECT_NEAR(maxX - minX, 30, 3);
    EXPECT_NEAR(maxY - minY, 30, 3);
    // The + 1 rounds the middle up when it falls between two pixels: columns 10 to 41 give 52 / 2
    // = 26.
    const int cx = (minX + maxX + 1) / 2, cy = (minY + maxY + 1) / 2;
    EXPECT_EQ(drawn.At(cx, cy), RGB(255, 255, 255)) << "the cross meets at the centre";
    EXPECT_EQ(drawn.At(cx + 5, cy + 5), RGB(255, 255, 255)) << "on a diagonal";
    EXPECT_EQ(drawn.At(cx - 5, cy + 5), RGB(255, 255, 255)) << "on the other diagonal";
    // Straight below the centre the diagonal arms have already parted, so the disc shows through.
    // A plus-shaped cross would be white here.
    EXPECT_EQ(drawn.At(cx, cy + 8), TFailureBox::StopRed) << "between the arms";
    EXPECT_EQ(drawn.At(minX - 2, cy), TFailureBox::Background);
    // The corner of the square around the red: a disc leaves it uncovered.
    EXPECT_EQ(drawn.At(minX, minY), TFailureBox::Background) << "a disc, not a square";
    EXPECT_GT(white, 40);
}

TEST(FailureBoxPixels, EachLineOfTheTextIsInkOnTheBody) {
    const TDrawnBox drawn(Caption, Failure + "\nOK to Resume?", TMessageBoxButtons::YesNo);
    // Rows with dark ink between the bar and the buttons, right of the icon.
    const RECT yes = drawn.Box.ButtonRect(0);
    std::vector<int> inkRows;
    // Rows are visited from top to bottom, so inkRows is sorted. The counting of bands below
    // depends on that.
    for (int y = 27; y < yes.top; ++y) {
        int dark = 0;
        // Stops before the last column, because the frame there could count as ink in every row
        // and join the two lines into one band.
        for (int x = 50; x < drawn.Box.Width() - 1; ++x) dark += Dark(drawn.At(x, y));
        if (dark > 0) inkRows.push_back(y);
    }
    // ASSERT, since the first and last elements are read below.
    ASSERT_FALSE(inkRows.empty());
    // Two bands of rows: two lines.
    int bands = 1;
    // A new band begins wherever a row is not directly followed by the next. Rows 40, 41, 42, 60,
    // 61 have one such gap and give two bands; the count starts at 1 for the band before any gap.
    for (size_t i = 1; i < inkRows.size(); ++i) bands += inkRows[i] > inkRows[i - 1] + 1;
    EXPECT_EQ(bands, 2);
    // The first line reaches far right (the failure), the second not (the question).
    auto reach = [&](int fromY, int toY) {
        // The rightmost dark column within the rows, both ends included, or 0 if there is none.
        int right = 0;
        for (int y = fromY; y <= toY; ++y)
            for (int x = 50; x < drawn.Box.Width() - 1; ++x)
                if (Dark(drawn.At(x, y))) right = std::max(right, x);
        return right;
    };
    // Walks down to the last row of the first band. With rows 40, 41, 42, 60, 61 it ends at 42,
    // and everything from 43 on belongs to the second line.
    int firstEnd = inkRows[0];
    while (std::find(inkRows.begin(), inkRows.end(), firstEnd + 1) != inkRows.end()) ++firstEnd;
    EXPECT_GT(reach(inkRows[0], firstEnd), 400);
    EXPECT_LT(reach(firstEnd + 1, inkRows.back()), 200);
}

// The buttons are drawn exactly where Pointer hits them.
TEST(FailureBoxPixels, TheButtonsAreDrawnWherePointerHitsThem) {
    for (TMessageBoxButtons kind : {TMessageBoxButtons::YesNo, TMessageBoxButtons::Ok}) {
        TDrawnBox drawn(Caption, Failure, kind);
        for (int i = 0; i < drawn.Box.ButtonCount(); ++i) {
            SCOPED_TRACE(i);
            const RECT r = drawn.Box.ButtonRect(i);
            // The focused button has the ring as its outermost pixels, the other one the plain
            // border. The colour is read before the clicks below, which can move the focus.
            const COLORREF edge =
                i == drawn.Box.Focused() ? TFailureBox::FocusRing : TFailureBox::ButtonBorder;
            // The border runs along every edge of the hit box, and just outside it is the body.
            for (int x = r.left; x < r.right; ++x) {
                // ASSERT ends the test at the first wrong pixel, so a misplaced button does not
                // report every pixel of its border.
                ASSERT_EQ(drawn.At(x, r.top), edge) << x;
                ASSERT_EQ(drawn.At(x, r.bottom - 1), edge) << x;
                ASSERT_EQ(drawn.At(x, r.top - 1), TFailureBox::Background) << x;
                // r.bottom is already outside the button, as r.right is in the loop over the rows.
                ASSERT_EQ(drawn.At(x, r.bottom), TFailureBox::Background) << x;
            }
            for (int y = r.top; y < r.bottom; ++y) {
                ASSERT_EQ(drawn.At(r.left, y), edge) << y;
                ASSERT_EQ(drawn.At(r.right - 1, y), edge) << y;
                ASSERT_EQ(drawn.At(r.left - 1, y), TFailureBox::Background) << y;
                ASSERT_EQ(drawn.At(r.right, y), TFailureBox::Background) << y;
            }
            // The label's ink inside.
            int dark = 0;
            // Two pixels in from each side, so neither the border nor the two-pixel focus ring can
            // count as ink of the label.
            for (int y = r.top + 2; y < r.bottom - 2; ++y)
                for (int x = r.left + 2; x < r.right - 2; ++x) dark += Dark(drawn.At(x, y));
            EXPECT_GT(dark, 10);
            // Press and release on each corner inside chooses it; one pixel outside, nothing.
            const POINT inside[] = {{r.left, r.top},
                                    {r.right - 1, r.top},
                                    {r.left, r.bottom - 1},
                                    {r.right - 1, r.bottom - 1}};
            // The press alone never answers; the release over the same button does. As right and
            // bottom are exclusive, right - 1 and bottom - 1 are the last pixels that hit.
            for (const POINT& p : inside) {
                EXPECT_FALSE(drawn.Box.Pointer(p.x, p.y, true));
                EXPECT_EQ(drawn.Box.Pointer(p.x, p.y, false), drawn.Box.ButtonAnswer(i));
            }
            const POINT outside[] = {
                {r.left - 1, r.top}, {r.right, r.top}, {r.left, r.top - 1}, {r.left, r.bottom}};
            // One pixel beyond each of the four sides. Pressing and releasing there must not
            // choose this button or another one.
            for (const POINT& p : outside) {
                EXPECT_FALSE(drawn.Box.Pointer(p.x, p.y, true));
                EXPECT_FALSE(drawn.Box.Pointer(p.x, p.y, false)) << p.x << "," << p.y;
            }
            // The clicks can change the focus and the pressed face. Drawing again brings the
            // pixels back in step with the box, from which the next button's expected edge colour
            // is taken.
            drawn.Box.Draw(drawn.Surface);
        }
    }
}

TEST(FailureBoxPixels, MovingTheFocusRedrawsTheRingOnTheOtherButton) {
    TDrawnBox drawn(Caption, Failure + "\nOK to Resume?", TMessageBoxButtons::YesNo);
    // The constructor of TDrawnBox has drawn the box, and Draw clears the mark that Changed
    // reports.
    EXPECT_FALSE(drawn.Box.Changed()) << "just drawn";
    const RECT yes = drawn.Box.ButtonRect(0), no = drawn.Box.ButtonRect(1);
    // One pixel in from the corner tells the two buttons apart: the focused one still shows its
    // ring there, the other one already its face.
    EXPECT_EQ(drawn.At(yes.left + 1, yes.top + 1), TFailureBox::FocusRing);
    EXPECT_EQ(drawn.At(no.left + 1, no.top + 1), TFailureBox::ButtonFace);
    // No answer is expected from a Tab, only a moved focus, so the caller has to ask Changed to
    // learn that a redraw is due.
    EXPECT_FALSE(drawn.Box.Key(XKB_KEY_Tab, false));
    EXPECT_TRUE(drawn.Box.Changed());
    drawn.Box.Draw(drawn.Surface);
    EXPECT_FALSE(drawn.Box.Changed());
    EXPECT_EQ(drawn.At(yes.left + 1, yes.top + 1), TFailureBox::ButtonFace);
    // The outermost pixel falls back to the plain border when the focus leaves.
    EXPECT_EQ(drawn.At(yes.left, yes.top), TFailureBox::ButtonBorder);
    EXPECT_EQ(drawn.At(no.left + 1, no.top + 1), TFailureBox::FocusRing);
    // A key that moves nothing changes nothing.
    EXPECT_FALSE(drawn.Box.Key(XKB_KEY_q, false));
    EXPECT_FALSE(drawn.Box.Changed());
    // A held pointer button shows the pressed face, and its release the plain one again.
    EXPECT_FALSE(drawn.Box.Pointer(yes.left + 5, yes.top + 5, true));
    EXPECT_TRUE(drawn.Box.Changed());
    drawn.Box.Draw(drawn.Surface);
    // Three pixels in is past the ring, where the face itself shows.
    EXPECT_EQ(drawn.At(yes.left + 3, yes.top + 3), TFailureBox::ButtonPressedFace);
    EXPECT_EQ(drawn.At(yes.left + 1, yes.top + 1), TFailureBox::FocusRing) << "pressed: focused";
    EXPECT_FALSE(drawn.Box.Pointer(no.left + 5, no.top + 5, false)) << "released elsewhere";
    // The release answers nothing but still asks for a redraw, or Yes would go on looking pressed.
    EXPECT_TRUE(drawn.Box.Changed());
    drawn.Box.Draw(drawn.Surface);
    EXPECT_EQ(drawn.At(yes.left + 3, yes.top + 3), TFailureBox::ButtonFace);
}

// The answers: a sequence of inputs and what the box answers at its last step (every step
// before gives none).
struct TStep {
    // What selects which of the fields below are read: Keysym and Shift for Key, Read for Input,
    // Button for Press and Release.
    enum Kind { Key, Input, Press, Release } What;
    uint32_t Keysym = 0;
    // Counts for Key steps only; an Input step carries its modifiers inside Read.
    bool Shift = false;
    int Button = -1;      // Press, Release: over this button; -1 outside every button
    TKeyInput Read = {};  // Input: the key as a display reads it
};
TStep K(uint32_t keysym, bool shift = false) {
    return TStep{TStep::Key, keysym, shift, -1};
}
// A key as a display reads it.
TStep I(uint32_t keysym, uint32_t code, bool repeat = false, bool pressed = true) {
    TKeyInput key;
    key.Keysym = keysym;
    key.EvdevCode = code;
    key.Repeat = repeat;
    key.Pressed = pressed;
    return TStep{TStep::Input, 0, false, -1, key};
}
// A press or release names a button by its index, 0 being Yes or the only Ok and 1 being No. The
// test turns it into a point.
TStep P(int button) {
    return TStep{TStep::Press, 0, false, button};
}
TStep R(int button) {
    return TStep{TStep::Release, 0, false, button};
}

struct TAnswerCase {
    const char* Name;
    TMessageBoxButtons Buttons;
    std::vector<TStep> Steps;
    // Empty when the whole sequence must end without an answer.
    std::optional<TMessageBoxResult> Answer;
};

using TMB = TMessageBoxButtons;
using TMR = TMessageBoxResult;

// The symbol decides before the position: y answers Yes even from the Z position, and z from the Y
// position answers nothing. A Cyrillic letter is neither y nor n, so its position decides. A
// repeat may move the focus but never answers, so a Return still held down when the box appears
// cannot choose. A click needs press and release on the same button. The table must stay above the
// instantiation that copies it, since globals of one file are initialised from top to bottom.
const TAnswerCase AnswerCases[] = {
    {"LowerY", TMB::YesNo, {K(XKB_KEY_y)}, TMR::Yes},
    {"UpperY", TMB::YesNo, {K(XKB_KEY_Y, true)}, TMR::Yes},
    {"LowerN", TMB::YesNo, {K(XKB_KEY_n)}, TMR::No},
    {"UpperN", TMB::YesNo, {K(XKB_KEY_N, true)}, TMR::No},
    {"YAfterTabIsStillYes", TMB::YesNo, {K(XKB_KEY_Tab), K(XKB_KEY_y)}, TMR::Yes},
    {"ReturnChoosesYesFirst", TMB::YesNo, {K(XKB_KEY_Return)}, TMR::Yes},
    {"KeypadEnterChoosesYesFirst", TMB::YesNo, {K(XKB_KEY_KP_Enter)}, TMR::Yes},
    {"SpaceChoosesYesFirst", TMB::YesNo, {K(XKB_KEY_space)}, TMR::Yes},
    {"TabThenReturnIsNo", TMB::YesNo, {K(XKB_KEY_Tab), K(XKB_KEY_Return)}, TMR::No},
    {"TabTwiceComesRound",
     TMB::YesNo,
     {K(XKB_KEY_Tab), K(XKB_KEY_Tab), K(XKB_KEY_Return)},
     TMR::Yes},
    {"ShiftTabGoesBackRound", TMB::YesNo, {K(XKB_KEY_Tab, true), K(XKB_KEY_space)}, TMR::No},
    {"IsoLeftTabGoesBack", TMB::YesNo, {K(XKB_KEY_ISO_Left_Tab, true), K(XKB_KEY_Return)}, TMR::No},
    {"RightThenSpaceIsNo", TMB::YesNo, {K(XKB_KEY_Right), K(XKB_KEY_space)}, TMR::No},
    {"RightLeftThenEnterIsYes",
     TMB::YesNo,
     {K(XKB_KEY_Right), K(XKB_KEY_Left), K(XKB_KEY_KP_Enter)},
     TMR::Yes},
    {"EscapeIsNo", TMB::YesNo, {K(XKB_KEY_Escape)}, TMR::No},
    {"EscapeIsNoWhateverHasFocus", TMB::YesNo, {K(XKB_KEY_Tab), K(XKB_KEY_Escape)}, TMR::No},
    {"OtherKeysAnswerNothing",
     TMB::YesNo,
     {K(XKB_KEY_a), K(XKB_KEY_Shift_L), K(XKB_KEY_F10), K(XKB_KEY_Up)},
     std::nullopt},
    {"OkBoxReturn", TMB::Ok, {K(XKB_KEY_Return)}, TMR::Ok},
    {"OkBoxSpace", TMB::Ok, {K(XKB_KEY_space)}, TMR::Ok},
    {"OkBoxEscape", TMB::Ok, {K(XKB_KEY_Escape)}, TMR::Ok},
    {"OkBoxTabKeepsOk", TMB::Ok, {K(XKB_KEY_Tab), K(XKB_KEY_Return)}, TMR::Ok},
    {"OkBoxIgnoresYAndN", TMB::Ok, {K(XKB_KEY_y), K(XKB_KEY_n)}, std::nullopt},
    {"InputY", TMB::YesNo, {I(XKB_KEY_y, KEY_Y)}, TMR::Yes},
    {"InputYOfAGermanLayout", TMB::YesNo, {I(XKB_KEY_y, KEY_Z)}, TMR::Yes},
    {"InputZOfAGermanLayoutIsNotY", TMB::YesNo, {I(XKB_KEY_z, KEY_Y)}, std::nullopt},
    {"InputCyrillicAtYIsYes", TMB::YesNo, {I(XKB_KEY_Cyrillic_en, KEY_Y)}, TMR::Yes},
    {"InputCyrillicAtNIsNo", TMB::YesNo, {I(XKB_KEY_Cyrillic_te, KEY_N)}, TMR::No},
    {"InputReturn", TMB::YesNo, {I(XKB_KEY_Return, KEY_ENTER)}, TMR::Yes},
    {"InputKeypadEnter", TMB::YesNo, {I(XKB_KEY_KP_Enter, KEY_KPENTER)}, TMR::Yes},
    {"InputEscape", TMB::YesNo, {I(XKB_KEY_Escape, KEY_ESC)}, TMR::No},
    {"InputRepeatedReturnAnswersNothing",
     TMB::YesNo,
     {I(XKB_KEY_Return, KEY_ENTER, true)},
     std::nullopt},
    {"InputRepeatedYAnswersNothing", TMB::YesNo, {I(XKB_KEY_y, KEY_Y, true)}, std::nullopt},
    {"InputReleaseAnswersNothing",
     TMB::YesNo,
     {I(XKB_KEY_Return, KEY_ENTER, false, false)},
     std::nullopt},
    {"InputRepeatedTabMovesTheFocus",
     TMB::YesNo,
     {I(XKB_KEY_Tab, KEY_TAB, true), I(XKB_KEY_Return, KEY_ENTER)},
     TMR::No},
    {"InputKeypadRightNumLockOff",
     TMB::YesNo,
     {I(XKB_KEY_KP_Right, KEY_KP6), I(XKB_KEY_space, KEY_SPACE)},
     TMR::No},
    {"ClickYes", TMB::YesNo, {P(0), R(0)}, TMR::Yes},
    {"ClickNo", TMB::YesNo, {P(1), R(1)}, TMR::No},
    {"ClickOk", TMB::Ok, {P(0), R(0)}, TMR::Ok},
    {"PressYesReleaseNo", TMB::YesNo, {P(0), R(1)}, std::nullopt},
    {"PressOutsideReleaseOnYes", TMB::YesNo, {P(-1), R(0)}, std::nullopt},
    {"ReleaseWithoutPress", TMB::YesNo, {R(0)}, std::nullopt},
    {"PressYesReleaseOutsideThenClickNo", TMB::YesNo, {P(0), R(-1), P(1), R(1)}, TMR::No},
    {"PressedNoTakesTheFocus", TMB::YesNo, {P(1), R(-1), K(XKB_KEY_Return)}, TMR::No},
};

// Failures name the case, not its bytes.
void PrintTo(const TAnswerCase& c, std::ostream* os) {
    *os << c.Name;
}

class FailureBoxAnswers : public testing::TestWithParam<TAnswerCase> {};

TEST_P(FailureBoxAnswers, AnswerAtTheLastStepOnly) {
    const TAnswerCase& c = GetParam();
    // Each case gets a fresh box, with the focus on its first button. Nothing is drawn: the
    // answers depend on the layout and the inputs alone.
    TFailureBox box(Caption, Failure + "\nOK to Resume?", c.Buttons);
    // Overwritten at every step, so after the loop it holds what the last step gave.
    std::optional<TMessageBoxResult> answer;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
        const TStep& step = c.Steps[i];
        if (step.What == TStep::Key) {
            answer = box.Key(step.Keysym, step.Shift);
        } else if (step.What == TStep::Input) {
            // This overload takes the key as a display reads it, so repeats, releases and key
            // positions are judged by the box itself.
            answer = box.Key(step.Read);
        } else {
            int x = 2, y = 2;  // in the caption bar, on no button
            if (step.Button >= 0) {
                const RECT r = box.ButtonRect(step.Button);
                // The middle of the button: edges 200 and 280 give 240.
                x = (r.left + r.right) / 2;
                y = (r.top + r.bottom) / 2;
            }
            answer = box.Pointer(x, y, step.What == TStep::Press);
        }
        // An early answer would have closed a real box, so the steps after it would prove nothing;
        // the test stops there.
        if (i + 1 < c.Steps.size()) {
            ASSERT_FALSE(answer) << "answered at step " << i;
        }
    }
    EXPECT_EQ(answer.has_value(), c.Answer.has_value());
    // Both values are read only if both exist. A missing or unwanted answer has already failed the
    // check above.
    if (answer && c.Answer) {
        EXPECT_EQ(int(*answer), int(*c.Answer)) << "0 Ok, 1 Yes, 2 No";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FailureBoxAnswers, testing::ValuesIn(AnswerCases),
                         [](const testing::TestParamInfo<TAnswerCase>& info) {
                             // GoogleTest builds the test's name from this, so each Name in the
                             // table must be unique and made of letters, digits or underscores.
                             return std::string(info.param.Name);
                         });

TEST(WriteBoxToStandardError, WritesTheCaptionAndTheTextEachOnItsLines) {
    // Capturing has to begin before the call; reading the captured text ends it and restores the
    // stream.
    testing::internal::CaptureStderr();
    WriteBoxToStandardError("Unhandled Exception", "first\nOK to Resume?");
    // The text is passed without a line break at its end, and the function adds one after it as
    // well as after the caption.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unhandled Exception\nfirst\nOK to Resume?\n");
}

}  // namespace
