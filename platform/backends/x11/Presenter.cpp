/*
 * Gets pixels and solid fills onto an X drawable. TPixelMemory holds the picture, in a shared
 * segment if possible and otherwise in private pages; Put sends clipped boxes from it through
 * PutShared or PutPlain, depending on whether the server attached the segments. Fill draws
 * rectangles on the server and leaves the pixel memory as it was. Put and Fill both pass through
 * Pace, which limits how far the program runs ahead of the server.
 */
#include "platform/backends/x11/Presenter.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <new>

#include "platform/backends/x11/Connection.h"

TPixelMemory::TPixelMemory(TX11Connection& x, size_t bytes, bool shared) : X(x), Bytes(bytes) {
    if (shared && x.HasShm()) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id >= 0) {
            void* memory = shmat(id, nullptr, 0);
            // shmat reports failure with -1, not null.
            if (memory != reinterpret_cast<void*>(-1)) {
                Memory = memory;
                Seg = xcb_generate_id(x.Get());
                // The attach is sent without waiting; Segment collects the answer when first
                // asked. The final 1 makes the server's attachment read-only.
                Attach = xcb_shm_attach_checked(x.Get(), Seg, uint32_t(id), 1);
                Answered = false;
            }
            // Marked to go at once: it goes when the last of the two sides lets go, however
            // the process ends. The server attaches it all the same.
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    // Reached with no memory when sharing was not wanted or the segment could not be made. If the
    // server refuses the segment later, the process goes on using it as ordinary memory.
    if (!Memory) {
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        Memory = memory;
        Mapped = true;
    }
}

TPixelMemory::~TPixelMemory() {
    // A segment the server refused is not detached: that would be an error of its own.
    if (Seg && Segment()) xcb_shm_detach(X.Get(), Seg);
    // Mapped tells which call gave the memory, and so which one must give it back.
    if (Mapped)
        munmap(Memory, Bytes);
    else if (Memory)
        shmdt(Memory);
}

void TPixelMemory::Release() {
    // A shared segment's pages are freed for both sides; the server reads only what is put
    // after they were written again.
    madvise(Memory, Bytes, Mapped ? MADV_DONTNEED : MADV_REMOVE);
}

xcb_shm_seg_t TPixelMemory::Segment() {
    if (!Answered) {
        // The cookie's answer can be collected just once, so later calls return the remembered
        // Seg.
        Answered = true;
        if (!X.Check(Attach)) {
            // Never attached: nothing to detach.
            Seg = 0;
        }
    }
    return Seg;
}

TX11Presenter::TX11Presenter(TX11Connection& x, xcb_drawable_t drawable, const TPixelFormat& format,
                             int width, int height, bool shared)
    : X(x),
      Drawable(drawable),
      Format(format),
      W(width),
      H(height),
      Source(x, size_t(width) * size_t(height) * sizeof(Pixel), shared) {
    // A second buffer is needed only if the colour bits differ from the surface's. A format that
    // merely adds alpha is served from Source, with the bits set in place.
    if (!Format.SurfaceColours() && x.HasShm() && shared)
        Converted =
            std::make_unique<TPixelMemory>(x, Format.RowBytes(width) * size_t(height), true);
    Gc = xcb_generate_id(x.Get());
    const uint32_t noExposures = 0;
    xcb_create_gc(x.Get(), Gc, drawable, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

TX11Presenter::~TX11Presenter() {
    xcb_free_gc(X.Get(), Gc);
    if (Pending) {
        // The outstanding answer is taken so that it does not stay queued in the connection.
        std::free(xcb_get_input_focus_reply(X.Get(), Confirmation, nullptr));
        Pending = false;
    }
}

// Counts calls of Put and Fill, not boxes. The 32nd call sends the first request; the 64th waits
// for its answer, which shows that calls 1 to 31 are done, because the server handles a
// connection's requests in order. Then it sends the next request.
void TX11Presenter::Pace() {
    if (++Presents < MaxUnconfirmed) return;
    Presents = 0;
    // The answer to the request sent MaxUnconfirmed presents ago is surely there by now, or
    // the server lags and is waited for.
    if (Pending) X.Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply, Confirmation);
    Confirmation = xcb_get_input_focus(X.Get());
    Pending = true;
}

void TX11Presenter::Finish() {
    // The older answer is collected first; the new round trip then covers everything sent before
    // it.
    if (Pending) X.Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply, Confirmation);
    Pending = false;
    X.Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply, xcb_get_input_focus(X.Get()));
}

void TX11Presenter::Put(const pixman_box32_t* boxes, int count) {
    if (count <= 0) return;
    Pace();
    TPixelMemory* shown = Converted ? Converted.get() : &Source;
    // Both buffers must be attached for the shared path. If either was refused, the segment is 0
    // and the rows travel inside the requests.
    const xcb_shm_seg_t segment = Source.Segment() ? shown->Segment() : 0;
    for (int i = 0; i < count; ++i) {
        pixman_box32_t b = boxes[i];
        // Clipping keeps the reads below inside the pixel memory, which holds exactly W x H
        // pixels.
        b.x1 = std::max(b.x1, 0);
        b.y1 = std::max(b.y1, 0);
        b.x2 = std::min(b.x2, W);
        b.y2 = std::min(b.y2, H);
        if (b.x1 >= b.x2 || b.y1 >= b.y2) continue;
        if (segment)
            PutShared(segment, b);
        else
            PutPlain(b);
    }
}

