#pragma once

#include <string>

typedef struct _XDisplay Display;

// A mapped, black top-level window of a test's own on an X server, as a screen saver makes
// for its display program, on a connection of its own. Id() is 0 when it could not be made.
class THostWindowOnX {
public:
    THostWindowOnX(const std::string& display, int x, int y, int width, int height);  // pixels
    ~THostWindowOnX();
    THostWindowOnX(const THostWindowOnX&) = delete;
    THostWindowOnX& operator=(const THostWindowOnX&) = delete;

    unsigned long Id() const { return Window; }
    // Destroys the window and waits until the server has done it.
    void Destroy();

private:
    Display* Dpy;
    unsigned long Window = 0;
};
