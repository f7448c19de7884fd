/*
 * Tries Wayland, then X11, and gives both reasons to the display that shows nothing.
 */
#include "platform/backends/OpenDisplay.h"

std::unique_ptr<TDisplay> OpenDisplay() {
    std::string wayland, x11;
    if (auto display = OpenWaylandDisplay(wayland)) return display;
    if (auto display = OpenX11Display(x11)) return display;
    return MakeNoDisplay("Wayland: " + wayland + "; X11: " + x11);
}
