// What the launcher's end-to-end tests hold while they watch it: the clients a desktop's
// players and session would be.
//
//   sorvel-idle-test-client suspend
//       XScreenSaverSuspend on $DISPLAY, as a video player does, until standard input closes.
//   sorvel-idle-test-client inhibit
//       org.freedesktop.ScreenSaver Inhibit on the session bus until standard input closes,
//       then UnInhibit with the cookie.
//   sorvel-idle-test-client session-manager
//       a stand-in org.gnome.SessionManager that holds one idle inhibitor (flag 8) until
//       standard input closes, then drops it and sends InhibitorRemoved; IsInhibited answers
//       from that.
//
//   sorvel-idle-test-client take-screensaver
//       takes over the name org.freedesktop.ScreenSaver (with the replace flag), as a desktop's
//       own daemon started later would, until standard input closes.
//   sorvel-idle-test-client wayland-inhibit
//       a plain window with a zwp_idle_inhibitor_v1 on its surface until standard input closes.
//
// Each prints "ready" once what it holds is in place.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "sorvel-idle-test-client: %s\n", what.c_str());
    return 1;
}

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// True once standard input has closed.
bool StdinClosed(int timeoutMs) {
    pollfd fd{0, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[256];
    return read(0, buffer, sizeof buffer) <= 0;
}

int Suspend() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return Fail("cannot open the display");
    xcb_void_cookie_t cookie = xcb_screensaver_suspend_checked(connection, 1);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        return Fail("XScreenSaverSuspend failed");
    }
    Ready();
    while (!StdinClosed(-1)) {
    }
    xcb_disconnect(connection);
    return 0;
}

int Inhibit() {
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_user(&bus); r < 0)
        return Fail(std::string("no session bus: ") + std::strerror(-r));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t cookie = 0;
    int r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss",
                               "sorvel-idle-test-client", "a test holds the screen awake");
    if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
    if (r < 0) return Fail(std::string("Inhibit failed: ") + (error.message ? error.message : ""));
    sd_bus_message_unref(reply);
    Ready();
    while (!StdinClosed(-1)) {
    }
    r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr, "u",
                           cookie);
    if (r < 0)
        return Fail(std::string("UnInhibit failed: ") + (error.message ? error.message : ""));
    sd_bus_flush_close_unref(bus);
    return 0;
}

bool sessionInhibited = true;

int OnIsInhibited(sd_bus_message* message, void*, sd_bus_error*) {
    std::uint32_t flags = 0;
    if (int r = sd_bus_message_read(message, "u", &flags); r < 0) return r;
    return sd_bus_reply_method_return(message, "b", sessionInhibited && (flags & 8) != 0);
}

const sd_bus_vtable SessionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("IsInhibited", "u", "b", OnIsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("InhibitorAdded", "o", 0),
    SD_BUS_SIGNAL("InhibitorRemoved", "o", 0),
    SD_BUS_VTABLE_END,
};

int SessionManager() {
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_user(&bus); r < 0)
        return Fail(std::string("no session bus: ") + std::strerror(-r));
    const char* path = "/org/gnome/SessionManager";
    const char* interface = "org.gnome.SessionManager";
    if (sd_bus_add_object_vtable(bus, nullptr, path, interface, SessionVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, interface, 0) < 0)
        return Fail("cannot own org.gnome.SessionManager");
    Ready();
    bool inputOpen = true;
    for (;;) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                         {inputOpen ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) return Fail("poll failed");
        if (fds[1].revents && StdinClosed(0)) {
            inputOpen = false;
            sessionInhibited = false;
            sd_bus_emit_signal(bus, path, interface, "InhibitorRemoved", "o",
                               "/org/gnome/SessionManager/Inhibitor1");
            sd_bus_flush(bus);
        }
        if (sd_bus_is_open(bus) <= 0) return 0;
    }
}

int TakeScreenSaver() {
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_user(&bus); r < 0)
        return Fail(std::string("no session bus: ") + std::strerror(-r));
    if (int r =
            sd_bus_request_name(bus, "org.freedesktop.ScreenSaver", SD_BUS_NAME_REPLACE_EXISTING);
        r < 0)
        return Fail(std::string("cannot take org.freedesktop.ScreenSaver: ") + std::strerror(-r));
    Ready();
    while (!StdinClosed(-1)) {
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}

}  // namespace

int WaylandInhibit();

int main(int argc, char** argv) {
    std::string what = argc == 2 ? argv[1] : "";
    if (what == "suspend") return Suspend();
    if (what == "inhibit") return Inhibit();
    if (what == "session-manager") return SessionManager();
    if (what == "wayland-inhibit") return WaylandInhibit();
    if (what == "take-screensaver") return TakeScreenSaver();
    std::fprintf(stderr,
                 "usage: sorvel-idle-test-client suspend|inhibit|session-manager|take-screensaver|"
                 "wayland-inhibit\n");
    return 2;
}
