#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "idle/Bus.h"

namespace sorvel_idle {

// What the desktop says about not idling, beyond what the idle source honours itself.
//
// - gnome-session's inhibitors: org.gnome.SessionManager IsInhibited with the idle flag, asked
//   each time the delay runs out; its InhibitorRemoved signal says when to ask again.
// - The freedesktop org.freedesktop.ScreenSaver Inhibit interface: there is no standard way to
//   ask its owner whether something inhibits, so where no one owns the name on the session bus
//   (most light X11 desktops and wlroots compositors), this object owns it and keeps the
//   inhibits itself. An inhibit lasts until UnInhibit with its cookie or until its caller
//   leaves the bus. Where another program owns the name, the inhibits go to that program.
//   On the desktops whose own daemons serve the name (GNOME, KDE, Xfce, MATE, Cinnamon, ...)
//   it is left to them even before they start, and a program that takes it over later
//   (with the replace flag) gets it: the inhibits held here then end.
class Inhibitors {
public:
    // onReleased runs when the last inhibitor known to this object goes away.
    Inhibitors(Bus& bus, std::function<void()> onReleased);
    ~Inhibitors();
    Inhibitors(const Inhibitors&) = delete;
    Inhibitors& operator=(const Inhibitors&) = delete;

    // True iff something inhibits idle now.
    bool Inhibited();
    // Whether the display runs, for org.freedesktop.ScreenSaver GetActive.
    void SetActive(bool active) { active_ = active; }
    // True iff this object serves org.freedesktop.ScreenSaver.
    bool ServesScreenSaver() const { return served_; }

    // Bus callbacks.
    static int OnInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
    static int OnUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
    static int OnGetActive(sd_bus_message* message, void* data, sd_bus_error* error);

private:
    struct Inhibit {
        std::string sender;
        std::string application;
        std::string reason;
        sd_bus_track* track = nullptr;
    };
    static int OnCallerGone(sd_bus_track* track, void* data);
    static int OnNameLost(sd_bus_message* message, void* data, sd_bus_error* error);
    static int OnSessionInhibitorRemoved(sd_bus_message* message, void* data, sd_bus_error* error);
    void Drop(std::uint32_t cookie);
    bool SessionInhibited();

    Bus& bus_;
    std::function<void()> onReleased_;
    bool served_ = false;
    bool active_ = false;
    bool sessionInhibited_ = false;
    std::uint32_t nextCookie_ = 1;
    std::map<std::uint32_t, Inhibit> inhibits_;
    sd_bus_slot* objectSlot_ = nullptr;
    sd_bus_slot* shortPathSlot_ = nullptr;
    sd_bus_slot* sessionSlot_ = nullptr;
    sd_bus_slot* lostSlot_ = nullptr;
};

}  // namespace sorvel_idle
