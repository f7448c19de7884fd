#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backends/wayland/Handles.h"
#include "platform/drawing/Colour.h"

// A buffer of width x height 32-bit pixels in memory shared with the compositor (a memfd),
// rows tightly packed. Busy from the commit that shows it until the compositor releases it;
// a busy buffer is never written.
class TShmBuffer {
public:
    TShmBuffer() = default;
    ~TShmBuffer();
    TShmBuffer(const TShmBuffer&) = delete;
    TShmBuffer& operator=(const TShmBuffer&) = delete;

    // Makes the buffer (XRGB8888 or ARGB8888); false when memory or the compositor refused.
    // A buffer made before is dropped first.
    bool Make(wl_shm* shm, int width, int height, uint32_t format);
    void Drop();

    bool Made() const { return Handle != nullptr; }
    wl_buffer* Buffer() const { return Handle; }
    Pixel* Pixels() const { return Mapped; }
    int Width() const { return W; }
    int Height() const { return H; }
    bool Busy() const { return Held; }
    // Call when committing it: the compositor holds it until it sends release.
    void MarkBusy() { Held = true; }

private:
    static void Released(void* data, wl_buffer* buffer);

    wl_buffer* Handle = nullptr;
    Pixel* Mapped = nullptr;
    size_t Bytes = 0;
    int W = 0, H = 0;
    bool Held = false;
};
