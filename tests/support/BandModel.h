#pragma once

#include <memory>
#include <string>

#include "animation/SorvelWindow.h"
#include "platform/drawing/Surface.h"

// What the screen must show while a phrase crosses it: the phrase rendered whole, once, the
// plain way, and the band it leaves after a number of one-pixel advances. After `advances`
// advances the phrase's column c stands at x = c - Width + advances - 1; behind the phrase
// each row of the band repeats the phrase's leftmost column, ahead of it the background is
// untouched. Rows outside the band, and the band's rows off the screen, keep the background.
class TBandModel {
public:
    // w: the window just after its phrase started; the screen is then all `background`.
    TBandModel(const SorvelWindow& w, COLORREF background);

    // The first pixel of the screen that differs from the model after `advances` advances,
    // as text, or empty. With bandOnly, rows outside the band are not looked at.
    std::string Compare(const TSurface& screen, int advances, bool bandOnly = false) const;

    int Width = 0;   // the phrase's width in its font, pixels
    int Height = 0;  // its cell height, pixels
    int TextY = 0;   // top of the band, screen pixels
    Pixel Background = 0;

private:
    Pixel Expected(int x, int row, int advances) const;

    std::unique_ptr<TSurface> Cells;
};
