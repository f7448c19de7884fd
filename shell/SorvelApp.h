#pragma once

#include "platform/windows/Application.h"

// The application: builds the animation window and the borderless frame that hosts it.
class SorvelApp : public TApplication {
public:
    SorvelApp() : TApplication(nullptr, GlobalModule(), nullptr) {}

protected:
    void InitMainWindow() override;
};

// Where the frame's top-left corner lies, relative to the screen's, and its style: visible,
// with a thin dialog frame and nothing else (no caption, menu or sizing border).
constexpr int FrameX = -3;
constexpr int FrameY = -9;
constexpr uint32_t FrameStyle = WS_VISIBLE | WS_DLGFRAME;
