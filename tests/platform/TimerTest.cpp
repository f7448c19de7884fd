// The window timers of the message thread on a virtual clock: periods, replacement, killing,
// coalescing after a slow handler, the 10 ms floor and the order of simultaneous ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/windows/Timers.h"

namespace {

// Drives a timer service by hand, without a real message loop or real waiting. A test sets timers,
// moves the virtual clock, asks the service which ticks are due, and then reports each tick as
// delivered. Collecting and delivering are separate steps, so a test can stop between them, where
// a tick waits in the queue, and set or kill timers or let time pass there. The later tests run
// the same steps over tables of periods and of set orders. Expected times are exact, since time
// moves only when a test advances the clock.
HWND Handle(uintptr_t n) {
    return reinterpret_cast<HWND>(n);
}

// Arbitrary distinct non-null values: the tests only pass them to the service and compare them.
const HWND WindowA = Handle(0x100);
const HWND WindowB = Handle(0x101);

// One tick as the loop would see it: when it was collected, and whose it is.
struct TSeenTick {
    int64_t AtMs;
    HWND Window;
    uint32_t Id;
    // Lets EXPECT_EQ compare whole vectors of ticks, so a wrong time, owner or order fails alike.
    bool operator==(const TSeenTick&) const = default;
};

// Used by the test framework to print a mismatch. The handle goes through an integer and so prints
// in decimal: WindowA appears as 256.
std::ostream& operator<<(std::ostream& os, const TSeenTick& t) {
    return os << "{" << t.AtMs << " ms, window " << reinterpret_cast<uintptr_t>(t.Window) << ", id "
              << t.Id << "}";
}

// The framework builds a new fixture for each test, so every test starts with the clock at 0 and
// no timers, and a first deadline equals the period asked for.
class Timers : public testing::Test {
protected:
    // Collects what is due now without delivering it.
    std::vector<TTimerService::TTick> Collect() {
        std::vector<TTimerService::TTick> ticks;
        Service.CollectDue(ticks);
        return ticks;
    }

    // Collects what is due now and delivers it at once, as a loop with instant handlers.
    std::vector<TSeenTick> CollectAndDeliver() {
        std::vector<TSeenTick> seen;
        // The loop walks a finished list, so rescheduling inside Delivered can't add ticks to this
        // round.
        for (const auto& t : Collect()) {
            seen.push_back(TSeenTick{Clock.NowMs(), t.Window, t.Id});
            Service.Delivered(t.Window, t.Id);
        }
        return seen;
    }

    // Runs a loop with instant handlers until the clock would pass endMs: the clock jumps to
    // each next deadline, as the message loop sleeps until it.
    std::vector<TSeenTick> RunUntil(int64_t endMs) {
        std::vector<TSeenTick> seen;
        for (;;) {
            // Collecting comes before the first look at the deadline, so a timer already overdue
            // on entry ticks at the current time instead of sending the clock back to its past
            // deadline.
            auto more = CollectAndDeliver();
            seen.insert(seen.end(), more.begin(), more.end());
            auto next = Service.NextDeadline();
            // A deadline equal to endMs still ticks; only a later one ends the loop. The loop gets
            // there because a collected timer's next deadline lies after the moment of collection.
            if (!next || *next > endMs) break;
            Clock.AdvanceTo(*next);
        }
        // Leaves the clock at endMs even when the last tick came earlier or no timer runs.
        Clock.AdvanceTo(endMs);
        return seen;
    }

    // Must stay declared before Service, which is constructed from it; members are initialised in
    // declaration order.
    TVirtualClock Clock;
    TTimerService Service{Clock};
};

TEST_F(Timers, APeriodicTimerTicksOncePerPeriodAndMakesNoSecondTickWhileOneWaits) {
    EXPECT_EQ(Service.Set(WindowA, 1, 200), 1u);
    EXPECT_EQ(Service.NextDeadline(), 200);
    Clock.AdvanceTo(199);
    EXPECT_TRUE(Collect().empty());

    Clock.AdvanceTo(200);
    auto ticks = Collect();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].Window, WindowA);
    EXPECT_EQ(ticks[0].Id, 1u);
    // While its tick waits in the queue the timer has no deadline to wait for.
    EXPECT_EQ(Service.NextDeadline(), std::nullopt);
    Clock.AdvanceTo(450);
    EXPECT_TRUE(Collect().empty()) << "at most one tick per timer waits";

    Service.Delivered(WindowA, 1);
    // The next deadline was settled when the tick was collected at 200, as 200 + 200. Delivery at
    // 450 doesn't move it to 650, so the timer is overdue and the next collection yields a tick at
    // once.
    EXPECT_EQ(Service.NextDeadline(), 400) << "rescheduled from its previous deadline";
    EXPECT_EQ(Collect().size(), 1u);
}

