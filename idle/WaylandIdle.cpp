/*
 * Connects to the compositor as a client and turns the events of one idle timeout into Idle and
 * Active calls on the listener. Open uses a first round trip to learn and bind the globals, then
 * requests the timeout from the protocol it prefers. After that each loop turn calls Prepare,
 * polls, and calls Dispatch if the descriptor is ready: Prepare announces a read to libwayland and
 * Dispatch carries it out, with reading_ recording whether one is outstanding. Failures are put
 * into error_ by Fail.
 */
#include "idle/WaylandIdle.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace sorvel_idle {
namespace {

// The C callbacks here get the object back from the data pointer given to add_listener and pass
// the event on to it.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<WaylandIdle*>(data)->Global(registry, name, interface, version);
}
// Does nothing but has to exist: libwayland aborts when an event arrives whose listener entry is
// null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnIdled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdle*>(data)->Idled();
}
void OnResumed(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdle*>(data)->Resumed();
}
const ext_idle_notification_v1_listener NotificationListener = {OnIdled, OnResumed};

void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdle*>(data)->Idled();
}
void OnKdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdle*>(data)->Resumed();
}
const org_kde_kwin_idle_timeout_listener KdeTimeoutListener = {OnKdeIdle, OnKdeResumed};

}  // namespace

std::unique_ptr<WaylandIdle> WaylandIdle::Open(std::uint32_t delaySeconds, IdleListener& listener,
                                               std::string* why) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    // libwayland would try wayland-0 with neither variable set; this check keeps such a session
    // for the other sources. WAYLAND_SOCKET holds an already connected descriptor, so it is enough
    // without a display name.
    if ((!name || !*name) && (!socket || !*socket)) {
        *why = "Wayland: WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        *why = std::string("Wayland: cannot connect to the compositor at ") +
               (name ? name : "WAYLAND_SOCKET") + ": " + std::strerror(errno);
        return nullptr;
    }
    // The object owns the connection from here on, so each early return below disconnects through
    // the destructor.
    std::unique_ptr<WaylandIdle> source(new WaylandIdle(display, listener));
    source->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(source->registry_, &RegistryListener, source.get());
    // When the round trip returns, the globals announced at the start have been through Global,
    // and a seat_ still null means there is none.
    if (wl_display_roundtrip(display) < 0) {
        *why = "Wayland: the compositor closed the connection";
        return nullptr;
    }
    if (!source->seat_) {
        *why = "Wayland: the compositor offers no seat";
        return nullptr;
    }
    std::uint32_t timeoutMs = delaySeconds * 1000u;
    if (source->notifier_) {
        source->notification_ =
            ext_idle_notifier_v1_get_idle_notification(source->notifier_, timeoutMs, source->seat_);
        ext_idle_notification_v1_add_listener(source->notification_, &NotificationListener,
                                              source.get());
    } else if (source->kdeIdle_) {
        source->kdeTimeout_ =
            org_kde_kwin_idle_get_idle_timeout(source->kdeIdle_, source->seat_, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(source->kdeTimeout_, &KdeTimeoutListener,
                                               source.get());
    } else {
        *why = "Wayland: the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
        return nullptr;
    }
    // Sends the timeout request and waits until the compositor has handled it, so a refusal that
    // closes the connection shows up here and not later in the loop.
    if (wl_display_roundtrip(display) < 0) {
        *why = "Wayland: the compositor closed the connection";
        return nullptr;
    }
    return source;
}

WaylandIdle::~WaylandIdle() {
    // Run may return between Prepare and Dispatch, on SIGTERM for instance, with a read still
    // announced; it has to be withdrawn before the connection closes.
    if (reading_) wl_display_cancel_read(display_);
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
    if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

std::string WaylandIdle::Name() const {
    // A compositor may offer both protocols and have both bound; the notifier then wins, as in
    // Open.
    return notifier_ ? "Wayland ext_idle_notifier_v1" : "Wayland org_kde_kwin_idle";
}

int WaylandIdle::Fd() const {
    return wl_display_get_fd(display_);
}

void WaylandIdle::Global(wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
    (void)version;
    // Only the first seat announced is used. Each global is bound at version 1, so the compositor
    // sends no events from later versions, for which the listener tables have no entries.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        notifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        kdeIdle_ = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void WaylandIdle::Idled() {
    // A repeated event is dropped, as is a resume without an idle before it, so the listener sees
    // strict pairs.
    if (idle_) return;
    idle_ = true;
    listener_.Idle();
}

void WaylandIdle::Resumed() {
    if (!idle_) return;
    idle_ = false;
    listener_.Active();
}

bool WaylandIdle::Fail(const char* what) {
    error_ = std::string("the connection to the Wayland compositor was lost (") + what +
             "): " + std::strerror(errno);
    return false;
}

bool WaylandIdle::Prepare() {
    // When another descriptor woke poll, Dispatch was not called and the earlier announcement
    // still stands; a second one would never be matched by a read.
    if (!reading_) {
        // This fails while events are waiting in the queue. They are dispatched first, or poll
        // could sleep on events already read; so Idle and Active may also be called from here.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) return Fail("dispatch");
        }
        reading_ = true;
    }
    // EAGAIN only means that the socket is full; the rest stays buffered for a later flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) return Fail("flush");
    return true;
}

bool WaylandIdle::Dispatch() {
    if (reading_) {
        // Cleared before the read, which uses up the announcement even when it fails; the
        // destructor would otherwise cancel one that is gone.
        reading_ = false;
        if (wl_display_read_events(display_) < 0) return Fail("read");
    }
    // Reading only queues the events; the callbacks run here.
    if (wl_display_dispatch_pending(display_) < 0) return Fail("dispatch");
    return true;
}

}  // namespace sorvel_idle
