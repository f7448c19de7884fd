/*
 * Draws the phrase once, in full, on a surface of its own, and predicts every screen pixel from
 * that picture by column arithmetic alone. The constructor measures and draws; Compare then walks
 * the screen and asks Expected only about rows inside the band.
 */
#include "tests/support/BandModel.h"

#include <algorithm>

#include "platform/drawing/DC.h"
#include "tests/support/Harness.h"

TBandModel::TBandModel(const SorvelWindow& w, COLORREF background)
    : TextY(w.TextY), Background(ToPixel(background)) {
    const SIZE size = PhraseSize(w);
    Width = size.cx;
    Height = size.cy;
    TFont font(w.TextFont);
    Cells = std::make_unique<TSurface>(std::max(Width, 1), std::max(Height, 1));
    TSurfaceDC dc(*Cells);
    dc.SelectObject(font);
    dc.SetBkColor(background);
    dc.TextOut(0, 0, w.Text, -1);
}

Pixel TBandModel::Expected(int x, int row, int advances) const {
    // The inverse of x = c - Width + advances - 1. With Width 10 and 3 advances, x = 0 gives
    // column 8, x = 1 the last column, 9, and x = 2 gives 10, still background.
    const int c = x + Width - advances + 1;
    if (c >= Width) return Background;
    return Cells->At(std::max(c, 0), row);
}

std::string TBandModel::Compare(const TSurface& screen, int advances, bool bandOnly) const {
    const int top = bandOnly ? std::max(TextY, 0) : 0;
    const int bottom = bandOnly ? std::min(TextY + Height, screen.Height()) : screen.Height();
    for (int y = top; y < bottom; ++y) {
        const int row = y - TextY;
        const bool inBand = row >= 0 && row < Height;
        for (int x = 0; x < screen.Width(); ++x) {
            const Pixel want = inBand ? Expected(x, row, advances) : Background;
            if (screen.At(x, y) != want) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") after " +
                       std::to_string(advances) + " advances";
            }
        }
    }
    return "";
}
