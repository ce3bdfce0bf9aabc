#include "core/results/histogram_bins.h"

#include <algorithm>

#include "core/state/analysis_state.h"

namespace histogram {

int RangeAbove(int value, int cap, int step)
{
    if (value > cap)
        return cap;
    return step * (value / step + 1);
}

Bins BinRegionSizes(const RegionSet& set, int plotHeight)
{
    Bins b;
    const int n = std::clamp(set.count, 0, set.Capacity());
    int largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, set.pixelCount[static_cast<std::size_t>(i)]);
    b.range = RangeAbove(largest, kRangeCap, kRangeStep);
    b.binWidth = b.range >= kRangeStep ? b.range / kBinCount : 1;
    for (int i = 0; i < n; ++i) {
        if (!set.Holds(i))
            continue; // an emptied slot
        const int bin = set.pixelCount[static_cast<std::size_t>(i)] / b.binWidth;
        // Sizes past the capped range, and any negative count, go to the end bins.
        ++b.counts[static_cast<std::size_t>(std::clamp(bin, 0, kBinCount - 1))];
    }
    b.top = *std::max_element(b.counts.begin(), b.counts.end());
    b.scale = (b.top >= 1 && b.top <= kMaxScaledCount) ? plotHeight / b.top : 0;
    return b;
}

int BarHeight(int binValue, int scale, int top, int plotHeight)
{
    if (top <= kMaxScaledCount)
        return binValue * scale;
    if (binValue <= 0)
        return 0;
    // A bin that holds a region keeps a bar of at least one pixel.
    return std::max(1, static_cast<int>(static_cast<long long>(binValue) * plotHeight / top));
}

int CountBetweenMarkers(const std::array<int, kBinCount>& counts, int marker1, int marker2)
{
    const int lo = std::clamp(std::min(marker1, marker2), 0, kBinCount);
    const int hi = std::clamp(std::max(marker1, marker2), 0, kBinCount);
    int n = 0;
    for (int b = lo; b < hi; ++b)
        n += counts[static_cast<std::size_t>(b)];
    return n;
}

bool HitsMarker(int x, int y, int marker, int binSpacing, int plotHeight)
{
    const int left = marker * binSpacing;
    return x >= left && x <= left + 10 && y >= plotHeight + 5 && y <= plotHeight + 25;
}

int MarkerBinAt(int x, int binSpacing, int binCount)
{
    // Integer division truncates toward zero, so x a little left of the first bin gives bin 0.
    // A marker may stand past the last bin (binCount), so that the last bin can be counted.
    return std::clamp((x - 5) / binSpacing, 0, binCount);
}

} // namespace histogram
