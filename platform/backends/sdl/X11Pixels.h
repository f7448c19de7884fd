#pragma once

#include <X11/Xlib.h>

namespace x11 {

// A visual whose pixel values are x8r8g8b8 as they are, so that the server shows the values
// of the screen surface without conversion, in an image or as a fill. (Xvfb's windows may be
// DirectColor: the colormap acts on images and fills alike.)
inline bool TakesOurPixels(const XWindowAttributes& a) {
    const Visual* v = a.visual;
    return a.depth == 24 && v && (v->c_class == TrueColor || v->c_class == DirectColor) &&
           v->red_mask == 0xFF0000 && v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF;
}

}  // namespace x11
