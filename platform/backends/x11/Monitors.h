#pragma once

#include <optional>
#include <vector>

class TX11Connection;

// One monitor of an X screen as RandR reports it, in root-window pixels.
struct TMonitor {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Primary = false;

    bool operator==(const TMonitor&) const = default;
};

// The active monitors of the connection's screen, in RandR's order (RandR 1.5 monitors, or
// the screen itself where the server has no RandR or an older one): empty when none is lit.
std::vector<TMonitor> ReadMonitors(TX11Connection& x);

// The monitor the animation runs on: the primary one, or the first where none is primary.
// Nothing for an empty list.
std::optional<TMonitor> MainMonitor(const std::vector<TMonitor>& monitors);

// Every monitor but the main one, in order.
std::vector<TMonitor> OtherMonitors(const std::vector<TMonitor>& monitors);
