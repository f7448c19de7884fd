/*
 * Opens the Wayland connection, binds the globals the compositor announces and runs the socket's
 * reads and writes. Connect rules out hopeless environments, makes two roundtrips so that Global
 * can fill the handles, outputs and seats, and then checks that the needed ones are there.
 * Afterwards Wait is the loop's step: it prepares a read, flushes, sleeps, reads and dispatches,
 * while Sleep only flushes and watches the signals. Failures of an established connection after
 * Connect end in Lost, which does not return, so callers of these methods get no error to handle.
 */
#include "platform/backends/wayland/Connection.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// wl_surface.damage_buffer and set_buffer_scale need version 4 of the compositor's surfaces.
constexpr uint32_t CompositorVersion = 4;
constexpr uint32_t LayerShellVersion = 4;
constexpr uint32_t WmBaseVersion = 2;

// Why no compositor can be reached by name, or nothing when one may be.
std::optional<std::string> UnreachableReason() {
    // WAYLAND_SOCKET holds a descriptor that is already connected, so neither a name nor a
    // directory is needed.
    if (std::getenv("WAYLAND_SOCKET")) return std::nullopt;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // An absolute path is used as it stands, without XDG_RUNTIME_DIR.
    if (name && name[0] == '/') return std::nullopt;
    // Without a name, wayland-0 is tried only where no X display is named either: unsetting
    // WAYLAND_DISPLAY in a Wayland session is how X11 is asked for.
    const char* x11 = std::getenv("DISPLAY");
    // An empty name counts as no name: WAYLAND_DISPLAY="" with DISPLAY=":0" is refused here.
    if ((!name || !*name) && x11 && *x11)
        return std::string("WAYLAND_DISPLAY is not set and DISPLAY is (wayland-0 is not tried)");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        return std::string(name ? "WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not"
                                : "WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set");
    }
    if (name && *name) return std::nullopt;
    struct stat st;
    const std::string fallback = std::string(runtime) + "/wayland-0";
    if (stat(fallback.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::string("WAYLAND_DISPLAY is not set and wayland-0 is not there");
    return std::nullopt;
}

// Mirrors the order in which libwayland picks its socket, so that messages name the one that was
// tried.
std::string SocketName() {
    if (std::getenv("WAYLAND_SOCKET")) return "WAYLAND_SOCKET";
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

}  // namespace

std::unique_ptr<TWaylandConnection> TWaylandConnection::Connect(std::string& reason) {
    if (auto why = UnreachableReason()) {
        reason = *why;
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        reason = "no compositor answers on " + SocketName() + " (" + std::strerror(errno) + ")";
        return nullptr;
    }
    // Owned from here on, so the early returns below also release the globals and disconnect.
    std::unique_ptr<TWaylandConnection> connection(new TWaylandConnection(display));
    // The globals, then what the bound ones send at once (outputs' modes, seats' keyboards,
    // keymaps).
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        reason = "the compositor on " + SocketName() + " closed the connection";
        return nullptr;
    }
    std::vector<std::string> missing;
    if (!connection->Compositor()) missing.push_back("wl_compositor");
    if (!connection->Shm()) missing.push_back("wl_shm");
    if (!connection->LayerShell() && !connection->WmBase())
        missing.push_back("xdg_wm_base or zwlr_layer_shell_v1");
    if (!missing.empty()) {
        reason = "the compositor on " + SocketName() + " does not offer ";
        // With the first two missing this reads "wl_compositor, wl_shm".
        for (size_t i = 0; i < missing.size(); ++i) reason += (i ? ", " : "") + missing[i];
        return nullptr;
    }
    return connection;
}

TWaylandConnection::TWaylandConnection(wl_display* display) : Wire(display) {
    Registry.reset(wl_display_get_registry(display));
    static const wl_registry_listener events{&Global, &GlobalRemoved};
    wl_registry_add_listener(Registry.get(), &events, this);
}

TWaylandConnection::~TWaylandConnection() {
    // The listeners are cleared first so that nothing torn down below can report to them through
    // this object. The proxies must then be gone before the disconnect, which frees the display
    // they refer to.
    OutputsTo = nullptr;
    InputTo = nullptr;
    SeatList.clear();
    OutputList.clear();
    LayerShellGlobal.reset();
    WmBaseGlobal.reset();
    ViewporterGlobal.reset();
    ShmGlobal.reset();
    SubcompositorGlobal.reset();
    CompositorGlobal.reset();
    Registry.reset();
    wl_display_flush(Wire);
    wl_display_disconnect(Wire);
}

