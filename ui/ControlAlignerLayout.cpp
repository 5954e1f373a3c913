#include "ui/ControlAlignerLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Below this the sizes count as adding up.
constexpr double ExcessTolerance = 0.0001;
// A cell with no more room than this gets no share.
constexpr double StuckRoom = 0.001;

// Positions are worked out in 64 bits so that absurd settings (huge pixel
// cells or spacings) saturate instead of overflowing.
int ClampToInt(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A cell edge made whole: the small bias keeps 33.99999 from becoming 33.
int64_t WholeEdge(double x) {
    const double t = std::trunc(x + 0.00001);
    if (std::isnan(t)) return 0;
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int64_t>(std::clamp(t, -limit, limit));
}

bool IsSizedWeight(const TLayoutEntry& e) {
    return e.Settings.Enabled && e.Settings.CellsDecode == cdWeight && e.Settings.Cells > 0;
}

double RoomToShrink(const TAlignerItemSettings& s, double cellSize) {
    return s.CellsMinPixels != 0 ? cellSize - s.CellsMinPixels : cellSize;
}

// Hands Excess (positive: space left over; negative: cells too wide) to the
// weight cells in proportion to their Cells, within their limits.
void ShareOutExcess(std::span<TLayoutEntry> entries, double excess) {
    while (std::fabs(excess) > ExcessTolerance) {
        double movable = 0;
        for (const TLayoutEntry& e : entries) {
            if (!IsSizedWeight(e)) continue;
            const TAlignerItemSettings& s = e.Settings;
            const bool canMove =
                excess < 0 ? RoomToShrink(s, e.CellSize) > StuckRoom
                           : s.CellsMaxPixels == 0 || s.CellsMaxPixels - e.CellSize > StuckRoom;
            if (canMove) movable += s.Cells;
        }
        if (movable == 0) return;

        double moved = 0;
        for (TLayoutEntry& e : entries) {
            if (!IsSizedWeight(e)) continue;
            const TAlignerItemSettings& s = e.Settings;
            double share = s.Cells * excess / movable;
            if (excess < 0) {
                const double room = RoomToShrink(s, e.CellSize);
                share = room <= StuckRoom ? 0 : std::max(share, -room);
            } else if (s.CellsMaxPixels != 0) {
                const double room = s.CellsMaxPixels - e.CellSize;
                share = room <= StuckRoom ? 0 : std::min(share, room);
            }
            e.CellSize += share;
            moved += share;
        }
        if (moved == 0) return;
        excess -= moved;
    }
}

// Negative Cells: the cell covers that many weight units before it, walking
// back to the nearest pixel cell, and does not move the running position on.
double OverlaySpan(std::span<const TLayoutEntry> before, int cells) {
    double span = 0;
    double remainder = -static_cast<double>(cells);
    for (auto it = before.rbegin(); it != before.rend() && remainder > 0; ++it) {
        const TAlignerItemSettings& s = it->Settings;
        if (!s.Enabled) continue;
        if (s.CellsDecode == cdPixels) break;
        if (s.Cells <= 0) continue;
        const double t = std::min<double>(remainder, s.Cells);
        span += t * it->CellSize / s.Cells;
        remainder -= t;
    }
    return span;
}

int64_t ByAlignment(TCtrlOtherAlignment alignment, int64_t begin, int64_t center, int64_t end) {
    switch (alignment) {
    case ctoBegin:
        return begin;
    case ctoEnd:
        return end;
    case ctoCenter:
        break;
    }
    return center;
}

} // namespace

void ComputeCellSizes(std::span<TLayoutEntry> entries, int extent) {
    int64_t pixels = 0;
    int64_t weights = 0;
    for (const TLayoutEntry& e : entries) {
        const TAlignerItemSettings& s = e.Settings;
        if (!s.Enabled || s.Cells <= 0) continue;
        (s.CellsDecode == cdPixels ? pixels : weights) += s.Cells;
    }
    const double free = extent > pixels ? static_cast<double>(extent - pixels) : 0.0;

    double excess = 0;
    for (TLayoutEntry& e : entries) {
        const TAlignerItemSettings& s = e.Settings;
        if (!s.Enabled) continue;
        if (s.CellsDecode == cdPixels) {
            e.CellSize = s.Cells;
            continue;
        }
        e.CellSize = weights > 0 ? s.Cells * free / static_cast<double>(weights) : 0.0;
        if (s.Cells <= 0) continue;
        double correction = 0;
        if (s.CellsMinPixels != 0 && e.CellSize < s.CellsMinPixels)
            correction = s.CellsMinPixels - e.CellSize;
        if (s.CellsMaxPixels != 0 && e.CellSize > s.CellsMaxPixels)
            correction = s.CellsMaxPixels - e.CellSize;
        e.CellSize += correction;
        excess -= correction;
    }

    ShareOutExcess(entries, excess);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        TLayoutEntry& e = entries[i];
        if (e.Settings.Enabled && e.Settings.CellsDecode == cdWeight && e.Settings.Cells < 0)
            e.CellSize = -OverlaySpan(entries.first(i), e.Settings.Cells);
    }
}

