#include "platform/backends/shared/MirrorGeometry.h"

#include <algorithm>
#include <cstdint>

TMirrorPlacement PlaceMirror(int sourceW, int sourceH, int mirrorW, int mirrorH) {
    if (sourceW <= 0 || sourceH <= 0 || mirrorW <= 0 || mirrorH <= 0) return {};
    // The picture fills the mirror's width when it is relatively wider than the mirror.
    int w = mirrorW;
    int h = int((int64_t(sourceH) * mirrorW + sourceW / 2) / sourceW);
    if (int64_t(sourceW) * mirrorH < int64_t(sourceH) * mirrorW) {
        h = mirrorH;
        w = int((int64_t(sourceW) * mirrorH + sourceH / 2) / sourceH);
    }
    w = std::clamp(w, 1, mirrorW);
    h = std::clamp(h, 1, mirrorH);
    const int left = (mirrorW - w) / 2;
    const int top = (mirrorH - h) / 2;
    return TMirrorPlacement{left, top, left + w, top + h};
}

std::vector<int> SourceIndices(int sourceLength, int placedLength) {
    std::vector<int> indices(size_t(std::max(placedLength, 0)));
    if (sourceLength <= 0) return std::vector<int>();
    for (int i = 0; i < placedLength; ++i) {
        // The source pixel under the centre of mirror pixel i.
        const int64_t s = (int64_t(2 * i + 1) * sourceLength) / (2 * int64_t(placedLength));
        indices[size_t(i)] = int(std::clamp<int64_t>(s, 0, sourceLength - 1));
    }
    return indices;
}

namespace {

// The run of placed mirror pixels whose source index lies in [first, last): indices is
// non-decreasing, so the run is one interval. Returned from the placement's edge.
std::pair<int, int> RunOf(const std::vector<int>& indices, int first, int last) {
    const auto begin = std::lower_bound(indices.begin(), indices.end(), first);
    const auto end = std::lower_bound(begin, indices.end(), last);
    return {int(begin - indices.begin()), int(end - indices.begin())};
}

}  // namespace

TMirrorScaler::TMirrorScaler(int sourceW, int sourceH, int mirrorW, int mirrorH)
    : SourceW(sourceW),
      SourceH(sourceH),
      MirrorW(mirrorW),
      MirrorH(mirrorH),
      Place(PlaceMirror(sourceW, sourceH, mirrorW, mirrorH)),
      Columns(SourceIndices(sourceW, Place.Right - Place.Left)),
      Rows(SourceIndices(sourceH, Place.Bottom - Place.Top)) {}

RECT TMirrorScaler::MirrorRectOf(const RECT& changed) const {
    const int left = std::max(changed.left, 0), right = std::min(changed.right, SourceW);
    const int top = std::max(changed.top, 0), bottom = std::min(changed.bottom, SourceH);
    if (left >= right || top >= bottom) return RECT{};
    const auto [x0, x1] = RunOf(Columns, left, right);
    const auto [y0, y1] = RunOf(Rows, top, bottom);
    if (x0 >= x1 || y0 >= y1) return RECT{};
    return RECT{Place.Left + x0, Place.Top + y0, Place.Left + x1, Place.Top + y1};
}

RECT TMirrorScaler::Copy(const TSurface& source, const RECT& changed, Pixel* mirror,
                         int stride) const {
    // A source of another size than the scaler's would be read out of its bounds.
    if (source.Width() < SourceW || source.Height() < SourceH) return RECT{};
    const RECT r = MirrorRectOf(changed);
    if (r.left >= r.right) return r;
    const std::optional<Pixel>& uniform = source.UniformColour();
    if (uniform) {
        // One colour: the source's pixels need not be read (nor written first).
        for (int y = r.top; y < r.bottom; ++y)
            std::fill(mirror + int64_t(y) * stride + r.left, mirror + int64_t(y) * stride + r.right,
                      *uniform);
        return r;
    }
    const Pixel* pixels = source.SettleRows(Rows[size_t(r.top - Place.Top)],
                                            Rows[size_t(r.bottom - 1 - Place.Top)] + 1);
    const int* columns = Columns.data() + (r.left - Place.Left);
    const int width = r.right - r.left;
    // Placed as wide as the source, mirror column i shows source column i.
    const bool sameWidth = Place.Right - Place.Left == SourceW;
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel* to = mirror + int64_t(y) * stride + r.left;
        const int row = Rows[size_t(y - Place.Top)];
        if (y > r.top && Rows[size_t(y - 1 - Place.Top)] == row) {
            // A row shown twice (a mirror taller than the source): the row above again.
            std::copy(to - stride, to - stride + width, to);
            continue;
        }
        const Pixel* from = pixels + int64_t(row) * source.Stride();
        if (sameWidth) {
            std::copy(from + columns[0], from + columns[0] + width, to);
            continue;
        }
        for (int x = 0; x < width; ++x) to[x] = from[columns[x]];
    }
    return r;
}

void TMirrorScaler::CopyWhole(const TSurface& source, Pixel* mirror, int stride) const {
    // The bars: every mirror pixel outside the placement is black.
    for (int y = 0; y < MirrorH; ++y) {
        Pixel* row = mirror + int64_t(y) * stride;
        if (y < Place.Top || y >= Place.Bottom) {
            std::fill(row, row + MirrorW, Pixel(0));
            continue;
        }
        std::fill(row, row + Place.Left, Pixel(0));
        std::fill(row + Place.Right, row + MirrorW, Pixel(0));
    }
    Copy(source, RECT{0, 0, SourceW, SourceH}, mirror, stride);
}
