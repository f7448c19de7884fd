/*
 * Gives a wl_surface its role on one output and works out how large its buffers must be. The
 * constructor sends the role's requests and a first commit; the compositor answers with a
 * configure, which is acknowledged, stored and passed to Resize. Resize combines it with the
 * output's mode and scale and raises a flag that TakeResized hands over once. Before a buffer is
 * committed, PrepareCommit tells the compositor how that buffer maps to the surface.
 */
#include "platform/backends/wayland/OutputSurface.h"

#include <algorithm>

namespace {

constexpr char Namespace[] = "sorvel";
constexpr char AppId[] = "org.sorvel.sorvel";
constexpr char Title[] = "Sorvel";

}  // namespace

TOutputSurface::TOutputSurface(TWaylandConnection& connection, TWaylandOutput& output,
                               bool holdsKeyboard)
    : Connection(connection),
      Screen(output),
      Holder(wl_compositor_create_surface(connection.Compositor())) {
    if (connection.Viewporter())
        Viewport.reset(wp_viewporter_get_viewport(connection.Viewporter(), Holder.get()));
    if (zwlr_layer_shell_v1* shell = connection.LayerShell()) {
        Layer.reset(zwlr_layer_shell_v1_get_layer_surface(
            shell, Holder.get(), output.Handle(), ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, Namespace));
        static const zwlr_layer_surface_v1_listener events{&LayerConfigure, &LayerClosedEvent};
        zwlr_layer_surface_v1_add_listener(Layer.get(), &events, this);
        // Zero leaves both dimensions to the compositor. The protocol allows that only for a
        // surface anchored to opposite edges, so the four anchors must be set before the first
        // commit.
        zwlr_layer_surface_v1_set_size(Layer.get(), 0, 0);
        zwlr_layer_surface_v1_set_anchor(Layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // With -1 the surface is not moved aside for the space that panels reserve.
        zwlr_layer_surface_v1_set_exclusive_zone(Layer.get(), -1);
        SetKeyboardInteractivity(holdsKeyboard);
    } else {
        XdgSurface.reset(xdg_wm_base_get_xdg_surface(connection.WmBase(), Holder.get()));
        static const xdg_surface_listener surfaceEvents{&XdgConfigure};
        xdg_surface_add_listener(XdgSurface.get(), &surfaceEvents, this);
        Toplevel.reset(xdg_surface_get_toplevel(XdgSurface.get()));
        static const xdg_toplevel_listener toplevelEvents{&ToplevelConfigure, &ToplevelClose,
                                                          nullptr, nullptr};
        xdg_toplevel_add_listener(Toplevel.get(), &toplevelEvents, this);
        xdg_toplevel_set_app_id(Toplevel.get(), AppId);
        xdg_toplevel_set_title(Toplevel.get(), Title);
        xdg_toplevel_set_fullscreen(Toplevel.get(), output.Handle());
    }
    // The role's state takes effect with this commit, and the compositor sends its first configure
    // in answer. Attaching a buffer before that is a protocol error.
    wl_surface_commit(Holder.get());
}

// The returned holder is a temporary, so the wl_surface is destroyed within that statement. After
// an earlier Retire all holders are empty and nothing is sent.
TOutputSurface::~TOutputSurface() {
    (void)Retire();  // the role goes before the surface
}

TWl<wl_surface> TOutputSurface::Retire() {
    // The toplevel must go before its xdg_surface, and both before the wl_surface; xdg-shell makes
    // the wrong order a protocol error.
    Toplevel.reset();
    XdgSurface.reset();
    Layer.reset();
    Viewport.reset();
    return std::move(Holder);
}

void TOutputSurface::LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                    uint32_t width, uint32_t height) {
    auto* self = static_cast<TOutputSurface*>(data);
    // The acknowledgement has to come before the commit that answers this configure.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    self->ConfiguredW = int(width);
    self->ConfiguredH = int(height);
    self->Acked = true;
    self->Resize();
}

