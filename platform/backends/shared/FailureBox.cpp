/*
 * Lays out, paints and answers a message box with a caption, a stop icon, wrapped text and either
 * an OK button or Yes and No. The constructor does the measuring once: it wraps the text and
 * derives the box's size, from which the button rectangles are later computed. Painting and hit
 * testing share those rectangles, so a click lands on the button that is seen. Key and pointer
 * input moves the focus or the pressed state and marks the box dirty, or returns an answer;
 * painting clears the mark. The caption and text can also go to standard error without a box.
 */
#include "platform/backends/shared/FailureBox.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/drawing/Text.h"

namespace {

// The layout, in pixels.
constexpr int MinWidth = 360;
constexpr int MinHeight = 140;
constexpr int WrapWidth = 1024;  // 80 % of a 1280-wide screen
constexpr int MaxLines = 40;     // a longer text ends in "..."
constexpr int CaptionHeight = 26;
constexpr int CaptionIndent = 8;
constexpr int Margin = 14;
constexpr int IconSize = 32;
constexpr int LineGap = 3;
constexpr int ButtonWidth = 88;
constexpr int ButtonHeight = 28;
constexpr int ButtonGap = 10;
constexpr int TextLeft = Margin + IconSize + Margin;
constexpr int TextTop = CaptionHeight + Margin;

const TFontInstance* SansFont(int weight) {
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, "arial", LF_FACESIZE - 1);
    return text::ResolveFont(lf);
}

int TextWidth(const TFontInstance& font, std::string_view s) {
    return text::MeasureText(font, s).cx;
}

// One line of the text as lines no wider than WrapWidth: broken at its spaces, and a word
// wider than that on its own broken where it reaches the limit. A text's width is the sum of
// its characters' advances, so each character is measured once.
void WrapLine(const TFontInstance& font, std::string_view line, std::vector<std::string>& out) {
    std::vector<int> advance(line.size());
    for (size_t i = 0; i < line.size(); ++i) advance[i] = TextWidth(font, line.substr(i, 1));
    size_t start = 0;  // the first character of the line being filled
    // Lets out grow to MaxLines + 1 entries, 41, and no further. The extra entry is how WrapText
    // knows that the text was too long, and the bound keeps a huge text from being wrapped to its
    // end.
    while (out.size() <= size_t(MaxLines)) {
        int width = 0;
        size_t end = start, lastSpace = std::string_view::npos;
        while (end < line.size() && width + advance[end] <= WrapWidth) {
            if (line[end] == ' ') lastSpace = end;
            width += advance[end++];
        }
        // An empty line also ends here and adds an empty entry, so blank lines in the text keep
        // their height in the box.
        if (end == line.size()) {
            out.emplace_back(line.substr(start));
            return;
        }
        // The character that did not fit may itself be a space. Breaking there keeps a word that
        // ends exactly at the limit on this line.
        if (line[end] == ' ') lastSpace = end;
        // A space at start is no place to break: it would give an empty line. The space broken at
        // is dropped, being neither on this line nor on the next.
        if (lastSpace != std::string_view::npos && lastSpace > start) {
            out.emplace_back(line.substr(start, lastSpace - start));
            start = lastSpace + 1;
        } else {
            // No space to break at: as many characters as fit, at least one.
            end = std::max(end, start + 1);
            out.emplace_back(line.substr(start, end - start));
            start = end;
        }
    }
}

