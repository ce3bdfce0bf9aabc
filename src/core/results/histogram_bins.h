#pragma once
#include <array>

struct RegionSet;

// The arithmetic of the histogram page: bins of region sizes, the vertical scale, the markers.
namespace histogram {

inline constexpr int kBinCount = 100;
inline constexpr int kRangeCap = 100000;
inline constexpr int kRangeStep = 100;
// Bin counts up to the plot height are drawn with an integer scale; higher ones are scaled down.
inline constexpr int kMaxScaledCount = 200;

// The smallest multiple of step above value, or cap once value exceeds cap.
int RangeAbove(int value, int cap, int step);

struct Bins {
    int range = 0;    // upper end of the horizontal axis, in pixels of region size
    int binWidth = 0; // region-size units per bin
    int scale = 0;    // vertical pixels per region, while the tallest bin is at most 200
    int top = 0;      // the tallest bin
    std::array<int, kBinCount> counts{};
};

// Bins the pixel counts of the regions 0 .. count - 1 of `set`.
Bins BinRegionSizes(const RegionSet& set, int plotHeight);

// Height in pixels of a bar holding `binValue` regions. Up to 200 regions in the tallest bin the
// integer scale applies; above that every bar is scaled so that the tallest is plotHeight high
// (truncated, but a bin that holds a region keeps at least one pixel).
int BarHeight(int binValue, int scale, int top, int plotHeight);

// Regions in bins lo .. hi - 1, lo and hi the two marker indexes in either order.
int CountBetweenMarkers(const std::array<int, kBinCount>& counts, int marker1, int marker2);

// Whether the pointer at (x, y) is on the marker standing on bin `marker`.
bool HitsMarker(int x, int y, int marker, int binSpacing, int plotHeight);

// The place a dragged marker moves to for the pointer at x, kept within 0 .. binCount: a marker
// on place p stands at the left edge of bin p, and place binCount past the last bin.
int MarkerBinAt(int x, int binSpacing, int binCount);

} // namespace histogram
