#include "shell/SorvelApp.h"

#include <memory>

#include "animation/SorvelWindow.h"

void SorvelApp::InitMainWindow() {
    // Both objects belong to the platform once the frame has taken the animation window as
    // its client; should the frame's construction fail, the animation window goes with it.
    auto client = std::make_unique<SorvelWindow>(nullptr);
    auto* frame = new TFrameWindow(nullptr, nullptr, client.get(), true, nullptr);
    client.release();
    frame->Attr.X = FrameX;
    frame->Attr.Y = FrameY;
    frame->Attr.Style = FrameStyle;
    SetMainWindow(frame);
}

int OwlMain(int, char*[]) {
    SorvelApp app;
    return app.Run();
}