// Splits at newlines first, then wraps each piece into the same list, so the limit on lines counts
// for the whole text. A newline at the very end gives one more, empty line.
std::vector<std::string> WrapText(const TFontInstance& font, const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (lines.size() <= size_t(MaxLines)) {
        const size_t end = text.find('\n', at);
        WrapLine(font, std::string_view(text).substr(at, end == std::string::npos ? end : end - at),
                 lines);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Exactly 40 lines are kept as they are. With 41, the list is cut to 40 and the last of those
    // is replaced, so 39 lines of text remain above the dots.
    if (lines.size() > size_t(MaxLines)) {
        lines.resize(size_t(MaxLines));
        lines.back() = "...";
    }
    return lines;
}

void Fill(TSurface& surface, int left, int top, int right, int bottom, COLORREF colour) {
    surface.FillRect(RECT{left, top, right, bottom}, ToPixel(colour));
}

// A frame `thickness` pixels wide just inside r.
void FrameRect(TSurface& surface, const RECT& r, int thickness, COLORREF colour) {
    Fill(surface, r.left, r.top, r.right, r.top + thickness, colour);
    Fill(surface, r.left, r.bottom - thickness, r.right, r.bottom, colour);
    Fill(surface, r.left, r.top, r.left + thickness, r.bottom, colour);
    Fill(surface, r.right - thickness, r.top, r.right, r.bottom, colour);
}

// The stop icon: a red disc with a white X, each pixel blended by how much of it the shapes
// cover (4 x 4 samples), over the background.
void DrawStopIcon(TSurface& surface, int left, int top) {
    const double centre = IconSize / 2.0, radius = IconSize / 2.0 - 0.5;
    const double arm = IconSize * 0.22, half = IconSize * 0.06;  // the X: reach, half width
    // Weight 0 gives a and weight equal to `of` gives b; adding of / 2 rounds to the nearest
    // value. From 0 to 255 at 4 of 16: (255 * 4 + 8) / 16 = 64.
    auto mix = [](COLORREF a, COLORREF b, int weight, int of) {
        auto channel = [&](uint8_t x, uint8_t y) {
            return uint8_t((x * (of - weight) + y * weight + of / 2) / of);
        };
        return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
                   channel(GetBValue(a), GetBValue(b)));
    };
    for (int y = 0; y < IconSize; ++y) {
        for (int x = 0; x < IconSize; ++x) {
            int disc = 0, cross = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel, so they are spread
                    // evenly about its middle.
                    const double dx = x + (sx + 0.5) / 4 - centre;
                    const double dy = y + (sy + 0.5) / 4 - centre;
                    if (dx * dx + dy * dy > radius * radius) continue;
                    ++disc;
                    // The distance of a point from a diagonal is |dx - dy| or |dx + dy| over the
                    // square root of 2, hence the factor on the half width. The limits on dx and
                    // dy cut the arms off.
                    const bool onArm =
                        std::abs(dx) <= arm && std::abs(dy) <= arm &&
                        (std::abs(dx - dy) <= half * 1.4142 || std::abs(dx + dy) <= half * 1.4142);
                    cross += onArm;
                }
            }
            // Cross is weighed against all 16 samples, not against disc. That holds because the
            // arms end about 10 pixels from the centre, well inside the radius of 15.5: a pixel
            // they touch lies wholly in the disc.
            const COLORREF inDisc = mix(TFailureBox::StopRed, RGB(255, 255, 255), cross, 16);
            const COLORREF c = mix(TFailureBox::Background, inDisc, disc, 16);
            // Written straight into the row, with no clip region: the surface must hold the whole
            // icon.
            surface.Row(top + y)[left + x] = ToPixel(c);
        }
    }
}

const char* LabelOf(TMessageBoxResult answer) {
    switch (answer) {
        case TMessageBoxResult::Yes:
            return "Yes";
        case TMessageBoxResult::No:
            return "No";
        case TMessageBoxResult::Ok:
            break;
    }
    return "OK";
}

}  // namespace

