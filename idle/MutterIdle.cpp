/*
 * Follows GNOME's idle monitor with two watches: an idle watch that stays for the object's life,
 * and a user-active watch added anew each time idleness begins. Their signals arrive while the
 * shared bus connection is processed, and idle_ makes the listener's Idle and Active calls
 * alternate. A callback cannot stop the loop itself, so it leaves its failure in error_, which
 * Dispatch then reports. The Bus must outlive this object, whose destructor still uses it.
 */
#include "idle/MutterIdle.h"

#include <cstring>

namespace sorvel_idle {
namespace {

constexpr const char* Service = "org.gnome.Mutter.IdleMonitor";
constexpr const char* Path = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* Interface = "org.gnome.Mutter.IdleMonitor";

}  // namespace

std::unique_ptr<MutterIdle> MutterIdle::Open(Bus& bus, std::uint32_t delaySeconds,
                                             IdleListener& listener, std::string* why) {
    if (!bus.Get()) {
        *why = "GNOME: " + bus.Error();
        return nullptr;
    }
    if (!bus.HasOwner(Service)) {
        *why = std::string("GNOME: no one owns ") + Service + " on the session bus";
        return nullptr;
    }
    std::unique_ptr<MutterIdle> source(new MutterIdle(bus, listener));
    // Both matches are in place before the watch is added, so a signal sent right after
    // AddIdleWatch is not missed. On an early return the destructor releases the slots made so
    // far.
    int r = sd_bus_match_signal(bus.Get(), &source->firedSlot_, nullptr, Path, Interface,
                                "WatchFired", OnWatchFired, source.get());
    if (r >= 0) {
        r = sd_bus_match_signal(bus.Get(), &source->ownerSlot_, "org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                OnOwnerChanged, source.get());
    }
    if (r < 0) {
        *why = std::string("GNOME: cannot listen to the idle monitor: ") + std::strerror(-r);
        return nullptr;
    }
    // Widened before multiplying: 5000000 s is 5000000000 ms, more than 32 bits hold.
    if (!source->AddWatch("AddIdleWatch", std::uint64_t{delaySeconds} * 1000u, &source->idleWatch_,
                          why))
        return nullptr;
    return source;
}

MutterIdle::~MutterIdle() {
    sd_bus_slot_unref(firedSlot_);
    sd_bus_slot_unref(ownerSlot_);
    // The monitor drops a bus client's watches when it leaves the bus; removing them here only
    // matters while the connection lives on, so no answer is awaited.
    for (std::uint32_t id : {idleWatch_, activeWatch_}) {
        // An id of 0 means there is no watch, as for activeWatch_ before the first idle spell and
        // after each input.
        if (id != 0 && bus_.Get())
            sd_bus_call_method_async(bus_.Get(), nullptr, Service, Path, Interface, "RemoveWatch",
                                     nullptr, nullptr, "u", id);
    }
}

// Makes a blocking call and stores the watch id from the reply. An interval of 0 means the method
// is called without an argument, as AddUserActiveWatch takes none.
bool MutterIdle::AddWatch(const char* method, std::uint64_t intervalMs, std::uint32_t* id,
                          std::string* why) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = intervalMs != 0 ? sd_bus_call_method(bus_.Get(), Service, Path, Interface, method,
                                                 &error, &reply, "t", intervalMs)
                            : sd_bus_call_method(bus_.Get(), Service, Path, Interface, method,
                                                 &error, &reply, nullptr);
    if (r >= 0) r = sd_bus_message_read(reply, "u", id);
    if (r < 0) {
        *why = std::string("GNOME: ") + Interface + "." + method +
               " failed: " + (error.message ? error.message : std::strerror(-r));
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return r >= 0;
}

int MutterIdle::OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<MutterIdle*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    if (id == self->idleWatch_ && !self->idle_) {
        self->idle_ = true;
        std::string why;
        // Added before the listener is told, because Idle may go on to start the display, and
        // input during that time must already be watched for. If it fails, Idle is not called,
        // since the end of the spell could not be noticed.
        if (!self->AddWatch("AddUserActiveWatch", 0, &self->activeWatch_, &why)) {
            self->error_ = why;
            return 0;
        }
        self->listener_.Idle();
    } else if (id == self->activeWatch_ && self->idle_) {
        // A user-active watch fires once and is gone.
        self->activeWatch_ = 0;
        self->idle_ = false;
        self->listener_.Active();
    }
    return 0;
}

int MutterIdle::OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<MutterIdle*>(data);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    // The match delivers owner changes of all names, hence the comparison; an empty new owner
    // means that the name now has none.
    if (std::strcmp(name, Service) == 0 && newOwner[0] == '\0')
        self->error_ = std::string(Service) + " left the session bus";
    return 0;
}

}  // namespace sorvel_idle