TEST_F(Timers, TicksKeepThePhaseOfTheirFirstSetWhenTheLoopIsLessThanAPeriodLate) {
    Service.Set(WindowA, 1, 200);
    // Collection happens at 200, 450, 799, 801 and 1120. The tick due at 600 is taken at 799 and
    // the one due at 800 just 2 ms later, yet the deadlines stay on multiples of 200.
    const int64_t lateBy[] = {0, 50, 199, 1, 120};
    for (int i = 0; i < 5; ++i) {
        Clock.AdvanceTo(200 * (i + 1) + lateBy[i]);
        ASSERT_EQ(CollectAndDeliver().size(), 1u) << "tick " << i;
        EXPECT_EQ(Service.NextDeadline(), 200 * (i + 2)) << "tick " << i;
    }
}

TEST_F(Timers, SettingARunningIdReplacesItAndItsPeriodCountsAnew) {
    Service.Set(WindowA, 2, 1000);
    Clock.AdvanceTo(700);
    EXPECT_EQ(Service.Set(WindowA, 2, 300), 2u);
    EXPECT_EQ(Service.Period(WindowA, 2), 300u);
    EXPECT_EQ(Service.NextDeadline(), 1000) << "700 + 300: not the old deadline kept";

    Clock.AdvanceTo(999);
    EXPECT_TRUE(Collect().empty());
    // Setting it again with the same period also restarts the count.
    Service.Set(WindowA, 2, 300);
    // The restart at 999 gives 999 + 300 = 1299; without it the first tick would come at 1000. The
    // deadline after 1899 is 2199, beyond the end.
    EXPECT_EQ(RunUntil(2000),
              (std::vector<TSeenTick>{{1299, WindowA, 2}, {1599, WindowA, 2}, {1899, WindowA, 2}}));
}

TEST_F(Timers, ReplacingATimerWhoseTickWaitsKeepsThatTickAndCountsFromTheSet) {
    Service.Set(WindowA, 1, 100);
    Clock.AdvanceTo(100);
    ASSERT_EQ(Collect().size(), 1u);
    Clock.AdvanceTo(130);
    Service.Set(WindowA, 1, 100);
    EXPECT_TRUE(Collect().empty()) << "the waiting tick still blocks another";
    Service.Delivered(WindowA, 1);
    // The set at 130 gives 130 + 100. Delivering the older tick only lifts the block and leaves
    // the new deadline alone.
    EXPECT_EQ(Service.NextDeadline(), 230);
}

TEST_F(Timers, AKilledTimerTicksNoMoreAndAnotherIdOrWindowIsUntouched) {
    Service.Set(WindowA, 1, 200);
    Service.Set(WindowA, 2, 200);
    Service.Set(WindowB, 1, 200);
    Clock.AdvanceTo(100);
    EXPECT_TRUE(Service.Kill(WindowA, 1));
    EXPECT_FALSE(Service.Running(WindowA, 1));
    EXPECT_FALSE(Service.Kill(WindowA, 1)) << "it no longer runs";
    EXPECT_FALSE(Service.Kill(WindowA, 3)) << "never set";
    // Both survivors are due together at 200 and again at 400, and keep the order they were set in
    // after being rescheduled.
    EXPECT_EQ(RunUntil(450),
              (std::vector<TSeenTick>{
                  {200, WindowA, 2}, {200, WindowB, 1}, {400, WindowA, 2}, {400, WindowB, 1}}));
}

TEST_F(Timers, KillingATimerWhoseTickWaitsLeavesThatTickToBeDelivered) {
    Service.Set(WindowA, 3, 10);
    Clock.AdvanceTo(10);
    auto waiting = Collect();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(Service.Kill(WindowA, 3));
    // The tick is the queue's now: delivering it is harmless and brings nothing back.
    Service.Delivered(waiting[0].Window, waiting[0].Id);
    EXPECT_FALSE(Service.Running(WindowA, 3));
    EXPECT_EQ(Service.NextDeadline(), std::nullopt);
    EXPECT_TRUE(RunUntil(1000).empty());
}

