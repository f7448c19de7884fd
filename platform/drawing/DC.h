#pragma once

#include <memory>

#include "platform/drawing/GdiObjects.h"
#include "platform/drawing/Surface.h"

// A device context: a drawing target on a surface holding one brush, one font, a background
// colour, a text colour and an optional clip region.
//
// Coordinates given to a DC are logical: Origin is where logical (0, 0) lies on the surface.
// A DC draws only inside its visible region (the part of the surface it may touch, in
// surface coordinates) and, when one is selected, its clip region. A new DC has the stock
// white brush, the stock font, a white background, black text in opaque mode and no clip.
// Destroying it drops what was selected into it, which frees a brush or font that nothing
// else holds.
class TDC {
public:
    // Settles the scrolls the surface holds pending (see ScrollFold.h).
    virtual ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

    void SelectObject(const TBrush& brush);
    void SelectObject(const TFont& font);

    // Return the previous colour.
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return BkColor; }
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return TextColor; }

    // Fills the region with the selected brush, inside the clip.
    bool PaintRgn(const TRegion& region);

    // The clip becomes a copy of the region. Returns its complexity (NULLREGION ...).
    int SelectClipRgn(const TRegion& region);

    // Moves the pixels of scroll that lie inside clip by (dx, dy); what moves out of clip is
    // dropped. The area of clip that the move uncovered keeps its pixels and becomes the
    // content of update (its bounds go to updateRect). Either output may be null.
    bool ScrollDC(int dx, int dy, const RECT& scroll, const RECT& clip, TRegion* update,
                  RECT* updateRect);

    // Width (sum of advances) and height (cell) of the first len bytes of s in the selected
    // font.
    bool GetTextExtentPointA(const char* s, int len, SIZE* size) const;

    // Draws s (count bytes, or up to its NUL for -1) with its cell's top-left corner at
    // (x, y): the cell box in the background colour, the glyphs in the text colour, inside
    // the clip only.
    bool TextOut(int x, int y, const char* s, int count = -1);

protected:
    // visible: where the DC may draw, in surface coordinates.
    TDC(TSurface& surface, POINT origin, const PixmanRegion& visible);

private:
    // The pixels a drawing operation may change now, in surface coordinates.
    const PixmanRegion& DrawableArea();
    const TFontInstance& Font() const;
    PixmanRegion ToSurface(const PixmanRegion& logical) const;

    gdi::TLiveToken Token;
    TSurface& Target;
    POINT DeviceOrigin;
    PixmanRegion Visible;
    PixmanRegion Drawable;  // Visible ∩ the selected clip, surface coordinates
    std::shared_ptr<const gdi::TBrushObject> Brush;
    std::shared_ptr<const gdi::TFontObject> FontObject;
    COLORREF BkColor = RGB(255, 255, 255);
    COLORREF TextColor = RGB(0, 0, 0);
};

// A DC of the whole screen in screen coordinates, over all windows (GetWindowDC(NULL)).
// Throws TXGdi when the display has no screen.
class TScreenDC : public TDC {
public:
    TScreenDC();

private:
    explicit TScreenDC(TSurface& screen);
};

// The screen surface of the current display. Throws TXGdi when there is none.
TSurface& ScreenSurface();

// A DC over any surface, in its own coordinates: for tests and offline rendering.
class TSurfaceDC : public TDC {
public:
    explicit TSurfaceDC(TSurface& surface);
};
