// TSdlDisplay inside a window handed to it as XScreenSaver hands one (XSCREENSAVER_WINDOW),
// on a private Xvfb: the window's size is the screen size, the screen is that window's
// pixels, and no message box is opened where nobody could see or answer it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backends/sdl/SdlDisplay.h"
#include "tests/e2e/HostWindowOnX.h"
#include "tests/e2e/Xvfb.h"

namespace {

class SdlDisplayInHostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        Host = std::make_unique<THostWindowOnX>(Server.Name(), 40, 30, 320, 200);
        ASSERT_NE(Host->Id(), 0u);
        setenv("DISPLAY", Server.Name().c_str(), 1);
        setenv("XSCREENSAVER_WINDOW", std::to_string(Host->Id()).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { unsetenv("XSCREENSAVER_WINDOW"); }

    TXvfb Server{640, 480};
    std::unique_ptr<THostWindowOnX> Host;
};

TEST_F(SdlDisplayInHostWindow, ScreenIsTheHostWindowAndNoBoxIsOpened) {
    TSdlDisplay display;
    ASSERT_EQ(display.NoDisplayReason(), "");
    EXPECT_EQ(display.ScreenWidth(), 320);
    EXPECT_EQ(display.ScreenHeight(), 200);
    display.OpenWindow();
    ASSERT_NE(display.Screen(), nullptr);
    EXPECT_EQ(display.Screen()->Width(), 320);
    EXPECT_EQ(display.Screen()->Height(), 200);

    testing::internal::CaptureStderr();
    EXPECT_EQ(display.MessageBox("Unhandled Exception", "It failed.\nOK to Resume?",
                                 TMessageBoxButtons::YesNo),
              TMessageBoxResult::No);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unhandled Exception\nIt failed.\nOK to Resume?\n"), std::string::npos)
        << err;
    display.CloseWindow();
}

}  // namespace
