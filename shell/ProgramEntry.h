#pragma once

#include "animation/SorvelWindow.h"
#include "platform/windows/Application.h"

// The two ends of a whole program run on the current display (the headless one, for the
// tests and the frames tool).

// Runs the program as the process starts it, with no arguments, to its end; returns the
// status OwlStart returned.
inline int RunProgram() {
    char name[] = "sorvel";
    char* argv[] = {name, nullptr};
    return OwlStart(1, argv);
}

// The animation window of the running program, or null outside a run.
inline SorvelWindow* RunningAnimation() {
    TApplication* app = CurrentApplication();
    if (!app || !app->GetMainWindow()) return nullptr;
    return dynamic_cast<SorvelWindow*>(app->GetMainWindow()->GetClientWindow());
}
