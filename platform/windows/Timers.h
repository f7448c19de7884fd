#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/windows/Messages.h"

// The window timers of the message thread.
//
// Each timer is keyed by (window, id) and keeps an absolute deadline on the injected clock.
// A timer that comes due while no tick of it is waiting makes one tick (a WM_TIMER for the
// message queue) and is rescheduled from its previous deadline; if the loop fell behind by
// a whole period or more, from now instead, so a slow handler causes no backlog. While a tick
// is waiting the timer makes no other. Setting a running id replaces it, its period counting
// anew from the set; killing a timer stops its ticks but leaves a tick already waiting in
// the queue. Periods below MinimumPeriodMs are raised to it.
class TTimerService {
public:
    static constexpr uint32_t MinimumPeriodMs = 10;

    struct TTick {
        HWND Window;
        uint32_t Id;
    };

    explicit TTimerService(TClock& clock) : Clock(clock) {}

    // Returns id (never 0 for a valid call), or 0 when window is null.
    uintptr_t Set(HWND window, uintptr_t id, uint32_t periodMs);
    // False when no such timer runs.
    bool Kill(HWND window, uintptr_t id);
    // Stops every timer of the window (when it is destroyed).
    void KillAll(HWND window);

    bool Running(HWND window, uintptr_t id) const;
    // The period a running timer ticks at, after the floor.
    std::optional<uint32_t> Period(HWND window, uintptr_t id) const;

    // The earliest deadline of a timer that has no tick waiting.
    std::optional<int64_t> NextDeadline() const;

    // Appends a tick for every timer due now that has none waiting, earliest deadline
    // first, then in the order the timers were set; marks them waiting.
    void CollectDue(std::vector<TTick>& out);

    // The tick of (window, id) has been taken from the queue.
    void Delivered(HWND window, uintptr_t id);

private:
    struct TTimer {
        HWND Window;
        uintptr_t Id;
        uint32_t Period;
        int64_t Deadline;
        uint64_t SetOrder;
        bool Waiting;
    };
    TTimer* Find(HWND window, uintptr_t id);
    const TTimer* Find(HWND window, uintptr_t id) const;

    TClock& Clock;
    std::vector<TTimer> Timers;
    std::vector<TTimer*> Due;  // scratch of CollectDue, kept to avoid allocating per tick
    uint64_t NextOrder = 0;
};
