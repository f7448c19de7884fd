/*
 * Turns reports of idleness and input into runs of one child program at a time. Open picks the
 * idle source and must succeed before Run, which uses source_, bus_ and inhibitors_ without
 * checking them. Run waits in a single poll for signals, the countdown timer, the idle source and
 * the session bus, so the state needs no locking. Whatever the state, userIdle_ keeps the source's
 * last report, and Reap uses it to choose the state after a run.
 */
#include "idle/Launcher.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "idle/MutterIdle.h"
#include "idle/WaylandIdle.h"
#include "idle/X11Idle.h"

extern char** environ;

namespace sorvel_idle {
namespace {

// How long a display asked to stop may take before it is killed, in milliseconds.
constexpr int StopGraceMs = 10000;

// One set serves two ends: the constructor blocks these signals here, and StartDisplay puts them
// back to their defaults in the child.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    return set;
}

}  // namespace

Launcher::Launcher(std::string program, std::uint32_t delaySeconds)
    : program_(std::move(program)), delaySeconds_(delaySeconds) {
    sigset_t set = HandledSignals();
    // A signalfd only gets signals that are blocked; left unblocked, SIGTERM would end the process
    // at once and the destructor would not run.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

Launcher::~Launcher() {
    StopDisplay();
    // The source goes first: the X11 one puts the server's saver settings back.
    source_.reset();
    inhibitors_.reset();
    // The bus goes after the other two, since both were built with a reference to it and
    // MutterIdle's destructor still sends RemoveWatch calls through it.
    bus_.reset();
    if (signalFd_ >= 0) close(signalFd_);
    if (timerFd_ >= 0) close(timerFd_);
}

bool Launcher::Open() {
    if (signalFd_ < 0 || timerFd_ < 0) {
        std::fprintf(stderr, "sorvel-idle: cannot make its signal and timer descriptors: %s\n",
                     std::strerror(errno));
        return false;
    }
    std::string why;
    // Taken before a source is opened, so that a second copy leaves before it changes the X
    // server's saver settings.
    if (!lock_.Take(&why)) {
        std::fprintf(stderr, "sorvel-idle: %s\n", why.c_str());
        return false;
    }
    bus_ = std::make_unique<Bus>();
    std::vector<std::string> reasons;
    // In this order: GNOME Shell's compositor offers no idle protocol, and on GNOME or on a
    // Wayland desktop the X server (Xwayland) sees only its own clients' input.
    source_ = WaylandIdle::Open(delaySeconds_, *this, &why);
    // Each failed Open leaves its reason in why, which the next one overwrites; the collected
    // reasons are printed only when all three fail.
    if (!source_) {
        reasons.push_back(why);
        source_ = MutterIdle::Open(*bus_, delaySeconds_, *this, &why);
    }
    if (!source_) {
        reasons.push_back(why);
        source_ = X11Idle::Open(delaySeconds_, *this, &why);
    }
    if (!source_) {
        reasons.push_back(why);
        std::fprintf(stderr,
                     "sorvel-idle: no idle source found, so it cannot tell when to start the "
                     "display:\n");
        for (const std::string& reason : reasons) std::fprintf(stderr, "  %s\n", reason.c_str());
        return false;
    }
    inhibitors_ = std::make_unique<Inhibitors>(*bus_, [this] { Released(); });
    std::fprintf(stderr, "sorvel-idle: starts %s after %u s without input (idle source: %s%s)\n",
                 program_.c_str(), delaySeconds_, source_->Name().c_str(),
                 !bus_->Get()                       ? "; no session bus, so no inhibitors on it"
                 : inhibitors_->ServesScreenSaver() ? "; serving org.freedesktop.ScreenSaver"
                                                    : "");
    return true;
}

int Launcher::Run() {
    for (;;) {
        if (!source_->Prepare()) break;
        std::vector<pollfd> fds;
        fds.push_back({signalFd_, POLLIN, 0});
        fds.push_back({timerFd_, POLLIN, 0});
        // MutterIdle gives -1 here; poll skips a negative descriptor and leaves its revents at 0,
        // so the fixed indexes below still hold.
        fds.push_back({source_->Fd(), POLLIN, 0});
        int timeout = -1;
        if (bus_->Get()) {
            fds.push_back({bus_->Fd(), bus_->Events(), 0});
            timeout = bus_->TimeoutMs();
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "sorvel-idle: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents) {
            signalfd_siginfo info{};
            bool stop = false;
            // Read until empty, because several signals may be waiting; a stop request is acted on
            // only after a child that ended has been reaped.
            while (read(signalFd_, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGCHLD)
                    Reap();
                else
                    stop = true;
            }
            if (stop) return 0;
        }
        if (fds[1].revents) {
            std::uint64_t expirations = 0;
            // The read also clears the timer's readiness; without it poll would return at once on
            // each turn.
            if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations &&
                state_ == State::Countdown)
                IdleOver();
        }
        if (fds[2].revents && !source_->Dispatch()) break;
        // Not tied to the descriptor's revents: sd-bus has timeouts of its own, and messages that
        // arrived during a blocking call are already off the socket, where poll cannot see them.
        if (bus_->Get() && !bus_->Process()) {
            std::fprintf(stderr, "sorvel-idle: %s\n", bus_->Error().c_str());
            if (source_->Fd() < 0) return 1;
            // The source does not need the bus: go on without its inhibitors.
            inhibitors_.reset();
            bus_.reset();
            bus_ = std::make_unique<Bus>();
            inhibitors_ = std::make_unique<Inhibitors>(*bus_, [this] { Released(); });
        }
        // A source without a descriptor gets its events in Process above, so its Dispatch is asked
        // afterwards whether one of those callbacks recorded an error.
        if (source_->Fd() < 0 && !source_->Dispatch()) break;
    }
    std::fprintf(stderr, "sorvel-idle: %s\n", source_->Error().c_str());
    return 1;
}

