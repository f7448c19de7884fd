#pragma once

#include <cstdint>
#include <memory>

#include "idle/IdleSource.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace sorvel_idle {

// Idle time from the Wayland compositor: ext_idle_notifier_v1 where it is offered, else
// org_kde_kwin_idle. Both count the seat's input and honour the compositor's idle inhibitors
// (a video player's zwp_idle_inhibitor_v1, say) themselves.
class WaylandIdle : public IdleSource {
public:
    // Null (and why in *why) when there is no compositor or it offers neither protocol.
    static std::unique_ptr<WaylandIdle> Open(std::uint32_t delaySeconds, IdleListener& listener,
                                             std::string* why);
    ~WaylandIdle() override;

    std::string Name() const override;
    int Fd() const override;
    bool Prepare() override;
    bool Dispatch() override;

    // Protocol callbacks.
    void Global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void Idled();
    void Resumed();

private:
    WaylandIdle(wl_display* display, IdleListener& listener)
        : display_(display), listener_(listener) {}
    bool Fail(const char* what);

    wl_display* display_;
    IdleListener& listener_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    bool reading_ = false;
    bool idle_ = false;
};

}  // namespace sorvel_idle
