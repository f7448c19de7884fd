/*
 * Turns SIGTERM and SIGINT into readable data on a signalfd and sleeps in a single poll over that
 * descriptor and the caller's. The constructor blocks the signals, Take drains them, and
 * WaitForInput calls Take when poll reports the descriptor. A signal wins over input that is ready
 * at the same moment; that input stays unread for the next wait.
 */
#include "platform/backends/shared/Wait.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

sigset_t CloseSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

TCloseSignals::TCloseSignals() {
    const sigset_t set = CloseSignalSet();
    sigemptyset(&Previous);
    // Blocking comes first: a signal that is not blocked would take its default action instead of
    // staying pending for the descriptor.
    pthread_sigmask(SIG_BLOCK, &set, &Previous);
    Fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (Fd < 0) pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
}

TCloseSignals::~TCloseSignals() {
    if (Fd < 0) return;
    // Drained before the old mask returns, since a signal still pending would be delivered on
    // unblocking.
    Take();
    close(Fd);
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
}

bool TCloseSignals::Take() {
    if (Fd < 0) return false;
    bool taken = false;
    signalfd_siginfo info;
    for (;;) {
        const ssize_t n = read(Fd, &info, sizeof info);
        if (n == ssize_t(sizeof info)) {
            taken = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return taken;
    }
}

TWaitResult WaitForInput(int fd, TCloseSignals* signals, std::optional<int64_t> deadlineMs,
                         TClock& clock) {
    const int signalFd = signals ? signals->Descriptor() : -1;
    for (;;) {
        int timeout = -1;
        if (deadlineMs) {
            const int64_t remaining = *deadlineMs - clock.NowMs();
            // With deadline 5000, clock 4990 gives 10 and clock 5003 gives 0. A longer wait is cut
            // to INT_MAX and continued by the loop.
            timeout = remaining <= 0 ? 0 : remaining > INT_MAX ? INT_MAX : int(remaining);
        }
        // A negative descriptor is skipped by poll: a display without a connection waits on
        // the signals and the deadline alone.
        pollfd fds[2] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;  // the time left is taken again from the clock
            return TWaitResult::Readable;  // reading the connection will name the failure
        }
        if (fds[1].revents != 0 && signals->Take()) return TWaitResult::Signal;
        if (fds[0].revents != 0) return TWaitResult::Readable;
        if (ready == 0 && timeout == 0) return TWaitResult::TimedOut;
    }
}

int64_t TMonotonicClock::NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
