// Nothing comes above the display: windows of every kind that map or raise themselves after it
// started are covered again, under no window manager, a plain one and a compositing one, as
// the stacking order and the pixels read back from the server show; and the display raises
// itself at most ten times a second however hard another client raises over it.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/WindowManager.h"
#include "tests/e2e/XProbe.h"

namespace {

using namespace e2e;
using TKind = TXProbe::TKind;

constexpr uint32_t Intruder = 0x123456;  // no colour of the wheel

enum class TMoment { MapsLater, RaisesLater };

struct TStackingCase {
    const TWindowManagerCase* Manager;
    TKind Kind;
    TMoment Moment;
};

std::string KindName(TKind k) {
    return k == TKind::Normal ? "Window" : k == TKind::Popup ? "Popup" : "Notification";
}

std::string CaseName(const TStackingCase& c) {
    return std::string(c.Manager->Name) + "_" + KindName(c.Kind) +
           (c.Moment == TMoment::MapsLater ? "MapsLater" : "RaisesLater");
}

void PrintTo(const TStackingCase& c, std::ostream* os) {
    *os << CaseName(c);
}

std::vector<TStackingCase> StackingCases() {
    std::vector<TStackingCase> cases;
    for (const TWindowManagerCase& m : WindowManagerCases())
        for (TKind k : {TKind::Normal, TKind::Popup, TKind::Notification})
            for (TMoment t : {TMoment::MapsLater, TMoment::RaisesLater})
                cases.push_back({&m, k, t});
    return cases;
}

class SorvelAboveAll : public SorvelOnX {
protected:
    SorvelAboveAll() : SorvelOnX(640, 480) {}

    void StartManager(const TWindowManagerCase& which) {
        Manager = std::make_unique<TWindowManager>(Server.Name(), which);
        ASSERT_TRUE(Manager->Error().empty()) << Manager->Error();
    }
    void TearDown() override {
        Probes.clear();
        Manager.reset();
    }
    TXProbe& NewProbe() {
        Probes.push_back(std::make_unique<TXProbe>(Server.Name()));
        return *Probes.back();
    }
    std::unique_ptr<TChildProcess> Start() {
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{},
                                               SessionEnvironment(Server.Name()), SIGKILL);
    }
    // Waits until the whole screen is one colour of the wheel; returns the program's window.
    unsigned long WaitCovered(TChildProcess& program, TXProbe& probe) {
        unsigned long window = 0;
        EXPECT_TRUE(Eventually([&] {
            const auto colour = X->Screenshot().UniformColour();
            const auto windows = probe.TopLevelsOfProcess(program.Pid());
            window = windows.empty() ? 0 : windows.front();
            return (window && colour && IsWheelColour(*colour)) || !program.Running();
        })) << "the screen is not covered by the display";
        EXPECT_TRUE(program.Running()) << program.Output();
        return window;
    }

    std::unique_ptr<TWindowManager> Manager;
    std::vector<std::unique_ptr<TXProbe>> Probes;
};

class SorvelStaysAbove : public SorvelAboveAll,
                         public ::testing::WithParamInterface<TStackingCase> {};

TEST_P(SorvelStaysAbove, LaterWindowIsCoveredAgain) {
    const TStackingCase& c = GetParam();
    ASSERT_TRUE(!IsWheelColour(Intruder));
    ASSERT_NO_FATAL_FAILURE(StartManager(*c.Manager));
    TXProbe& other = NewProbe();
    ASSERT_TRUE(other.Connected());
    unsigned long intruder = 0;
    if (c.Moment == TMoment::RaisesLater) {
        intruder = other.MapWindow(c.Kind, 100, 80, 300, 200, Intruder);
        ASSERT_NE(intruder, 0u) << "the other window did not map";
    }
    auto program = Start();
    const unsigned long display = WaitCovered(*program, other);
    ASSERT_NE(display, 0u);
    ASSERT_TRUE(program->Running());
    if (c.Moment == TMoment::MapsLater) {
        intruder = other.MapWindow(c.Kind, 100, 80, 300, 200, Intruder);
        ASSERT_NE(intruder, 0u) << "the other window did not map";
    } else {
        other.Raise(intruder);
    }
    std::string why;
    EXPECT_TRUE(Eventually([&] {
        const unsigned long top = other.TopLevelOf(intruder);
        const auto colour = X->Screenshot().UniformColour();
        const bool over = other.Over(display, top);
        const bool covered = colour && IsWheelColour(*colour);
        why = std::string(over ? "the display lies above the other window in the stacking order"
                               : "the other window lies above the display in the stacking order") +
              (covered ? ", and the screen is one colour of the wheel"
                       : ", and the screen is not all one colour of the wheel");
        return (over && covered) || !program->Running();
    })) << why;
    ASSERT_TRUE(program->Running()) << program->Output();
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

INSTANTIATE_TEST_SUITE_P(Stacking, SorvelStaysAbove, ::testing::ValuesIn(StackingCases()),
                         [](const auto& info) { return CaseName(info.param); });

// A client raises its own override-redirect window over the display as fast as the server
// answers, for 2 s; a watcher counts the display's restacks from the root's notifications.
class SorvelRaiseRate : public SorvelAboveAll,
                        public ::testing::WithParamInterface<const TWindowManagerCase*> {};

TEST_P(SorvelRaiseRate, RaisesItselfAtLeastOnceAndAtMostTenTimesASecond) {
    ASSERT_NO_FATAL_FAILURE(StartManager(*GetParam()));
    TXProbe& fighter = NewProbe();
    TXProbe& watcher = NewProbe();
    ASSERT_TRUE(fighter.Connected() && watcher.Connected());
    auto program = Start();
    const unsigned long display = WaitCovered(*program, watcher);
    ASSERT_NE(display, 0u);
    const unsigned long popup = fighter.MapWindow(TKind::Popup, 0, 0, 640, 480, Intruder);
    ASSERT_NE(popup, 0u);
    watcher.WatchStacking();
    const auto start = std::chrono::steady_clock::now();
    int raises = 0;
    int fights = 0;
    while (std::chrono::steady_clock::now() - start < 2s) {
        fighter.Raise(popup);  // a round trip each: as fast as the server goes
        ++fights;
        if (fights % 256 == 0) raises += watcher.Restacks(display);
    }
    raises += watcher.Restacks(display);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("raises", raises);
    RecordProperty("fights", fights);
    EXPECT_GE(raises, 1) << "the display never raised itself over " << fights << " raises";
    EXPECT_LE(raises, int(10 * seconds) + 10)
        << raises << " raises in " << seconds << " s, against " << fights << " of the other";
    // Once the other stops, the display comes back on top.
    EXPECT_TRUE(Eventually([&] { return watcher.Over(display, popup) || !program->Running(); }));
    ASSERT_TRUE(program->Running()) << program->Output();
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

INSTANTIATE_TEST_SUITE_P(Managers, SorvelRaiseRate,
                         ::testing::Values(&WindowManagerCases()[0], &WindowManagerCases()[1],
                                           &WindowManagerCases()[2]),
                         [](const auto& info) { return std::string(info.param->Name); });

}  // namespace
