/*
 * Puts a filtering handler in front of Xlib's process-wide one and keeps the old one for other
 * errors.
 */
#include "tests/e2e/XErrors.h"

#include <X11/Xlib.h>

namespace {

XErrorHandler Previous = nullptr;

int OnError(Display* display, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
    return Previous ? Previous(display, e) : 0;
}

}  // namespace

void TolerateVanishedWindows() {
    // A second installation would make OnError its own Previous and recurse without end.
    if (!Previous) Previous = XSetErrorHandler(OnError);
}
