#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/backends/Display.h"

class TX11Connection;

// The two bit planes of an X cursor made from a cursor shape: rows padded to the server's
// bitmap scanline pad, bits in its bit order. Source 1 is the foreground (black), mask 1 shows
// the pixel; an inverted pixel, which core X cursors cannot show, is drawn black.
struct TCursorPlanes {
    int Width = 0;
    int Height = 0;
    int RowBytes = 0;
    std::vector<uint8_t> Source;
    std::vector<uint8_t> Mask;
};
TCursorPlanes CursorPlanesOf(const TCursorShape& shape, int scanlinePad, bool lsbFirst);

// A cursor of the server made from shape; 0 (the parent's cursor) for an empty shape.
xcb_cursor_t MakeCursor(TX11Connection& x, const TCursorShape& shape);
// The standard arrow of the server's cursor font.
xcb_cursor_t MakeArrowCursor(TX11Connection& x);
