/*
 * Shows the screen surface on SDL's Wayland window through shared-memory buffers of its own. Make
 * connects to the compositor's globals on a private event queue; Present then copies what changed
 * into a free buffer, attaches it and commits. A screen of one colour takes a shorter path: a
 * single pixel, scaled over the window on a subsurface, without copying the screen. Both paths
 * share the Busy flags, which the compositor's release events clear, and the ShowsScreen and
 * ShowsColour flags, which record what the window currently displays. When no buffer can be had,
 * the damage stays in the surface for a later Present.
 */
#include "platform/backends/sdl/WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "viewporter-client-protocol.h"

namespace {

// More damaged rectangles than this are committed as their bounding box.
constexpr int MaxDamageRects = 32;

// wl_surface.damage_buffer came with version 4 of the surface.
constexpr uint32_t DamageBufferVersion = 4;

// Whether surface takes its damage in its buffer's pixels (else in its own coordinates).
bool DamagesBuffer(wl_surface* surface) {
    // A surface inherits its version from the compositor object that made it, so SDL's window
    // surface and the colour layer can give different answers.
    return wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= DamageBufferVersion;
}

// Copies the area of the surface into the buffer's pixels (same size, tightly packed).
void CopyArea(const TSurface& surface, Pixel* pixels, const PixmanRegion& area) {
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    if (count == 0) return;
    // Buffer rows lie exactly one width apart, whereas the surface's rows are Stride() apart, so
    // the two offsets are computed separately.
    const size_t stride = size_t(surface.Width());
    const RECT bounds = area.Bounds();
    // Only the rows copied need what they hold pending written.
    const Pixel* settled = surface.SettleRows(bounds.top, bounds.bottom);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        // A box from x1 = 10 to x2 = 30 copies 20 pixels a row; x2 and y2 are exclusive.
        const size_t bytes = size_t(b.x2 - b.x1) * sizeof(Pixel);
        for (int y = b.y1; y < b.y2; ++y)
            std::memcpy(pixels + size_t(y) * stride + size_t(b.x1),
                        settled + ptrdiff_t(y) * surface.Stride() + b.x1, bytes);
    }
}

}  // namespace

// Returns null with the reason in why when it cannot serve this window. The window's Wayland
// objects are borrowed, so the window must outlive the presenter.
std::unique_ptr<TWaylandPresenter> TWaylandPresenter::Make(SDL_Window* window, int width,
                                                           int height, std::string& why) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it has to be set ahead of the
    // call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
        !info.info.wl.display || !info.info.wl.surface) {
        why = "the window has no Wayland surface";
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        why = "the window has no size";
        return nullptr;
    }
    std::unique_ptr<TWaylandPresenter> presenter(
        new TWaylandPresenter(info.info.wl.display, info.info.wl.surface, width, height));
    // Shared memory is required, the colour layer is not: if the layer cannot be made, presents go
    // through the full-size buffers. On failure the destructor releases whatever was already
    // obtained.
    if (!presenter->FindSharedMemory(why)) return nullptr;
    presenter->MakeColourLayer();
    return presenter;
}

TWaylandPresenter::TWaylandPresenter(wl_display* display, wl_surface* surface, int width,
                                     int height)
    : Display(display), Target(surface), W(width), H(height), Behind(RECT{0, 0, width, height}) {}

// Each handle is tested because construction may have stopped part way. Display and Target belong
// to SDL and are left alone. The objects on Queue go before the queue itself, as libwayland
// requires, and the flush sends the destroy requests on their way.
TWaylandPresenter::~TWaylandPresenter() {
    if (Viewport) wp_viewport_destroy(Viewport);
    if (Layer) wl_subsurface_destroy(Layer);
    if (LayerSurface) wl_surface_destroy(LayerSurface);
    for (TBuffer* b : {&Buffers[0], &Buffers[1], &Colours[0], &Colours[1]}) {
        if (b->Handle) wl_buffer_destroy(b->Handle);
        if (b->Pixels) munmap(b->Pixels, b->Bytes);
    }
    if (Viewporter) wp_viewporter_destroy(Viewporter);
    if (Subcompositor) wl_subcompositor_destroy(Subcompositor);
    if (Compositor) wl_compositor_destroy(Compositor);
    if (Shm) wl_shm_destroy(Shm);
    if (Registry) wl_registry_destroy(Registry);
    if (Queue) {
        wl_display_flush(Display);
        wl_event_queue_destroy(Queue);
    }
}

