#pragma once

// What the end-to-end tests share: waiting without a speed requirement, the program's
// environment, and the fixture that gives each test its own X server with a client on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/Xvfb.h"

namespace e2e {

using namespace std::chrono_literals;

// Every wait is an upper bound for a hang, never a speed requirement.
constexpr std::chrono::milliseconds HangLimit = 30s;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Red = 0xFF0000;  // as the X server stores it: 0xRRGGBB

// Retries `probe` until it holds or `limit` passes.
bool Eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit = HangLimit);

// Wheel entries 1..2400 as the screen shows them.
std::vector<uint32_t> LaterWheelColours();
bool IsWheelColour(uint32_t colour);

std::string Hex(uint32_t v);

// The environment the program runs in: no Wayland, and in a sanitizer build the leaks of
// libraries outside Sorvel suppressed.
TEnvironment ProgramEnvironment(const std::vector<std::string>& unset);

// A test with its own X server of the given size and a client connected to it, the pointer
// resting in the middle of the screen.
class SorvelOnX : public ::testing::Test {
protected:
    explicit SorvelOnX(int width = TXvfb::DefaultWidth, int height = TXvfb::DefaultHeight,
                       int depth = 24)
        : Server(width, height, depth) {}

    void SetUp() override;

    // The built program on this test's server.
    std::unique_ptr<TChildProcess> StartProgram();
    // Waits for the program's first painted frame: the first screen that is not the black of
    // an empty X server must be red all over.
    void ExpectFirstFrameRed(TChildProcess& program);
    // Waits until the screen has changed `count` times. Once it has changed twice after a key
    // was sent (and the X server has handled the key), the program has taken the key from its
    // queue and gone on animating.
    void WaitForScreenChanges(TChildProcess& program, int count);
    void ExpectExitCode(TChildProcess& program, int code);
    // The mapped top-level window of the program, waited for.
    unsigned long WindowOf(TChildProcess& program);

    TXvfb Server;
    std::unique_ptr<TXClient> X;  // closed before the server stops
};

}  // namespace e2e
