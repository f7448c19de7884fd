#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

#include "layer-shell-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// Every Wayland object the display makes is held by a TWl: a unique pointer whose deleter
// sends the interface's destroy request (or, for xkbcommon's objects, drops the reference).
// Destroying the holder sends the request; nothing else does.
//
//   TWl<wl_surface> surface(wl_compositor_create_surface(compositor));
inline void WlDestroy(wl_registry* p) {
    wl_registry_destroy(p);
}
inline void WlDestroy(wl_compositor* p) {
    wl_compositor_destroy(p);
}
inline void WlDestroy(wl_subcompositor* p) {
    wl_subcompositor_destroy(p);
}
inline void WlDestroy(wl_shm* p) {
    wl_shm_destroy(p);
}
inline void WlDestroy(wl_output* p) {
    wl_output_destroy(p);
}
inline void WlDestroy(wl_seat* p) {
    wl_seat_destroy(p);
}
inline void WlDestroy(wl_keyboard* p) {
    wl_keyboard_destroy(p);
}
inline void WlDestroy(wl_pointer* p) {
    wl_pointer_destroy(p);
}
inline void WlDestroy(wl_surface* p) {
    wl_surface_destroy(p);
}
inline void WlDestroy(wl_subsurface* p) {
    wl_subsurface_destroy(p);
}
inline void WlDestroy(wl_callback* p) {
    wl_callback_destroy(p);
}
inline void WlDestroy(wp_viewporter* p) {
    wp_viewporter_destroy(p);
}
inline void WlDestroy(wp_viewport* p) {
    wp_viewport_destroy(p);
}
inline void WlDestroy(xdg_wm_base* p) {
    xdg_wm_base_destroy(p);
}
inline void WlDestroy(xdg_surface* p) {
    xdg_surface_destroy(p);
}
inline void WlDestroy(xdg_toplevel* p) {
    xdg_toplevel_destroy(p);
}
inline void WlDestroy(zwlr_layer_surface_v1* p) {
    zwlr_layer_surface_v1_destroy(p);
}
// The layer shell's destroy request came with version 3; older globals are only forgotten.
inline void WlDestroy(zwlr_layer_shell_v1* p) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(p)) >=
        ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(p);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(p));
}
inline void WlDestroy(xkb_context* p) {
    xkb_context_unref(p);
}
inline void WlDestroy(xkb_keymap* p) {
    xkb_keymap_unref(p);
}
inline void WlDestroy(xkb_state* p) {
    xkb_state_unref(p);
}

struct TWlDeleter {
    template <typename T>
    void operator()(T* object) const {
        if (object) WlDestroy(object);
    }
};

template <typename T>
using TWl = std::unique_ptr<T, TWlDeleter>;

// Damage in buffer pixels where the surface takes it (version 4 on); older surfaces are
// damaged whole.
inline void DamageBuffer(wl_surface* surface, int x, int y, int w, int h) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface, x, y, w, h);
    else
        wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
}
