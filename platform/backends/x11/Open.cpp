/*
 * Opens the X connection and builds the display on it; null if connecting fails.
 */
#include "platform/backends/OpenDisplay.h"
#include "platform/backends/x11/X11Display.h"

std::unique_ptr<TDisplay> OpenX11Display(std::string& reason) {
    std::unique_ptr<TX11Connection> x = TX11Connection::Open(reason);
    if (!x) return nullptr;
    return TX11Display::Make(std::move(x), reason);
}
