// The built program as a process among others: ended by signals, losing its X server, and
// running twice on one server. Every wait is an upper bound for a hang, never a speed
// requirement; the time the program takes to notice a dead server is recorded, not judged.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/SorvelOnX.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// How long a program that has lost its X server may take before it counts as hung: a guard
// against a hang, far above the time it takes (reported as a figure, not asserted).
constexpr auto DeadServerLimit = std::chrono::milliseconds(30s);

std::string SignalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? name : std::to_string(signal);
}

// A small screen keeps the screenshots cheap. The test process adopts the orphans of its
// children (it is their "subreaper"), so a process the program leaves behind shows up here as
// a child of the test.
class SorvelProcessOnX : public SorvelOnX {
protected:
    SorvelProcessOnX() : SorvelOnX(800, 600) {}

    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        SorvelOnX::SetUp();
    }

    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // Fails for every process of the program's that is still there, then ends it.
    void ExpectNothingLeftBehind() {
        for (pid_t pid : ProcessTable::ChildrenOf(getpid())) {
            if (pid == Server.Pid()) continue;
            ADD_FAILURE() << "process " << pid
                          << " was left behind: " << ProcessTable::CommandLine(pid);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// SIGTERM (a shutdown, `kill`) and SIGINT (Ctrl+C in a terminal) end the program as a close
// request would.
class SorvelSignalOnX : public SorvelProcessOnX, public ::testing::WithParamInterface<int> {};

TEST_P(SorvelSignalOnX, SignalEndsTheProgramWithExitCodeZeroLeavingNothingBehind) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NE(WindowOf(*program), 0u);
    ASSERT_EQ(kill(program->Pid(), GetParam()), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Signals, SorvelSignalOnX, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return SignalName(info.param); });

// The X server dies under the program, while the colours cycle or while the phrase crosses.
enum class TKillWhen { ColourCycling, PhraseCrossing };

std::string MomentName(TKillWhen when) {
    return when == TKillWhen::ColourCycling ? "WhileColoursCycle" : "WhilePhraseCrosses";
}

void PrintTo(TKillWhen when, std::ostream* out) {
    *out << MomentName(when);
}

class SorvelServerDiesOnX : public SorvelProcessOnX,
                            public ::testing::WithParamInterface<TKillWhen> {
protected:
    // Waits until the first phrase shows black on the screen.
    void WaitForPhrase(TChildProcess& program) {
        ASSERT_TRUE(Eventually(
            [&] {
                const TScreenImage shot = X->Screenshot();
                for (uint32_t p : shot.Pixels)
                    if (p == Black) return true;
                return !program.Running();
            },
            120s))
            << "no phrase appeared";
        ASSERT_TRUE(program.Running()) << program.Output();
    }
};

TEST_P(SorvelServerDiesOnX, ProgramEndsWithAMessageAndNonZeroExitWithoutSpinning) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    if (GetParam() == TKillWhen::PhraseCrossing) {
        ASSERT_NO_FATAL_FAILURE(WaitForPhrase(*program));
    }
    const std::string before = program->Output();
    const auto cpuBefore = ProcessTable::CpuTime(program->Pid());
    ASSERT_TRUE(cpuBefore.has_value());
    X.reset();  // Xlib would end this process too on a connection whose server died

    const auto killed = Clock::now();
    Server.Kill();
    std::chrono::milliseconds cpu{0};
    while (program->Running() && Clock::now() - killed < DeadServerLimit) {
        if (const auto now = ProcessTable::CpuTime(program->Pid())) cpu = *now - *cpuBefore;
        std::this_thread::sleep_for(5ms);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    const bool ended = !program->Running();
    RecordProperty("ms_to_exit_after_server_died", int(waited.count()));
    RecordProperty("cpu_ms_while_waiting", int(cpu.count()));
    std::printf("[ figures  ] %s after the X server died, %lld ms of processor time meanwhile\n",
                ended ? (std::to_string(waited.count()) + " ms to exit").c_str() : "still running",
                static_cast<long long>(cpu.count()));

    // A program that spins uses the processor all the time it waits; one that sleeps, none.
    // Only a wait of some length says which.
    if (waited >= 1s) {
        EXPECT_LT(cpu.count() * 2, waited.count())
            << cpu.count() << " ms of processor time in " << waited.count() << " ms: it spins";
    }
    ASSERT_TRUE(ended) << "still running " << waited.count()
                       << " ms after its X server died; output:\n"
                       << program->Output();
    const auto exit = program->WaitExit(0ms);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->Exited && exit->Code != 0) << Describe(*exit);
    const std::string message = program->Output().substr(before.size());
    std::printf("[ figures  ] %s; standard error: %s", Describe(*exit).c_str(), message.c_str());
    EXPECT_NE(message.find(Server.Name()), std::string::npos)
        << "no message that names the lost display " << Server.Name() << "; standard error:\n"
        << message;
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Moments, SorvelServerDiesOnX,
                         ::testing::Values(TKillWhen::ColourCycling, TKillWhen::PhraseCrossing),
                         [](const auto& info) { return MomentName(info.param); });

// Two copies on one server: both run and paint, and a key ends only the one it is sent to.
TEST_F(SorvelProcessOnX, TwoCopiesBothPaintAndEachEndsOnItsOwnKey) {
    auto first = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*first));
    // Once the first has left red behind, red all over again is the second's first frame.
    ASSERT_TRUE(Eventually([&] {
        const auto colour = X->Screenshot().UniformColour();
        return (colour && *colour != Red) || !first->Running();
    }));
    ASSERT_TRUE(first->Running()) << first->Output();
    auto second = StartProgram();
    ASSERT_TRUE(Eventually([&] {
        return X->Screenshot().UniformColour() == Red || !second->Running();
    })) << "the second copy did not paint its first frame";
    ASSERT_TRUE(second->Running()) << second->Output();
    ASSERT_TRUE(first->Running()) << first->Output();

    const unsigned long firstWindow = WindowOf(*first);
    const unsigned long secondWindow = WindowOf(*second);
    ASSERT_NE(firstWindow, 0u);
    ASSERT_NE(secondWindow, 0u);
    ASSERT_NE(firstWindow, secondWindow);
    ASSERT_TRUE(X->CoversScreen(secondWindow));
    // Each covers the screen, so whatever changes on it comes from the one on top.
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*second, 2));
    X->RaiseWindow(firstWindow);
    ASSERT_TRUE(X->CoversScreen(firstWindow));
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*first, 3));

    X->FocusWindow(firstWindow);
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*first, 0));
    // The second goes on: uncovered again, it still paints.
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*second, 2));
    ASSERT_TRUE(second->Running()) << second->Output();

    X->FocusWindow(secondWindow);
    X->TapKey(XK_b);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*second, 0));
    ExpectNothingLeftBehind();
}

}  // namespace
