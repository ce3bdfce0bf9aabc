#pragma once

// The mean of an automatic region sums t = trunc(((0.299 R + 0.114 B) + 0.587 G) + t) over its
// pixels in row-major order (AddAutoGray, a 64-bit t). For most pixels that step is just
// t + floor(g): with 0 <= t <= kQuickGrayTotalLimit and g in [0, 256), g + t lies below 2^39,
// where doubles are at most 2^-14 apart (t itself converts exactly); if the fraction of g is
// below 1 - 2^-14, the exact sum lies more than one spacing below t + floor(g) + 1, so it rounds
// to at least t + floor(g) (which is representable) and below t + floor(g) + 1, and truncates
// to t + floor(g). A region whose pixels all pass that test and whose whole parts add up to at
// most the limit therefore has the total sum of the whole parts, in any order. The limit lies
// above 255 * INT_MAX, so for images of up to INT_MAX pixels (the engines' own bound) only the
// pixels that fail the test need the exact running sum in row-major order.
inline constexpr int kGrayNeedsExact = 256;
inline constexpr long long kQuickGrayTotalLimit = (1LL << 39) - 4096;
static_assert(kQuickGrayTotalLimit >= 255LL * 2147483647LL);

// floor(g) for a pixel that passes the test, else kGrayNeedsExact; g computed as AddAutoGray
// computes it.
inline int AutoGrayWhole(int r, int g, int b)
{
    const double gray = (0.299 * r + 0.114 * b) + 0.587 * g;
    if (gray >= 0.0 && gray < 256.0) {
        const int whole = static_cast<int>(gray);
        if (gray - whole < 1.0 - 0x1p-14)
            return whole;
    }
    return kGrayNeedsExact;
}

// The same in integers, for whole-image loops (no branches, so they are vectorised), where it
// cannot decide it gives kGrayNeedsExact and AutoGrayWhole must be asked. The grey value is
// N / 1000 with N = 299 R + 587 G + 114 B, and the double g differs from it by less than
// 1e-12 for channels in 0 .. 255: unless N is a multiple of 1000, the fraction of N / 1000 is
// in [0.001, 0.999], so floor(g) = N / 1000 and the fraction of g is below 1 - 2^-14 (0.99993).
inline int AutoGrayWholeQuick(int r, int g, int b)
{
    const bool bytes = (static_cast<unsigned>(r) <= 255u) & (static_cast<unsigned>(g) <= 255u) &
                       (static_cast<unsigned>(b) <= 255u);
    const unsigned n = 299u * static_cast<unsigned>(r) + 587u * static_cast<unsigned>(g) +
                       114u * static_cast<unsigned>(b);
    const unsigned whole = n / 1000u;
    const bool decided = bytes & (n - whole * 1000u != 0u);
    return decided ? static_cast<int>(whole) : kGrayNeedsExact;
}