void FitControlSize(const TAlignerItemSettings& s, int offeredWidth, int offeredHeight, int& width,
                    int& height) {
    int64_t w = offeredWidth;
    int64_t h = offeredHeight;
    // The lower limits come last, so they win over the upper ones.
    if (s.MaxWidth != 0 && w > s.MaxWidth) w = s.MaxWidth;
    if (s.MaxHeight != 0 && h > s.MaxHeight) h = s.MaxHeight;
    if (s.MinWidth != 0 && w < s.MinWidth) w = s.MinWidth;
    if (s.MinHeight != 0 && h < s.MinHeight) h = s.MinHeight;

    const int64_t ax = s.AspRatHoriz;
    const int64_t ay = s.AspRatVert;
    int64_t newW = width;
    int64_t newH = height;
    if (ax <= 0 || ay <= 0) {
        if (s.Align == ciaHoriz || s.Align == ciaBoth) newW = w;
        if (s.Align == ciaVert || s.Align == ciaBoth) newH = h;
    } else if (s.Align == ciaHoriz) {
        newW = w;
        newH = w * ay / ax;
    } else if (s.Align == ciaVert) {
        newH = h;
        newW = h * ax / ay;
    } else if (s.Align == ciaBoth) {
        const double rw = static_cast<double>(w) / static_cast<double>(ax);
        const double rh = static_cast<double>(h) / static_cast<double>(ay);
        if (rw >= 1 && rh >= 1 && !s.AspRatAllowEnlarge) {
            newW = ax;
            newH = ay;
        } else if (rw < rh) {
            newW = ax * w / ax;
            newH = ay * w / ax;
        } else {
            newW = ax * h / ay;
            newH = ay * h / ay;
        }
    }
    width = ClampToInt(newW);
    height = ClampToInt(newH);
}

std::vector<TCellPlacement> PlaceCells(std::span<TLayoutEntry> entries, TCtrlMainAlignment main,
                                       TCtrlOtherAlignment other, const TAlignRect& rect) {
    const bool horizontal = main == ctmHorizontal;
    const int64_t left = rect.Left;
    const int64_t top = rect.Top;
    const int64_t right = rect.Right;
    const int64_t bottom = rect.Bottom;
    const int64_t aw = right - left;
    const int64_t ah = bottom - top;
    ComputeCellSizes(entries, ClampToInt(horizontal ? aw : ah));

    std::vector<TCellPlacement> placements;
    double pos = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TLayoutEntry& e = entries[i];
        const TAlignerItemSettings& s = e.Settings;
        if (!s.Enabled) continue;
        const double start = e.CellSize < 0 ? pos + e.CellSize : pos;
        const double end = start + std::fabs(e.CellSize);
        pos = end;

        TCellPlacement p;
        p.Index = i;
        if (e.HasControl) {
            const int64_t origin = horizontal ? left : top;
            const int64_t a = WholeEdge(start) + origin;
            const int64_t b = WholeEdge(end) + origin;
            const int64_t sp = s.AlignSpacing;
            int w = e.Width;
            int h = e.Height;
            if (horizontal) {
                p.Cell = {ClampToInt(a), rect.Top, ClampToInt(b), rect.Bottom};
                if (s.Align != ciaNone)
                    FitControlSize(s, ClampToInt(b - a - 2 * sp), ClampToInt(ah - 2 * sp), w, h);
                p.X = ClampToInt(
                    ByAlignment(s.Alignment, a + sp, a + (b - a) / 2 - w / 2, b - sp - w));
                p.Y = ClampToInt(ByAlignment(other, top, top + (ah - h) / 2, bottom - h));
            } else {
                p.Cell = {rect.Left, ClampToInt(a), rect.Right, ClampToInt(b)};
                if (s.Align != ciaNone)
                    FitControlSize(s, ClampToInt(aw - 2 * sp), ClampToInt(b - a - 2 * sp), w, h);
                p.Y = ClampToInt(
                    ByAlignment(s.Alignment, a + sp, a + (b - a) / 2 - h / 2, b - sp - h));
                p.X = ClampToInt(ByAlignment(other, left, left + (aw - w) / 2, right - w));
            }
            p.W = w;
            p.H = h;
        }
        placements.push_back(p);
    }
    return placements;
}