void TWaylandConnection::Global(void* data, wl_registry* registry, uint32_t name,
                                const char* interface, uint32_t version) {
    auto* self = static_cast<TWaylandConnection*>(data);
    auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    // Binds the lower of the offered and the wanted version: asking for more than is offered is a
    // protocol error, and more than the code knows could bring events without a handler. An offer
    // of 6 with most 4 binds 4; an offer of 1 binds 1.
    auto bind = [&](const wl_interface& i, uint32_t most) {
        return wl_registry_bind(registry, name, &i, std::min(version, most));
    };
    // Of the single globals the first announcement is kept and a repeated one ignored; outputs and
    // seats are collected instead.
    if (is(wl_compositor_interface) && !self->CompositorGlobal) {
        self->CompositorGlobal.reset(
            static_cast<wl_compositor*>(bind(wl_compositor_interface, CompositorVersion)));
    } else if (is(wl_subcompositor_interface) && !self->SubcompositorGlobal) {
        self->SubcompositorGlobal.reset(
            static_cast<wl_subcompositor*>(bind(wl_subcompositor_interface, 1)));
    } else if (is(wl_shm_interface) && !self->ShmGlobal) {
        self->ShmGlobal.reset(static_cast<wl_shm*>(bind(wl_shm_interface, 1)));
    } else if (is(wp_viewporter_interface) && !self->ViewporterGlobal) {
        self->ViewporterGlobal.reset(static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1)));
    } else if (is(xdg_wm_base_interface) && !self->WmBaseGlobal) {
        self->WmBaseGlobal.reset(
            static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, WmBaseVersion)));
        static const xdg_wm_base_listener events{&Ping};
        xdg_wm_base_add_listener(self->WmBaseGlobal.get(), &events, self);
    } else if (is(zwlr_layer_shell_v1_interface) && !self->LayerShellGlobal) {
        self->LayerShellGlobal.reset(static_cast<zwlr_layer_shell_v1*>(
            bind(zwlr_layer_shell_v1_interface, LayerShellVersion)));
    } else if (is(wl_output_interface)) {
        // The counter is not lowered when an output goes, so a number is not given out twice.
        self->OutputList.push_back(std::make_unique<TWaylandOutput>(
            registry, name, version, self->OutputsAnnounced++, *self));
    } else if (is(wl_seat_interface)) {
        self->SeatList.push_back(std::make_unique<TWaylandSeat>(*self, registry, name, version));
    }
}

void TWaylandConnection::GlobalRemoved(void* data, wl_registry*, uint32_t name) {
    auto* self = static_cast<TWaylandConnection*>(data);
    auto& outputs = self->OutputList;
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        if ((*it)->Name() != name) continue;
        // The listener is told while the output still exists; erase destroys it.
        self->OutputRemoving(**it);
        outputs.erase(it);
        return;
    }
    auto& seats = self->SeatList;
    seats.erase(std::remove_if(seats.begin(), seats.end(),
                               [name](const auto& seat) { return seat->Name() == name; }),
                seats.end());
}

void TWaylandConnection::Ping(void*, xdg_wm_base* base, uint32_t serial) {
    // A compositor may treat a client that leaves pings unanswered as hung.
    xdg_wm_base_pong(base, serial);
}

void TWaylandConnection::OutputChanged(TWaylandOutput& output) {
    if (OutputsTo) OutputsTo->OutputChanged(output);
}

void TWaylandConnection::OutputRemoving(TWaylandOutput& output) {
    if (OutputsTo) OutputsTo->OutputRemoving(output);
}

void TWaylandConnection::Roundtrip() {
    if (wl_display_roundtrip(Wire) < 0) Lost();
}

void TWaylandConnection::Flush() {
    // EAGAIN means the socket is full: the rest stays queued for a later flush.
    if (wl_display_flush(Wire) < 0 && errno != EAGAIN) Lost();
}

void TWaylandConnection::DispatchPending() {
    if (wl_display_dispatch_pending(Wire) < 0) Lost();
}

// Preparing a read fails while events are queued, so those are dispatched first; sleeping on them
// could mean waiting for data that has already arrived. A prepared read must end in exactly one
// read or cancel.
TWaitResult TWaylandConnection::Wait(TCloseSignals* signals, std::optional<int64_t> deadlineMs,
                                     TClock& clock) {
    while (wl_display_prepare_read(Wire) != 0) DispatchPending();
    FlushAll(true);
    const TWaitResult result = WaitForInput(wl_display_get_fd(Wire), signals, deadlineMs, clock);
    if (result == TWaitResult::Readable) {
        if (wl_display_read_events(Wire) < 0) Lost();
    } else {
        wl_display_cancel_read(Wire);
    }
    // Reading only queues the events; the listeners run here.
    DispatchPending();
    return result;
}

void TWaylandConnection::FlushAll(bool reading) {
    // A socket too full to take everything is waited on here: the compositor reads it soon.
    while (wl_display_flush(Wire) < 0) {
        if (errno != EAGAIN) {
            // Gives up the prepared read before the process ends in Lost.
            if (reading) wl_display_cancel_read(Wire);
            Lost();
        }
        pollfd out{wl_display_get_fd(Wire), POLLOUT, 0};
        // The result is not needed: writable, interrupted or after a second, the loop simply
        // flushes again.
        poll(&out, 1, 1000);
    }
}

TWaitResult TWaylandConnection::Sleep(TCloseSignals* signals, int64_t deadlineMs, TClock& clock) {
    FlushAll(false);
    // One poll: the Wait that follows looks at the signals and the socket again, so a sleep
    // that ends a little early (a millisecond's rounding, an interruption) costs nothing.
    const int64_t left = deadlineMs - clock.NowMs();
    if (left <= 0) return TWaitResult::TimedOut;
    // Without signals the descriptor is -1, which poll ignores, leaving a plain sleep.
    pollfd fd{signals ? signals->Descriptor() : -1, POLLIN, 0};
    const int ready = poll(&fd, 1, left > INT_MAX ? INT_MAX : int(left));
    if (ready > 0 && fd.revents != 0 && signals && signals->Take()) return TWaitResult::Signal;
    return TWaitResult::TimedOut;
}

void TWaylandConnection::Lost() {
    const int error = wl_display_get_error(Wire);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(Wire, &interface, &id);
        std::fprintf(stderr,
                     "sorvel: the Wayland compositor ended the connection (protocol error %u on "
                     "%s %u)\n",
                     code, interface ? interface->name : "an object", id);
    } else {
        // When the display recorded no error, EPIPE supplies the text, as strerror(0) would report
        // success.
        std::fprintf(stderr, "sorvel: the Wayland compositor went away (%s)\n",
                     std::strerror(error ? error : EPIPE));
    }
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers, so nothing touches the dead connection again; it
    // need not flush stdio either, hence the fflush.
    std::_Exit(1);
}
