#include "platform/backends/OpenDisplay.h"

// Stand-in until the display that shows nothing is written.
std::unique_ptr<TDisplay> MakeNoDisplay(const std::string&) {
    return nullptr;
}
