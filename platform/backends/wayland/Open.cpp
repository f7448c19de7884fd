#include "platform/backends/OpenDisplay.h"

// Stand-in until the Wayland display is written.
std::unique_ptr<TDisplay> OpenWaylandDisplay(std::string& reason) {
    reason = "not built";
    return nullptr;
}
