/*
 * Reads the monitors of an X screen and works out how a picture is mirrored onto another monitor.
 * ReadMonitors supplies the list, which MainMonitor and OtherMonitors split into one monitor and
 * the rest. PlaceMirror fits a picture into a mirror's size, and SourceIndices turns a placed
 * width or height into a table of source pixels. No state is kept between calls.
 */
#include "platform/backends/sdl/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace {

// XRRGetMonitors needs RandR 1.5: version 1.4 fails the test, 1.5 and 2.0 pass.
bool HasRandr15(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event, &error)) return false;
    if (!XRRQueryVersion(display, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

struct TCloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

int ScreenOfDisplayName(const char* name) {
    if (!name) return 0;
    const std::string text(name);
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return 0;
    const size_t dot = text.find('.', colon);
    if (dot == std::string::npos || dot + 1 >= text.size()) return 0;
    int screen = 0;
    for (size_t i = dot + 1; i < text.size(); ++i) {
        // The limit is tested before the digit is added, so screen reaches 99999 at most and
        // cannot overflow.
        if (text[i] < '0' || text[i] > '9' || screen > 9999) return 0;
        screen = screen * 10 + (text[i] - '0');
    }
    return screen;
}

std::vector<TMonitor> ReadMonitors(Display* display) {
    const Window root = DefaultRootWindow(display);
    std::vector<TMonitor> monitors;
    if (!HasRandr15(display)) {
        const Screen* screen = DefaultScreenOfDisplay(display);
        monitors.push_back(TMonitor{0, 0, WidthOfScreen(screen), HeightOfScreen(screen), true});
        return monitors;
    }
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i) {
        if (info[i].width <= 0 || info[i].height <= 0) continue;
        monitors.push_back(
            TMonitor{info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
    }
    if (info) XRRFreeMonitors(info);
    return monitors;
}

std::optional<std::vector<TMonitor>> ReadMonitorsOfDisplay() {
    std::unique_ptr<Display, TCloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    return ReadMonitors(display.get());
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
        // Only the first match is dropped; a second monitor with equal values stays in the list.
        if (!skipped && main && m == *main) {
            skipped = true;
            continue;
        }
        others.push_back(m);
    }
    return others;
}

TMirrorPlacement PlaceMirror(int sourceW, int sourceH, int mirrorW, int mirrorH) {
    if (sourceW <= 0 || sourceH <= 0 || mirrorW <= 0 || mirrorH <= 0) return {};
    // The picture fills the mirror's width when it is relatively wider than the mirror.
    int w = mirrorW;
    // Half the divisor is added to round to the nearest row: 1920 x 1080 on a 1280 x 1024 mirror
    // gives 1383360 / 1920 = 720 rows, placed from 152 to 872.
    int h = int((int64_t(sourceH) * mirrorW + sourceW / 2) / sourceW);
    // Compares the two aspect ratios by cross-multiplying in 64 bits, so nothing is lost to
    // division or overflow.
    if (int64_t(sourceW) * mirrorH < int64_t(sourceH) * mirrorW) {
        h = mirrorH;
        w = int((int64_t(sourceW) * mirrorH + sourceH / 2) / sourceH);
    }
    // A very thin picture can round to 0 pixels; it keeps at least one.
    w = std::clamp(w, 1, mirrorW);
    h = std::clamp(h, 1, mirrorH);
    const int left = (mirrorW - w) / 2;
    const int top = (mirrorH - h) / 2;
    return TMirrorPlacement{left, top, left + w, top + h};
}

std::vector<int> SourceIndices(int sourceLength, int placedLength) {
    std::vector<int> indices(size_t(std::max(placedLength, 0)));
    for (int i = 0; i < placedLength; ++i) {
        // The source pixel under the centre of mirror pixel i.
        const int64_t s = (int64_t(2 * i + 1) * sourceLength) / (2 * int64_t(placedLength));
        // Two pixels placed over a source of four show 1 and 3; four placed over two show 0, 0, 1,
        // 1.
        indices[size_t(i)] = int(std::clamp<int64_t>(s, 0, sourceLength - 1));
    }
    return indices;
}