// Outside Waiting the report is only remembered. If the display is still running, Reap finds
// userIdle_ set and goes to AfterRun.
void Launcher::Idle() {
    userIdle_ = true;
    if (state_ == State::Waiting) IdleOver();
}

// Input during Running does not stop the display from here; it only clears userIdle_, so that Reap
// returns to Waiting.
void Launcher::Active() {
    userIdle_ = false;
    switch (state_) {
        case State::Countdown:
            ArmCountdown(false);
            [[fallthrough]];
        case State::AfterRun:
        case State::Inhibited:
            state_ = State::Waiting;
            break;
        case State::Waiting:
        case State::Running:
            break;
    }
}

void Launcher::IdleOver() {
    if (inhibitors_->Inhibited()) {
        state_ = State::Inhibited;
        return;
    }
    StartDisplay();
}

// The source has already reported this idle spell and stays quiet until input, so the timer has to
// count the new delay. With a delay of 300 s, idle reported at 12:00 and the last inhibitor gone
// at 12:20, the display starts at 12:25 unless there is input first.
void Launcher::Released() {
    if (state_ != State::Inhibited) return;
    state_ = State::Countdown;
    ArmCountdown(true);
}

void Launcher::ArmCountdown(bool on) {
    // All zeros disarms the timer; as it_interval stays zero, an armed one goes off once.
    itimerspec timeout{};
    if (on) timeout.it_value.tv_sec = delaySeconds_;
    timerfd_settime(timerFd_, 0, &timeout, nullptr);
}

void Launcher::StartDisplay() {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t handled = HandledSignals();
    // The signal mask survives exec. Without an empty one the child would start with SIGTERM
    // blocked, and StopDisplay's request would stay pending until SIGKILL.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &handled);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program_.c_str()), nullptr};
    pid_t pid = -1;
    // The error comes back as the return value, not in errno, hence strerror(error) below.
    int error = posix_spawn(&pid, program_.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "sorvel-idle: cannot start %s: %s\n", program_.c_str(),
                     std::strerror(error));
        // Not again before new input and a whole delay.
        state_ = userIdle_ ? State::AfterRun : State::Waiting;
        return;
    }
    child_ = pid;
    state_ = State::Running;
    inhibitors_->SetActive(true);
}

void Launcher::Reap() {
    if (child_ < 0) return;
    int status = 0;
    // SIGCHLD also comes when a child is merely stopped; WNOHANG then returns 0, and child_ stays
    // set instead of the loop blocking.
    pid_t pid = waitpid(child_, &status, WNOHANG);
    if (pid != child_) return;
    child_ = -1;
    inhibitors_->SetActive(false);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "sorvel-idle: %s ended with exit status %d\n", program_.c_str(),
                     WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        std::fprintf(stderr, "sorvel-idle: %s was ended by signal %d (%s)\n", program_.c_str(),
                     WTERMSIG(status), strsignal(WTERMSIG(status)));
    state_ = userIdle_ ? State::AfterRun : State::Waiting;
}

void Launcher::StopDisplay() {
    if (child_ < 0) return;
    // A pidfd turns readable when the process ends, which gives a wait with a time limit. The pid
    // cannot be reused meanwhile, as the child is not reaped before the waitpid below.
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
    kill(child_, SIGTERM);
    bool ended = false;
    if (pidFd >= 0) {
        pollfd fd{pidFd, POLLIN, 0};
        ended = poll(&fd, 1, StopGraceMs) > 0;
        close(pidFd);
    } else {
        // A kernel without pidfd_open: look every tenth of a second.
        for (int waited = 0; !ended && waited < StopGraceMs; waited += 100) {
            int status = 0;
            // Success here has already reaped the child, so the function returns without the final
            // waitpid.
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return;
            }
            usleep(100000);
        }
    }
    if (!ended) {
        std::fprintf(stderr, "sorvel-idle: %s did not end on SIGTERM; killing it\n",
                     program_.c_str());
        kill(child_, SIGKILL);
    }
    // Collects the exit status whether the child ended on SIGTERM or was killed; blocking is fine,
    // as it has ended or been sent SIGKILL.
    waitpid(child_, nullptr, 0);
    child_ = -1;
}

}  // namespace sorvel_idle
