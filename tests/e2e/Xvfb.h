#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

// A private X server for one test: Xvfb on a display number it chooses itself (-displayfd),
// one screen (1920x1080 at depth 24 unless asked otherwise), black root, no TCP. Stopped
// (SIGTERM, so that it removes its socket and lock file) when the object goes, and also when
// the test process dies.
class TXvfb {
public:
    static constexpr int DefaultWidth = 1920;
    static constexpr int DefaultHeight = 1080;

    // Width and height in pixels, depth in bits per pixel; options go to Xvfb after its own.
    explicit TXvfb(int width = DefaultWidth, int height = DefaultHeight, int depth = 24,
                   const std::vector<std::string>& options = {});
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return DisplayName; }
    const std::string& Error() const { return Why; }
    int Width() const { return ScreenWidth; }
    int Height() const { return ScreenHeight; }
    // The server's process id; -1 when it did not start.
    pid_t Pid() const { return Server ? Server->Pid() : -1; }

    // Kills the server at once (SIGKILL), as a crash would, and waits until it is gone. Its
    // socket and lock file, which a killed server leaves behind, are removed afterwards.
    void Kill();

private:
    void RemoveLeftovers();

    int ScreenWidth;
    int ScreenHeight;
    std::unique_ptr<TChildProcess> Server;
    std::string DisplayName;
    std::string Why;
};