void TX11Presenter::PutShared(xcb_shm_seg_t segment, const pixman_box32_t& b) {
    // The bits are set in Source itself, so after a put Pixels() has them too; code that compares
    // pixels must allow for that.
    if (Format.AlphaMask && !Converted) {
        Pixel* source = Pixels();
        for (int y = b.y1; y < b.y2; ++y) {
            Pixel* row = source + size_t(y) * size_t(W);
            for (int x = b.x1; x < b.x2; ++x) row[x] |= Format.AlphaMask;
        }
    } else if (Converted) {
        // The box is converted to its own place in a full-size image, so source and target offsets
        // stay equal. Rows are RowBytes(W) apart: 101 pixels of 2 bytes take 204 bytes, not 202.
        const Pixel* source = Pixels();
        auto* out = static_cast<uint8_t*>(Converted->Data());
        const size_t rowBytes = Format.RowBytes(W);
        for (int y = b.y1; y < b.y2; ++y)
            Format.ConvertRow(
                source + size_t(y) * size_t(W) + size_t(b.x1), b.x2 - b.x1,
                out + size_t(y) * rowBytes + size_t(b.x1) * size_t(Format.BytesPerPixel));
    }
    xcb_shm_put_image(X.Get(), Drawable, Gc, uint16_t(W), uint16_t(H), uint16_t(b.x1),
                      uint16_t(b.y1), uint16_t(b.x2 - b.x1), uint16_t(b.y2 - b.y1), int16_t(b.x1),
                      int16_t(b.y1), Format.Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
}

void TX11Presenter::PutPlain(const pixman_box32_t& b) {
    const int width = b.x2 - b.x1;
    const size_t rowBytes = Format.RowBytes(width);
    // What fits in one request, less its header.
    const size_t limit = size_t(xcb_get_maximum_request_length(X.Get())) * 4 - 64;
    // The server's limit counts units of 4 bytes. A limit of 65535 units leaves 262076 bytes,
    // which is 34 rows of 1920 pixels at 4 bytes. At least one row is sent, and the cap of 4096
    // bounds the buffer.
    const int rowsPerPut = int(std::max<size_t>(1, std::min<size_t>(limit / rowBytes, 4096)));
    const Pixel* source = Pixels();
    for (int top = b.y1; top < b.y2; top += rowsPerPut) {
        const int rows = std::min(rowsPerPut, b.y2 - top);
        // Rows holds just the box, packed to its own width rather than W. It can be refilled for
        // the next strip because libxcb is done with the data when xcb_put_image returns.
        Rows.resize(rowBytes * size_t(rows));
        for (int r = 0; r < rows; ++r)
            Format.ConvertRow(source + size_t(top + r) * size_t(W) + size_t(b.x1), width,
                              Rows.data() + size_t(r) * rowBytes);
        xcb_put_image(X.Get(), XCB_IMAGE_FORMAT_Z_PIXMAP, Drawable, Gc, uint16_t(width),
                      uint16_t(rows), int16_t(b.x1), int16_t(top), 0, Format.Depth,
                      uint32_t(Rows.size()), Rows.data());
    }
    // The image is large only for a whole screen; it is not kept between presents.
    if (Rows.capacity() > (size_t(1) << 20)) std::vector<uint8_t>().swap(Rows);
}

void TX11Presenter::Fill(const pixman_box32_t* boxes, int count, Pixel colour) {
    if (count <= 0) return;
    Pace();
    const uint32_t value = Format.Convert(colour);
    // The colour is sent only when it differs from the last one, as the graphics context keeps it
    // between fills. Nothing else may change this context's foreground, or Foreground would no
    // longer match it.
    if (!ForegroundSet || value != Foreground) {
        xcb_change_gc(X.Get(), Gc, XCB_GC_FOREGROUND, &value);
        Foreground = value;
        ForegroundSet = true;
    }
    // Rectangles go out in batches of 64 from the stack: 150 boxes make requests of 64, 64 and 22.
    xcb_rectangle_t rects[64];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        // An inverted box must not reach the casts below, where a width of -1 would become 65535.
        if (b.x1 >= b.x2 || b.y1 >= b.y2) continue;
        rects[used++] = xcb_rectangle_t{
            int16_t(std::clamp(b.x1, -32768, 32767)), int16_t(std::clamp(b.y1, -32768, 32767)),
            uint16_t(std::min(b.x2 - b.x1, 65535)), uint16_t(std::min(b.y2 - b.y1, 65535))};
        if (used == 64) {
            xcb_poly_fill_rectangle(X.Get(), Drawable, Gc, uint32_t(used), rects);
            used = 0;
        }
    }
    if (used) xcb_poly_fill_rectangle(X.Get(), Drawable, Gc, uint32_t(used), rects);
}
