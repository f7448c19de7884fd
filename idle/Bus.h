#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

namespace sorvel_idle {

// The session bus connection, shared by the GNOME idle source and the inhibitors, driven by the
// launcher's poll loop.
class Bus {
public:
    // Connects to the session bus; Get() is null (and Error says why) when there is none.
    Bus();
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    sd_bus* Get() const { return bus_; }
    const std::string& Error() const { return error_; }

    // What to poll: the descriptor, the poll events and the timeout in milliseconds (-1: none).
    int Fd() const;
    short Events() const;
    int TimeoutMs() const;
    // Handles everything that has arrived. False when the connection is gone.
    bool Process();

    // True iff some peer owns the well-known name.
    bool HasOwner(const char* name) const;

private:
    sd_bus* bus_ = nullptr;
    std::string error_;
};

}  // namespace sorvel_idle
