#pragma once

#include <cstdint>

#include "platform/drawing/Colour.h"

struct SDL_Window;
struct SDL_Rect;
struct _XDisplay;
struct _XGC;

// Shows rectangles of one colour on an X11 window as a fill done by the X server, instead of
// an image of them put from the client: the server writes the colour into its framebuffer and
// nothing crosses the connection but the rectangles.
//
// The fill goes on SDL's own connection to the server, so it lands in order with the images
// SDL puts on the window before and after it.
class TX11Fill {
public:
    TX11Fill() = default;
    ~TX11Fill();
    TX11Fill(const TX11Fill&) = delete;
    TX11Fill& operator=(const TX11Fill&) = delete;

    // Fills count rectangles of window with colour (x8r8g8b8, as the screen surface stores
    // it). False, with nothing sent, when the window is not on X11, its visual does not take
    // x8r8g8b8 values as they are, or a rectangle lies beyond X's 16-bit coordinates.
    bool Fill(SDL_Window* window, const SDL_Rect* rects, int count, Pixel colour);

private:
    // Whether window (SDL's id) can be filled; looked up once per window.
    bool Usable(SDL_Window* window);

    _XDisplay* Connection = nullptr;
    _XGC* Gc = nullptr;
    unsigned long XWindow = 0;
    uint32_t CheckedWindow = 0;  // SDL's id of the window looked at last; 0: none yet
    bool CheckedUsable = false;
};
