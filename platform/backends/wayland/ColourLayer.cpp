#include "platform/backends/wayland/ColourLayer.h"

#include <algorithm>

namespace {

constexpr Pixel OpaqueByte = 0xff000000u;

}  // namespace

TColourLayer::TColourLayer(TWaylandConnection& connection, wl_surface* parent)
    : Connection(connection) {
    if (!connection.Subcompositor() || !connection.Viewporter()) return;
    Holder.reset(wl_compositor_create_surface(connection.Compositor()));
    Viewport.reset(wp_viewporter_get_viewport(connection.Viewporter(), Holder.get()));
    wl_region* nothing = wl_compositor_create_region(connection.Compositor());
    wl_surface_set_input_region(Holder.get(), nothing);
    wl_region_destroy(nothing);
    Layer.reset(wl_subcompositor_get_subsurface(connection.Subcompositor(), Holder.get(), parent));
    wl_subsurface_set_position(Layer.get(), 0, 0);
    // Only the middle of the buffer is shown: a renderer whose scaling overshoots the edge of
    // what it shows (wlroots' pixman renderer, by rounding the scale) still reads the colour.
    wp_viewport_set_source(Viewport.get(), wl_fixed_from_int(1), wl_fixed_from_int(1),
                           wl_fixed_from_int(Side - 2), wl_fixed_from_int(Side - 2));
    wl_surface_commit(Holder.get());
}

TColourLayer::~TColourLayer() {
    Viewport.reset();
    Layer.reset();
}

bool TColourLayer::Show(Pixel colour, const RECT& area) {
    if (!Layer) return false;
    TShmBuffer* free = &Pixels[Next];
    if (free->Busy()) return false;
    const int side = Side + int(Next);
    if (!free->Made() && !free->Make(Connection.Shm(), side, side, WL_SHM_FORMAT_XRGB8888))
        return false;
    Next = 1 - Next;
    // The unused byte is written as opaque: weston reads it as alpha in what it copies from
    // a scaled buffer, and a zero there shows as black in its screenshots.
    std::fill(free->Pixels(), free->Pixels() + side * side, colour | OpaqueByte);
    free->MarkBusy();
    if (area.left != Placed.left || area.top != Placed.top || area.right != Placed.right ||
        area.bottom != Placed.bottom) {
        wl_subsurface_set_position(Layer.get(), area.left, area.top);
        wp_viewport_set_destination(Viewport.get(), area.right - area.left, area.bottom - area.top);
        Placed = area;
    }
    wl_surface_attach(Holder.get(), free->Buffer(), 0, 0);
    DamageBuffer(Holder.get(), 0, 0, side, side);
    wl_surface_commit(Holder.get());
    Showing = true;
    return true;
}

void TColourLayer::Hide() {
    if (!Showing) return;
    wl_surface_attach(Holder.get(), nullptr, 0, 0);
    wl_surface_commit(Holder.get());
    Showing = false;
}
