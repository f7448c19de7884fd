#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drawing/Colour.h"

struct SDL_Window;
struct SDL_Rect;
struct _XDisplay;
struct _XGC;

// Shows the screen surface on an SDL window on X11 from shared memory of our own: the surface
// lives in a segment the X server has attached, and a present is an XShmPutImage of each
// changed rectangle on SDL's connection, in order with everything else sent on it.
//
// SDL's framebuffer puts the same images, and then waits at every present for the server to
// have done them (a round trip, which wakes the program a second time and the server for one
// more request). Here a present only sends its puts. The server only reads the pixels; a put
// it gets to after the next frame has begun to be drawn shows part of that frame early, and
// the next present, sent as soon as that frame is drawn, covers every pixel the frame changed.
// So that the program never runs far ahead of a server that lags, every MaxUnconfirmed-th
// present first waits for the server to have done all before it.
class TX11Presenter {
public:
    // Presents sent, at most, before one waits for the server.
    static constexpr int MaxUnconfirmed = 8;

    // A presenter for window (on X11) at width x height pixels, or null (why says why) when
    // the server has no MIT-SHM, cannot attach the segment (a remote server, another IPC
    // namespace), or the window's pixels are not x8r8g8b8 as the surface stores them.
    static std::unique_ptr<TX11Presenter> Make(SDL_Window* window, int width, int height,
                                               std::string& why);
    // Waits for the server to be done with every put, and lets the segment go.
    ~TX11Presenter();
    TX11Presenter(const TX11Presenter&) = delete;
    TX11Presenter& operator=(const TX11Presenter&) = delete;

    int Width() const { return W; }
    int Height() const { return H; }
    // The pixels, Width() x Height(), rows Width() pixels apart.
    Pixel* Pixels() const { return Memory; }

    // Puts count rectangles of the pixels (all inside Width() x Height()) on the window.
    void Put(const SDL_Rect* rects, int count);

private:
    TX11Presenter(_XDisplay* display, unsigned long window, int width, int height);

    _XDisplay* Display;
    unsigned long Window;
    int W;
    int H;
    struct TSegment;  // Xlib's description of the segment, which the image points to
    std::unique_ptr<TSegment> Shared;
    int Segment = -1;  // the shared-memory id, until the segment is marked to go
    bool Attached = false;
    Pixel* Memory = nullptr;
    _XGC* Gc = nullptr;
    uint8_t Depth = 0;    // the window's
    int Unconfirmed = 0;  // presents sent since the last wait for the server
};
