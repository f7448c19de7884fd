#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>

#include "idle/Bus.h"
#include "idle/IdleSource.h"

namespace sorvel_idle {

// Idle time from GNOME's org.gnome.Mutter.IdleMonitor on the session bus: one idle watch of the
// delay, and after each time it fires a one-off watch for the next input. Its messages come
// through the shared bus connection, which the loop drives; the source has no descriptor.
class MutterIdle : public IdleSource {
public:
    // Null (and why in *why) when no one owns org.gnome.Mutter.IdleMonitor.
    static std::unique_ptr<MutterIdle> Open(Bus& bus, std::uint32_t delaySeconds,
                                            IdleListener& listener, std::string* why);
    ~MutterIdle() override;

    std::string Name() const override { return "GNOME org.gnome.Mutter.IdleMonitor"; }
    int Fd() const override { return -1; }
    bool Dispatch() override { return error_.empty(); }

private:
    MutterIdle(Bus& bus, IdleListener& listener) : bus_(bus), listener_(listener) {}
    static int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error* error);
    static int OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
    bool AddWatch(const char* method, std::uint64_t intervalMs, std::uint32_t* id,
                  std::string* why);

    Bus& bus_;
    IdleListener& listener_;
    sd_bus_slot* firedSlot_ = nullptr;
    sd_bus_slot* ownerSlot_ = nullptr;
    std::uint32_t idleWatch_ = 0;
    std::uint32_t activeWatch_ = 0;
    bool idle_ = false;
};

}  // namespace sorvel_idle
