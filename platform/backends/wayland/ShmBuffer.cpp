/*
 * Backs a wl_buffer with a memfd mapped into this process, so pixels written here are what the
 * compositor reads; the release event ends the busy state.
 */
#include "platform/backends/wayland/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

TShmBuffer::~TShmBuffer() {
    Drop();
}

void TShmBuffer::Drop() {
    if (Handle) wl_buffer_destroy(Handle);
    if (Mapped) munmap(Mapped, Bytes);
    Handle = nullptr;
    Mapped = nullptr;
    Bytes = 0;
    W = H = 0;
    // A destroyed wl_buffer gets no release event, so a flag left set would make the next buffer
    // busy for good.
    Held = false;
}

bool TShmBuffer::Make(wl_shm* shm, int width, int height, uint32_t format) {
    Drop();
    if (width <= 0 || height <= 0) return false;
    const size_t bytes = size_t(width) * size_t(height) * sizeof(Pixel);
    if (bytes > size_t(INT32_MAX)) return false;  // a pool's size is a 32-bit int
    const int fd = memfd_create("sorvel-buffer", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, off_t(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    Handle =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * int32_t(sizeof(Pixel)), format);
    // The buffer keeps the pool's memory alive, and libwayland sent a duplicate of fd, so neither
    // is needed past here.
    wl_shm_pool_destroy(pool);
    close(fd);
    Mapped = static_cast<Pixel*>(pixels);
    Bytes = bytes;
    W = width;
    H = height;
    // Static because libwayland stores the pointer to the listener, not a copy.
    static const wl_buffer_listener events{&TShmBuffer::Released};
    wl_buffer_add_listener(Handle, &events, this);
    return true;
}

void TShmBuffer::Released(void* data, wl_buffer*) {
    static_cast<TShmBuffer*>(data)->Held = false;
}
