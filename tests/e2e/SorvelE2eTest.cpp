// The built program on a private X server, driven the way a user and a window manager would:
// keys through XTEST, a close request, the pointer over the window; what it shows is read back
// from the server. Every wait is an upper bound for a hang, never a speed requirement.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "animation/Wheel.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/Xvfb.h"

namespace {

using namespace std::chrono_literals;

constexpr auto HangLimit = 30s;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Red = 0xFF0000;  // as the X server stores it: 0xRRGGBB
const char* const FailureText =
    "Exception #32747 (Could not load description string; <owl/except.rc> not bound?).";

// Retries `probe` until it holds or HangLimit passes.
bool Eventually(const std::function<bool()>& probe) {
    const auto end = std::chrono::steady_clock::now() + HangLimit;
    while (!probe()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The X server's 0xRRGGBB for a wheel colour.
uint32_t ServerColour(COLORREF c) {
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Wheel entries 1..2400 as the screen shows them.
std::vector<uint32_t> LaterWheelColours() {
    std::vector<WheelEntry> wheel(2401);
    FillWheel(wheel.data(), int32_t(wheel.size()));
    std::vector<uint32_t> colours;
    for (size_t i = 1; i < wheel.size(); ++i) colours.push_back(ServerColour(PackColor(wheel[i])));
    return colours;
}

// The environment the program runs in: no Wayland, and in a sanitizer build the leaks of
// libraries outside Sorvel suppressed.
TEnvironment ProgramEnvironment(const std::vector<std::string>& unset) {
    TEnvironment env;
    env.Unset = unset;
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env.Set["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                              "suppressions=" + SORVEL_LSAN_SUPPRESSIONS;
    return env;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", v);
    return buf;
}

class SorvelOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        X = std::make_unique<TXClient>(Server.Name());
        ASSERT_TRUE(X->Connected()) << "cannot connect to " << Server.Name();
        ASSERT_TRUE(X->HasTestAndFixes()) << "the X server lacks XTEST or XFixes";
        // The pointer rests in the middle of the screen, over the program's window.
        X->MovePointer(TXvfb::Width / 2, TXvfb::Height / 2);
    }

    std::unique_ptr<TChildProcess> StartProgram() {
        TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        env.Set["DISPLAY"] = Server.Name();
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env,
                                               SIGKILL);
    }

    // Waits for the program's first painted frame: the first screen that is not the black of
    // an empty X server must be red all over.
    void ExpectFirstFrameRed(TChildProcess& program) {
        TScreenImage shot;
        const bool painted = Eventually([&] {
            shot = X->Screenshot();
            return shot.UniformColour() != Black || !program.Running();
        });
        ASSERT_TRUE(painted) << "nothing was drawn";
        ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
        const auto colour = shot.UniformColour();
        ASSERT_TRUE(colour.has_value()) << "the first frame is not one colour";
        EXPECT_EQ(Hex(*colour), Hex(Red));
    }

    // Waits until the screen has changed `count` times. Once it has changed twice after a key
    // was sent (and the X server has handled the key), the program has taken the key from its
    // queue and gone on animating.
    void WaitForScreenChanges(TChildProcess& program, int count) {
        TScreenImage last = X->Screenshot();
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(Eventually([&] {
                TScreenImage now = X->Screenshot();
                if (now == last) return !program.Running();
                last = std::move(now);
                return true;
            })) << "the screen stopped changing";
            ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
        }
    }

    void ExpectExitCode(TChildProcess& program, int code) {
        const auto ended = program.WaitExit(HangLimit);
        ASSERT_TRUE(ended.has_value()) << "the program did not end";
        EXPECT_EQ(Describe(*ended), Describe(TExit{true, code, 0})) << program.Output();
    }

    TXvfb Server;
    std::unique_ptr<TXClient> X;  // closed before the server stops
};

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

INSTANTIATE_TEST_SUITE_P(Keys, SorvelKeyOnX,
                         ::testing::Values(XK_a, XK_Escape, XK_space, XK_Return, XK_F1, XK_Left,
                                           XK_Shift_L, XK_5));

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
    unsigned long window = 0;
    ASSERT_TRUE(Eventually([&] { return (window = X->WindowOfProcess(program->Pid())) != 0; }))
        << "no mapped top-level window carries the program's process id";
    X->RequestClose(window);
    ExpectExitCode(*program, 0);
}

// Nothing in a desktop resizes a full-screen window but a change of screen mode; the program
// must live through it and cover the screen again.
TEST_F(SorvelOnX, WindowResizedAwayAndBackIsCoveredAgain) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    unsigned long window = 0;
    ASSERT_TRUE(Eventually([&] { return (window = X->WindowOfProcess(program->Pid())) != 0; }));
    X->ResizeWindow(window, TXvfb::Width / 2, TXvfb::Height / 3);
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    X->ResizeWindow(window, TXvfb::Width, TXvfb::Height);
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
