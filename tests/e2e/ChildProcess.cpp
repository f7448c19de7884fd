#include "tests/e2e/ChildProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

TFd::~TFd() {
    if (Fd >= 0) close(Fd);
}

int TFd::Release() {
    const int fd = Fd;
    Fd = -1;
    return fd;
}

std::string Describe(const TExit& e) {
    return e.Exited ? "exit code " + std::to_string(e.Code)
                    : "killed by signal " + std::to_string(e.Signal);
}

namespace {

std::vector<std::string> BuildEnvironment(const TEnvironment& env) {
    std::vector<std::string> out;
    for (char** p = environ; env.Inherit && *p; ++p) {
        const std::string entry(*p);
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = env.Set.count(name) > 0;
        for (const auto& u : env.Unset) drop = drop || u == name;
        if (!drop) out.push_back(entry);
    }
    for (const auto& [name, value] : env.Set) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Signals as a freshly started program expects them: every one at its default action and
// none blocked. exec keeps ignored signals ignored and keeps the mask, so a test run started
// in the background from a shell script, with SIGINT and SIGQUIT ignored, would pass that on.
// Only async-signal-safe calls: this runs between fork and exec.
void ResetSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &action, nullptr);  // fails for KILL and STOP
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every descriptor above 2 but `keep` closes on exec, as a launcher starts a program: what the
// test runner left open (ctest's own) must not take the numbers a descriptor limit leaves the
// program. Only async-signal-safe calls: this runs between fork and exec.
void CloseOnExecAbove2(int keep) {
    auto mark = [](unsigned first, unsigned last) {
        if (first > last) return;
        if (syscall(SYS_close_range, first, last, CLOSE_RANGE_CLOEXEC) == 0) return;
        // Older kernels: one by one, as far as the limit reaches.
        const long limit = sysconf(_SC_OPEN_MAX);
        const unsigned end = limit > 0 && limit < 65536 ? unsigned(limit) - 1 : 65535;
        for (unsigned fd = first; fd <= std::min(last, end); ++fd)
            fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    };
    if (keep > 2) {
        mark(3, unsigned(keep) - 1);
        mark(unsigned(keep) + 1, ~0U);
    } else {
        mark(3, ~0U);
    }
}

TFd TemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sorvel-e2e-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file: " +
                                 std::string(std::strerror(errno)));
    unlink(pattern.c_str());
    return TFd(fd);
}

}  // namespace

TChildProcess::TChildProcess(const std::string& path, const std::vector<std::string>& args,
                             const TEnvironment& env, int deathSignal, TFdPass pass)
    : OutputFile(TemporaryFile()) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = BuildEnvironment(env);
    std::vector<char*> argvP = Pointers(argv);
    std::vector<char*> envpP = Pointers(envp);
    const pid_t parent = getpid();
    Id = fork();
    if (Id < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    if (Id == 0) {
        ResetSignals();
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) _exit(127);
        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(devNull, STDIN_FILENO);
        dup2(OutputFile.Get(), STDOUT_FILENO);
        dup2(OutputFile.Get(), STDERR_FILENO);
        if (pass.From >= 0) {
            if (pass.From == pass.To)
                fcntl(pass.To, F_SETFD, 0);
            else
                dup2(pass.From, pass.To);
        }
        CloseOnExecAbove2(pass.From >= 0 ? pass.To : -1);
        execve(path.c_str(), argvP.data(), envpP.data());
        _exit(127);
    }
}

TChildProcess::~TChildProcess() {
    if (Id > 0 && !Ended) {
        kill(Id, SIGKILL);
        Reap(0);
    }
}

bool TChildProcess::Reap(int options) {
    if (Ended) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(Id, &status, options);
    while (r < 0 && errno == EINTR);
    if (r != Id) return false;
    TExit e;
    e.Exited = WIFEXITED(status);
    e.Code = e.Exited ? WEXITSTATUS(status) : 0;
    e.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    Ended = e;
    return true;
}

bool TChildProcess::Running() {
    return !Reap(WNOHANG);
}

std::optional<TExit> TChildProcess::WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Ended;
}

void TChildProcess::Stop(int signal, std::chrono::milliseconds limit) {
    if (Ended) return;
    kill(Id, signal);
    if (!WaitExit(limit)) {
        kill(Id, SIGKILL);
        Reap(0);
    }
}

std::string TChildProcess::Output() const {
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(OutputFile.Get(), buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        at += n;
    }
    return text;
}
