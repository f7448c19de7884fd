#pragma once

#include <pixman.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backends/x11/PixelFormat.h"
#include "platform/drawing/Colour.h"

class TX11Connection;

// Memory for pixels: a shared-memory segment the X server attaches (MIT-SHM), or plain memory
// of the process where the server has no MIT-SHM or cannot reach the segment (a remote
// server, one in another IPC namespace). Either way its pages are untouched, so unwritten
// pixels cost no memory, and the address stays while the object lives.
class TPixelMemory {
public:
    // Throws std::bad_alloc when neither kind can be had.
    TPixelMemory(TX11Connection& x, size_t bytes, bool shared);
    ~TPixelMemory();
    TPixelMemory(const TPixelMemory&) = delete;
    TPixelMemory& operator=(const TPixelMemory&) = delete;

    void* Data() const { return Memory; }
    // The server's name for the segment once it has attached it; 0 when the memory is plain
    // (the first call waits for the server's answer to the attach).
    xcb_shm_seg_t Segment();
    // Gives the pages back: they read 0 when next touched.
    void Release();

private:
    TX11Connection& X;
    void* Memory = nullptr;
    size_t Bytes = 0;
    bool Mapped = false;  // plain memory, mmap'ed
    xcb_shm_seg_t Seg = 0;
    xcb_void_cookie_t Attach{};
    bool Answered = true;
};

// Shows a picture of ours on an X drawable: the pixels live in TPixelMemory, a present sends an
// image of each changed rectangle (from shared memory: a put of a few bytes that the server
// reads the pixels for; without: the pixels themselves) or, for rectangles of one colour, a
// fill the server does. Nothing waits for the server, except that every MaxUnconfirmed-th
// present waits for the server to have done the presents up to the one before, so the program
// never runs far ahead of a server that lags.
class TX11Presenter {
public:
    static constexpr int MaxUnconfirmed = 32;

    // A presenter for drawable, width x height pixels of format. Throws std::bad_alloc.
    TX11Presenter(TX11Connection& x, xcb_drawable_t drawable, const TPixelFormat& format, int width,
                  int height, bool shared = true);
    ~TX11Presenter();
    TX11Presenter(const TX11Presenter&) = delete;
    TX11Presenter& operator=(const TX11Presenter&) = delete;

    int Width() const { return W; }
    int Height() const { return H; }
    // The pixels, x8r8g8b8, Width() x Height(), rows Width() pixels apart. For a format with
    // alpha the pixels put have their alpha bits set where they are (no colour's bits).
    Pixel* Pixels() const { return static_cast<Pixel*>(Source.Data()); }
    // True iff the pixels reach the server through shared memory.
    bool SharedMemory() { return Source.Segment() != 0; }

    // Puts the pixels of the boxes (clipped to the picture) on the drawable, at the same place.
    void Put(const pixman_box32_t* boxes, int count);
    // Fills the boxes of the drawable with colour.
    void Fill(const pixman_box32_t* boxes, int count, Pixel colour);
    // Waits until the server has done everything sent so far.
    void Finish();
    // Gives the pixels' pages back (they read 0 afterwards), for a picture whose pixels wait
    // to be written again.
    void ReleasePixels() { Source.Release(); }

private:
    void PutShared(xcb_shm_seg_t segment, const pixman_box32_t& b);
    void PutPlain(const pixman_box32_t& b);
    void Pace();

    TX11Connection& X;
    xcb_drawable_t Drawable;
    TPixelFormat Format;
    int W;
    int H;
    TPixelMemory Source;
    std::unique_ptr<TPixelMemory> Converted;  // the pixels in the drawable's format, when not 24
    xcb_gcontext_t Gc = 0;
    uint32_t Foreground = 0;
    bool ForegroundSet = false;
    std::vector<uint8_t> Rows;  // an image being put without shared memory
    int Presents = 0;
    bool Pending = false;  // a confirmation was asked for
    xcb_get_input_focus_cookie_t Confirmation{};
};
