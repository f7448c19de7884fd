#pragma once

#include <memory>

#include "platform/drawing/Colour.h"
#include "platform/drawing/Geometry.h"
#include "platform/drawing/LogFont.h"
#include "platform/drawing/Region.h"

class TFontInstance;

// Drawing objects and their lifetimes.
//
// A brush or font is a shared object behind its wrapper: selecting it into a device context
// gives the DC a reference, so the wrapper may be destroyed at once and the DC keeps drawing
// with it; the object is freed when neither a wrapper nor a DC holds it. A region belongs to
// its wrapper alone; a clip region selected from it is the DC's own copy.
//
// Every live brush, font, region and device context is counted process-wide, and each kind's
// creations can be made to fail on demand, so tests can show that nothing leaks and that each
// failure path is taken.
namespace gdi {

enum class Kind { DC, Brush, Font, Region };
constexpr int KindCount = 4;

// Drawing objects alive now, all kinds together.
int LiveObjects();
// Creations of a kind since the process started.
long Creations(Kind kind);

// The nth creation of the kind from now (1 = the next one) throws TXGdi (IDS_GDIFAILURE);
// n <= 0 disarms. Only one pending failure per kind.
void FailNthCreation(Kind kind, long n);
void ClearFailures();

// Counts one object of a kind while it lives. Its constructor is where a creation can fail.
class TLiveToken {
public:
    explicit TLiveToken(Kind kind);
    ~TLiveToken();
    TLiveToken(const TLiveToken&) = delete;
    TLiveToken& operator=(const TLiveToken&) = delete;

private:
    Kind What;
};

struct TBrushObject {
    explicit TBrushObject(COLORREF color) : Token(Kind::Brush), Color(color) {}
    TLiveToken Token;
    COLORREF Color;
};

struct TFontObject {
    explicit TFontObject(const LOGFONT& lf);
    TLiveToken Token;
    const TFontInstance* Instance;
};

}  // namespace gdi

// A solid brush of one colour (CreateSolidBrush).
class TBrush {
public:
    explicit TBrush(COLORREF color);
    COLORREF Color() const { return Object->Color; }
    const std::shared_ptr<const gdi::TBrushObject>& Handle() const { return Object; }

private:
    std::shared_ptr<const gdi::TBrushObject> Object;
};

// The closest real font to a logical description (CreateFontIndirectA).
class TFont {
public:
    explicit TFont(const LOGFONT& lf);
    const std::shared_ptr<const gdi::TFontObject>& Handle() const { return Object; }

private:
    std::shared_ptr<const gdi::TFontObject> Object;
};

// A region of pixels. TRegion() is empty (CreateRectRgn(0, 0, 0, 0)); TRegion(r) is the
// rectangle r (CreateRectRgnIndirect), right and bottom exclusive.
class TRegion {
public:
    TRegion();
    explicit TRegion(const RECT& r);
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;

    PixmanRegion& Pixels() { return Area; }
    const PixmanRegion& Pixels() const { return Area; }

private:
    gdi::TLiveToken Token;
    PixmanRegion Area;
};

// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Region complexity results.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// dest = first (mode) second; dest may be first or second. Returns the complexity of dest.
int CombineRgn(TRegion& dest, const TRegion& first, const TRegion& second, int mode);
