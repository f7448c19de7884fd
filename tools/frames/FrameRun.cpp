/*
 * Makes its in-memory display the process's current one from construction to destruction, so that
 * RunProgram runs against it.
 */
#include "tools/frames/FrameRun.h"

#include "platform/Process.h"
#include "shell/ProgramEntry.h"

TFrameRun::TFrameRun(int width, int height) : Display(width, height) {
    SetCurrentDisplay(&Display);
}

TFrameRun::~TFrameRun() {
    SetCurrentDisplay(nullptr);
}

int TFrameRun::Run() {
    return RunProgram();
}

SorvelWindow* TFrameRun::Animation() {
    return RunningAnimation();
}