bool TWaylandPresenter::FindSharedMemory(std::string& why) {
    // With a queue of its own, the presenter can dispatch its events without running SDL's
    // handlers.
    Queue = wl_display_create_queue(Display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(Display));
    if (!Queue || !wrapped) {
        if (wrapped) wl_proxy_wrapper_destroy(wrapped);
        why = "no Wayland event queue could be made";
        return false;
    }
    // Objects made through the wrapper start out on Queue. Setting the queue on the registry after
    // creating it would leave a gap in which its events could land on the default queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), Queue);
    Registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener listener{&TWaylandPresenter::Global,
                                               &TWaylandPresenter::GlobalRemoved};
    wl_registry_add_listener(Registry, &listener, this);
    // Global runs during this round trip, so Shm is set by the time it returns if the compositor
    // advertises wl_shm.
    if (wl_display_roundtrip_queue(Display, Queue) < 0 || !Shm) {
        why = "the compositor offers no shared memory (wl_shm)";
        return false;
    }
    return true;
}

void TWaylandPresenter::Global(void* data, wl_registry* registry, uint32_t name,
                               const char* interface, uint32_t version) {
    auto* self = static_cast<TWaylandPresenter*>(data);
    auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (!self->Shm && is(wl_shm_interface)) {
        self->Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (!self->Compositor && is(wl_compositor_interface)) {
        // A bind may not ask for more than is advertised, and 4 is enough for damage_buffer: an
        // advertised 6 binds as 4, a 3 stays 3 and the layer then uses surface coordinates.
        self->Compositor = static_cast<wl_compositor*>(wl_registry_bind(
            registry, name, &wl_compositor_interface, std::min<uint32_t>(version, 4)));
    } else if (!self->Subcompositor && is(wl_subcompositor_interface)) {
        self->Subcompositor = static_cast<wl_subcompositor*>(
            wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    } else if (!self->Viewporter && is(wp_viewporter_interface)) {
        self->Viewporter = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    }
}

// Nothing to do, but the function must exist: libwayland aborts when an event arrives for a null
// listener entry.
void TWaylandPresenter::GlobalRemoved(void*, wl_registry*, uint32_t) {}

// The data pointer is the TBuffer itself, so a buffer must not move once MakeBuffer has registered
// it. This runs only when Queue is dispatched, which Present does before choosing a buffer.
void TWaylandPresenter::Released(void* data, wl_buffer*) {
    static_cast<TBuffer*>(data)->Busy = false;
}

// Fills in buffer only on success; after a failure Handle is still null and a later present tries
// again.
bool TWaylandPresenter::MakeBuffer(TBuffer& buffer, int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * sizeof(Pixel);
    const int fd = memfd_create("sorvel-screen", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, off_t(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, int32_t(bytes));
    buffer.Handle = wl_shm_pool_create_buffer(
        pool, 0, width, height, width * int32_t(sizeof(Pixel)), WL_SHM_FORMAT_XRGB8888);
    // The wl_buffer keeps the pool's memory alive and the mapping does not need the descriptor, so
    // both can go at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer.Pixels = static_cast<Pixel*>(pixels);
    buffer.Bytes = bytes;
    static const wl_buffer_listener listener{&TWaylandPresenter::Released};
    wl_buffer_add_listener(buffer.Handle, &listener, &buffer);
    return true;
}

// Full-size buffers are made when first chosen. A failed allocation gives -1 just as two busy
// buffers do, and Present treats both alike.
int TWaylandPresenter::FreeBuffer() {
    const int chosen = Behind.Choose({Buffers[0].Busy, Buffers[1].Busy});
    if (chosen < 0) return -1;
    TBuffer& b = Buffers[size_t(chosen)];
    return b.Handle || MakeBuffer(b, W, H) ? chosen : -1;
}

void TWaylandPresenter::Present(TSurface& surface) {
    PixmanRegion& damage = surface.Damage;
    // The damage boxes become offsets into the mapped buffer, so anything outside W x H would
    // write beyond it.
    damage.IntersectRect(RECT{0, 0, W, H});
    if (damage.Empty()) return;
    // Releases that SDL's pump has read from the socket since the last present.
    wl_display_dispatch_queue_pending(Display, Queue);
    // Recorded before the colour path is tried: that path leaves both full-size buffers untouched,
    // and they must still receive these changes when the picture returns.
    Behind.Changed(damage);
    if (const std::optional<Pixel>& colour = surface.UniformColour()) {
        if (PresentColour(*colour)) {
            damage.Clear();
            return;
        }
    }
    const int chosen = FreeBuffer();
    if (chosen < 0) return;  // the damage waits for a buffer
    TBuffer* buffer = &Buffers[size_t(chosen)];
    // The buffer may have missed earlier presents, so the area copied comes from Behind and can be
    // larger than this present's damage.
    CopyArea(surface, buffer->Pixels, Behind.Stale(chosen));
    Behind.Filled(chosen);
    // Set before the commit hands the buffer over; from then until its release its pixels must not
    // be written.
    buffer->Busy = true;

    wl_surface_attach(Target, buffer->Handle, 0, 0);
    if (ShowsColour) {
        // The layer goes with this commit (it is synchronized with the window's surface), and
        // the window's surface shows the screen again, all of which changed.
        wl_surface_attach(LayerSurface, nullptr, 0, 0);
        wl_surface_commit(LayerSurface);
        damage.SetRect(RECT{0, 0, W, H});
        ShowsColour = false;
    }
    int count = 0;
    const pixman_box32_t* boxes = damage.Boxes(count);
    const bool inBuffer = DamagesBuffer(Target);
    auto add = [&](int x, int y, int w, int h) {
        if (inBuffer)
            wl_surface_damage_buffer(Target, x, y, w, h);
        else
            wl_surface_damage(Target, x, y, w, h);
    };
    if (count > MaxDamageRects) {
        const RECT r = damage.Bounds();
        add(r.left, r.top, r.right - r.left, r.bottom - r.top);
    } else {
        for (int i = 0; i < count; ++i)
            add(boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    }
    // The new buffer and its damage take effect together here; the flush then sends them without
    // waiting for SDL's next pump.
    wl_surface_commit(Target);
    wl_display_flush(Display);
    ShowsScreen = true;
    damage.Clear();
}

// Needs all three optional globals. Leaving early keeps HasLayer false, which turns PresentColour
// off, and the destructor frees any objects made by then.
void TWaylandPresenter::MakeColourLayer() {
    if (!Compositor || !Subcompositor || !Viewporter) return;
    LayerSurface = wl_compositor_create_surface(Compositor);
    Layer = wl_subcompositor_get_subsurface(Subcompositor, LayerSurface, Target);
    Viewport = wp_viewporter_get_viewport(Viewporter, LayerSurface);
    wl_region* nothing = wl_compositor_create_region(Compositor);
    if (!LayerSurface || !Layer || !Viewport || !nothing) {
        if (nothing) wl_region_destroy(nothing);
        return;
    }
    // Input goes through it to the window's surface, which SDL knows; SDL sets the pointer
    // only there.
    wl_surface_set_input_region(LayerSurface, nothing);
    wl_region_destroy(nothing);
    wl_subsurface_set_position(Layer, 0, 0);
    // Stretches the one-pixel buffer over the whole window.
    wp_viewport_set_destination(Viewport, W, H);
    // No buffer is attached yet, so the layer stays invisible until PresentColour gives it one.
    wl_surface_commit(LayerSurface);
    HasLayer = true;
}

bool TWaylandPresenter::PresentColour(Pixel colour) {
    // A subsurface shows only while its parent shows a buffer of its own.
    if (!HasLayer || !ShowsScreen) return false;
    // A compositor that reads a buffer whenever it draws (wlroots' pixman renderer) holds the
    // one shown until another replaces it; the other one is free then.
    TBuffer* free = !Colours[0].Busy ? &Colours[0] : !Colours[1].Busy ? &Colours[1] : nullptr;
    // False sends Present on to the full-size buffers with the damage intact. The 1 x 1 buffers
    // are made on first use.
    if (!free || (!free->Handle && !MakeBuffer(*free, 1, 1))) return false;
    free->Pixels[0] = colour;
    free->Busy = true;
    wl_surface_attach(LayerSurface, free->Handle, 0, 0);
    // The buffer's one pixel; in the layer's coordinates, all of the screen it is scaled over.
    if (DamagesBuffer(LayerSurface))
        wl_surface_damage_buffer(LayerSurface, 0, 0, 1, 1);
    else
        wl_surface_damage(LayerSurface, 0, 0, W, H);
    // The layer has to be committed before the window's surface. In the reverse order the colour
    // would wait for some later commit of the window.
    wl_surface_commit(LayerSurface);
    // The layer's state takes effect with the window's surface's next commit.
    wl_surface_commit(Target);
    wl_display_flush(Display);
    // Tells the next ordinary present to take the layer away and damage the whole window.
    ShowsColour = true;
    return true;
}
