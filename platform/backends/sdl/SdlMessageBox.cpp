#include "platform/backends/sdl/SdlMessageBox.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {

// The process that forks, recorded just before each fork for the child to compare with.
pid_t Forking = 0;
// While a box is up, each child forked writes its process id here for the signal handler.
int BoxChildren[2] = {-1, -1};
volatile sig_atomic_t BoxUp = 0;
volatile sig_atomic_t Interrupted = 0;

void BeforeFork() {
    Forking = getpid();
}

// Runs in every child, right after the fork; only async-signal-safe calls.
void InChild() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Forking) _exit(1);  // the parent is already gone
    if (!BoxUp) return;
    if (Interrupted) _exit(1);  // the signal came before the box
    const pid_t self = getpid();
    if (write(BoxChildren[1], &self, sizeof self) != sizeof self) _exit(1);
}

// SIGTERM and SIGINT while a box is up. The box's process may not have written its id yet;
// SIGALRM then looks again a little later.
void OnSignalDuringBox(int) {
    Interrupted = 1;
    bool killed = false;
    pid_t pid = 0;
    while (read(BoxChildren[0], &pid, sizeof pid) == sizeof pid) killed = kill(pid, SIGKILL) == 0;
    if (!killed) alarm(1);
}

// Our handler for SIGTERM, SIGINT and SIGALRM for the life of the object, the previous ones
// (SDL's) afterwards. Without SA_RESTART, so that a wait is interrupted.
class TBoxSignals {
public:
    TBoxSignals() {
        struct sigaction action {};
        action.sa_handler = OnSignalDuringBox;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(Signals[i], &action, &Previous[i]);
    }
    ~TBoxSignals() {
        alarm(0);
        for (int i = 0; i < 3; ++i) sigaction(Signals[i], &Previous[i], nullptr);
    }
    TBoxSignals(const TBoxSignals&) = delete;
    TBoxSignals& operator=(const TBoxSignals&) = delete;

private:
    static constexpr int Signals[3] = {SIGTERM, SIGINT, SIGALRM};
    struct sigaction Previous[3]{};
};

}  // namespace

void TieChildProcesses() {
    static const bool tied = [] {
        if (pipe2(BoxChildren, O_CLOEXEC | O_NONBLOCK) != 0) BoxChildren[0] = BoxChildren[1] = -1;
        return pthread_atfork(BeforeFork, nullptr, InChild) == 0;
    }();
    (void)tied;
}

TBoxOutcome ShowSdlMessageBox(const SDL_MessageBoxData& data, int& chosen) {
    if (Interrupted) return TBoxOutcome::Interrupted;
    TieChildProcesses();
    int result = -1;
    {
        TBoxSignals signals;
        BoxUp = BoxChildren[1] >= 0;
        result = SDL_ShowMessageBox(&data, &chosen);
        BoxUp = 0;
    }
    pid_t stale = 0;
    while (read(BoxChildren[0], &stale, sizeof stale) == sizeof stale) {
    }
    if (Interrupted) return TBoxOutcome::Interrupted;
    return result == 0 ? TBoxOutcome::Answered : TBoxOutcome::Failed;
}
