#pragma once

#include <signal.h>

#include <cstdint>
#include <optional>

#include "platform/backends/Display.h"

// The wait of a real display's loop: the display's connection and the close signals, until a
// deadline on the display's clock. Nothing is polled; between events the process sleeps.

// SIGTERM and SIGINT as something to wait on. Made once by a real display before anything
// else starts; while it lives the two signals are blocked and read from a descriptor, so a
// signal is an event of the loop (a close request, or No while a failure box is up).
// Threads started while it lives inherit the blocked mask. When no descriptor can be had
// (descriptors exhausted), the signals are left as they were, so they still end the
// process, and Descriptor() is -1. The destructor drops the signals that arrived and were
// not taken (they were this loop's events) and puts the previous mask back.
class TCloseSignals {
public:
    TCloseSignals();
    ~TCloseSignals();
    TCloseSignals(const TCloseSignals&) = delete;
    TCloseSignals& operator=(const TCloseSignals&) = delete;

    int Descriptor() const { return Fd; }
    // Takes the signals that have arrived; true iff there was one.
    bool Take();

private:
    int Fd = -1;
    sigset_t Previous;  // the mask before the constructor
};

enum class TWaitResult {
    Readable,  // the connection has something to read (or failed: reading it will say)
    Signal,    // SIGTERM or SIGINT arrived (taken)
    TimedOut,  // the deadline passed first
};

// Waits until fd is readable, a close signal arrives or deadlineMs on clock passes (no
// deadline: no limit; a deadline now or past: does not sleep). Interrupted waits go on with the
// time left. fd may be -1 (nothing to read: the signals and the deadline alone); signals may
// be null. It never returns TimedOut before clock reaches the deadline.
TWaitResult WaitForInput(int fd, TCloseSignals* signals, std::optional<int64_t> deadlineMs,
                         TClock& clock);

// The monotonic clock of the process in milliseconds (CLOCK_MONOTONIC).
class TMonotonicClock final : public TClock {
public:
    int64_t NowMs() override;
};
