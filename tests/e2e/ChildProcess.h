#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A file descriptor, closed on destruction.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd();
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd(TFd&& other) noexcept : Fd(other.Release()) {}
    int Get() const { return Fd; }
    int Release();

private:
    int Fd;
};

// How a child process ended.
struct TExit {
    bool Exited = false;  // by exit(): Code holds its status; otherwise killed by Signal
    int Code = 0;
    int Signal = 0;
};
std::string Describe(const TExit& e);

// The environment of this process with the named variables removed and others set; or, with
// Inherit false, only the variables set.
struct TEnvironment {
    std::vector<std::string> Unset;
    std::map<std::string, std::string> Set;
    bool Inherit = true;
};

// A descriptor of this process that the child gets as descriptor `To`.
struct TFdPass {
    int From = -1;
    int To = -1;
};

// A child process started with fork and exec, with every signal at its default action and
// none blocked, whatever this process has. Its standard output and error go to an
// unlinked temporary file that Output() reads. It dies with the test process (the parent's
// death sends it `deathSignal`), and the destructor kills it (SIGKILL) and reaps it if it is
// still there, so no process outlives a test, whatever the test's outcome.
class TChildProcess {
public:
    TChildProcess(const std::string& path, const std::vector<std::string>& args,
                  const TEnvironment& env, int deathSignal, TFdPass pass = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return Id; }
    bool Running();
    // Waits for the end until `limit` has passed; nothing if it is still running then.
    std::optional<TExit> WaitExit(std::chrono::milliseconds limit);
    // Ends it with `signal`, waiting up to `limit` before SIGKILL.
    void Stop(int signal, std::chrono::milliseconds limit);
    // Everything written to standard output and error so far.
    std::string Output() const;

private:
    bool Reap(int options);

    pid_t Id = -1;
    TFd OutputFile;
    std::optional<TExit> Ended;
};
