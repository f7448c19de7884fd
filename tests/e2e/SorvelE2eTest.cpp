// The built program on a private X server, driven the way a user and a window manager would:
// keys through XTEST, a close request, the pointer over the window; what it shows is read back
// from the server. Every wait is an upper bound for a hang, never a speed requirement.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "tests/e2e/SorvelOnX.h"

namespace {

using namespace e2e;

const char* const FailureText =
    "Exception #32747 (Could not load description string; <owl/except.rc> not bound?).";

TEST_F(SorvelOnX, FirstFrameIsRedThenTheScreenGlidesThroughTheWheel) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const std::vector<uint32_t> wheel = LaterWheelColours();
    uint32_t later = Red;
    ASSERT_TRUE(Eventually([&] {
        const auto colour = X->Screenshot().UniformColour();
        if (colour && *colour != Red) later = *colour;
        return later != Red || !program->Running();
    })) << "the screen never showed another single colour";
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_NE(std::find(wheel.begin(), wheel.end(), later), wheel.end())
        << Hex(later) << " is no colour of the wheel";
}

// Any key that is not a system key ends the program, whatever it is.
class SorvelKeyOnX : public SorvelOnX, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(SorvelKeyOnX, KeyPressEndsTheProgramWithExitCodeZero) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    X->TapKey(GetParam());
    ExpectExitCode(*program, 0);
}

// The name of a pressed key in the test's name.
std::string KeyName(unsigned long keysym) {
    switch (keysym) {
        case XK_a:
            return "A";
        case XK_Escape:
            return "Escape";
        case XK_space:
            return "Space";
        case XK_Return:
            return "Return";
        case XK_F1:
            return "F1";
        case XK_Left:
            return "Left";
        case XK_Shift_L:
            return "LeftShift";
        case XK_5:
            return "Digit5";
    }
    return "Keysym" + std::to_string(keysym);
}

INSTANTIATE_TEST_SUITE_P(Keys, SorvelKeyOnX,
                         ::testing::Values(XK_a, XK_Escape, XK_space, XK_Return, XK_F1, XK_Left,
                                           XK_Shift_L, XK_5),
                         [](const testing::TestParamInfo<unsigned long>& i) {
                             return KeyName(i.param);
                         });

TEST_F(SorvelOnX, AltKeysAndF10DoNotEndTheProgram) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    X->TapKey(XK_a, {XK_Alt_L});
    X->TapKey(XK_F10);
    X->TapKey(XK_Alt_L);
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 3));
    EXPECT_TRUE(program->Running());
    X->TapKey(XK_b);
    ExpectExitCode(*program, 0);
}

TEST_F(SorvelOnX, CloseRequestFromTheWindowManagerEndsTheProgramWithExitCodeZero) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const unsigned long window = WindowOf(*program);
    ASSERT_NE(window, 0u) << "no mapped top-level window carries the program's process id";
    X->RequestClose(window);
    ExpectExitCode(*program, 0);
}

// Nothing in a desktop resizes a full-screen window but a change of screen mode; the program
// must live through it and cover the screen again.
TEST_F(SorvelOnX, WindowResizedAwayAndBackIsCoveredAgain) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const unsigned long window = WindowOf(*program);
    ASSERT_NE(window, 0u);
    X->ResizeWindow(window, Server.Width() / 2, Server.Height() / 3);
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    X->ResizeWindow(window, Server.Width(), Server.Height());
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    EXPECT_TRUE(Eventually([&] {
        const auto colour = X->Screenshot().UniformColour();
        return (colour && *colour != Black) || !program->Running();
    })) << "the screen is not covered by one colour again";
    ASSERT_TRUE(program->Running()) << program->Output();
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

TEST_F(SorvelOnX, PointerOverTheWindowIsInvisibleOnceItHasPainted) {
    // The server's own cursor is visible: the check below can tell the two apart.
    ASSERT_FALSE(X->Cursor().FullyTransparent());
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    TCursorImage cursor;
    EXPECT_TRUE(Eventually([&] {
        cursor = X->Cursor();
        return cursor.FullyTransparent();
    })) << "the pointer over the window stays visible";
    EXPECT_EQ(cursor.Width, 32);
    EXPECT_EQ(cursor.Height, 32);
    EXPECT_EQ(cursor.HotX, 0);
    EXPECT_EQ(cursor.HotY, 0);
}

TEST(SorvelWithoutDisplay, StartUpFailureIsReportedTwiceAndEndsWithMinusOne) {
    const TEnvironment env = ProgramEnvironment(
        {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
    TChildProcess program(SORVEL_PROGRAM, {}, env, SIGKILL);
    const auto ended = program.WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value()) << "the program did not end: " << program.Output();
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, 255, 0}));
    const std::string output = program.Output();
    size_t shown = 0;
    for (size_t at = output.find(FailureText); at != std::string::npos;
         at = output.find(FailureText, at + 1))
        ++shown;
    EXPECT_EQ(shown, 2u) << "once for each of the two failure boxes; standard error:\n" << output;
}

}  // namespace
