#pragma once

#include <array>

#include "platform/backends/wayland/Connection.h"
#include "platform/backends/wayland/ShmBuffer.h"
#include "platform/drawing/Geometry.h"

// A screen of one colour, shown without writing the screen: a subsurface over the output's
// surface holding a tiny buffer of that colour, which the viewporter scales over the area it
// is to cover. A colour tick then writes a few pixels and sends a few requests.
//
//   output surface:  [ last screen buffer ....................... ]
//   colour layer:    [ 4x4 or 5x5 buffer, 2x2 of it scaled over area ]   shown above it
//
// The layer is synchronized with its parent: what is set here shows with the parent's next
// commit, which the caller makes. Input passes through it to the parent.
class TColourLayer {
public:
    TColourLayer(TWaylandConnection& connection, wl_surface* parent);
    ~TColourLayer();
    TColourLayer(const TColourLayer&) = delete;
    TColourLayer& operator=(const TColourLayer&) = delete;

    // Pixels on a side of the first of the layer's buffers; the second has one more. They take
    // turns, so each buffer shown differs in size from the one before: a compositor then takes
    // all of its pixels anew (KWin otherwise updates only what the crop shows, and filtering
    // at the crop's edge mixes in the pixels around it, which would hold an older colour).
    static constexpr int Side = 4;

    // False where the compositor has no subcompositor or viewporter: nothing is made.
    bool Usable() const { return Layer != nullptr; }
    bool Shown() const { return Showing; }

    // Puts colour over area (the parent's surface coordinates, right and bottom exclusive);
    // false, with nothing sent, when the compositor holds both of the layer's buffers.
    bool Show(Pixel colour, const RECT& area);
    // Takes the layer away.
    void Hide();

private:
    TWaylandConnection& Connection;
    TWl<wl_surface> Holder;
    TWl<wl_subsurface> Layer;
    TWl<wp_viewport> Viewport;
    std::array<TShmBuffer, 2> Pixels;
    RECT Placed{0, 0, -1, -1};  // the area set last
    bool Showing = false;
    size_t Next = 0;  // the buffer whose turn it is
};
