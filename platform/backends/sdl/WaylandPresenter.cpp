#include "platform/backends/sdl/WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

namespace {

// More damaged rectangles than this are committed as their bounding box.
constexpr int MaxDamageRects = 32;

// wl_surface.damage_buffer came with version 4 of the surface.
constexpr uint32_t DamageBufferVersion = 4;

// Copies the area of the surface into the buffer's pixels (same size, tightly packed).
void CopyArea(const TSurface& surface, Pixel* pixels, const PixmanRegion& area) {
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    if (count == 0) return;
    const size_t stride = size_t(surface.Width());
    const RECT bounds = area.Bounds();
    // Only the rows copied need what they hold pending written.
    const Pixel* settled = surface.SettleRows(bounds.top, bounds.bottom);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        const size_t bytes = size_t(b.x2 - b.x1) * sizeof(Pixel);
        for (int y = b.y1; y < b.y2; ++y)
            std::memcpy(pixels + size_t(y) * stride + size_t(b.x1),
                        settled + ptrdiff_t(y) * surface.Stride() + b.x1, bytes);
    }
}

}  // namespace

std::unique_ptr<TWaylandPresenter> TWaylandPresenter::Make(SDL_Window* window, int width,
                                                           int height, std::string& why) {
    SDL_SysWMinfo info;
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
    if (!presenter->FindSharedMemory(why)) return nullptr;
    return presenter;
}

TWaylandPresenter::TWaylandPresenter(wl_display* display, wl_surface* surface, int width,
                                     int height)
    : Display(display), Target(surface), W(width), H(height), Behind(RECT{0, 0, width, height}) {}

TWaylandPresenter::~TWaylandPresenter() {
    const size_t bytes = size_t(W) * size_t(H) * sizeof(Pixel);
    for (TBuffer& b : Buffers) {
        if (b.Handle) wl_buffer_destroy(b.Handle);
        if (b.Pixels) munmap(b.Pixels, bytes);
    }
    if (Shm) wl_shm_destroy(Shm);
    if (Registry) wl_registry_destroy(Registry);
    if (Queue) {
        wl_display_flush(Display);
        wl_event_queue_destroy(Queue);
    }
}

bool TWaylandPresenter::FindSharedMemory(std::string& why) {
    Queue = wl_display_create_queue(Display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(Display));
    if (!Queue || !wrapped) {
        if (wrapped) wl_proxy_wrapper_destroy(wrapped);
        why = "no Wayland event queue could be made";
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), Queue);
    Registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener listener{&TWaylandPresenter::Global,
                                               &TWaylandPresenter::GlobalRemoved};
    wl_registry_add_listener(Registry, &listener, this);
    if (wl_display_roundtrip_queue(Display, Queue) < 0 || !Shm) {
        why = "the compositor offers no shared memory (wl_shm)";
        return false;
    }
    return true;
}

void TWaylandPresenter::Global(void* data, wl_registry* registry, uint32_t name,
                               const char* interface, uint32_t /*version*/) {
    auto* self = static_cast<TWaylandPresenter*>(data);
    if (self->Shm || std::strcmp(interface, wl_shm_interface.name) != 0) return;
    self->Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void TWaylandPresenter::GlobalRemoved(void*, wl_registry*, uint32_t) {}

void TWaylandPresenter::Released(void* data, wl_buffer*) {
    static_cast<TBuffer*>(data)->Busy = false;
}

bool TWaylandPresenter::MakeBuffer(TBuffer& buffer) {
    const size_t bytes = size_t(W) * size_t(H) * sizeof(Pixel);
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
    buffer.Handle = wl_shm_pool_create_buffer(pool, 0, W, H, W * int32_t(sizeof(Pixel)),
                                              WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer.Pixels = static_cast<Pixel*>(pixels);
    static const wl_buffer_listener listener{&TWaylandPresenter::Released};
    wl_buffer_add_listener(buffer.Handle, &listener, &buffer);
    return true;
}

int TWaylandPresenter::FreeBuffer() {
    const int chosen = Behind.Choose({Buffers[0].Busy, Buffers[1].Busy});
    if (chosen < 0) return -1;
    TBuffer& b = Buffers[size_t(chosen)];
    return b.Handle || MakeBuffer(b) ? chosen : -1;
}

void TWaylandPresenter::Present(TSurface& surface) {
    PixmanRegion& damage = surface.Damage;
    damage.IntersectRect(RECT{0, 0, W, H});
    if (damage.Empty()) return;
    // Releases that SDL's pump has read from the socket since the last present.
    wl_display_dispatch_queue_pending(Display, Queue);
    Behind.Changed(damage);
    const int chosen = FreeBuffer();
    if (chosen < 0) return;  // the damage waits for a buffer
    TBuffer* buffer = &Buffers[size_t(chosen)];
    CopyArea(surface, buffer->Pixels, Behind.Stale(chosen));
    Behind.Filled(chosen);
    buffer->Busy = true;

    wl_surface_attach(Target, buffer->Handle, 0, 0);
    int count = 0;
    const pixman_box32_t* boxes = damage.Boxes(count);
    const bool inBuffer =
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(Target)) >= DamageBufferVersion;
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
    wl_surface_commit(Target);
    wl_display_flush(Display);
    damage.Clear();
}
