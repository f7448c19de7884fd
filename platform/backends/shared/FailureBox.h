#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/backends/shared/KeyMap.h"
#include "platform/drawing/Surface.h"

class TFontInstance;

// The failure box of the real displays: its look, its layout and its answers, drawn with the
// program's own drawing layer into a surface of the box's size. A display shows that surface
// in a window of its own above the program's, with the standard pointer over it, and feeds
// it keys and pointer input until it has an answer.
//
//   +----------------------------------------------+
//   | Unhandled Exception                          |  caption bar
//   |----------------------------------------------|
//   |  (X)  the failure text, one line per line    |  stop icon and text
//   |       OK to Resume?                          |
//   |                         [  Yes  ] [  No   ]  |  buttons, the first one focused
//   +----------------------------------------------+
//
// The text is drawn in a plain sans face (Arial's metrics, Liberation Sans here) at 16
// pixels, one line per line of the text ("\n" separates them); a line wider than 1024 pixels
// (80 % of a 1280-wide screen) is wrapped at its spaces, and a text of more than 40 lines
// ends in "...". The box is at least 360 x 140 pixels and as wide and tall as its text needs.
class TFailureBox {
public:
    TFailureBox(std::string caption, std::string text, TMessageBoxButtons buttons);

    // Size of the box in pixels, fixed at construction.
    int Width() const { return W; }
    int Height() const { return H; }

    // Draws the whole box into surface at (0, 0); the surface is at least Width x Height.
    void Draw(TSurface& surface) const;

    // Input, in the box's pixels. Each returns the answer once one is chosen.
    // Keys by keysym (presses only): Y and N choose Yes and No, Return, keypad Enter and
    // space the focused button, Escape No (OK for an OK box); Tab and Right move the focus
    // to the next button, Shift+Tab and Left to the previous one, round the ends.
    std::optional<TMessageBoxResult> Key(uint32_t keysym, bool shift);
    // A key as a display reads it: Y and N also by their position on layouts without Latin
    // letters; releases do nothing, and a repeat only moves the focus, so a key held from
    // before the box was shown answers nothing.
    std::optional<TMessageBoxResult> Key(const TKeyInput& key);
    // A button press and release over the same button chooses it; a press on a button
    // also gives it the focus.
    std::optional<TMessageBoxResult> Pointer(int x, int y, bool pressed);
    // True iff something changed since the last Draw (focus, a pressed button).
    bool Changed() const { return Dirty; }

    // The buttons, left to right: how many, each one's box in the box's pixels (right and
    // bottom exclusive) and its answer, and which one has the focus.
    int ButtonCount() const { return Buttons == TMessageBoxButtons::YesNo ? 2 : 1; }
    RECT ButtonRect(int index) const;
    TMessageBoxResult ButtonAnswer(int index) const;
    int Focused() const { return Focus; }
    // The lines drawn, after wrapping.
    const std::vector<std::string>& Lines() const { return TextLines; }

    // The colours of the box, for the displays and the tests.
    static constexpr COLORREF BarColour = RGB(0, 84, 147);
    static constexpr COLORREF CaptionInk = RGB(255, 255, 255);
    static constexpr COLORREF Background = RGB(240, 240, 240);
    static constexpr COLORREF TextInk = RGB(0, 0, 0);
    static constexpr COLORREF Frame = RGB(96, 96, 96);
    static constexpr COLORREF ButtonFace = RGB(225, 225, 225);
    static constexpr COLORREF ButtonPressedFace = RGB(200, 200, 200);
    static constexpr COLORREF ButtonBorder = RGB(128, 128, 128);
    static constexpr COLORREF FocusRing = RGB(0, 103, 192);
    static constexpr COLORREF StopRed = RGB(200, 32, 32);

private:
    // The button at (x, y), -1: none.
    int ButtonAt(int x, int y) const;
    void DrawButton(TSurface& surface, int index) const;
    void MoveFocus(int by);

    std::string Caption, Text;
    TMessageBoxButtons Buttons;
    int W = 0, H = 0;
    int Focus = 0;     // index of the focused button
    int Pressed = -1;  // button under a held pointer button, -1: none
    mutable bool Dirty = true;
    const TFontInstance* TextFont = nullptr;
    const TFontInstance* CaptionFont = nullptr;
    std::vector<std::string> TextLines;
    int LineHeight = 0;  // pixels from one line's top to the next
};

// The caption and text of a failure box on standard error, as every display writes them
// whether or not it can show the box.
void WriteBoxToStandardError(const std::string& caption, const std::string& text);
