#include "tools/frames/FrameRun.h"

#include "platform/Process.h"
#include "platform/windows/Application.h"

TFrameRun::TFrameRun(int width, int height) : Display(width, height) {
    SetCurrentDisplay(&Display);
}

TFrameRun::~TFrameRun() {
    SetCurrentDisplay(nullptr);
}

int TFrameRun::Run() {
    char name[] = "sorvel";
    char* argv[] = {name, nullptr};
    return OwlStart(1, argv);
}

SorvelWindow* TFrameRun::Animation() {
    TApplication* app = CurrentApplication();
    if (!app || !app->GetMainWindow()) return nullptr;
    return dynamic_cast<SorvelWindow*>(app->GetMainWindow()->GetClientWindow());
}
