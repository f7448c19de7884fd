/*
 * Counts drawing objects as they come and go, and combines regions. Brushes, fonts and regions
 * hold a token whose constructor numbers the creation and throws if that number is armed to fail;
 * otherwise it raises the live count, which its destructor lowers. Combining works on the pixels
 * behind the region wrappers.
 */
#include "platform/drawing/GdiObjects.h"

#include <array>

#include "platform/Except.h"
#include "platform/drawing/Text.h"

namespace gdi {
namespace {

// The process-wide bookkeeping of drawing objects. The platform has one GUI thread, so
// nothing here is locked.
struct TObjectCounts {
    int Live = 0;
    std::array<long, KindCount> Created{};
    std::array<long, KindCount> FailAt{};  // creation number that fails; 0 = none
};
TObjectCounts Counts;

}  // namespace

int LiveObjects() {
    return Counts.Live;
}
long Creations(Kind kind) {
    return Counts.Created[int(kind)];
}

// With 5 creations so far, n = 2 stores 7: creation 6 succeeds and 7 throws.
void FailNthCreation(Kind kind, long n) {
    Counts.FailAt[int(kind)] = n > 0 ? Counts.Created[int(kind)] + n : 0;
}

void ClearFailures() {
    Counts.FailAt.fill(0);
}

TLiveToken::TLiveToken(Kind kind) : What(kind) {
    long number = ++Counts.Created[int(kind)];
    // The throw must come before Live rises, because a constructor that throws runs no destructor
    // to lower it.
    if (Counts.FailAt[int(kind)] == number) {
        Counts.FailAt[int(kind)] = 0;
        throw TXGdi(TXGdi::IDS_GDIFAILURE);
    }
    ++Counts.Live;
}

TLiveToken::~TLiveToken() {
    --Counts.Live;
}

// Token is initialized first, so an armed failure throws before the font is resolved.
TFontObject::TFontObject(const LOGFONT& lf) : Token(Kind::Font), Instance(text::ResolveFont(lf)) {}

}  // namespace gdi

TBrush::TBrush(COLORREF color) : Object(std::make_shared<gdi::TBrushObject>(color)) {}

TFont::TFont(const LOGFONT& lf) : Object(std::make_shared<gdi::TFontObject>(lf)) {}

TRegion::TRegion() : Token(gdi::Kind::Region) {}

TRegion::TRegion(const RECT& r) : Token(gdi::Kind::Region), Area(r) {}

int CombineRgn(TRegion& dest, const TRegion& first, const TRegion& second, int mode) {
    // Working on a copy lets dest be an operand and leaves it untouched on RGN_ERROR.
    PixmanRegion result(first.Pixels());
    switch (mode) {
        case RGN_AND:
            result.Intersect(second.Pixels());
            break;
        case RGN_OR:
            result.Union(second.Pixels());
            break;
        case RGN_DIFF:
            result.Subtract(second.Pixels());
            break;
        // Union less overlap: columns 0..10 and 5..15 (ends exclusive) give 0..5 and 10..15, a
        // COMPLEXREGION.
        case RGN_XOR: {
            PixmanRegion both(first.Pixels());
            both.Intersect(second.Pixels());
            result.Union(second.Pixels());
            result.Subtract(both);
            break;
        }
        case RGN_COPY:
            break;
        default:
            return RGN_ERROR;
    }
    dest.Pixels() = result;
    int count = 0;
    dest.Pixels().Boxes(count);
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}
