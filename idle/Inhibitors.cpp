/*
 * Tells whether something on the session bus asks for the session not to go idle, and calls
 * onReleased_ when the last such request ends. Requests come from two places: callers of the
 * ScreenSaver interface served here, kept in inhibits_ by cookie, and the GNOME session manager,
 * which is asked on demand. The sd-bus callbacks get the object through their data pointer and run
 * while the bus is processed. sessionInhibited_ remembers the session manager's last answer, so
 * that a removal signal can be told from a real change.
 */
#include "idle/Inhibitors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sorvel_idle {
namespace {

constexpr const char* ScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* SessionManager = "org.gnome.SessionManager";
constexpr const char* SessionPath = "/org/gnome/SessionManager";
// gnome-session's inhibitor flag for "do not idle".
constexpr std::uint32_t InhibitIdle = 8;

// Each entry gives a method's argument and result types: Inhibit takes two strings and returns a
// cookie, which UnInhibit takes back.
const sd_bus_vtable ScreenSaverVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", Inhibitors::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", Inhibitors::OnUnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActive", "", "b", Inhibitors::OnGetActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// True iff XDG_CURRENT_DESKTOP names a desktop whose own daemon serves
// org.freedesktop.ScreenSaver.
bool DesktopServesScreenSaver() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current) return false;
    // Colons around both the list and the name make only whole entries match: ":ubuntu:GNOME:"
    // contains ":GNOME:", while "GNOME-Classic" alone does not match.
    std::string list = std::string(":") + current + ":";
    for (const char* desktop : {"GNOME", "KDE", "XFCE", "MATE", "X-Cinnamon", "Cinnamon", "Budgie",
                                "Unity", "Pantheon", "LXQt", "Deepin"}) {
        if (list.find(std::string(":") + desktop + ":") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Without a bus nothing is registered. The session manager's signal is watched on every desktop,
// but the ScreenSaver name is claimed only where no desktop daemon is expected to serve it. The
// objects and the NameLost match come before the name request, so calls can be answered and a loss
// noticed from the moment the name is owned.
Inhibitors::Inhibitors(Bus& bus, std::function<void()> onReleased)
    : bus_(bus), onReleased_(std::move(onReleased)) {
    sd_bus* b = bus_.Get();
    if (!b) return;
    sd_bus_match_signal(b, &sessionSlot_, nullptr, SessionPath, SessionManager, "InhibitorRemoved",
                        OnSessionInhibitorRemoved, this);

    if (DesktopServesScreenSaver()) return;
    // Clients call the interface at either path: Chromium and VLC at
    // /org/freedesktop/ScreenSaver, others at /ScreenSaver.
    int r = sd_bus_add_object_vtable(b, &objectSlot_, "/org/freedesktop/ScreenSaver",
                                     ScreenSaverName, ScreenSaverVtable, this);
    if (r >= 0)
        r = sd_bus_add_object_vtable(b, &shortPathSlot_, "/ScreenSaver", ScreenSaverName,
                                     ScreenSaverVtable, this);
    if (r >= 0)
        r = sd_bus_match_signal(b, &lostSlot_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameLost", OnNameLost, this);
    if (r >= 0) r = sd_bus_request_name(b, ScreenSaverName, SD_BUS_NAME_ALLOW_REPLACEMENT);
    if (r >= 0) {
        served_ = true;
        return;
    }
    // Unref returns null, which clears the member, so the destructor can unref it again
    // harmlessly. An -EEXIST result means another program already owns the name; that is an
    // ordinary case and gets no message. The session manager's match stays in place either way.
    lostSlot_ = sd_bus_slot_unref(lostSlot_);
    if (r != -EEXIST)
        std::fprintf(stderr, "sorvel-idle: cannot serve %s on the session bus: %s\n",
                     ScreenSaverName, std::strerror(-r));
    objectSlot_ = sd_bus_slot_unref(objectSlot_);
    shortPathSlot_ = sd_bus_slot_unref(shortPathSlot_);
}

Inhibitors::~Inhibitors() {
    for (auto& [cookie, inhibit] : inhibits_) sd_bus_track_unref(inhibit.track);
    // After OnNameLost the name belongs to another program, so it is released only while served_
    // holds.
    if (served_ && bus_.Get()) sd_bus_release_name(bus_.Get(), ScreenSaverName);
    sd_bus_slot_unref(objectSlot_);
    sd_bus_slot_unref(shortPathSlot_);
    sd_bus_slot_unref(sessionSlot_);
    sd_bus_slot_unref(lostSlot_);
}

// Callers' own inhibits answer at once, without a bus call, and leave sessionInhibited_ as it was;
// only with none held is the session manager asked and its answer stored.
bool Inhibitors::Inhibited() {
    if (!inhibits_.empty()) return true;
    sessionInhibited_ = SessionInhibited();
    return sessionInhibited_;
}

bool Inhibitors::SessionInhibited() {
    // Checking for an owner first keeps desktops without this session manager from printing a
    // failure at each query.
    if (!bus_.Get() || !bus_.HasOwner(SessionManager)) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int inhibited = 0;
    int r = sd_bus_call_method(bus_.Get(), SessionManager, SessionPath, SessionManager,
                               "IsInhibited", &error, &reply, "u", InhibitIdle);
    if (r >= 0) r = sd_bus_message_read(reply, "b", &inhibited);
    if (r < 0)
        std::fprintf(stderr, "sorvel-idle: %s.IsInhibited failed: %s\n", SessionManager,
                     error.message ? error.message : std::strerror(-r));
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    // A failed call or an unreadable reply counts as not inhibited.
    return r >= 0 && inhibited;
}

int Inhibitors::OnInhibit(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<Inhibitors*>(data);
    const char* application = nullptr;
    const char* reason = nullptr;
    int r = sd_bus_message_read(message, "ss", &application, &reason);
    if (r < 0) return r;
    std::uint32_t cookie = self->nextCookie_++;
    // Cookies skip 0 when the counter wraps, so a caller is never handed 0.
    if (self->nextCookie_ == 0) self->nextCookie_ = 1;
    Inhibit inhibit{sd_bus_message_get_sender(message) ? sd_bus_message_get_sender(message) : "",
                    application, reason, nullptr};
    // The inhibit ends with its caller's connection, as a crashed player cannot UnInhibit.
    r = sd_bus_track_new(self->bus_.Get(), &inhibit.track, OnCallerGone, self);
    if (r >= 0) r = sd_bus_track_add_sender(inhibit.track, message);
    if (r < 0) {
        sd_bus_track_unref(inhibit.track);
        return r;
    }
    // Stored only once the track watches the sender; on failure above, the track is released and
    // no entry is left behind.
    self->inhibits_.emplace(cookie, std::move(inhibit));
    return sd_bus_reply_method_return(message, "u", cookie);
}

int Inhibitors::OnUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error) {
    auto* self = static_cast<Inhibitors*>(data);
    std::uint32_t cookie = 0;
    int r = sd_bus_message_read(message, "u", &cookie);
    if (r < 0) return r;
    auto found = self->inhibits_.find(cookie);
    const char* sender = sd_bus_message_get_sender(message);
    // A cookie works only for the connection that got it, so one client cannot end another's
    // inhibit by guessing a number. An unknown cookie gets the same error.
    if (found == self->inhibits_.end() || (sender && found->second.sender != sender))
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                 "no inhibit with cookie %u from this caller", cookie);
    self->Drop(cookie);
    return sd_bus_reply_method_return(message, "");
}

int Inhibitors::OnGetActive(sd_bus_message* message, void* data, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "b", static_cast<Inhibitors*>(data)->active_);
}

