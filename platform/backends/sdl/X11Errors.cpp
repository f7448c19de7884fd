#include "platform/backends/sdl/X11Errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace {

struct TErrorState {
    XErrorHandler Previous = nullptr;  // Xlib's own, which ends the process
    std::vector<unsigned long> OwnWindows;
    TX11ErrorTrap* Trap = nullptr;  // the innermost trap alive
    Display* TrapDisplay = nullptr;
    unsigned long TrapFirst = 0;
};
TErrorState State;

bool NamesGoneWindow(const XErrorEvent& e) {
    return e.error_code == BadWindow || e.error_code == BadDrawable;
}

int OnError(Display* display, XErrorEvent* e) {
    if (NamesGoneWindow(*e)) {
        const auto& own = State.OwnWindows;
        if (std::find(own.begin(), own.end(), e->resourceid) != own.end()) return 0;
        if (State.Trap && display == State.TrapDisplay && e->serial >= State.TrapFirst) return 0;
    }
    return State.Previous ? State.Previous(display, e) : 0;
}

}  // namespace

namespace X11Errors {

void Install() {
    if (State.Previous) return;
    State.Previous = XSetErrorHandler(OnError);
}

void NoteOwnWindow(unsigned long window) {
    auto& own = State.OwnWindows;
    if (window && std::find(own.begin(), own.end(), window) == own.end()) own.push_back(window);
}

}  // namespace X11Errors

// The trap's state lives in the handler's, so the handler finds it without a search; a trap
// made inside another puts the outer one back when it ends.
TX11ErrorTrap::TX11ErrorTrap(Display* display)
    : Dpy(display), FirstRequest(NextRequest(display)), Outer(nullptr) {
    X11Errors::Install();
    Outer = State.Trap;
    State.Trap = this;
    State.TrapDisplay = Dpy;
    State.TrapFirst = FirstRequest;
}

TX11ErrorTrap::~TX11ErrorTrap() {
    // Errors of requests without a reply arrive only after a round trip.
    XSync(Dpy, False);
    State.Trap = Outer;
    if (Outer) {
        State.TrapDisplay = Outer->Dpy;
        State.TrapFirst = Outer->FirstRequest;
    }
}
