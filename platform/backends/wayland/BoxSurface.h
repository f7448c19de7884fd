#pragma once

#include <array>

#include "platform/backends/shared/FailureBox.h"
#include "platform/backends/wayland/Connection.h"
#include "platform/backends/wayland/ShmBuffer.h"

// The failure box's own surface, above the program's: a layer surface of the box's size in
// the middle of the overlay layer of the main output, with the keyboard, where there is the
// layer shell; otherwise a toplevel of that size captioned with the box's caption. It shows
// what TFailureBox draws, drawn again whenever the box changed.
class TBoxSurface {
public:
    // output may be null: the compositor places it.
    TBoxSurface(TWaylandConnection& connection, TWaylandOutput* output, TFailureBox& box);
    ~TBoxSurface();
    TBoxSurface(const TBoxSurface&) = delete;
    TBoxSurface& operator=(const TBoxSurface&) = delete;

    wl_surface* Surface() const { return Holder.get(); }
    // The compositor closed it (a toplevel's close, a layer surface's end): no answer.
    bool Closed() const { return Ended; }
    // Draws the box and commits it when it is new or was touched since, and a buffer is free.
    void Update();
    // The box was given input: it may look different now.
    void Touch() { Stale = true; }

private:
    static void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t,
                               uint32_t);
    static void LayerClosed(void* data, zwlr_layer_surface_v1*);
    static void XdgConfigure(void* data, xdg_surface*, uint32_t serial);
    static void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
    static void ToplevelClose(void* data, xdg_toplevel*);

    TWaylandConnection& Connection;
    TFailureBox& Box;
    TWl<wl_surface> Holder;
    TWl<zwlr_layer_surface_v1> Layer;
    TWl<xdg_surface> XdgSurface;
    TWl<xdg_toplevel> Toplevel;
    std::array<TShmBuffer, 2> Buffers;
    bool Acked = false;
    bool Ended = false;
    bool Drawn = false;  // something was shown
    bool Stale = true;   // what is shown may differ from the box
};
