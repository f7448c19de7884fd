/*
 * Keeps the timers in a flat list and turns expired ones into ticks. CollectDue sets a timer's
 * Waiting flag and Delivered clears it; until then both CollectDue and NextDeadline skip that
 * timer, so each tick taken from the queue has to be reported back.
 */
#include "platform/windows/Timers.h"

#include <algorithm>

TTimerService::TTimer* TTimerService::Find(HWND window, uintptr_t id) {
    for (TTimer& t : Timers)
        if (t.Window == window && t.Id == id) return &t;
    return nullptr;
}

const TTimerService::TTimer* TTimerService::Find(HWND window, uintptr_t id) const {
    return const_cast<TTimerService*>(this)->Find(window, id);
}

uintptr_t TTimerService::Set(HWND window, uintptr_t id, uint32_t periodMs) {
    if (!window) return 0;
    const uint32_t period = std::max(periodMs, MinimumPeriodMs);
    const int64_t deadline = Clock.NowMs() + period;
    if (TTimer* t = Find(window, id)) {
        t->Period = period;
        t->Deadline = deadline;
        // Waiting is left as it was: a tick still queued from before the reset keeps holding back
        // the next one.
        t->SetOrder = NextOrder++;
    } else {
        Timers.push_back(TTimer{window, id, period, deadline, NextOrder++, false});
    }
    // Zero signals failure, so a timer set with id 0 reports 1, though it stays stored under 0.
    return id ? id : 1;
}

bool TTimerService::Kill(HWND window, uintptr_t id) {
    TTimer* t = Find(window, id);
    if (!t) return false;
    Timers.erase(Timers.begin() + (t - Timers.data()));
    return true;
}

void TTimerService::KillAll(HWND window) {
    std::erase_if(Timers, [&](const TTimer& t) { return t.Window == window; });
}

bool TTimerService::Running(HWND window, uintptr_t id) const {
    return Find(window, id);
}

std::optional<uint32_t> TTimerService::Period(HWND window, uintptr_t id) const {
    const TTimer* t = Find(window, id);
    if (!t) return std::nullopt;
    return t->Period;
}

std::optional<int64_t> TTimerService::NextDeadline() const {
    std::optional<int64_t> next;
    for (const TTimer& t : Timers)
        if (!t.Waiting && (!next || t.Deadline < *next)) next = t.Deadline;
    return next;
}

void TTimerService::CollectDue(std::vector<TTick>& out) {
    const int64_t now = Clock.NowMs();
    // Due points into Timers, so its entries hold only until that vector next changes; they are
    // rebuilt on each call.
    Due.clear();
    for (TTimer& t : Timers)
        if (!t.Waiting && t.Deadline <= now) Due.push_back(&t);
    std::sort(Due.begin(), Due.end(), [](const TTimer* a, const TTimer* b) {
        return a->Deadline != b->Deadline ? a->Deadline < b->Deadline : a->SetOrder < b->SetOrder;
    });
    for (TTimer* t : Due) {
        out.push_back(TTick{t->Window, uint32_t(t->Id)});
        t->Waiting = true;
        t->Deadline += t->Period;
        // With period 100 and deadline 1000, a call at 1030 gives 1100, keeping the rhythm; at
        // 1250, 1100 has already passed, so the next is 1350.
        if (t->Deadline <= now) t->Deadline = now + t->Period;
    }
}

void TTimerService::Delivered(HWND window, uintptr_t id) {
    // A timer killed while its tick was queued is no longer found, and nothing happens.
    if (TTimer* t = Find(window, id)) t->Waiting = false;
}