TEST_F(Timers, ATimerSetAgainAfterAKillWhileTheOldTickWaitsRunsOnItsOwnSchedule) {
    Service.Set(WindowA, 1, 200);
    Clock.AdvanceTo(200);
    auto old = Collect();
    ASSERT_EQ(old.size(), 1u);
    Service.Kill(WindowA, 1);
    Clock.AdvanceTo(250);
    Service.Set(WindowA, 1, 200);
    // The new timer has a deadline at once, although the killed timer's tick is still undelivered:
    // the waiting state went with the old timer.
    EXPECT_EQ(Service.NextDeadline(), 450);
    // The late delivery names the same window and id as the new timer, but must not shift its
    // deadline of 450.
    Service.Delivered(old[0].Window, old[0].Id);
    EXPECT_EQ(RunUntil(900),
              (std::vector<TSeenTick>{{450, WindowA, 1}, {650, WindowA, 1}, {850, WindowA, 1}}));
}

TEST_F(Timers, KillAllStopsEveryTimerOfOneWindowOnly) {
    Service.Set(WindowA, 1, 200);
    Service.Set(WindowA, 2, 1000);
    // Shares its id with a timer of WindowA, so a match on the id alone would stop it too.
    Service.Set(WindowB, 2, 1000);
    Service.KillAll(WindowA);
    EXPECT_FALSE(Service.Running(WindowA, 1));
    EXPECT_FALSE(Service.Running(WindowA, 2));
    EXPECT_TRUE(Service.Running(WindowB, 2));
}

TEST_F(Timers, ANullWindowSetsNoTimer) {
    // Zero marks failure here; a successful set returns the id.
    EXPECT_EQ(Service.Set(nullptr, 1, 200), 0u);
    EXPECT_EQ(Service.NextDeadline(), std::nullopt);
}

TEST_F(Timers, AClockJumpOfManyPeriodsGivesOneTickAndTheNextDeadlineCountsFromNow) {
    Service.Set(WindowA, 1, 200);
    Clock.AdvanceTo(200 * 37 + 55);
    EXPECT_EQ(CollectAndDeliver().size(), 1u);
    EXPECT_TRUE(CollectAndDeliver().empty()) << "no backlog of the missed periods";
    // The tick due at 200 is taken at 7455. One period on, 400, is already past, so the next
    // deadline is 7455 + 200 = 7655 and the old phase is given up.
    EXPECT_EQ(Service.NextDeadline(), 200 * 37 + 55 + 200);
}

TEST_F(Timers, ASlowHandlerIsFollowedByOneTickAndThenTheRegularPeriodFromThen) {
    Service.Set(WindowA, 1, 200);
    Clock.AdvanceTo(200);
    auto ticks = Collect();
    ASSERT_EQ(ticks.size(), 1u);
    // The handler of that tick takes 1.3 s of the loop's time.
    Clock.AdvanceTo(1500);
    Service.Delivered(WindowA, 1);
    // Collection at 200 had fixed the next deadline at 400, so one overdue tick comes at 1500.
    // Then 600 is past as well, and counting restarts from 1500, giving 1700 and 1900.
    EXPECT_EQ(RunUntil(2000),
              (std::vector<TSeenTick>{{1500, WindowA, 1}, {1700, WindowA, 1}, {1900, WindowA, 1}}));
}

TEST_F(Timers, AJumpOfExactlyOnePeriodLateCountsFromNow) {
    // Deadline 200 taken at 400: the next deadline, 400, is not in the future.
    Service.Set(WindowA, 1, 200);
    Clock.AdvanceTo(400);
    EXPECT_EQ(CollectAndDeliver().size(), 1u);
    EXPECT_EQ(Service.NextDeadline(), 600);
    EXPECT_TRUE(CollectAndDeliver().empty());
}

struct TFloorCase {
    uint32_t AskedMs;
    uint32_t PeriodMs;
};

// Timers already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TimerFloor : public Timers, public testing::WithParamInterface<TFloorCase> {};

TEST_P(TimerFloor, PeriodsBelowTenMillisecondsTickEveryTen) {
    const TFloorCase& c = GetParam();
    Service.Set(WindowA, 3, c.AskedMs);
    EXPECT_EQ(Service.Period(WindowA, 3), c.PeriodMs);
    const auto seen = RunUntil(100);
    std::vector<int64_t> times;
    for (const auto& t : seen) times.push_back(t.AtMs);
    std::vector<int64_t> expected;
    // Multiples of the effective period up to and including 100, as RunUntil keeps a deadline
    // equal to its end: ten ticks for 10, but three for 33 (33, 66, 99).
    for (int64_t t = c.PeriodMs; t <= 100; t += c.PeriodMs) expected.push_back(t);
    EXPECT_EQ(times, expected);
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerFloor,
                         testing::Values(TFloorCase{0, 10}, TFloorCase{1, 10}, TFloorCase{9, 10},
                                         TFloorCase{10, 10}, TFloorCase{11, 11},
                                         TFloorCase{33, 33}),
                         [](const testing::TestParamInfo<TFloorCase>& i) {
                             // Becomes part of the test's name, so it must be unique among the
                             // cases and hold only letters, digits or underscores.
                             return "Asked" + std::to_string(i.param.AskedMs);
                         });

