/*
 * Holds the single process-wide state record that the accessors read and change.
 */
#include "platform/Process.h"

namespace {
TProcessState State;
}

TProcessState& Process() {
    return State;
}
TDisplay* CurrentDisplay() {
    return State.Display;
}
void SetCurrentDisplay(TDisplay* display) {
    State.Display = display;
}
