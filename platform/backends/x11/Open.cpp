#include "platform/backends/OpenDisplay.h"

// Stand-in until the X11 display is written.
std::unique_ptr<TDisplay> OpenX11Display(std::string& reason) {
    reason = "not built";
    return nullptr;
}
