#include "shell/SorvelApp.h"

#include "animation/SorvelWindow.h"

void SorvelApp::InitMainWindow() {
    // Both objects belong to the platform once they are handed to the frame and the
    // application; should the frame's constructor fail, the animation window goes with it.
    auto* client = new SorvelWindow(nullptr);
    TFrameWindow* frame;
    try {
        frame = new TFrameWindow(nullptr, nullptr, client, true, nullptr);
    } catch (...) {
        delete client;
        throw;
    }
    frame->Attr.X = FrameX;
    frame->Attr.Y = FrameY;
    frame->Attr.Style = FrameStyle;
    SetMainWindow(frame);
}

int OwlMain(int, char*[]) {
    SorvelApp app;
    return app.Run();
}
