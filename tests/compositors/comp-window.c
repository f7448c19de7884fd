/* A plain window for the compositor tests: an xdg_toplevel filled with one grey
 * (0x80, 0x80, 0x80, a colour the wheel never shows), at whatever size the compositor
 * configures (640x480 when it leaves the choice to the client). It prints, one line each and
 * at once:
 *   mapped WxH             when its first buffer is committed
 *   keyboard-enter         keyboard-leave
 *   key CODE pressed       key CODE released      (Linux key codes)
 * It ends with 0 on the toplevel's close, with 1 when the compositor goes away. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

/* Runs an event-driven Wayland client whose listeners share state through these file-level
   variables, since each is registered with a NULL data pointer. main binds the globals in one
   roundtrip, gives the surface its toplevel role and commits it without a buffer, then dispatches
   events until the toplevel is closed. A toplevel configure only stores a size; the surface
   configure that follows acknowledges it, picks the size, gets a matching buffer and commits.
   Keyboard events come by way of the seat and lead to nothing but printed lines. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct wl_keyboard* keyboard;
static struct xdg_wm_base* wm_base;
static struct wl_surface* surface;
static struct xdg_surface* xdg_surface;
static struct xdg_toplevel* toplevel;
static struct wl_buffer* buffer;
/* The pending pair is the compositor's latest wish and starts at 0, which leaves 640x480 in force.
   The buffer pair tells what size `buffer` was made for and means nothing while that is null. */
static int width = 640, height = 480, pending_width, pending_height, buffer_width, buffer_height;
static int closed, mapped;

static void fail(const char* what) {
    fprintf(stderr, "comp-window: %s\n", what);
    exit(1);
}

/* No bookkeeping is needed here: the pixels are not written again once the buffer exists, so it
   can be attached anew even while the compositor still reads it. */
static void on_buffer_release(void* data, struct wl_buffer* released) {
    (void)data;
    (void)released;
}
static const struct wl_buffer_listener buffer_listener = {on_buffer_release};

static void make_buffer(void) {
    if (buffer && buffer_width == width && buffer_height == height) return;
    if (buffer) wl_buffer_destroy(buffer);
    /* XRGB8888 takes 4 bytes a pixel: 640x480 gives a stride of 2560 and a size of 1228800 bytes. */
    int stride = width * 4, size = stride * height;
    int fd = memfd_create("comp-window", MFD_CLOEXEC);
    /* A new memfd is empty, so it must be grown before the mapping is written; touching pages past
       its end would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, size) < 0) fail("no shared memory for a buffer");
    uint32_t* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) fail("no shared memory for a buffer");
    for (int i = 0; i < width * height; i++) pixels[i] = 0xff808080u;
    munmap(pixels, (size_t)size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer, &buffer_listener, NULL);
    /* The buffer keeps the pool's memory alive, and libwayland duplicates the descriptor when it
       queues the request, so both handles can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer_width = width;
    buffer_height = height;
}

static void on_keymap(void* data, struct wl_keyboard* k, uint32_t format, int32_t fd,
                      uint32_t size) {
    (void)data, (void)k, (void)format, (void)size;
    /* The received descriptor belongs to the client; without this, each keymap event would leak
       one. */
    close(fd);
}
/* Keys already down on entry are listed in `keys` and not printed, so a release may appear with no
   press before it. */
static void on_enter(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s,
                     struct wl_array* keys) {
    (void)data, (void)k, (void)serial, (void)s, (void)keys;
    printf("keyboard-enter\n");
}
static void on_leave(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s) {
    (void)data, (void)k, (void)serial, (void)s;
    printf("keyboard-leave\n");
}
static void on_key(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t key,
                   uint32_t state) {
    (void)data, (void)k, (void)serial, (void)time;
    printf("key %u %s\n", key, state == WL_KEYBOARD_KEY_STATE_PRESSED ? "pressed" : "released");
}
static void on_modifiers(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t depressed,
                         uint32_t latched, uint32_t locked, uint32_t group) {
    (void)data, (void)k, (void)serial, (void)depressed, (void)latched, (void)locked, (void)group;
}
static void on_repeat_info(void* data, struct wl_keyboard* k, int32_t rate, int32_t delay) {
    (void)data, (void)k, (void)rate, (void)delay;
}
/* The initialisers are positional and must keep the protocol's event order. The last one,
   repeat_info, came with version 4, the highest version the seat is bound at. */
static const struct wl_keyboard_listener keyboard_listener = {
    on_keymap, on_enter, on_leave, on_key, on_modifiers, on_repeat_info};

static void on_capabilities(void* data, struct wl_seat* s, uint32_t capabilities) {
    (void)data;
    /* Capabilities can be announced repeatedly. The null checks keep it to one keyboard object,
       and clearing the pointer on loss lets a returning keyboard be fetched again. */
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        wl_keyboard_destroy(keyboard);
        keyboard = NULL;
    }
}
static void on_seat_name(void* data, struct wl_seat* s, const char* name) {
    (void)data, (void)s, (void)name;
}
static const struct wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

static void on_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

static void on_surface_configure(void* data, struct xdg_surface* s, uint32_t serial) {
    (void)data;
    /* The acknowledgement has to precede the commit that answers this configure. */
    xdg_surface_ack_configure(s, serial);
    /* A zero in either dimension leaves the choice to the client, which keeps its current size:
       after 800x600, a configure of 0x0 stays at 800x600. */
    if (pending_width > 0 && pending_height > 0) {
        width = pending_width;
        height = pending_height;
    }
    make_buffer();
    /* Attach and damage are pending state that takes effect together at the commit. */
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    if (!mapped) printf("mapped %dx%d\n", width, height);
    mapped = 1;
}
static const struct xdg_surface_listener xdg_surface_listener = {on_surface_configure};

static void on_toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                                  struct wl_array* states) {
    (void)data, (void)t, (void)states;
    pending_width = w;
    pending_height = h;
}
static void on_toplevel_close(void* data, struct xdg_toplevel* t) {
    (void)data, (void)t;
    /* Only a flag, so the current dispatch finishes before main leaves its loop. */
    closed = 1;
}
/* Events added in later xdg_toplevel versions stay null here; binding xdg_wm_base at version 1
   keeps them from being sent. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = on_toplevel_configure,
                                                               .close = on_toplevel_close};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        /* Binding above the advertised version is a protocol error, hence the smaller of the two:
           7 gives 4, 3 gives 3. Further seats are ignored. */
        seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 4 ? version : 4);
        wl_seat_add_listener(seat, &seat_listener, NULL);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
    /* Must come before any output: a pipe or file would otherwise be fully buffered and a waiting
       reader would see lines late. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) fail("no Wayland compositor to connect to");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The registry announces the existing globals before it answers the sync, so one roundtrip
       fills the pointers tested next. A missing seat is tolerated and just means no keyboard
       lines. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base)
        fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    surface = wl_compositor_create_surface(compositor);
    xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
    toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(toplevel, "comp-window");
    xdg_toplevel_set_app_id(toplevel, "comp-window");
    /* xdg-shell wants this first commit without a buffer; it prompts the initial configure, and
       attaching a buffer earlier would be a protocol error. */
    wl_surface_commit(surface);
    while (!closed) {
        /* Dispatch also flushes queued requests before it blocks, and returns -1 once the
           connection is broken. */
        if (wl_display_dispatch(display) < 0) {
            fprintf(stderr, "comp-window: the compositor went away (%s)\n", strerror(errno));
            return 1;
        }
    }
    wl_display_disconnect(display);
    return 0;
}
