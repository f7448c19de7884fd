#include "tests/e2e/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int DisplayFd = 3;  // where the server writes its display number
constexpr auto StartLimit = std::chrono::seconds(30);

// Reads the display number the server writes once it accepts connections.
std::optional<std::string> ReadDisplayNumber(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + StartLimit;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return std::nullopt;  // the server ended
        text.append(buf, size_t(n));
    }
    text.resize(text.find('\n'));
    return text;
}

}  // namespace

TXvfb::TXvfb(int width, int height, int depth) : ScreenWidth(width), ScreenHeight(height) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        Why = "pipe failed";
        return;
    }
    TFd readEnd(pipeFds[0]);
    {
        TFd writeEnd(pipeFds[1]);  // closed here once the server has its copy
        try {
            Server = std::make_unique<TChildProcess>(
                "/usr/bin/Xvfb",
                std::vector<std::string>{"-displayfd", std::to_string(DisplayFd), "-screen", "0",
                                         std::to_string(ScreenWidth) + "x" +
                                             std::to_string(ScreenHeight) + "x" +
                                             std::to_string(depth),
                                         "-nolisten", "tcp", "-br", "-noreset"},
                TEnvironment{}, SIGTERM, TFdPass{writeEnd.Get(), DisplayFd});
        } catch (const std::exception& x) {
            Why = x.what();
        }
    }
    if (!Server) return;
    if (auto number = ReadDisplayNumber(readEnd.Get())) {
        DisplayName = ":" + *number;
    } else {
        Why = "Xvfb did not start: " + Server->Output();
        Server->Stop(SIGKILL, std::chrono::seconds(5));
    }
}

TXvfb::~TXvfb() {
    if (Server) Server->Stop(SIGTERM, std::chrono::seconds(10));
}

void TXvfb::Kill() {
    if (!Server || !Server->Running()) return;
    Server->Stop(SIGKILL, std::chrono::seconds(10));
    RemoveLeftovers();
}

void TXvfb::RemoveLeftovers() {
    if (DisplayName.empty()) return;
    const std::string number = DisplayName.substr(1);
    // The lock file holds the owner's process id; another server's is left alone.
    const std::string lock = "/tmp/.X" + number + "-lock";
    pid_t owner = -1;
    std::ifstream(lock) >> owner;
    if (owner != Server->Pid()) return;
    std::remove(("/tmp/.X11-unix/X" + number).c_str());
    std::remove(lock.c_str());
}
