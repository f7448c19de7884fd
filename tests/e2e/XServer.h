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