int Inhibitors::OnCallerGone(sd_bus_track* track, void* data) {
    auto* self = static_cast<Inhibitors*>(data);
    // Each inhibit has its own track, so the track pointer identifies the entry. Drop erases that
    // entry, which would invalidate the loop's iterator, hence the break straight after. A client
    // holding several inhibits gets one callback for each track.
    for (auto& [cookie, inhibit] : self->inhibits_) {
        if (inhibit.track == track) {
            self->Drop(cookie);
            break;
        }
    }
    return 0;
}

void Inhibitors::Drop(std::uint32_t cookie) {
    auto found = inhibits_.find(cookie);
    if (found == inhibits_.end()) return;
    sd_bus_track_unref(found->second.track);
    inhibits_.erase(found);
    // With cookies 1 and 2 held, dropping 1 reports nothing; dropping 2 empties the map, and
    // onReleased_ runs unless the session manager still inhibits.
    if (inhibits_.empty() && !Inhibited()) onReleased_();
}

int Inhibitors::OnNameLost(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<Inhibitors*>(data);
    const char* name = nullptr;
    // NameLost can concern other names on this connection, and only a loss while serving matters.
    if (sd_bus_message_read(message, "s", &name) < 0 || std::strcmp(name, ScreenSaverName) != 0 ||
        !self->served_)
        return 0;
    std::fprintf(stderr, "sorvel-idle: another program took over %s; inhibits go to it now\n",
                 ScreenSaverName);
    self->served_ = false;
    self->objectSlot_ = sd_bus_slot_unref(self->objectSlot_);
    self->shortPathSlot_ = sd_bus_slot_unref(self->shortPathSlot_);
    // Noted before the map is cleared, since a release is reported only if something was held. The
    // clearing must precede Inhibited(), which answers true while any entry remains. Drop is not
    // used here, so the callback runs at most once for the whole set.
    bool held = !self->inhibits_.empty();
    for (auto& [cookie, inhibit] : self->inhibits_) sd_bus_track_unref(inhibit.track);
    self->inhibits_.clear();
    if (held && !self->Inhibited()) self->onReleased_();
    return 0;
}

int Inhibitors::OnSessionInhibitorRemoved(sd_bus_message*, void* data, sd_bus_error*) {
    auto* self = static_cast<Inhibitors*>(data);
    // Acts only if the last answer was yes and a fresh query now says no. That query stores the
    // new answer, so further removal signals stay silent until an inhibit is seen again. While
    // callers' inhibits remain, Inhibited() is true and the report is left to Drop.
    if (self->sessionInhibited_ && !self->Inhibited()) self->onReleased_();
    return 0;
}

}  // namespace sorvel_idle
