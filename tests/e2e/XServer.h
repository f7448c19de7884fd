#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

// Starts the X server `program` with -displayfd and `args`, and waits until it accepts
// connections. Returns the running server and sets `name` to ":N"; returns null and sets
// `why` when it did not start.
std::unique_ptr<TChildProcess> StartXServer(const std::string& program,
                                            const std::vector<std::string>& args, std::string& name,
                                            std::string& why);

// Xorg on the dummy driver, a real server of several outputs (DUMMY0, DUMMY1, ...) on one
// screen of up to 3200x1200: MakeDummyXorgDir makes a folder of the test's own with its
// configuration (empty when it cannot), DummyXorgArguments the arguments that start Xorg on
// it with its log there. The caller removes the folder.
constexpr const char* XorgProgram = "/usr/lib/xorg/Xorg";
std::string MakeDummyXorgDir();
std::vector<std::string> DummyXorgArguments(const std::string& dir);

// An X server of any kind for one test (Xvfb with several screens, Xorg with the dummy
// driver), on a display number it chooses itself (-displayfd). Stopped with SIGTERM when the
// object goes, and also when the test process dies.
class TXServer {
public:
    // `program` is the server's path; `args` are its arguments besides -displayfd.
    TXServer(const std::string& program, const std::vector<std::string>& args);
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return DisplayName; }
    const std::string& Error() const { return Why; }

private:
    std::unique_ptr<TChildProcess> Server;
    std::string DisplayName;
    std::string Why;
};