TFailureBox::TFailureBox(std::string caption, std::string text, TMessageBoxButtons buttons)
    : Caption(std::move(caption)), Text(std::move(text)), Buttons(buttons) {
    TextFont = SansFont(400);
    CaptionFont = SansFont(700);
    TextLines = WrapText(*TextFont, Text);
    // The empty string is measured for its height alone, which gives the lines one common step.
    LineHeight = text::MeasureText(*TextFont, "").cy + LineGap;
    int textWidth = 0;
    for (const std::string& line : TextLines)
        textWidth = std::max(textWidth, TextWidth(*TextFont, line));
    const int buttonsWidth = ButtonCount() * ButtonWidth + (ButtonCount() - 1) * ButtonGap;
    // The caption is not wrapped. One wider than WrapWidth stops widening the box here, and Draw
    // clips it at the bar's end.
    const int captionWidth = std::min(TextWidth(*CaptionFont, Caption), WrapWidth);
    W = std::max({MinWidth, TextLeft + textWidth + Margin, buttonsWidth + 2 * Margin,
                  captionWidth + 2 * CaptionIndent});
    const int textHeight = std::max(IconSize, int(TextLines.size()) * LineHeight);
    // The text area is at least as tall as the icon. One short line needs 40 + 32 + 14 + 28 + 14 =
    // 128 pixels, so MinHeight makes it 140.
    H = std::max(MinHeight, TextTop + textHeight + Margin + ButtonHeight + Margin);
}

// Buttons are placed from the right edge, with index 0 leftmost. In a box 360 wide with two
// buttons, button 1 spans 258 to 346 and button 0 spans 160 to 248.
RECT TFailureBox::ButtonRect(int index) const {
    const int right = W - Margin - (ButtonCount() - 1 - index) * (ButtonWidth + ButtonGap);
    const int bottom = H - Margin;
    return RECT{right - ButtonWidth, bottom - ButtonHeight, right, bottom};
}

// Ties an index to its meaning for labels, keys and clicks alike; a change of the buttons' order
// belongs here.
TMessageBoxResult TFailureBox::ButtonAnswer(int index) const {
    if (Buttons == TMessageBoxButtons::Ok) return TMessageBoxResult::Ok;
    return index == 0 ? TMessageBoxResult::Yes : TMessageBoxResult::No;
}

