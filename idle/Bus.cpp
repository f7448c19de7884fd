/*
 * Wraps one sd-bus connection for an outside poll loop: Fd, Events and TimeoutMs say what to wait
 * for, and Process then handles what came. When connecting fails, bus_ stays null and the methods
 * give neutral answers, so callers need no separate check.
 */
#include "idle/Bus.h"

#include <poll.h>
#include <time.h>

#include <cstring>

namespace sorvel_idle {

Bus::Bus() {
    int r = sd_bus_open_user(&bus_);
    if (r < 0) {
        bus_ = nullptr;
        error_ = std::string("no session bus: ") + std::strerror(-r);
    }
}

Bus::~Bus() {
    if (bus_) sd_bus_flush_close_unref(bus_);
}

int Bus::Fd() const {
    return bus_ ? sd_bus_get_fd(bus_) : -1;
}

short Bus::Events() const {
    int events = bus_ ? sd_bus_get_events(bus_) : 0;
    // A negative result is an errno, not a poll mask, so POLLIN stands in for it.
    return events < 0 ? POLLIN : static_cast<short>(events);
}

int Bus::TimeoutMs() const {
    std::uint64_t deadline = 0;
    if (!bus_ || sd_bus_get_timeout(bus_, &deadline) < 0 || deadline == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                          static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    if (deadline <= nowUs) return 0;
    // Rounded up so that poll does not wake before the deadline: 1500 us left gives 2 ms, not 1.
    return static_cast<int>((deadline - nowUs + 999) / 1000);
}

bool Bus::Process() {
    if (!bus_) return true;
    for (;;) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            error_ = std::string("the session bus connection failed: ") + std::strerror(-r);
            return false;
        }
        // Zero means nothing is left to handle; only then is the connection's state the answer.
        if (r == 0) return sd_bus_is_open(bus_) > 0;
    }
}

bool Bus::HasOwner(const char* name) const {
    if (!bus_) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name);
    if (r >= 0) sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return r >= 0 && owned;
}

}  // namespace sorvel_idle
