#pragma once

#include "platform/backends/Display.h"
#include "platform/backends/wayland/Handles.h"
#include "platform/backends/wayland/ShmBuffer.h"

// A pointer image: a surface of its own holding the image, with its hot spot. The seats give
// it to the compositor on every pointer enter (wl_pointer.set_cursor).
class TCursorImage {
public:
    // The image of shape (black, white and transparent pixels; inverted ones are shown
    // black, as a compositor cannot invert what lies under them). Made() is false when the
    // compositor's memory could not be had.
    TCursorImage(wl_compositor* compositor, wl_shm* shm, const TCursorShape& shape);
    TCursorImage(const TCursorImage&) = delete;
    TCursorImage& operator=(const TCursorImage&) = delete;

    bool Made() const { return Image.Made(); }
    wl_surface* Surface() const { return Holder.get(); }
    int HotX() const { return Hot.x; }
    int HotY() const { return Hot.y; }

private:
    TWl<wl_surface> Holder;
    TShmBuffer Image;
    POINT Hot;
};

// The standard pointer of the display: a plain arrow, black with a white rim, hot spot at
// its tip (0, 0). Shown over the failure box, and wherever the program asks for the
// standard cursor.
TCursorShape ArrowShape();