// Timers set in order (with the clock at AtMs when each is set), then the clock jumps to
// CollectAtMs: the ticks come out earliest deadline first, equal deadlines in the order the
// timers were (last) set.
struct TOrderCase {
    const char* Name;
    struct TSet {
        int64_t AtMs;
        HWND Window;
        uint32_t Id;
        uint32_t PeriodMs;
    };
    // Listed by non-decreasing AtMs, since the clock is advanced to each in turn.
    std::vector<TSet> Sets;
    int64_t CollectAtMs;
    // A timer appears at most once, however many periods have passed, and not at all if it isn't
    // due.
    std::vector<std::pair<HWND, uint32_t>> Order;
};

class TimerOrder : public Timers, public testing::WithParamInterface<TOrderCase> {};

TEST_P(TimerOrder, SimultaneousTicksComeEarliestDeadlineFirstThenInSetOrder) {
    const TOrderCase& c = GetParam();
    for (const auto& s : c.Sets) {
        Clock.AdvanceTo(s.AtMs);
        Service.Set(s.Window, s.Id, s.PeriodMs);
    }
    Clock.AdvanceTo(c.CollectAtMs);
    std::vector<std::pair<HWND, uint32_t>> order;
    // One collection without delivery, so the order is that of a single batch. In
    // ThreeTimersOfTheProgram the period of 1 is raised to 10, making the deadlines 10, 200 and
    // 1000 and the order 3, 1, 2.
    for (const auto& t : Collect()) order.emplace_back(t.Window, t.Id);
    EXPECT_EQ(order, c.Order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerOrder,
    testing::Values(TOrderCase{"SameDeadlineFirstSetFirst",
                               {{0, WindowA, 1, 300}, {100, WindowA, 2, 200}},
                               300,
                               {{WindowA, 1}, {WindowA, 2}}},
                    TOrderCase{"SameDeadlineSetOrderNotId",
                               {{0, WindowA, 2, 300}, {100, WindowA, 1, 200}},
                               300,
                               {{WindowA, 2}, {WindowA, 1}}},
                    TOrderCase{"SameMomentAcrossWindows",
                               {{0, WindowB, 1, 200}, {0, WindowA, 1, 200}},
                               200,
                               {{WindowB, 1}, {WindowA, 1}}},
                    TOrderCase{"EarlierDeadlineFirstThoughSetLater",
                               {{0, WindowA, 1, 300}, {0, WindowA, 2, 250}},
                               1000,
                               {{WindowA, 2}, {WindowA, 1}}},
                    TOrderCase{"ReplacingMovesATimerBehind",
                               {{0, WindowA, 1, 200}, {0, WindowA, 2, 200}, {0, WindowA, 1, 200}},
                               200,
                               {{WindowA, 2}, {WindowA, 1}}},
                    TOrderCase{"ThreeTimersOfTheProgram",
                               {{0, WindowA, 1, 200}, {0, WindowA, 2, 1000}, {0, WindowA, 3, 1}},
                               1000,
                               {{WindowA, 3}, {WindowA, 1}, {WindowA, 2}}},
                    TOrderCase{"NotYetDueIsLeftOut",
                               {{0, WindowA, 1, 200}, {0, WindowA, 2, 201}},
                               200,
                               {{WindowA, 1}}}),
    [](const testing::TestParamInfo<TOrderCase>& i) { return std::string(i.param.Name); });

TEST_F(Timers, TheProgramsThreeTimersOverTwoSecondsOfInstantHandlers) {
    Service.Set(WindowA, 1, 200);
    Service.Set(WindowA, 2, 1000);
    const auto seen = RunUntil(2000);
    std::vector<TSeenTick> expected;
    for (int64_t t = 200; t <= 2000; t += 200) {
        expected.push_back({t, WindowA, 1});
        // At 1000 and 2000 both are due and timer 1 comes first. It got its deadline of 1000 only
        // at 800, long after timer 2 got the same one, so ties follow the order of setting and not
        // of rescheduling.
        if (t % 1000 == 0) expected.push_back({t, WindowA, 2});
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
