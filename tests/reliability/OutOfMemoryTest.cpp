// The wheel's storage cannot be obtained: the out-of-memory failure leaves the animation
// window's constructor during start-up and ends the program after two OK boxes.
#include <gtest/gtest.h>

#include "animation/Wheel.h"
#include "tests/reliability/Allocation.h"
#include "tests/support/Harness.h"

namespace {

constexpr size_t WheelBytes = 2401 * sizeof(WheelEntry);

// An array request of `bytes` that the compiler may not leave out.
void AskForArray(size_t bytes) {
    char* p = new char[bytes];
    char* volatile kept = p;
    delete[] kept;
}

TEST(OutOfMemory, TheWheelFailingShowsOutOfMemoryInTwoOkBoxesAndGivesMinusOne) {
    TProgramRun run(320, 240);
    run.Display.KeyAt(1000, 'K');
    int messages = 0;
    run.OnEachMessage([&](const MSG&, SorvelWindow&) { ++messages; });
    alloc::FailNextArrayOf(WheelBytes);
    const int status = run.Run();
    const bool fired = !alloc::ArrayFailurePending();
    alloc::FailNextArrayOf(0);

    ASSERT_TRUE(fired) << "no array of the wheel's size was asked for";
    EXPECT_EQ(status, -1);
    ASSERT_EQ(run.Display.Boxes().size(), 2u);
    for (const auto& box : run.Display.Boxes()) {
        EXPECT_EQ(box.Caption, "Unhandled Exception");
        EXPECT_EQ(box.Text, "Out of memory");
        EXPECT_EQ(box.Buttons, TMessageBoxButtons::Ok);
        EXPECT_EQ(box.AtMs, 0);
    }
    EXPECT_EQ(messages, 0) << "no loop ran";
    EXPECT_FALSE(run.Display.IsWindowOpen());
    EXPECT_EQ(CurrentApplication(), nullptr);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(OutOfMemory, TheArmedFailureIsInertForOtherSizesAndOnceFired) {
    alloc::FailNextArrayOf(WheelBytes);
    AskForArray(WheelBytes + 1);
    AskForArray(WheelBytes - 1);
    EXPECT_TRUE(alloc::ArrayFailurePending());
    EXPECT_THROW(AskForArray(WheelBytes), std::bad_alloc);
    EXPECT_FALSE(alloc::ArrayFailurePending());
    alloc::FailNextArrayOf(0);
    // Once it has fired, the same request succeeds, and a whole start-up works again.
    AskForArray(WheelBytes);
    TProgramRun run(64, 48);
    run.Display.KeyAt(500, 'K');
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(run.Display.Boxes().empty());
}

}  // namespace

namespace {

// Memory running out while the loop takes a message (here: in a present, between messages)
// is offered the same Yes/No box as a failure in a handler; on Yes the run goes on.
TEST(OutOfMemory, AFailureWhileTakingAMessageShowsTheResumeBox) {
    TProgramRun run(320, 240);
    run.Display.KeyAt(3000, 'K');
    run.Display.AnswerBoxes({TMessageBoxResult::Yes});
    int presents = 0;
    run.Display.OnPresent = [&](THeadlessDisplay& d) {
        if (++presents == 3 && d.Clock().NowMs() < 3000) throw std::bad_alloc();
    };
    const int status = run.Run();

    ASSERT_GE(presents, 3);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(run.Display.Boxes().size(), 1u);
    EXPECT_EQ(run.Display.Boxes()[0].Text, "Out of memory\nOK to Resume?");
    EXPECT_EQ(run.Display.Boxes()[0].Buttons, TMessageBoxButtons::YesNo);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

}  // namespace
