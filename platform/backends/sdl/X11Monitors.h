#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// The screen number an X display name such as ":1.2" or "host:0.1" names; 0 when it names
// none, or for a name that is no X display name.
int ScreenOfDisplayName(const char* name);

// One monitor of an X screen as RandR reports it, in root-window pixels.
struct TMonitor {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Primary = false;

    bool operator==(const TMonitor&) const = default;
};

// The active monitors of the display's default screen, in RandR's order (RandR 1.5 monitors,
// or the screen itself where the server has no RandR): empty when none is lit.
std::vector<TMonitor> ReadMonitors(Display* display);

// The monitors of the screen that DISPLAY names, read over a connection of their own; nothing
// when that screen cannot be reached.
std::optional<std::vector<TMonitor>> ReadMonitorsOfDisplay();

// The monitor the animation runs on: the primary one, or the first where none is primary.
// Nothing for an empty list.
std::optional<TMonitor> MainMonitor(const std::vector<TMonitor>& monitors);

// Every monitor but the main one, in order.
std::vector<TMonitor> OtherMonitors(const std::vector<TMonitor>& monitors);

// Where a picture of sourceW x sourceH pixels lands on a mirror of mirrorW x mirrorH pixels
// when it is scaled with its aspect kept and centred: the rest of the mirror stays black.
// Rectangles are left, top, right, bottom, right and bottom exclusive.
struct TMirrorPlacement {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
TMirrorPlacement PlaceMirror(int sourceW, int sourceH, int mirrorW, int mirrorH);

// For each mirror column (or row) inside the placement, the source column (or row) it shows,
// nearest neighbour: the same mapping for every present, so pieces presented one by one meet
// without seams. Indexed from the placement's left (or top) edge.
std::vector<int> SourceIndices(int sourceLength, int placedLength);
