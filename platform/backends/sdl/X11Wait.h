#pragma once

#include <cstdint>

struct SDL_Window;
struct _XDisplay;

// Waits for the X server on SDL's own connection without SDL's event pump. Each pump asks
// Xlib several times whether anything has arrived, and every question is a read of the
// socket that finds nothing; a wait that ends at the program's own deadline needs none of
// them. The pump is left for when the server has sent something.
class TX11Wait {
public:
    // Whether window (SDL's) is on X11, so that its connection can be waited on; looked up
    // once per window.
    bool Usable(SDL_Window* window);

    // Sends what is buffered, then waits up to timeoutMs for the server: true when something
    // has arrived or is already queued (or the wait was interrupted, or the connection
    // failed), so SDL's pump has work; false when the time ran out with nothing to read.
    bool Wait(int timeoutMs);

private:
    _XDisplay* Connection = nullptr;
    uint32_t CheckedWindow = 0;  // SDL's id of the window looked at last; 0: none yet
};
