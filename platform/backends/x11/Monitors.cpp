/*
 * Reads the monitor layout from the server and splits it into the main monitor and the others.
 * ReadMonitors asks RandR, or takes the whole screen as a single primary monitor when RandR gives
 * no answer. OtherMonitors relies on MainMonitor for its choice, so the two agree on the same
 * list.
 */
#include "platform/backends/x11/Monitors.h"

#include <xcb/randr.h>

#include <algorithm>

#include "platform/backends/x11/Connection.h"

std::vector<TMonitor> ReadMonitors(TX11Connection& x) {
    std::vector<TMonitor> monitors;
    if (x.HasRandr()) {
        TXcbPtr<xcb_generic_error_t> error;
        auto reply = x.Reply<xcb_randr_get_monitors_reply_t>(
            xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x.Get(), x.Root(), 1), &error);
        if (reply) {
            xcb_randr_monitor_info_iterator_t it =
                xcb_randr_get_monitors_monitors_iterator(reply.get());
            for (; it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                // X allows no window of zero width or height, so such a monitor could not hold
                // one.
                if (m.width == 0 || m.height == 0) continue;
                if (monitors.empty()) x.NoteMonitorName(m.name);
                monitors.push_back(TMonitor{m.x, m.y, m.width, m.height, m.primary != 0});
            }
            // An answer that lists no usable monitor returns an empty list; it does not fall
            // through to the whole screen below.
            return monitors;
        }
        // A server before RandR 1.5 refuses the request: the screen is the one monitor.
    }
    const xcb_screen_t* s = x.Screen();
    monitors.push_back(TMonitor{0, 0, s->width_in_pixels, s->height_in_pixels, true});
    return monitors;
}

std::optional<TMonitor> MainMonitor(const std::vector<TMonitor>& monitors) {
    if (monitors.empty()) return std::nullopt;
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const TMonitor& m) { return m.Primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

std::vector<TMonitor> OtherMonitors(const std::vector<TMonitor>& monitors) {
    std::vector<TMonitor> others;
    const std::optional<TMonitor> main = MainMonitor(monitors);
    bool skipped = false;
    for (const TMonitor& m : monitors) {
        // The comparison covers position, size and the primary flag, so two monitors showing the
        // same area can be equal. The skipped flag drops just the first match and keeps the second
        // in the list.
        if (!skipped && main && m == *main) {
            skipped = true;
            continue;
        }
        others.push_back(m);
    }
    return others;
}
