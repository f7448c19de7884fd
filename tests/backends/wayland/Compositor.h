#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A child process of a test: started with fork and exec, with no signal blocked and the
// given environment, as nobody when asked. Its standard output goes to an unlinked file that
// Output() reads once it has ended. It dies with the test process, and the destructor stops
// it (SIGTERM, then SIGKILL) and reaps it, so nothing outlives a test.
class TChild {
public:
    TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           bool asNobody);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return Id; }
    // True iff it has ended (reaped); Status() is then its wait status.
    bool Ended();
    // Waits for its end, up to limitMs (a limit for a broken run, not a measure); returns
    // its exit status, or -1 when it was killed or did not end in time.
    int Wait(int64_t limitMs = 60000);
    void Stop();
    std::string Output() const;

private:
    pid_t Id = -1;
    int OutputFd = -1;
    bool Reaped = false;
    int Status = 0;
};

// An image read back from a compositor, 8-bit RGB.
struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;
    // The pixel at (x, y) as 0xRRGGBB (the screen surface's own layout).
    uint32_t At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return uint32_t(Rgb[i]) << 16 | uint32_t(Rgb[i + 1]) << 8 | Rgb[i + 2];
    }
};

// A headless compositor of the test's own: its own runtime directory and socket, run as
// nobody when the test runs as root (sway refuses root), stopped by the destructor.
//   sway: wlroots' headless backend and pixman renderer, no Xwayland, outputs of the sizes
//         given, announced in that order (OutputName names them); the layer shell.
//   weston: its headless backend and pixman renderer, one output; no layer shell.
class TCompositor {
public:
    struct TSize {
        int Width, Height;
        bool operator==(const TSize&) const = default;
    };
    static std::unique_ptr<TCompositor> Sway(const std::vector<TSize>& outputs);
    static std::unique_ptr<TCompositor> Weston(TSize output);
    ~TCompositor();
    TCompositor(const TCompositor&) = delete;
    TCompositor& operator=(const TCompositor&) = delete;

    // Empty when it started; otherwise why not (with its log).
    const std::string& Failure() const { return Why; }
    pid_t Pid() const { return Server ? Server->Pid() : -1; }
    void Kill();
    // What the compositor wrote to its standard output and error so far.
    std::string Log() const;

    // Points this process's WAYLAND_DISPLAY and XDG_RUNTIME_DIR at it (until the destructor).
    void UseInThisProcess() const;
    // The environment for its clients.
    std::vector<std::string> ClientEnv() const;
    // Runs a client to its end (60 s at most); its exit status, -1 when it failed.
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Starts a client that runs beside the test.
    std::unique_ptr<TChild> Start(const std::vector<std::string>& argv) const;
    // sway only: a command through swaymsg; its exit status.
    int SwayMsg(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // sway only: the pixels of an output, through grim; an empty image when grim failed.
    TImage Grab(const std::string& output) const;
    // sway only: the name of the output that took the i-th size given.
    const std::string& OutputName(size_t i) const { return OutputNames.at(i); }

private:
    TCompositor() = default;
    // A compositor with its scratch folder made (runtime/ and home/ in it), or its Why set.
    static std::unique_ptr<TCompositor> Scratch(const std::string& name);
    bool WaitForSocket(bool needIpc);

    std::string Root;  // scratch folder: runtime/, home/, the config and the log
    std::string Runtime;
    std::string Socket;
    std::string SwaySocket;
    std::vector<std::string> OutputNames;  // sway: by the sizes given
    std::unique_ptr<TChild> Server;
    std::string Why;
};
