/* Keys and pointer moves for KWin through org_kde_kwin_fake_input.
 *
 *   comp-fake-input key CODE...   presses the Linux key codes in order, releases them in
 *                                 reverse
 *   comp-fake-input motion X Y    moves the pointer to X,Y of the layout
 *   comp-fake-input click         presses and releases the left button
 *
 * KWin takes the requests of a client that has authenticated; with
 * KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 it asks no one first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake_input;
static uint32_t fake_input_version;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        fake_input_version = version < 4 ? version : 4;
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                      fake_input_version);
    }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static int usage(void) {
    fprintf(stderr, "usage: comp-fake-input key CODE... | motion X Y | click\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "comp-fake-input: no Wayland compositor to connect to\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "comp-fake-input: the compositor offers no org_kde_kwin_fake_input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "sorvel tests", "input for a test");
    if (strcmp(argv[1], "key") == 0) {
        if (fake_input_version < 4) {
            fprintf(stderr, "comp-fake-input: version %u of fake input has no keys\n",
                    fake_input_version);
            return 1;
        }
        for (int i = 2; i < argc; i++)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]),
                                                 WL_KEYBOARD_KEY_STATE_PRESSED);
        for (int i = argc - 1; i >= 2; i--)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]),
                                                 WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (strcmp(argv[1], "motion") == 0 && argc == 4) {
        org_kde_kwin_fake_input_pointer_motion_absolute(
            fake_input, wl_fixed_from_int(atoi(argv[2])), wl_fixed_from_int(atoi(argv[3])));
    } else {
        return usage();
    }
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "comp-fake-input: the compositor closed the connection\n");
        return 1;
    }
    wl_display_disconnect(display);
    return 0;
}