// Right and bottom edges are outside the button. The gap between buttons, like the rest of the
// box, gives -1, the value Pressed has when nothing is held.
int TFailureBox::ButtonAt(int x, int y) const {
    for (int i = 0; i < ButtonCount(); ++i) {
        const RECT r = ButtonRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

void TFailureBox::DrawButton(TSurface& surface, int index) const {
    const RECT r = ButtonRect(index);
    const COLORREF face = index == Pressed ? ButtonPressedFace : ButtonFace;
    Fill(surface, r.left, r.top, r.right, r.bottom, face);
    // The focused button's border is a ring of its own colour, twice as wide.
    if (index == Focus)
        FrameRect(surface, r, 2, FocusRing);
    else
        FrameRect(surface, r, 1, ButtonBorder);
    const char* label = LabelOf(ButtonAnswer(index));
    const SIZE size = text::MeasureText(*TextFont, label);
    // Inset by the width of the focus ring, so a label's opaque background cannot paint over
    // either kind of border.
    const PixmanRegion clip(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
    text::DrawTextOpaque(surface, clip, (r.left + r.right - size.cx) / 2,
                         (r.top + r.bottom - size.cy) / 2, label, *TextFont, face, TextInk);
}

void TFailureBox::Draw(TSurface& surface) const {
    Fill(surface, 0, 0, W, H, Background);
    Fill(surface, 0, 0, W, CaptionHeight, BarColour);
    const int captionY = (CaptionHeight - text::MeasureText(*CaptionFont, "").cy) / 2;
    const PixmanRegion bar(RECT{0, 0, W - CaptionIndent, CaptionHeight});
    text::DrawTextOpaque(surface, bar, CaptionIndent, captionY, Caption, *CaptionFont, BarColour,
                         CaptionInk);
    // Drawn after the bar and the background, which both reach the box's edge and would cover it.
    FrameRect(surface, RECT{0, 0, W, H}, 1, Frame);
    DrawStopIcon(surface, Margin, TextTop);
    // Ends where the buttons begin, so the text cannot run into them.
    const PixmanRegion body(RECT{TextLeft, TextTop, W - Margin, H - Margin - ButtonHeight});
    for (size_t i = 0; i < TextLines.size(); ++i)
        text::DrawTextOpaque(surface, body, TextLeft, TextTop + int(i) * LineHeight, TextLines[i],
                             *TextFont, Background, TextInk);
    for (int i = 0; i < ButtonCount(); ++i) DrawButton(surface, i);
    Dirty = false;
}

void TFailureBox::MoveFocus(int by) {
    const int count = ButtonCount();
    // In C++ the remainder of a negative number is negative, so count is added before the second
    // one. From button 0 of 2 by -1: -1 % 2 is -1, plus 2 is 1, the last button. With a single
    // button nothing changes and nothing is redrawn.
    const int next = ((Focus + by) % count + count) % count;
    if (next != Focus) Dirty = true;
    Focus = next;
}

std::optional<TMessageBoxResult> TFailureBox::Key(uint32_t keysym, bool shift) {
    const bool yesNo = Buttons == TMessageBoxButtons::YesNo;
    switch (keysym) {
        case XKB_KEY_y:
        case XKB_KEY_Y:
            if (yesNo) return TMessageBoxResult::Yes;
            break;
        case XKB_KEY_n:
        case XKB_KEY_N:
            if (yesNo) return TMessageBoxResult::No;
            break;
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
        case XKB_KEY_space:
        case XKB_KEY_KP_Space:
            return ButtonAnswer(Focus);
        // Escape takes the declining answer whichever button has the focus; a box with only OK has
        // just that one to give.
        case XKB_KEY_Escape:
            return yesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
        case XKB_KEY_Tab:
            MoveFocus(shift ? -1 : 1);
            break;
        // X reports Shift+Tab as this keysym, so it goes back without a look at shift.
        case XKB_KEY_ISO_Left_Tab:
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left:
            MoveFocus(-1);
            break;
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right:
            MoveFocus(1);
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::optional<TMessageBoxResult> TFailureBox::Key(const TKeyInput& key) {
    if (!key.Pressed) return std::nullopt;
    uint32_t keysym = key.Keysym;
    const uint32_t virtualKey = VirtualKeyOf(key);
    // The virtual key overrides the keysym, so Y and N answer even when the key came with another
    // symbol.
    if (virtualKey == 'Y') keysym = XKB_KEY_y;
    if (virtualKey == 'N') keysym = XKB_KEY_n;
    const bool movesFocus = keysym == XKB_KEY_Tab || keysym == XKB_KEY_ISO_Left_Tab ||
                            keysym == XKB_KEY_Left || keysym == XKB_KEY_KP_Left ||
                            keysym == XKB_KEY_Right || keysym == XKB_KEY_KP_Right;
    // A held key may go on moving the focus, but its repeats never answer: a Return still down
    // from before cannot close the box that way.
    if (key.Repeat && !movesFocus) return std::nullopt;
    return Key(keysym, key.Shift);
}

// A click answers on release, and only over the button it began on. Pressing Yes and letting go
// over No gives no answer and leaves the focus on Yes.
std::optional<TMessageBoxResult> TFailureBox::Pointer(int x, int y, bool pressed) {
    const int at = ButtonAt(x, y);
    if (pressed) {
        if (at != Pressed) Dirty = true;
        Pressed = at;
        if (at >= 0 && at != Focus) {
            Focus = at;
            Dirty = true;
        }
        return std::nullopt;
    }
    // Kept before Pressed is cleared, since the release is judged against it. A call with nothing
    // held changes nothing, so plain pointer movement causes no redraw.
    const int held = Pressed;
    if (held >= 0) Dirty = true;
    Pressed = -1;
    if (held >= 0 && at == held) return ButtonAnswer(held);
    return std::nullopt;
}

void WriteBoxToStandardError(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    // Pushes the text out at once even if the stream has been given a buffer.
    std::fflush(stderr);
}
