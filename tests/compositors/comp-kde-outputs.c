/* KWin's outputs turned off and on while clients run, through kde_output_management_v2:
 *
 *   comp-kde-outputs list              "NAME enabled" or "NAME disabled", one a line
 *   comp-kde-outputs enable NAME 0|1   turns the output NAME off (0) or on (1); ends with 0
 *                                      once KWin has applied it, 1 when it refuses
 *
 * An output turned off loses its wl_output, as one unplugged; turned on, it comes back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

// Lists a KWin session's outputs or switches one of them, as a short-lived Wayland client. The
// registry callback binds the output devices and the management object, and the device callbacks
// fill a fixed table with names and states. Once two round trips have filled that table, main
// prints it or looks up the named output in it. A change goes out as a configuration object, whose
// answer arrives in another callback and reaches main through a file-wide flag. All callbacks run
// inside main's own round trips and dispatches, so the shared variables need no locking.
enum { MaxDevices = 16 };

// One entry of the table: the proxy is kept because the enable request has to name the device
// object, and the other two fields are copied from its events.
struct device {
    struct kde_output_device_v2* proxy;
    char name[64];
    int enabled;
};

// The address of an entry is handed to libwayland as listener data, so entries must stay where
// they are; a growing, reallocated array would break that.
static struct device devices[MaxDevices];
static int device_count;
static struct kde_output_management_v2* management;
// Zero means no answer yet, and main keeps dispatching while it stays so.
static int outcome;  // 1 applied, -1 failed

static void on_geometry(void* data, struct kde_output_device_v2* d, int32_t x, int32_t y,
                        int32_t pw, int32_t ph, int32_t subpixel, const char* make,
                        const char* model, int32_t transform) {
    (void)data, (void)d, (void)x, (void)y, (void)pw, (void)ph, (void)subpixel, (void)make,
        (void)model, (void)transform;
}
static void on_current_mode(void* data, struct kde_output_device_v2* d,
                            struct kde_output_device_mode_v2* mode) {
    (void)data, (void)d, (void)mode;
}
static void on_mode(void* data, struct kde_output_device_v2* d,
                    struct kde_output_device_mode_v2* mode) {
    (void)data, (void)d, (void)mode;
}
static void on_done(void* data, struct kde_output_device_v2* d) {
    (void)data, (void)d;
}
static void on_scale(void* data, struct kde_output_device_v2* d, wl_fixed_t factor) {
    (void)data, (void)d, (void)factor;
}
// Serves the four text events whose value is not needed, as on_uint does for four numeric ones.
static void on_string(void* data, struct kde_output_device_v2* d, const char* text) {
    (void)data, (void)d, (void)text;
}
static void on_enabled(void* data, struct kde_output_device_v2* d, int32_t enabled) {
    (void)d;
    ((struct device*)data)->enabled = enabled;
}
static void on_uint(void* data, struct kde_output_device_v2* d, uint32_t value) {
    (void)data, (void)d, (void)value;
}
// The text belongs to libwayland and lasts only for the callback, so it is copied, cut to 63 bytes
// and a terminator.
static void on_name(void* data, struct kde_output_device_v2* d, const char* name) {
    (void)d;
    struct device* device = data;
    snprintf(device->name, sizeof device->name, "%s", name);
}
// libwayland aborts the program when an event arrives whose handler is null, so even ignored
// events need a function here. Raising the version bound in on_global means adding handlers for
// the events that version brings.
static const struct kde_output_device_v2_listener device_listener = {
    .geometry = on_geometry,
    .current_mode = on_current_mode,
    .mode = on_mode,
    .done = on_done,
    .scale = on_scale,
    .edid = on_string,
    .enabled = on_enabled,
    .uuid = on_string,
    .serial_number = on_string,
    .eisa_id = on_string,
    .capabilities = on_uint,
    .overscan = on_uint,
    .vrr_policy = on_uint,
    .rgb_range = on_uint,
    .name = on_name,
};

static void on_applied(void* data, struct kde_output_configuration_v2* c) {
    (void)data, (void)c;
    outcome = 1;
}
static void on_failed(void* data, struct kde_output_configuration_v2* c) {
    (void)data, (void)c;
    outcome = -1;
}
static const struct kde_output_configuration_v2_listener configuration_listener = {
    .applied = on_applied, .failed = on_failed};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    // With the table full, a further device matches neither branch and is passed over, so the
    // index below stays under MaxDevices.
    if (strcmp(interface, kde_output_device_v2_interface.name) == 0 && device_count < MaxDevices) {
        struct device* device = &devices[device_count++];
        // Binding above the advertised version is a protocol error, and binding higher than 2
        // could bring events the listener has no handler for: 7 is bound as 2, 1 stays 1.
        device->proxy = wl_registry_bind(registry, name, &kde_output_device_v2_interface,
                                         version < 2 ? version : 2);
        // Added in the same callback as the bind, before the device's first events can be
        // dispatched; events that find no listener are dropped.
        kde_output_device_v2_add_listener(device->proxy, &device_listener, device);
    } else if (strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        management = wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1);
    }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

// Returns 2 so that a script can tell a wrong call from a failure, which ends with 1.
static int usage(void) {
    fprintf(stderr, "usage: comp-kde-outputs list | enable NAME 0|1\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "comp-kde-outputs: no Wayland compositor to connect to\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The first round trip delivers the globals, and on_global sends its binds while it runs. The
    // answers to those binds come after this trip's own reply, hence the second one.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);  // the devices' own events
    if (strcmp(argv[1], "list") == 0) {
        for (int i = 0; i < device_count; i++)
            printf("%s %s\n", devices[i].name, devices[i].enabled ? "enabled" : "disabled");
        return 0;
    }
    // Listing is done with by now, so it works even where the management object is not offered.
    if (strcmp(argv[1], "enable") != 0 || argc != 4) return usage();
    if (!management) {
        fprintf(stderr, "comp-kde-outputs: the compositor offers no kde_output_management_v2\n");
        return 1;
    }
    struct device* device = NULL;
    // The loop runs to the end, so of two entries with the same name the later one is taken.
    for (int i = 0; i < device_count; i++)
        if (strcmp(devices[i].name, argv[2]) == 0) device = &devices[i];
    if (!device) {
        fprintf(stderr, "comp-kde-outputs: no output named %s\n", argv[2]);
        return 1;
    }
    struct kde_output_configuration_v2* configuration =
        kde_output_management_v2_create_configuration(management);
    kde_output_configuration_v2_add_listener(configuration, &configuration_listener, NULL);
    // This only records the wish in the configuration; KWin acts on it at the apply request. A
    // non-zero number counts as on.
    kde_output_configuration_v2_enable(configuration, device->proxy, atoi(argv[3]) ? 1 : 0);
    kde_output_configuration_v2_apply(configuration);
    // Each dispatch sends what is queued, then blocks until events arrive. Those may be unrelated
    // to the configuration, such as device updates, so the loop goes on until on_applied or
    // on_failed has set the flag.
    while (outcome == 0)
        if (wl_display_dispatch(display) < 0) {
            fprintf(stderr, "comp-kde-outputs: the compositor closed the connection\n");
            return 1;
        }
    if (outcome < 0) {
        fprintf(stderr, "comp-kde-outputs: KWin did not apply turning %s %s\n", argv[2],
                atoi(argv[3]) ? "on" : "off");
        return 1;
    }
    return 0;
}
