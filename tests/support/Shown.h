#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/Surface.h"

// What a display shows of a surface that it is handed damage by damage, as the X11 display
// presents it: the damage of a surface of one colour is filled with that colour without a
// look at the surface's pixels (a fill on the X server), any other damage is copied from the
// pixels. Comparing what is shown with what the plain way drew checks both the pixels and
// that the damage covered every pixel that changed.
class TShownScreen {
public:
    // Shows all of surface as it is now.
    explicit TShownScreen(const TSurface& surface);
    // Shows a black screen of that size.
    TShownScreen(int width, int height);

    // Shows surface.Damage and clears it.
    void Present(TSurface& surface);

    // The first pixel in rows top..bottom (clipped to the screen) where what is shown differs
    // from expected's pixels, as text, or empty.
    std::string Difference(const TSurface& expected, int top, int bottom) const;
    std::string Difference(const TSurface& expected) const { return Difference(expected, 0, H); }

    // A digest of what is shown.
    uint64_t Hash() const;

private:
    int W;
    int H;
    std::vector<Pixel> Pixels;
};

// A digest of surface's pixels, comparable with TShownScreen::Hash.
uint64_t PixelHash(const TSurface& surface);

// Empty when every pixel of inner's damage lies in outer's; else both bounds as text.
std::string DamageOutside(const TSurface& inner, const TSurface& outer);
