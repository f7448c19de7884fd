#pragma once

#include "platform/backends/wayland/Connection.h"

// The surface that holds one output for the program, in the role the compositor offers:
//  - a layer surface on the overlay layer, anchored to all four edges, exclusive zone -1,
//    with exclusive keyboard interactivity when it is to hold the keyboard, where there is
//    the layer shell (one surface of the program holds it: with several, a compositor moves
//    the keyboard between them at every configure);
//  - otherwise an xdg_toplevel made fullscreen on the output.
// It is committed once without a buffer; the compositor's configure gives its size, and only
// once that configure was acknowledged may a buffer be shown.
//
// Its buffers have one pixel per device pixel of the output: with the viewporter the buffer
// is the output's mode and the viewport's destination the configured size; without it the
// configured size times the output's integer scale, told by the buffer scale.
class TOutputSurface {
public:
    TOutputSurface(TWaylandConnection& connection, TWaylandOutput& output, bool holdsKeyboard);
    ~TOutputSurface();
    TOutputSurface(const TOutputSurface&) = delete;
    TOutputSurface& operator=(const TOutputSurface&) = delete;

    wl_surface* Surface() const { return Holder.get(); }
    // Ends the surface's role and gives up the wl_surface itself, for the caller to destroy;
    // nothing else of this object may be used afterwards but its destruction.
    TWl<wl_surface> Retire();
    TWaylandOutput& Output() const { return Screen; }
    bool Layered() const { return Layer != nullptr; }

    // True once a configure was acknowledged: buffers may be attached.
    bool Configured() const { return Acked; }
    // The compositor asked the program to close (toplevel close), or ended the layer
    // surface (closed: its output is going, or the compositor sent it away).
    bool CloseRequested() const { return CloseAsked; }
    bool LayerClosed() const { return Ended; }

    // Size of the surface in its own coordinates, and of the buffers that cover it exactly,
    // in pixels. 0 before the first configure.
    int LogicalWidth() const { return LogicalW; }
    int LogicalHeight() const { return LogicalH; }
    int BufferWidth() const { return BufferW; }
    int BufferHeight() const { return BufferH; }
    // The buffer size changed since the last call (a configure, the output's mode or scale).
    bool TakeResized();
    bool ResizePending() const { return Resized; }
    // Recomputes the buffer size after the output changed.
    void OutputChanged() { Resize(); }

    // Sets the scaling state for a commit of a buffer of BufferWidth x BufferHeight; it takes
    // effect with that commit.
    void PrepareCommit();

    // Layer surfaces: asks for the keyboard (exclusive) or gives it up (none); takes effect
    // with the next commit of the surface. Toplevels cannot ask.
    void SetKeyboardInteractivity(bool exclusive);
    // Layer surfaces: moves the surface to the overlay layer or just below it (the top
    // layer), where the compositor can (version 2 on); takes effect with the next commit.
    // Surfaces of one layer stack as the compositor likes (sway puts later ones below), so
    // the failure box is the only surface of the program on the overlay while it is up.
    void SetOnOverlay(bool overlay);

private:
    static void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                               uint32_t height);
    static void LayerClosedEvent(void* data, zwlr_layer_surface_v1*);
    static void XdgConfigure(void* data, xdg_surface*, uint32_t serial);
    static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                  wl_array* states);
    static void ToplevelClose(void* data, xdg_toplevel*);
    void Resize();

    TWaylandConnection& Connection;
    TWaylandOutput& Screen;
    TWl<wl_surface> Holder;
    TWl<wp_viewport> Viewport;
    TWl<zwlr_layer_surface_v1> Layer;
    TWl<xdg_surface> XdgSurface;
    TWl<xdg_toplevel> Toplevel;
    bool Acked = false;
    bool CloseAsked = false;
    bool Ended = false;
    bool Resized = false;
    int ConfiguredW = 0, ConfiguredH = 0;  // as the compositor sent it (0: ours to choose)
    int PendingW = 0, PendingH = 0;        // a toplevel's, until its xdg_surface configure
    int LogicalW = 0, LogicalH = 0;
    int BufferW = 0, BufferH = 0;
    int AppliedScale = 1;                      // the buffer scale committed last
    int AppliedDestW = -1, AppliedDestH = -1;  // the viewport destination committed last
};
