// The wait of the real displays' loops: a descriptor, the close signals and a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/backends/shared/Wait.h"

namespace {

// A pipe whose ends are closed at the end of the test.
struct TPipe {
    int Read = -1, Write = -1;
    // When pipe2 fails both ends stay -1, and the destructor then closes neither.
    TPipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            Read = fds[0];
            Write = fds[1];
        }
    }
    ~TPipe() {
        if (Read >= 0) close(Read);
        if (Write >= 0) close(Write);
    }
    // ASSERT_EQ returns from Put only, not from the calling test. The failure is still recorded.
    void Put() { ASSERT_EQ(write(Write, "x", 1), 1); }
};

bool Blocked(int signal) {
    sigset_t now;
    // With a null new set pthread_sigmask changes nothing, whatever its first argument, and only
    // reports the calling thread's mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

constexpr int64_t Long = 120000;  // a deadline no passing test comes near, ms

TEST(WaitForInput, ReturnsReadableForADescriptorWithSomethingToRead) {
    TPipe pipe;
    ASSERT_GE(pipe.Read, 0);
    TMonotonicClock clock;
    pipe.Put();
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, clock.NowMs() + Long, clock), TWaitResult::Readable);
    // The wait only reports the byte and does not read it, so the same byte answers this second
    // wait.
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, std::nullopt, clock), TWaitResult::Readable)
        << "without a deadline too";
}

TEST(WaitForInput, WakesWhenTheDescriptorBecomesReadableLater) {
    TPipe pipe;
    TMonotonicClock clock;
    std::thread writer([&] {
        usleep(20000);
        pipe.Put();
    });
    const TWaitResult result = WaitForInput(pipe.Read, nullptr, std::nullopt, clock);
    // Joined before the result is judged: a std::thread destroyed while still joinable terminates
    // the process.
    writer.join();
    EXPECT_EQ(result, TWaitResult::Readable);
}

TEST(WaitForInput, TimesOutNoEarlierThanTheDeadline) {
    TPipe pipe;
    TMonotonicClock clock;
    const int64_t deadline = clock.NowMs() + 30;
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, deadline, clock), TWaitResult::TimedOut);
    EXPECT_GE(clock.NowMs(), deadline);
}

TEST(WaitForInput, ADeadlineNowOrPastTimesOutAtOnceUnlessSomethingIsThere) {
    TPipe pipe;
    TMonotonicClock clock;
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, clock.NowMs(), clock), TWaitResult::TimedOut);
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, clock.NowMs() - 1000, clock), TWaitResult::TimedOut);
    EXPECT_EQ(WaitForInput(-1, nullptr, clock.NowMs() - 1000, clock), TWaitResult::TimedOut)
        << "no descriptor at all";
    pipe.Put();
    // The deadline is as far past as above, but now a byte is there. Input wins over an expired
    // deadline, so a loop that is always late still sees it.
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, clock.NowMs() - 1000, clock), TWaitResult::Readable);
}

// A clock that stands still: the wait must go by the clock it is given, not its own.
class TStoppedClock : public TClock {
public:
    // Fixed at 500, so a deadline of 500 is just reached and 499 is past by 1 ms. A later deadline
    // would never be reached on this clock.
    int64_t NowMs() override { return 500; }
};

TEST(WaitForInput, GoesByTheClockItIsGiven) {
    TPipe pipe;
    TStoppedClock stopped;
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, 500, stopped), TWaitResult::TimedOut);
    EXPECT_EQ(WaitForInput(pipe.Read, nullptr, 499, stopped), TWaitResult::TimedOut);
}

TEST(CloseSignals, ARaisedSigtermIsASignalAndDoesNotKill) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TPipe pipe;
        TMonotonicClock clock;
        TCloseSignals signals;
        ASSERT_GE(signals.Descriptor(), 0);
        // The signal is blocked while signals lives, so it stays pending instead of ending the
        // process by its default action.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_EQ(WaitForInput(pipe.Read, &signals, clock.NowMs() + Long, clock),
                  TWaitResult::Signal);
        EXPECT_FALSE(signals.Take()) << "the wait took it";
        // The deadline is now, so a signal left over would show as Signal. TimedOut proves that
        // one wait used it up.
        EXPECT_EQ(WaitForInput(pipe.Read, &signals, clock.NowMs(), clock), TWaitResult::TimedOut);
    }
}

