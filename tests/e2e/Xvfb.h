#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/ChildProcess.h"

// A private X server for one test: Xvfb on a display number it chooses itself (-displayfd),
// one 1920x1080 screen of depth 24, black root, no TCP. Stopped (SIGTERM, so that it removes
// its socket and lock file) when the object goes, and also when the test process dies.
class TXvfb {
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;

    TXvfb();
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return DisplayName; }
    const std::string& Error() const { return Why; }

private:
    std::unique_ptr<TChildProcess> Server;
    std::string DisplayName;
    std::string Why;
};
