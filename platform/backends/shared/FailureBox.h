#pragma once

#include <optional>
#include <string>

#include "platform/backends/Display.h"
#include "platform/drawing/Surface.h"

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
class TFailureBox {
public:
    TFailureBox(std::string caption, std::string text, TMessageBoxButtons buttons);

    // Size of the box in pixels, fixed at construction.
    int Width() const { return W; }
    int Height() const { return H; }

    // Draws the whole box into surface at (0, 0); the surface is at least Width x Height.
    void Draw(TSurface& surface) const;

    // Input, in the box's pixels. Each returns the answer once one is chosen.
    // Keys by keysym: Y and N choose Yes and No, Return and space the focused button,
    // Escape No (OK for an OK box), Tab and the arrows move the focus.
    std::optional<TMessageBoxResult> Key(uint32_t keysym, bool shift);
    // A button press and release over the same button chooses it.
    std::optional<TMessageBoxResult> Pointer(int x, int y, bool pressed);
    // True iff something changed since the last Draw (focus, a pressed button).
    bool Changed() const { return Dirty; }

private:
    std::string Caption, Text;
    TMessageBoxButtons Buttons;
    int W = 0, H = 0;
    int Focus = 0;     // index of the focused button
    int Pressed = -1;  // button under a held pointer button, -1: none
    bool Dirty = true;
};

// The caption and text of a failure box on standard error, as every display writes them
// whether or not it can show the box.
void WriteBoxToStandardError(const std::string& caption, const std::string& text);
