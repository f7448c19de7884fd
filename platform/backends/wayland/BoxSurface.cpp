/*
 * Shows a failure box on a Wayland surface of its own, as a layer surface or as an xdg toplevel.
 * The constructor gives the surface its role and commits it without a buffer; the compositor's
 * configure event then sets Acked, which opens the way for Update. Update draws the box into a
 * free shared memory buffer and commits it, while Stale remembers that a redraw is still owed. The
 * close events just set a flag for the owner to read.
 */
#include "platform/backends/wayland/BoxSurface.h"

TBoxSurface::TBoxSurface(TWaylandConnection& connection, TWaylandOutput* output, TFailureBox& box)
    : Connection(connection),
      Box(box),
      Holder(wl_compositor_create_surface(connection.Compositor())) {
    if (zwlr_layer_shell_v1* shell = connection.LayerShell()) {
        Layer.reset(zwlr_layer_shell_v1_get_layer_surface(
            shell, Holder.get(), output ? output->Handle() : nullptr,
            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "sorvel-failure"));
        // The listener tables are static because libwayland keeps the pointer, not a copy, and
        // uses it for as long as the object lives.
        static const zwlr_layer_surface_v1_listener events{&LayerConfigure, &LayerClosed};
        zwlr_layer_surface_v1_add_listener(Layer.get(), &events, this);
        zwlr_layer_surface_v1_set_size(Layer.get(), uint32_t(box.Width()), uint32_t(box.Height()));
        zwlr_layer_surface_v1_set_anchor(Layer.get(), 0);  // centred
        zwlr_layer_surface_v1_set_exclusive_zone(Layer.get(), 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            Layer.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        XdgSurface.reset(xdg_wm_base_get_xdg_surface(connection.WmBase(), Holder.get()));
        static const xdg_surface_listener surfaceEvents{&XdgConfigure};
        xdg_surface_add_listener(XdgSurface.get(), &surfaceEvents, this);
        Toplevel.reset(xdg_surface_get_toplevel(XdgSurface.get()));
        static const xdg_toplevel_listener toplevelEvents{&ToplevelConfigure, &ToplevelClose,
                                                          nullptr, nullptr};
        xdg_toplevel_add_listener(Toplevel.get(), &toplevelEvents, this);
        xdg_toplevel_set_app_id(Toplevel.get(), "org.sorvel.sorvel");
        xdg_toplevel_set_title(Toplevel.get(), "Unhandled Exception");
        // Equal minimum and maximum ask the window manager for a window of fixed size.
        xdg_toplevel_set_min_size(Toplevel.get(), box.Width(), box.Height());
        xdg_toplevel_set_max_size(Toplevel.get(), box.Width(), box.Height());
    }
    // Both shells want this first commit without a buffer; attaching one before the configure is
    // acknowledged is a protocol error.
    wl_surface_commit(Holder.get());
    connection.Flush();
}

TBoxSurface::~TBoxSurface() {
    // Role objects go before the surface they belong to, and the toplevel before its xdg_surface,
    // as the protocols demand.
    Toplevel.reset();
    XdgSurface.reset();
    Layer.reset();
    Holder.reset();
    Connection.Flush();
}

void TBoxSurface::LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                 uint32_t, uint32_t) {
    auto* self = static_cast<TBoxSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    self->Acked = true;
}

void TBoxSurface::LayerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<TBoxSurface*>(data)->Ended = true;
}

void TBoxSurface::XdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* self = static_cast<TBoxSurface*>(data);
    xdg_surface_ack_configure(surface, serial);
    self->Acked = true;
    // A configure wants a commit in answer, even with nothing new to show.
    if (self->Drawn) wl_surface_commit(self->Holder.get());
}

void TBoxSurface::ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<TBoxSurface*>(data)->Ended = true;
}

void TBoxSurface::Update() {
    if (!Acked || !Stale) return;
    TShmBuffer* free = !Buffers[0].Busy()   ? &Buffers[0]
                       : !Buffers[1].Busy() ? &Buffers[1]
                                            : nullptr;
    // With both buffers held by the compositor, Stale stays true, so a later Update tries again.
    if (!free) return;
    if (!free->Made() &&
        !free->Make(Connection.Shm(), Box.Width(), Box.Height(), WL_SHM_FORMAT_XRGB8888))
        return;
    TSurface canvas(free->Pixels(), free->Width(), free->Height(), free->Width());
    Box.Draw(canvas);
    canvas.Settle();
    wl_surface_attach(Holder.get(), free->Buffer(), 0, 0);
    DamageBuffer(Holder.get(), 0, 0, free->Width(), free->Height());
    free->MarkBusy();
    wl_surface_commit(Holder.get());
    Connection.Flush();
    Drawn = true;
    Stale = false;
}
