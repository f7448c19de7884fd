#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

// Every Wayland object the display makes is held by one of these: a unique pointer whose
// deleter is the interface's destroy request (or, for objects that are not protocol objects,
// the library's free function). Destroying the holder sends the request; nothing else does.
//
//   TWl<wl_surface, wl_surface_destroy> surface(wl_compositor_create_surface(compositor));
template <auto Destroy>
struct TWlDeleter {
    template <typename T>
    void operator()(T* object) const {
        if (object) Destroy(object);
    }
};

template <typename T, auto Destroy>
using TWl = std::unique_ptr<T, TWlDeleter<Destroy>>;

// Damage in buffer pixels where the surface takes it (version 4 on); older surfaces are
// damaged whole.
inline void DamageBuffer(wl_surface* surface, int x, int y, int w, int h) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface, x, y, w, h);
    else
        wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
}
