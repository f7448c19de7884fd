#pragma once

#include <vector>

#include "platform/drawing/Geometry.h"
#include "platform/drawing/Surface.h"

// How the animation is shown again on a monitor (an X11 monitor, a Wayland output) other
// than the one it runs on: scaled with its aspect kept, nearest neighbour, centred, the rest
// black. Both real displays use these, so a mirror looks the same on either.

// Where a picture of sourceW x sourceH pixels lands on a mirror of mirrorW x mirrorH pixels.
// Right and bottom are exclusive.
struct TMirrorPlacement {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
TMirrorPlacement PlaceMirror(int sourceW, int sourceH, int mirrorW, int mirrorH);

// For each mirror column (or row) inside the placement, the source column (or row) it shows:
// the same mapping for every present, so pieces presented one by one meet without seams.
// Indexed from the placement's left (or top) edge.
std::vector<int> SourceIndices(int sourceLength, int placedLength);

// A mirror's pixels and the mapping from the source, made once per mirror size. The source
// surfaces given to it are sourceW x sourceH; the mirror buffers hold mirrorH rows of at
// least mirrorW pixels. A source of one colour is mirrored without its pixels being read.
class TMirrorScaler {
public:
    TMirrorScaler(int sourceW, int sourceH, int mirrorW, int mirrorH);

    const TMirrorPlacement& Placement() const { return Place; }
    // The mirror rectangle that shows the source rectangle `changed` (screen coordinates of
    // the source); empty when it shows none of it.
    RECT MirrorRectOf(const RECT& changed) const;
    // Writes the mirror pixels of `changed` (a source rectangle) into mirror, whose rows are
    // stride pixels apart; returns the mirror rectangle written (MirrorRectOf(changed); empty,
    // and nothing written, for a source smaller than the scaler was made for).
    RECT Copy(const TSurface& source, const RECT& changed, Pixel* mirror, int stride) const;
    // Writes the whole mirror: the placed picture and black around it.
    void CopyWhole(const TSurface& source, Pixel* mirror, int stride) const;

private:
    int SourceW, SourceH, MirrorW, MirrorH;
    TMirrorPlacement Place;
    std::vector<int> Columns;  // source column of each placed mirror column
    std::vector<int> Rows;     // source row of each placed mirror row
};
