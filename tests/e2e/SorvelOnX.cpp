/*
 * Drives the built program on a test's own X server and judges it from outside, by screenshots,
 * its window and its exit code. SetUp has to succeed first, because it makes the client X that the
 * screen and window checks look through. StartProgram hands the child process to the test, which
 * passes it on to the waits. Those that watch the screen poll through Eventually with probes that
 * also hold once the program has ended, so a crash is reported with its output at once and not
 * after HangLimit.
 */
#include "tests/e2e/SorvelOnX.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "animation/Wheel.h"

namespace e2e {

namespace {

// The X server's 0xRRGGBB for a wheel colour.
uint32_t ServerColour(COLORREF c) {
    // A COLORREF keeps red in its lowest byte, the server in its highest: 0x0000FF becomes
    // 0xFF0000.
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

}  // namespace

bool Eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!probe()) {
        // Checked only after a failed probe, so even a limit of zero gives the probe one try.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<uint32_t> LaterWheelColours() {
    std::vector<WheelEntry> wheel(2401);
    FillWheel(wheel.data(), int32_t(wheel.size()));
    std::vector<uint32_t> colours;
    // Starts at 1: the 2401 entries give 2400 colours, and IsWheelColour accepts Red by itself.
    for (size_t i = 1; i < wheel.size(); ++i) colours.push_back(ServerColour(PackColor(wheel[i])));
    return colours;
}

bool IsWheelColour(uint32_t colour) {
    // Built on the first call and kept, since polling probes call this again and again.
    static const std::vector<uint32_t> wheel = LaterWheelColours();
    return colour == Red || std::find(wheel.begin(), wheel.end(), colour) != wheel.end();
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", v);
    return buf;
}

TEnvironment ProgramEnvironment(const std::vector<std::string>& unset) {
    TEnvironment env;
    env.Unset = unset;
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options already set stay in front, joined by a colon; unset or empty ones add no stray
    // colon.
    env.Set["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                              "suppressions=" + SORVEL_LSAN_SUPPRESSIONS;
    return env;
}

void SorvelOnX::SetUp() {
    ASSERT_FALSE(Server.Name().empty()) << Server.Error();
    X = std::make_unique<TXClient>(Server.Name());
    ASSERT_TRUE(X->Connected()) << "cannot connect to " << Server.Name();
    ASSERT_TRUE(X->HasTestAndFixes()) << "the X server lacks XTEST or XFixes";
    // The pointer rests in the middle of the screen, over the program's window.
    X->MovePointer(Server.Width() / 2, Server.Height() / 2);
}

std::unique_ptr<TChildProcess> SorvelOnX::StartProgram() {
    TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    env.Set["DISPLAY"] = Server.Name();
    return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env,
                                           SIGKILL);
}

void SorvelOnX::ExpectFirstFrameRed(TChildProcess& program) {
    TScreenImage shot;
    const bool painted = Eventually([&] {
        shot = X->Screenshot();
        // A screen of mixed colours has no uniform colour, which also differs from Black, so it
        // ends the wait and fails at has_value() below.
        return shot.UniformColour() != Black || !program.Running();
    });
    ASSERT_TRUE(painted) << "nothing was drawn";
    ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
    const auto colour = shot.UniformColour();
    ASSERT_TRUE(colour.has_value()) << "the first frame is not one colour";
    EXPECT_EQ(Hex(*colour), Hex(Red));
}

void SorvelOnX::WaitForScreenChanges(TChildProcess& program, int count) {
    TScreenImage last = X->Screenshot();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(Eventually([&] {
            TScreenImage now = X->Screenshot();
            // `last` moves on only when a change is counted, so each change is measured against
            // the screen counted before it.
            if (now == last) return !program.Running();
            last = std::move(now);
            return true;
        })) << "the screen stopped changing";
        ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
    }
}

void SorvelOnX::ExpectExitCode(TChildProcess& program, int code) {
    const auto ended = program.WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value()) << "the program did not end: " << program.Output();
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, code, 0})) << program.Output();
}

unsigned long SorvelOnX::WindowOf(TChildProcess& program) {
    unsigned long window = 0;
    // The result is dropped on purpose: after a timeout `window` is still 0, which callers must
    // check for.
    Eventually([&] { return (window = X->WindowOfProcess(program.Pid())) != 0; });
    return window;
}

}  // namespace e2e
