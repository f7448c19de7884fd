// The test client's Wayland inhibitor: a plain 200x200 grey window with a zwp_idle_inhibitor_v1
// on its surface, as a video player holds one while it shows a video.

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Shared by the listeners through their data pointer: OnGlobal fills in the globals and
// OnSurfaceConfigure sets configured. It lives on the stack of WaylandInhibit, which does all its
// dispatching before it returns.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    bool configured = false;
};

// Called once for each global the compositor announces. One that is not offered leaves its pointer
// null, which WaylandInhibit checks after the first roundtrip. Binding at version 1 asks for no
// more than any compositor with that global has.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        client->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        client->shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        client->inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
// Does nothing, but the slot must be filled, since libwayland cannot dispatch an event to a null
// handler.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// A compositor may treat a client that leaves pings unanswered as hung.
void OnPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener ShellListener = {OnPing};

// The acknowledgement has to come before the commit that attaches the first buffer, so configured
// is what lets WaylandInhibit go on to draw.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener SurfaceListener = {OnSurfaceConfigure};

// The suggested size is ignored, as the window keeps its fixed 200x200.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
// A request to close is ignored too; only standard input ends the client.
void OnToplevelClose(void*, xdg_toplevel*) {}
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The shell is bound at version 1, which predates the bounds and capabilities events, so those two
// handlers just fill their slots.
const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                OnToplevelBounds, OnToplevelCapabilities};

int Fail(const char* what) {
    std::fprintf(stderr, "sorvel-idle-test-client: %s\n", what);
    return 1;
}

}  // namespace

int WaylandInhibit() {
    constexpr int Size = 200;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return Fail("cannot connect to the Wayland compositor");
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &client);
    // The globals are announced before the roundtrip's reply, so once it returns a null pointer
    // means "not offered" rather than "not yet seen".
    wl_display_roundtrip(display);
    if (!client.compositor || !client.shm || !client.shell)
        return Fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    if (!client.inhibitManager) return Fail("the compositor offers no zwp_idle_inhibit_manager_v1");
    xdg_wm_base_add_listener(client.shell, &ShellListener, nullptr);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
    xdg_surface_add_listener(shellSurface, &SurfaceListener, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "sorvel-idle test inhibitor");
    // This first commit carries no buffer on purpose: it asks for the initial configure event, and
    // attaching a buffer before that event is a protocol error.
    wl_surface_commit(surface);
    while (!client.configured)
        if (wl_display_dispatch(display) < 0) return Fail("the compositor closed the connection");

    int fd = memfd_create("sorvel-idle-test-buffer", MFD_CLOEXEC);
    // 200 x 200 pixels of 4 bytes make 160000 bytes, in rows of 800.
    std::size_t bytes = Size * Size * 4;
    // A new memfd has length zero, so it must be grown before the mapping is written to.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return Fail("no buffer memory");
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return Fail("cannot map the buffer");
    // Every byte 0x80 gives red, green and blue the same value, hence grey; XRGB8888 ignores the
    // fourth byte.
    std::memset(pixels, 0x80, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, Size, Size, Size * 4, WL_SHM_FORMAT_XRGB8888);
    // Created before the commit that shows the window, so the inhibitor is already there when the
    // surface appears.
    zwp_idle_inhibitor_v1* inhibitor =
        zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibitManager, surface);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, Size, Size);
    wl_surface_commit(surface);
    // Waits until the compositor has handled the requests above, so that "ready" is not printed
    // while they are still on their way.
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor closed the connection");
    std::printf("ready\n");
    std::fflush(stdout);

    // Until standard input closes, answering the compositor's pings.
    for (;;) {
        // Pongs queued by the last dispatch would otherwise sit in the client's buffer while poll
        // sleeps.
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) return Fail("poll failed");
        // Dispatching only when the socket has something keeps this call from blocking while
        // standard input closes.
        if (fds[0].revents && wl_display_dispatch(display) < 0)
            return Fail("the compositor closed the connection");
        char scratch[256];
        // Bytes that arrive are thrown away; only end of file or a read error leaves the loop.
        if (fds[1].revents && read(0, scratch, sizeof scratch) <= 0) break;
    }
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    // Makes sure the compositor has processed the inhibitor's removal before the rest is torn
    // down.
    wl_display_roundtrip(display);
    wl_buffer_destroy(buffer);
    wl_shm_pool_destroy(pool);
    munmap(pixels, bytes);
    close(fd);
    wl_display_disconnect(display);
    return 0;
}