TEST(CloseSignals, ASignalFromAnotherThreadWakesAWaitWithoutDeadline) {
    TPipe pipe;
    TMonotonicClock clock;
    TCloseSignals signals;
    // Started after the signals are blocked, so the thread has them blocked too.
    std::thread sender([] {
        usleep(20000);
        // kill addresses the whole process, and any thread that has SIGTERM unblocked may receive
        // it. One such thread would be enough for the default action to end the test run.
        kill(getpid(), SIGTERM);
    });
    const TWaitResult result = WaitForInput(pipe.Read, &signals, std::nullopt, clock);
    sender.join();
    EXPECT_EQ(result, TWaitResult::Signal);
}

TEST(CloseSignals, TakeSaysWhetherASignalCameAndTakesAllAtOnce) {
    TCloseSignals signals;
    EXPECT_FALSE(signals.Take());
    // Two different signals are pending at once. A Take that read only one would leave the other
    // for the second Take, which must be false.
    raise(SIGINT);
    raise(SIGTERM);
    EXPECT_TRUE(signals.Take());
    EXPECT_FALSE(signals.Take());
}

TEST(CloseSignals, TheDescriptorIsNonBlockingAndClosedOnExecAndTheMaskIsPutBack) {
    // The checks after the block prove that the mask was restored only if both signals are
    // unblocked to begin with.
    ASSERT_FALSE(Blocked(SIGTERM));
    ASSERT_FALSE(Blocked(SIGINT));
    sigset_t usr;
    sigemptyset(&usr);
    sigaddset(&usr, SIGUSR2);
    // SIGUSR2 serves as a marker: it is blocked beforehand, so a destructor that emptied the mask
    // instead of restoring the old one would unblock it.
    pthread_sigmask(SIG_BLOCK, &usr, nullptr);
    int fd = -1;
    {
        TCloseSignals signals;
        fd = signals.Descriptor();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(Blocked(SIGTERM));
        EXPECT_TRUE(Blocked(SIGINT));
        raise(SIGTERM);  // not taken: dropped with the signals, not delivered afterwards
    }
    // fcntl fails with -1 on a closed descriptor. Nothing may open a descriptor between the block
    // and this line, as it could be given the same number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_FALSE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGUSR2)) << "the mask before is put back, not cleared";
    // The mask belongs to the thread and would otherwise stay changed for the tests that follow.
    pthread_sigmask(SIG_UNBLOCK, &usr, nullptr);
}

// Atomic because the signal handler adds to it while the test thread may be at any point of its
// own code.
std::atomic<int> Interruptions{0};
void CountInterruption(int) {
    ++Interruptions;
}

// Signals handled by the process interrupt poll; the wait goes on with the time left, and
// neither returns early nor misses its descriptor.
TEST(WaitForInput, InterruptedWaitsGoOn) {
    struct sigaction action {};
    action.sa_handler = CountInterruption;  // no SA_RESTART: poll fails with EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    // The signals are aimed at the thread that waits. Sent to the process, they could be handled
    // by the interrupter and leave the wait undisturbed.
    const pthread_t waiter = pthread_self();
    TPipe pipe;
    TMonotonicClock clock;
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "then readable" : "then the deadline");
        Interruptions = 0;
        std::atomic<bool> done{false};
        std::thread interrupter([&] {
            for (int i = 0; !done; ++i) {
                pthread_kill(waiter, SIGUSR1);
                usleep(2000);
                // With 2 ms between turns the byte comes after some 40 ms of interruptions, so the
                // wait has been resumed several times before it becomes readable.
                if (write && i == 20) pipe.Put();
            }
        });
        // Signals come about every 2 ms, far more often than the 150 ms deadline. A wait that
        // began again with the full 150 ms after each one would not end while they last. The first
        // pass writes nothing, so the pipe is still empty for the second.
        const int64_t deadline = clock.NowMs() + (write ? Long : 150);
        const TWaitResult result = WaitForInput(pipe.Read, nullptr, deadline, clock);
        const int64_t end = clock.NowMs();
        // Read before the interrupter is told to stop, so that signals arriving during the join
        // are not counted.
        const int interruptions = Interruptions;
        done = true;
        interrupter.join();
        EXPECT_GT(interruptions, 0);
        if (write) {
            EXPECT_EQ(result, TWaitResult::Readable);
        } else {
            EXPECT_EQ(result, TWaitResult::TimedOut);
            EXPECT_GE(end, deadline);
        }
    }
    // Puts back the earlier action, so CountInterruption does not stay installed for other tests.
    sigaction(SIGUSR1, &before, nullptr);
}

TEST(MonotonicClock, NeverGoesBack) {
    TMonotonicClock clock;
    int64_t last = clock.NowMs();
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = clock.NowMs();
        // Equal readings are allowed: many calls fall within the same millisecond.
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
