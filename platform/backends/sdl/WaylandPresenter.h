#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/backends/sdl/BufferDamage.h"
#include "platform/drawing/Surface.h"

struct SDL_Window;
struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;

// Shows the screen surface on an SDL window's Wayland surface through shared-memory buffers,
// presenting only what changed. SDL has no framebuffer of its own on Wayland: its window
// surface is a GL texture of the whole window, uploaded and drawn at every present. Here a
// present copies the damaged rectangles of the surface (ours, x8r8g8b8) into a wl_shm buffer
// of the same layout (XRGB8888) and commits it with exactly that damage; no GL is involved.
//
//   surface (ours) --damaged rects--> buffer A or B (shared with the compositor) --commit-->
//
// A buffer the compositor has not released yet is never written; TBufferDamage keeps what
// each buffer lacks, so a buffer that was skipped catches up on its next use. The second
// buffer is made only when the first is still held at a present (wlroots releases a
// shared-memory buffer as soon as it has read it, so under sway one is the rule).
//
// A screen of one colour (every colour tick) is shown by a layer over the window's surface
// instead: a subsurface showing a one-pixel buffer of that colour, scaled over the whole
// screen by wp_viewporter, so that a tick writes one pixel, not the screen. The screen buffers
// are brought up to date only when the screen is shown again, which hides the layer in the
// same commit. Without a subcompositor or the viewporter, every present uses the screen
// buffers.
//
// Events for the buffers and the shared-memory global go to a queue of our own, so SDL's
// dispatching never runs our listeners and ours never runs SDL's; SDL's event pump reads the
// socket, and Present dispatches what arrived for us without waiting.
class TWaylandPresenter {
public:
    // A presenter for window at width x height pixels, or null (why says why) when the
    // window has no Wayland surface or the compositor offers no shared memory.
    static std::unique_ptr<TWaylandPresenter> Make(SDL_Window* window, int width, int height,
                                                   std::string& why);
    ~TWaylandPresenter();
    TWaylandPresenter(const TWaylandPresenter&) = delete;
    TWaylandPresenter& operator=(const TWaylandPresenter&) = delete;

    int Width() const { return W; }
    int Height() const { return H; }

    // Shows surface.Damage (the surface has the presenter's size) and clears it. When every
    // buffer is still held by the compositor the damage stays for the next call.
    void Present(TSurface& surface);

private:
    struct TBuffer {
        wl_buffer* Handle = nullptr;
        Pixel* Pixels = nullptr;
        size_t Bytes = 0;
        bool Busy = false;  // held by the compositor
    };

    TWaylandPresenter(wl_display* display, wl_surface* surface, int width, int height);
    bool FindSharedMemory(std::string& why);
    bool MakeBuffer(TBuffer& buffer, int width, int height);
    // The layer for screens of one colour, when the compositor has what it needs.
    void MakeColourLayer();
    // Shows a screen of colour on the layer; false (nothing sent) when there is no layer or
    // the compositor holds both of its buffers.
    bool PresentColour(Pixel colour);
    // The buffer to fill for a present, made if need be; -1 when there is none.
    int FreeBuffer();
    static void Released(void* data, wl_buffer* buffer);
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemoved(void* data, wl_registry* registry, uint32_t name);

    wl_display* Display;
    wl_surface* Target;
    wl_event_queue* Queue = nullptr;
    wl_registry* Registry = nullptr;
    wl_shm* Shm = nullptr;
    wl_compositor* Compositor = nullptr;
    wl_subcompositor* Subcompositor = nullptr;
    wp_viewporter* Viewporter = nullptr;
    int W;
    int H;
    std::array<TBuffer, TBufferDamage::Count> Buffers;
    TBufferDamage Behind;
    wl_surface* LayerSurface = nullptr;
    wl_subsurface* Layer = nullptr;
    wp_viewport* Viewport = nullptr;
    bool HasLayer = false;
    std::array<TBuffer, 2> Colours;  // one pixel each
    bool ShowsColour = false;        // the layer is shown
    bool ShowsScreen = false;        // the window's surface has had a screen buffer
};
