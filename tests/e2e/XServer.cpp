/*
 * Starts an X server as a child process and learns from the server itself which display number it
 * took. StartXServer hands the child the write end of a pipe, and ReadLine waits on the read end
 * for the number, which arrives as a line of text. TXServer wraps this for one test and stops the
 * server in its destructor. For Xorg on the dummy driver, MakeDummyXorgDir has to run first, since
 * DummyXorgArguments only names paths inside its folder.
 */
#include "tests/e2e/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Goes into both the -displayfd argument and the TFdPass, which must agree.
constexpr int DisplayFd = 3;  // where the server writes its display number
constexpr auto StartLimit = std::chrono::seconds(60);

std::optional<std::string> ReadLine(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + StartLimit;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupting signal goes round again, where the time left is worked out
        // anew, so neither extends the limit.
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fd, buf, sizeof buf);
        // At end of file no writer is left to finish the line, so waiting out the limit would be
        // pointless.
        if (n <= 0) return std::nullopt;
        text.append(buf, size_t(n));
    }
    text.resize(text.find('\n'));
    return text;
}

// 3200 x 1200 pixels at 4 bytes each take 15000 KiB, which fits in the 65536 KiB of VideoRam.
const char* const DummyXorgConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1200
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
)";

}  // namespace

std::string MakeDummyXorgDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "sorvel-xorg-XXXXXX");
    // mkdtemp writes the name it chose over the X's in dir itself.
    if (!mkdtemp(dir.data())) return {};
    std::filesystem::create_directory(dir + "/conf.d");
    std::ofstream(dir + "/xorg.conf") << DummyXorgConfig;
    return dir;
}

std::vector<std::string> DummyXorgArguments(const std::string& dir) {
    return {"-config",  dir + "/xorg.conf", "-configdir", dir + "/conf.d",
            "-logfile", dir + "/Xorg.log",  "-nolisten",  "tcp",
            "-noreset", "-novtswitch",      "-sharevts"};
}

std::unique_ptr<TChildProcess> StartXServer(const std::string& program,
                                            const std::vector<std::string>& args, std::string& name,
                                            std::string& why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = "pipe failed";
        return nullptr;
    }
    TFd readEnd(fds[0]);
    std::unique_ptr<TChildProcess> server;
    {
        // If this process kept its write end open, ReadLine would see no end of file from a server
        // that died, and would wait the full 60 seconds.
        TFd writeEnd(fds[1]);  // closed here once the server has its copy
        std::vector<std::string> all{"-displayfd", std::to_string(DisplayFd)};
        all.insert(all.end(), args.begin(), args.end());
        try {
            server = std::make_unique<TChildProcess>(program, all, TEnvironment{}, SIGTERM,
                                                     TFdPass{writeEnd.Get(), DisplayFd});
        } catch (const std::exception& x) {
            why = x.what();
            return nullptr;
        }
    }
    if (auto number = ReadLine(readEnd.Get())) {
        // The line "99" gives the name ":99".
        name = ":" + *number;
        return server;
    }
    why = program + " did not start: " + server->Output();
    server->Stop(SIGKILL, std::chrono::seconds(5));
    return nullptr;
}

TXServer::TXServer(const std::string& program, const std::vector<std::string>& args) {
    if (access(program.c_str(), X_OK) != 0) {
        Why = program + " is not installed";
        return;
    }
    Server = StartXServer(program, args, DisplayName, Why);
}

TXServer::~TXServer() {
    if (Server) Server->Stop(SIGTERM, std::chrono::seconds(10));
}
