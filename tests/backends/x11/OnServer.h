#pragma once

// What the X11 display's tests share: a display opened on a test's own server, and the
// server's screen read back and compared with a surface, the first wrong pixel named.
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/x11/X11Display.h"

class TSurface;

namespace x11test {

// The environment the display reads, pointed at the server named `display`.
void UseServer(const std::string& display);

// The display on the server DISPLAY names; fails the test when there is none.
std::unique_ptr<TX11Display> OpenOn(const std::string& display);

// The root window's pixels as 0x00RRGGBB, each channel the top 8 bits of the server's value.
struct TRootImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};
TRootImage ReadRoot(const std::string& display);

// The pixel value v of a visual with these masks, read back as ReadRoot reads it.
uint32_t AsRead(uint32_t v, uint32_t red, uint32_t green, uint32_t blue);

// The first pixel of the area (left, top, width x height of the root) where the server
// differs from `expected` (the colour each area pixel should read, row after row); empty when
// they agree. Waits up to 10 s for the server to have done what it was sent.
std::string ServerDifference(const std::string& display, int left, int top, int width, int height,
                             const std::vector<uint32_t>& expected);

// The surface's pixels as a server of this pixel format shows them.
std::vector<uint32_t> AsShown(const TSurface& s, const TPixelFormat& format);

// What a forked child wrote into fd until every writer closed it; fd is closed then.
std::string ReadToEnd(int fd);

// Waits for the display's next event up to 20 s away.
std::optional<TDisplayEvent> NextEvent(TX11Display& display);
// Takes what the display has to say until it is quiet for a moment.
void Drain(TX11Display& display);

}  // namespace x11test