void TOutputSurface::LayerClosedEvent(void* data, zwlr_layer_surface_v1*) {
    static_cast<TOutputSurface*>(data)->Ended = true;
}

void TOutputSurface::ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                       wl_array*) {
    auto* self = static_cast<TOutputSurface*>(data);
    // Only kept here: the xdg_surface configure that follows ends the group and makes the size
    // valid.
    self->PendingW = width;
    self->PendingH = height;
}

void TOutputSurface::ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<TOutputSurface*>(data)->CloseAsked = true;
}

void TOutputSurface::XdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* self = static_cast<TOutputSurface*>(data);
    xdg_surface_ack_configure(surface, serial);
    self->ConfiguredW = self->PendingW;
    self->ConfiguredH = self->PendingH;
    self->Acked = true;
    self->Resize();
}

void TOutputSurface::Resize() {
    const int scale = std::max(1, Screen.Scale());
    const int deviceW = Screen.DeviceWidth();
    const int deviceH = Screen.DeviceHeight();
    // A size left to us is the output's.
    int logicalW = ConfiguredW > 0 ? ConfiguredW : deviceW / scale;
    // A configured 0 falls back to the mode divided by the scale: 2160 rows at scale 2 give 1080.
    int logicalH = ConfiguredH > 0 ? ConfiguredH : deviceH / scale;
    logicalW = std::max(1, logicalW);
    logicalH = std::max(1, logicalH);
    // At scale 2 a configured 1707x960 gives a 3414x1920 buffer, which the buffer scale maps back
    // exactly.
    int bufferW = logicalW * scale;
    int bufferH = logicalH * scale;
    // With a viewport the buffer need not be a whole multiple of the surface. A 2560x1440 output
    // configured as 1707x960 gets a 2560x1440 buffer, one pixel for each device pixel. Until the
    // mode is known, the product above stands.
    if (Viewport && deviceW > 0 && deviceH > 0) {
        bufferW = deviceW;
        bufferH = deviceH;
    }
    // A configure that changes no size must not raise the flag, as the presenter drops its buffers
    // on it. A flag already raised stays up.
    if (logicalW == LogicalW && logicalH == LogicalH && bufferW == BufferW && bufferH == BufferH)
        return;
    LogicalW = logicalW;
    LogicalH = logicalH;
    BufferW = bufferW;
    BufferH = bufferH;
    Resized = true;
}

bool TOutputSurface::TakeResized() {
    const bool resized = Resized;
    Resized = false;
    return resized;
}

void TOutputSurface::PrepareCommit() {
    if (Viewport) {
        // The destination stays in force from commit to commit, so it is sent only when it
        // differs. It starts at -1, which no size equals, so the first call sends it.
        if (AppliedDestW == LogicalW && AppliedDestH == LogicalH) return;
        wp_viewport_set_destination(Viewport.get(), LogicalW, LogicalH);
        AppliedDestW = LogicalW;
        AppliedDestH = LogicalH;
        return;
    }
    // Recovers the integer scale from the sizes: 3414 / 1707 is 2. The division is skipped while
    // no configure has set a width.
    const int scale = LogicalW > 0 ? std::max(1, BufferW / LogicalW) : 1;
    if (scale == AppliedScale) return;
    wl_surface_set_buffer_scale(Holder.get(), scale);
    AppliedScale = scale;
}

void TOutputSurface::SetKeyboardInteractivity(bool exclusive) {
    if (!Layer) return;
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        Layer.get(), exclusive ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                               : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

void TOutputSurface::SetOnOverlay(bool overlay) {
    // The set_layer request exists only from version 2 of the layer surface; sending it to an
    // older one is a protocol error.
    if (!Layer || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(Layer.get())) <
                      ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION)
        return;
    zwlr_layer_surface_v1_set_layer(
        Layer.get(), overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP);
}
