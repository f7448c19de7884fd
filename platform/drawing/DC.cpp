/*
 * Draws fills, text and scrolls onto a surface, turning a caller's logical coordinates into
 * surface ones by adding the DC's origin. Fills and text are limited to Drawable, the visible
 * region cut by the selected clip, while scrolls are limited to Visible alone. Scrolls and text
 * first offer themselves to the surface's fold, which may hold a one-pixel shift pending, and
 * touch the pixels directly when it declines. The fold belongs to the surface, so the DC's
 * destructor settles it.
 */
#include "platform/drawing/DC.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Except.h"
#include "platform/Process.h"
#include "platform/backends/Display.h"
#include "platform/drawing/Text.h"

namespace {

// The font a DC has before any is selected.
const TFontInstance& StockFont() {
    LOGFONT lf;
    lf.lfHeight = 16;
    return *text::ResolveFont(lf);
}

// Copies the pixels of dest (surface coordinates) from dest - (dx, dy).
void MovePixels(TSurface& s, const PixmanRegion& dest, int dx, int dy) {
    // Each source pixel must lie on the surface, since rows are addressed unchecked; ScrollDC
    // ensures it by cutting the source to Visible before deriving dest.
    int count = 0;
    const pixman_box32_t* boxes = dest.Boxes(count);
    if (count == 0) return;
    if (count == 1) {
        const pixman_box32_t& b = boxes[0];
        const size_t bytes = size_t(b.x2 - b.x1) * sizeof(Pixel);
        auto moveRow = [&](int y) {
            std::memmove(s.Row(y) + b.x1, s.Row(y - dy) + (b.x1 - dx), bytes);
        };
        // Moving down, the bottom row goes first: with dy = 2, row 9 takes row 7 before row 7 is
        // itself overwritten. Top-down order would copy rows already moved. For dy = 0, memmove
        // copes with the overlap within a row.
        if (dy > 0) {
            for (int y = b.y2 - 1; y >= b.y1; --y) moveRow(y);
        } else {
            for (int y = b.y1; y < b.y2; ++y) moveRow(y);
        }
        return;
    }
    // Several boxes may overlap each other's sources: read everything before writing.
    PixmanRegion source(dest);
    source.Translate(-dx, -dy);
    const RECT r = source.Bounds();
    const int w = r.right - r.left;
    std::vector<Pixel> copy(size_t(w) * size_t(r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(&copy[size_t(y - r.top) * w], s.Row(y) + r.left, size_t(w) * sizeof(Pixel));
    // The copy is indexed from the source bounds' corner: with r.left = 10 and dx = 5, a box
    // starting at x1 = 15 reads from column 0.
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        for (int y = b.y1; y < b.y2; ++y)
            std::memcpy(s.Row(y) + b.x1, &copy[size_t(y - dy - r.top) * w + (b.x1 - dx - r.left)],
                        size_t(b.x2 - b.x1) * sizeof(Pixel));
    }
}

}  // namespace

TDC::TDC(TSurface& surface, POINT origin, const PixmanRegion& visible)
    : Token(gdi::Kind::DC), Target(surface), DeviceOrigin(origin), Visible(visible) {
    // Keeping Visible within the surface is what bounds every later fill, move and text call.
    Visible.IntersectRect(surface.Bounds());
    Drawable = Visible;
}

TDC::~TDC() {
    Target.Fold().Settle(Target);
}

void TDC::SelectObject(const TBrush& brush) {
    // The shared handle keeps the brush object alive even if the caller's TBrush goes first.
    Brush = brush.Handle();
}
void TDC::SelectObject(const TFont& font) {
    FontObject = font.Handle();
}

COLORREF TDC::SetBkColor(COLORREF color) {
    COLORREF old = BkColor;
    BkColor = color;
    return old;
}

COLORREF TDC::SetTextColor(COLORREF color) {
    COLORREF old = TextColor;
    TextColor = color;
    return old;
}

const PixmanRegion& TDC::DrawableArea() {
    return Drawable;
}

const TFontInstance& TDC::Font() const {
    return FontObject ? *FontObject->Instance : StockFont();
}

PixmanRegion TDC::ToSurface(const PixmanRegion& logical) const {
    PixmanRegion r(logical);
    if (DeviceOrigin.x || DeviceOrigin.y) r.Translate(DeviceOrigin.x, DeviceOrigin.y);
    return r;
}

bool TDC::PaintRgn(const TRegion& region) {
    PixmanRegion area = ToSurface(region.Pixels());
    area.Intersect(DrawableArea());
    // The colour's red and blue swap places here: RGB(255, 0, 0) is 0x0000FF and becomes pixel
    // 0xFF0000. Without a brush the fill is white.
    Target.Fill(area, ToPixel(Brush ? Brush->Color : RGB(255, 255, 255)));
    return true;
}

int TDC::SelectClipRgn(const TRegion& region) {
    // Starting again from Visible makes a new clip replace the old one instead of narrowing it.
    Drawable = Visible;
    Drawable.Intersect(ToSurface(region.Pixels()));
    int count = 0;
    Drawable.Boxes(count);
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool TDC::ScrollDC(int dx, int dy, const RECT& scroll, const RECT& clip, TRegion* update,
                   RECT* updateRect) {
    PixmanRegion clipArea(clip);
    clipArea = ToSurface(clipArea);
    clipArea.Intersect(Visible);

    PixmanRegion source = ToSurface(PixmanRegion(scroll));
    source.Intersect(clipArea);

    // What the move leaves behind is source minus dest: columns 0 to 9 scrolled by dx = 3 within
    // the same clip land on 3 to 9, leaving 0 to 2 uncovered.
    PixmanRegion uncovered(source);
    // Shift comes last in the test because it changes the fold's state; when it returns false, the
    // pixels are moved at once.
    if (dx == 1 && dy == 0 && source == clipArea && Target.Fold().Shift(Target, source)) {
        // Held as a pending shift of the band, which uncovers the band's leftmost column.
        uncovered.SetRect(Target.Fold().ExposedColumn());
    } else {
        PixmanRegion dest(source);
        dest.Translate(dx, dy);
        dest.Intersect(clipArea);
        MovePixels(Target, dest, dx, dy);
        Target.Damage.Union(dest);
        uncovered.Subtract(dest);
    }
    // The outputs are in logical coordinates, so this undoes ToSurface.
    if (DeviceOrigin.x || DeviceOrigin.y) uncovered.Translate(-DeviceOrigin.x, -DeviceOrigin.y);
    if (updateRect) *updateRect = uncovered.Bounds();
    if (update) update->Pixels() = uncovered;
    return true;
}

bool TDC::GetTextExtentPointA(const char* s, int len, SIZE* size) const {
    // A negative length is refused here, unlike in TextOut, which then measures up to the NUL.
    if (!s || len < 0 || !size) return false;
    *size = text::MeasureText(Font(), std::string_view(s, size_t(len)));
    return true;
}

bool TDC::TextOut(int x, int y, const char* s, int count) {
    if (!s) return false;
    const size_t len = count < 0 ? std::strlen(s) : size_t(count);
    const std::string_view text(s, len);
    const int sx = x + DeviceOrigin.x, sy = y + DeviceOrigin.y;
    // Into the column that pending shifts uncovered, or onto the surface.
    if (!Target.Fold().DrawText(Target, DrawableArea(), sx, sy, text, Font(), BkColor, TextColor))
        text::DrawTextOpaque(Target, DrawableArea(), sx, sy, text, Font(), BkColor, TextColor);
    return true;
}

TSurface& ScreenSurface() {
    // TX11Display has no screen until OpenWindow creates it, and keeps it after CloseWindow.
    TDisplay* display = CurrentDisplay();
    TSurface* screen = display ? display->Screen() : nullptr;
    if (!screen) throw TXGdi(TXGdi::IDS_GDIFAILURE);
    return *screen;
}

TScreenDC::TScreenDC() : TScreenDC(ScreenSurface()) {}

TScreenDC::TScreenDC(TSurface& screen) : TDC(screen, POINT{0, 0}, PixmanRegion(screen.Bounds())) {}

TSurfaceDC::TSurfaceDC(TSurface& surface)
    : TDC(surface, POINT{0, 0}, PixmanRegion(surface.Bounds())) {}
