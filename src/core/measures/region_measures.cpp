#include "core/measures/region_measures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/recognition/primitives.h"
#include "core/state/parallel.h"

namespace measures {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct P {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

std::int64_t Cross(const P& o, const P& a, const P& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// floor(a / b) for b > 0 from the quotient of the doubles (an integer division costs several
// times more).
std::int64_t FloorDivPositive(std::int64_t a, std::int64_t b)
{
    constexpr std::int64_t kExact = std::int64_t(1) << 52;
    if (a >= kExact || a <= -kExact || b >= kExact)
        return FloorDiv(a, b);
    // Truncated towards 0, then moved to the floor: a step at most either way.
    auto q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
    while (q * b > a)
        --q;
    while ((q + 1) * b <= a)
        ++q;
    return q;
}

std::int64_t CeilDivPositive(std::int64_t a, std::int64_t b)
{
    return -FloorDivPositive(-a, b);
}

// The convex hull counter-clockwise without collinear points (monotone chain) of points given
// by the least and the greatest y at each x: lows and highs, x increasing, both from the
// least x to the greatest. From the least point along the lower chain to the greatest,
// hull[lowerEnd], and back along the upper chain. The lower chain can only pass through the
// lows and the greatest point, the upper chain only through the highs and the least point, so
// each chain walks its own points; a low (or high) inside the hull may be left out.
std::size_t HullOfColumns(const std::vector<P>& lows, const std::vector<P>& highs, std::vector<P>& hull)
{
    hull.resize(lows.size() + highs.size() + 2);
    std::size_t k = 0;
    const auto push = [&](const P& p, std::size_t floor) {
        while (k >= floor + 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    };
    for (const P& p : lows)
        push(p, 0);
    if (highs.back().y != lows.back().y)
        push(highs.back(), 0);
    const std::size_t lowerEnd = k - 1;
    for (std::size_t i = highs.size() - 1; i-- > 1;)
        push(highs[i], lowerEnd);
    if (highs.front().y != lows.front().y)
        push(highs.front(), lowerEnd);
    push(lows.front(), lowerEnd);
    hull.resize(k - 1);
    return lowerEnd;
}

// For x = x0, x0 + 2, ... (n values strictly between the hull's leftmost and rightmost x), the
// even values 2j of y with (x, 2j) in the closed hull: j in [lo[i], hi[i]]. The lower chain
// bounds y from below, the upper chain from above; both are walked once.
void EvenSpans(const std::vector<P>& hull, std::size_t lowerEnd, std::int64_t x0, int n, std::int64_t* lo,
               std::int64_t* hi)
{
    const std::size_t m = hull.size();
    // Lower edges hull[a] -> hull[a + 1]; upper edges u(b) -> u(b + 1) with u(0) = hull[0] and
    // u(i) = hull[m - i], from the leftmost point to the rightmost as well.
    const std::size_t upperEnd = m - lowerEnd;
    const auto upper = [&](std::size_t i) -> const P& { return i == 0 ? hull[0] : hull[m - i]; };
    std::size_t a = 0;
    std::size_t b = 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t x = x0 + 2 * static_cast<std::int64_t>(i);
        while (a + 1 < lowerEnd && hull[a + 1].x <= x)
            ++a;
        while (b + 1 < upperEnd && upper(b + 1).x <= x)
            ++b;
        const P& p = hull[a];
        const P& q = hull[a + 1];
        const P& u = upper(b);
        const P& v = upper(b + 1);
        // Above p -> q: y >= p.y + (x - p.x) dy / dx; below u -> v likewise (dx > 0 on both);
        // j = ceil(ceil(y) / 2) = ceil(y / 2), likewise for the floor.
        lo[i] = CeilDivPositive(p.y * (q.x - p.x) + (x - p.x) * (q.y - p.y), 2 * (q.x - p.x));
        hi[i] = FloorDivPositive(u.y * (v.x - u.x) + (x - u.x) * (v.y - u.y), 2 * (v.x - u.x));
    }
}

double PerimeterOfHistogram(const std::int64_t* histogram)
{
    double weights[50] = {};
    for (const int i : {5, 7, 15, 17, 25, 27})
        weights[i] = 1;
    weights[21] = weights[33] = std::sqrt(2.0);
    weights[13] = weights[23] = (1 + std::sqrt(2.0)) / 2;
    double total = 0;
    for (int i = 0; i < 50; ++i)
        total += static_cast<double>(histogram[i]) * weights[i];
    return total;
}

// A region's sums over its pixels as one pass over the map gathers them, a worker's for the
// rows it took, added up afterwards (integers, so in any order). The coordinate sums are taken
// modulo 2^64 on the image's coordinates and brought to the bounding box's in the end, where
// they are small.
struct Sums {
    std::uint64_t n, sx, sxx, sy, syy, sxy;
    std::uint64_t red, green, blue, gray;
    int x0, x1, y0, y1;
    int lastRow;             // the worker's latest row of the region
    int firstBlock;          // the worker's first block of the region's runs (RowBlock)
    int lastBlock;           // and its latest
    int minGray, maxGray;

    void Clear()
    {
        n = sx = sxx = sy = syy = sxy = red = green = blue = gray = 0;
        x0 = y0 = std::numeric_limits<int>::max();
        x1 = y1 = -1;
        lastRow = firstBlock = lastBlock = -1;
        minGray = 256;
        maxGray = -1;
    }
    void Add(const Sums& o)
    {
        n += o.n;
        sx += o.sx;
        sxx += o.sxx;
        sy += o.sy;
        syy += o.syy;
        sxy += o.sxy;
        red += o.red;
        green += o.green;
        blue += o.blue;
        gray += o.gray;
        x0 = std::min(x0, o.x0);
        x1 = std::max(x1, o.x1);
        y0 = std::min(y0, o.y0);
        y1 = std::max(y1, o.y1);
        minGray = std::min(minGray, o.minGray);
        maxGray = std::max(maxGray, o.maxGray);
    }
};

// The perimeter's weighted codes 1 + 2 (border 4-neighbours) + 10 (border diagonal
// neighbours) with a weight, in increasing order; every other code weighs 0 (bin 10).
constexpr int kWeightedCodes[10] = {5, 7, 13, 15, 17, 21, 23, 25, 27, 33};
constexpr std::array<std::uint8_t, 50> kCodeBin = [] {
    std::array<std::uint8_t, 50> bins{};
    for (auto& b : bins)
        b = 10;
    for (std::uint8_t i = 0; i < 10; ++i)
        bins[static_cast<std::size_t>(kWeightedCodes[i])] = i;
    return bins;
}();

// The weighted sum of the codes, added up in increasing order of the code.
double PerimeterOfCodes(const std::uint64_t* codes)
{
    std::int64_t histogram[50] = {};
    for (int i = 0; i < 10; ++i)
        histogram[kWeightedCodes[i]] = static_cast<std::int64_t>(codes[i]);
    return PerimeterOfHistogram(histogram);
}

// A few runs of one region as a worker took them, each with its row, first and last pixel
// (image columns), and the worker's next block of the region's runs (-1: none): the blocks of
// a region are read one after the other, a few runs to a read. A row's runs are in the order
// of their columns, and no two of them meet.
struct RowBlock {
    static constexpr int kRows = 8;
    int count;
    int next;
    int y[kRows];
    int lo[kRows];
    int hi[kRows];
};

struct Run {
    int label;
    int start;
    int end;
};

// A run of a region's row in the box's columns, [start, end).
struct Span {
    int start;
    int end;
};

// A worker's buffers, grown as regions need them: a region's runs row by row (those of box
// row y at runs[rowFirst[y]] .. runs[rowFirst[y + 1] - 1]) and the shape's.
struct Scratch {
    std::vector<int> rowFirst, rowAt;
    std::vector<Span> runs;
    std::vector<std::int64_t> rowLo, rowHi;
    std::vector<P> hull, ends, lows, highs;
};

// What a worker gathers over the rows it takes: the sums of the regions it meets (region k's
// at slot[k], -1 until the worker meets it, so that a worker's sums stay as few as its
// regions), its row blocks of each region's runs, and a row's runs of one label.
struct Worker {
    bool ready = false;
    std::vector<int> slot;
    std::vector<Sums> sums;
    std::vector<RowBlock> blocks;
    std::vector<Run> runs;
    Scratch scratch;
};

// The worker's sums of region k, made ready when it first meets the region.
Sums& SumsOf(Worker& wk, int k)
{
    int& i = wk.slot[static_cast<std::size_t>(k)];
    if (i < 0) {
        i = static_cast<int>(wk.sums.size());
        wk.sums.emplace_back().Clear();
    }
    return wk.sums[static_cast<std::size_t>(i)];
}

// The runs of one region along row y.
void ScanRow(const LabelImage& im, int y, std::vector<Run>& runs)
{
    const std::size_t w = static_cast<std::size_t>(im.width);
    const int* row = im.labels + static_cast<std::size_t>(y) * w;
    const int count = im.count;
    runs.clear();
    std::size_t x = 0;
    for (;;) {
        x = FindFrom(row, x, w, [](int v) { return v >= 0; });
        if (x == w)
            return;
        const int k = row[x];
        const std::size_t start = x;
        while (x < w && row[x] == k)
            ++x;
        if (k < count)
            runs.push_back({k, static_cast<int>(start), static_cast<int>(x)});
    }
}

// Columns [a, b) of a window of 64 as bits, 0 <= a < b <= 64.
std::uint64_t RangeBits(int a, int b)
{
    const std::uint64_t below = b == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << b) - 1;
    return below & ~((std::uint64_t(1) << a) - 1);
}

// The columns of a row's runs [*at, end) in the window of 64 from column `origin` as bits (bit
// i for column origin + i). The runs that end before the window are passed for good: the
// windows of a row move right.
std::uint64_t WindowBits(const Span*& at, const Span* end, int origin)
{
    while (at != end && at->end <= origin)
        ++at;
    std::uint64_t bits = 0;
    for (const Span* r = at; r != end && r->start < origin + 64; ++r)
        bits |= RangeBits(std::max(r->start, origin) - origin, std::min(r->end, origin + 64) - origin);
    return bits;
}

// The code bin (kCodeBin) of a border pixel by its neighbourhood: bits 0-2 whether the pixels
// at columns x - 1, x, x + 1 of the row above are border pixels of the region, bits 3-5 those of
// its own row, bits 6-8 those of the row below.
const std::array<std::uint8_t, 512> kNeighbourhoodBin = [] {
    std::array<std::uint8_t, 512> bins{};
    for (int i = 0; i < 512; ++i) {
        const auto bit = [i](int b) { return (i >> b) & 1; };
        const int side = bit(1) + bit(3) + bit(5) + bit(7);
        const int corner = bit(0) + bit(2) + bit(6) + bit(8);
        bins[static_cast<std::size_t>(i)] = kCodeBin[static_cast<std::size_t>(1 + 2 * side + 10 * corner)];
    }
    return bins;
}();

// The border pixels (a 4-neighbour outside the region) of a region's rows 0 .. bh - 1 by their
// codes into codes[]: 1 + 2 (border 4-neighbours) + 10 (border diagonal neighbours). Taken
// along each run in pieces of up to 60 columns, each with the columns two either side in one
// word per row from two rows above to two below: which pixels of a row are border pixels needs
// the rows beside it, and a pixel's code the border pixels of the rows beside it.
void BorderCodes(int bh, const Scratch& w, std::uint64_t* codes)
{
    constexpr int kPiece = 60;
    const Span* runs = w.runs.data();
    const auto first = [&](int y) { return runs + (y < 0 || y > bh ? w.rowFirst[0] : w.rowFirst[static_cast<std::size_t>(y)]); };
    for (int y = 0; y < bh; ++y) {
        const Span* at[5];
        const Span* end[5];
        for (int d = 0; d < 5; ++d) {
            const int r = y - 2 + d;
            at[d] = r < 0 || r >= bh ? runs : first(r);
            end[d] = r < 0 || r >= bh ? runs : first(r + 1);
        }
        for (const Span* run = first(y); run != end[2]; ++run)
            for (int p = run->start; p < run->end; p += kPiece) {
                const int q = std::min(run->end, p + kPiece);
                const int origin = p - 2;
                std::uint64_t r[5];
                for (int d = 0; d < 5; ++d)
                    r[d] = WindowBits(at[d], end[d], origin);
                // A pixel of rows y - 1 .. y + 1 is a border pixel unless its four neighbours
                // are the region's (right in bits 1 .. 62, which are the ones read).
                std::uint64_t b[3];
                for (int d = 0; d < 3; ++d)
                    b[d] = r[d + 1] & ~((r[d + 1] << 1) & (r[d + 1] >> 1) & r[d] & r[d + 2]);
                for (std::uint64_t here = b[1] & RangeBits(2, q - origin); here != 0; here &= here - 1) {
                    const int i = __builtin_ctzll(here) - 1;
                    const std::size_t n = ((b[0] >> i) & 7) | (((b[1] >> i) & 7) << 3) | (((b[2] >> i) & 7) << 6);
                    ++codes[kNeighbourhoodBin[n]];
                }
            }
    }
}

#ifdef __SSE2__
// The least and the greatest of eight 16-bit lanes.
int LeastLane(__m128i x)
{
    x = _mm_min_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm_min_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    x = _mm_min_epi16(x, _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<short>(_mm_cvtsi128_si32(x));
}
int GreatestLane(__m128i x)
{
    x = _mm_max_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm_max_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    x = _mm_max_epi16(x, _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<short>(_mm_cvtsi128_si32(x));
}
#endif

// The colours and grey values of n pixels into a region's sums; `room` bytes may be read from
// each plane's pointer on (n or more).
void AddColours(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green,
                const std::uint8_t* __restrict blue, int n, std::size_t room, Sums& s)
{
    std::uint64_t sr = 0, sg = 0, sb = 0, sgray = 0;
    int minGray = s.minGray, maxGray = s.maxGray;
    int i = 0;
#ifdef __SSE2__
    // Eight pixels at a time, the last group too where the planes hold eight bytes from it (its
    // lanes past the n pixels taken as none): v = 299 R + 587 G + 114 B exactly in 32 bits, and
    // v / 1000 as the truncated single-precision v * 0.001f, which is exact for every v up to
    // 255000. Only at a multiple of 1000 can the grey value differ from v / 1000 (PixelGray);
    // a group with one is taken pixel by pixel.
    if (n >= 8 || room >= 8) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i weightsRG = _mm_set1_epi32((587 << 16) | 299);
        const __m128i weightsB = _mm_set1_epi32(114);
        const __m128 thousandth = _mm_set1_ps(0.001f);
        const __m128 thousand = _mm_set1_ps(1000.0f);
        const __m128i lane = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
        __m128i sumR = zero, sumG = zero, sumB = zero, sumGray = zero;
        __m128i least = _mm_set1_epi16(static_cast<short>(minGray));
        __m128i greatest = _mm_set1_epi16(static_cast<short>(maxGray));
        for (; i < n && room - static_cast<std::size_t>(i) >= 8; i += 8) {
            const int left = n - i;
            // All ones in the lanes of the pixels taken.
            const __m128i taken16 = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(std::min(left, 8))), lane);
            const __m128i taken8 = _mm_packs_epi16(taken16, zero);
            const __m128i r8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(red + i)), taken8);
            const __m128i g8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(green + i)), taken8);
            const __m128i b8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blue + i)), taken8);
            sumR = _mm_add_epi64(sumR, _mm_sad_epu8(r8, zero));
            sumG = _mm_add_epi64(sumG, _mm_sad_epu8(g8, zero));
            sumB = _mm_add_epi64(sumB, _mm_sad_epu8(b8, zero));
            const __m128i r16 = _mm_unpacklo_epi8(r8, zero);
            const __m128i g16 = _mm_unpacklo_epi8(g8, zero);
            const __m128i b16 = _mm_unpacklo_epi8(b8, zero);
            const __m128i vLo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r16, g16), weightsRG),
                                              _mm_madd_epi16(_mm_unpacklo_epi16(b16, zero), weightsB));
            const __m128i vHi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r16, g16), weightsRG),
                                              _mm_madd_epi16(_mm_unpackhi_epi16(b16, zero), weightsB));
            const __m128 fLo = _mm_cvtepi32_ps(vLo);
            const __m128 fHi = _mm_cvtepi32_ps(vHi);
            const __m128i qLo = _mm_cvttps_epi32(_mm_mul_ps(fLo, thousandth));
            const __m128i qHi = _mm_cvttps_epi32(_mm_mul_ps(fHi, thousandth));
            const int multiples = (_mm_movemask_ps(_mm_cmpeq_ps(_mm_mul_ps(_mm_cvtepi32_ps(qLo), thousand), fLo)) |
                                   _mm_movemask_ps(_mm_cmpeq_ps(_mm_mul_ps(_mm_cvtepi32_ps(qHi), thousand), fHi)) << 4) &
                                  ((1 << std::min(left, 8)) - 1);
            if (multiples != 0) {
                for (int j = i; j < std::min(n, i + 8); ++j) {
                    const int gray = PixelGray(red[j], green[j], blue[j]);
                    sgray += static_cast<std::uint64_t>(gray);
                    least = _mm_min_epi16(least, _mm_set1_epi16(static_cast<short>(gray)));
                    greatest = _mm_max_epi16(greatest, _mm_set1_epi16(static_cast<short>(gray)));
                }
                continue;
            }
            const __m128i q16 = _mm_packs_epi32(qLo, qHi); // 0 in the lanes not taken
            least = _mm_min_epi16(least, _mm_or_si128(_mm_and_si128(taken16, q16), _mm_andnot_si128(taken16, _mm_set1_epi16(255))));
            greatest = _mm_max_epi16(greatest, q16);
            sumGray = _mm_add_epi64(sumGray, _mm_sad_epu8(_mm_packus_epi16(q16, zero), zero));
        }
        sr += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sumR));
        sg += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sumG));
        sb += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sumB));
        sgray += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sumGray));
        minGray = LeastLane(least);
        maxGray = GreatestLane(greatest);
    }
#endif
    for (; i < n; ++i) {
        const int r = red[i];
        const int g = green[i];
        const int b = blue[i];
        const int gray = PixelGray(r, g, b);
        sr += static_cast<std::uint64_t>(r);
        sg += static_cast<std::uint64_t>(g);
        sb += static_cast<std::uint64_t>(b);
        sgray += static_cast<std::uint64_t>(gray);
        minGray = std::min(minGray, gray);
        maxGray = std::max(maxGray, gray);
    }
    s.red += sr;
    s.green += sg;
    s.blue += sb;
    s.gray += sgray;
    s.minGray = minGray;
    s.maxGray = maxGray;
}

// A run of region k along row y into the worker's sums and row blocks (a run that meets the
// region's previous one on the row lengthens it).
void GatherRun(const LabelImage& im, int y, int k, int start, int end, Worker& wk)
{
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width);
    const std::uint64_t yy = static_cast<std::uint64_t>(y);
    Sums& s = SumsOf(wk, k);
    if (s.lastRow == y && wk.blocks[static_cast<std::size_t>(s.lastBlock)].hi[wk.blocks[static_cast<std::size_t>(s.lastBlock)].count - 1] == start - 1) {
        RowBlock& b = wk.blocks[static_cast<std::size_t>(s.lastBlock)];
        b.hi[b.count - 1] = end - 1;
    } else {
        s.lastRow = y;
        if (s.lastBlock < 0 || wk.blocks[static_cast<std::size_t>(s.lastBlock)].count == RowBlock::kRows) {
            const int block = static_cast<int>(wk.blocks.size());
            wk.blocks.emplace_back().count = 0;
            wk.blocks.back().next = -1;
            if (s.lastBlock >= 0)
                wk.blocks[static_cast<std::size_t>(s.lastBlock)].next = block;
            else
                s.firstBlock = block;
            s.lastBlock = block;
        }
        RowBlock& b = wk.blocks[static_cast<std::size_t>(s.lastBlock)];
        b.y[b.count] = y;
        b.lo[b.count] = start;
        b.hi[b.count] = end - 1;
        ++b.count;
    }
    s.x0 = std::min(s.x0, start);
    s.x1 = std::max(s.x1, end - 1);
    s.y0 = std::min(s.y0, y);
    s.y1 = std::max(s.y1, y);

    // Sums of x and x^2 over the run, exactly modulo 2^64.
    // The two sums of 0 .. c - 1 are exact: their products fit 64 bits (the squares' up to
    // runs of 2^21 pixels, past that 128).
    const auto a = static_cast<std::uint64_t>(start);
    const auto c = static_cast<std::uint64_t>(end - start);
    const std::uint64_t ones = c * (c - 1) / 2;
    const std::uint64_t squares =
        c < (std::uint64_t(1) << 21)
            ? (c - 1) * c * (2 * c - 1) / 6
            : static_cast<std::uint64_t>(static_cast<unsigned __int128>(c - 1) * c * (2 * c - 1) / 6);
    const std::uint64_t sumX = c * a + ones;
    const std::uint64_t sumXX = c * a * a + 2 * a * ones + squares;
    s.n += static_cast<std::uint64_t>(c);
    s.sx += sumX;
    s.sxx += sumXX;
    s.sy += static_cast<std::uint64_t>(c) * yy;
    s.syy += static_cast<std::uint64_t>(c) * yy * yy;
    s.sxy += sumX * yy;

    const std::size_t room = static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) - at -
                             static_cast<std::size_t>(start);
    AddColours(im.red + at + start, im.green + at + start, im.blue + at + start, end - start, room, s);
}

constexpr int kAhead = 4; // rows between the row gathered and the row asked for ahead

// Asks for bytes [data, data + bytes) to be brought into the cache.
void Prefetch(const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    for (std::size_t i = 0; i < bytes; i += 64)
        __builtin_prefetch(p + i);
}

// Rows first .. end - 1 into the worker's sums and row blocks.
void GatherRows(const LabelImage& im, int first, int end, Worker& wk)
{
    for (int y = first; y < end; ++y) {
        // The rows the next steps read only where regions are: asked for ahead as a whole,
        // so that those reads find them in the cache.
        if (y + kAhead < im.height) {
            const std::size_t at = static_cast<std::size_t>(y + kAhead) * static_cast<std::size_t>(im.width);
            Prefetch(im.labels + at, static_cast<std::size_t>(im.width) * sizeof(int));
            Prefetch(im.red + at, static_cast<std::size_t>(im.width));
            Prefetch(im.green + at, static_cast<std::size_t>(im.width));
            Prefetch(im.blue + at, static_cast<std::size_t>(im.width));
        }
        ScanRow(im, y, wk.runs);
        for (const Run& run : wk.runs)
            GatherRun(im, y, run.label, run.start, run.end, wk);
    }
}

// The measures from a region's sums; the perimeter from its border pixels' codes.
void FromSums(const LabelImage& im, const Sums& s, const std::uint64_t* codes, RegionMeasures& m)
{
    m.bboxX = s.x0;
    m.bboxY = s.y0;
    m.bboxW = s.x1 - s.x0 + 1;
    m.bboxH = s.y1 - s.y0 + 1;
    m.touchesEdge = s.x0 == 0 || s.y0 == 0 || s.x1 == im.width - 1 || s.y1 == im.height - 1;
    // The sums on the box's coordinates (x - x0, y - y0), as the literal sums give them.
    const std::uint64_t n = s.n;
    const auto x0 = static_cast<std::uint64_t>(s.x0);
    const auto y0 = static_cast<std::uint64_t>(s.y0);
    const auto count = static_cast<std::int64_t>(n);
    const auto sx = static_cast<std::int64_t>(s.sx - n * x0);
    const auto sy = static_cast<std::int64_t>(s.sy - n * y0);
    const auto sxx = static_cast<std::int64_t>(s.sxx - 2 * x0 * s.sx + n * x0 * x0);
    const auto syy = static_cast<std::int64_t>(s.syy - 2 * y0 * s.sy + n * y0 * y0);
    const auto sxy = static_cast<std::int64_t>(s.sxy - y0 * s.sx - x0 * s.sy + n * x0 * y0);
    const double dn = static_cast<double>(count);
    m.area = count;
    m.centroidX = static_cast<double>(sx + count * s.x0) / dn;
    m.centroidY = static_cast<double>(sy + count * s.y0) / dn;
    m.meanR = static_cast<double>(s.red) / dn;
    m.meanG = static_cast<double>(s.green) / dn;
    m.meanB = static_cast<double>(s.blue) / dn;
    m.minGray = s.minGray;
    m.maxGray = s.maxGray;
    m.integratedDensity = static_cast<std::int64_t>(s.gray);
    m.equivalentDiameter = std::sqrt(4.0 * dn / kPi);
    const __int128 nn = count;
    const Axes axes = AxesOf(count, nn * syy - static_cast<__int128>(sy) * sy, nn * sxx - static_cast<__int128>(sx) * sx,
                             nn * sxy - static_cast<__int128>(sx) * sy);
    m.majorAxis = axes.major;
    m.minorAxis = axes.minor;
    m.orientation = axes.orientation;
    m.perimeter = PerimeterOfCodes(codes);
    m.circularity = std::min(1.0, 4.0 * kPi * dn / (m.perimeter * m.perimeter));
}

// Which comes first of two directions turning counter-clockwise from straight down in x,
// (0, -1) left out: -1 u, 1 v, 0 both.
int TurnOrder(const P& u, const P& v)
{
    const bool uLate = u.x < 0 || (u.x == 0 && u.y < 0);
    const bool vLate = v.x < 0 || (v.x == 0 && v.y < 0);
    if (uLate != vLate)
        return uLate ? 1 : -1;
    const std::int64_t c = u.x * v.y - u.y * v.x;
    return c > 0 ? -1 : c < 0 ? 1 : 0;
}

// The convex hull of the points a + d for a in the convex polygon `a` (as HullOfColumns gives
// it: counter-clockwise without collinear points from its least point) and d each of (+-1, 0),
// (0, +-1), the diamond of a pixel's edge midpoints in doubled coordinates: the same polygon as
// HullOfColumns of those points gives, from the least point; returns the index of the greatest,
// where the lower chain ends. The two polygons' edges taken in the order of their directions,
// those of one direction as one.
std::size_t WithDiamond(const std::vector<P>& a, std::vector<P>& out)
{
    static constexpr P kEdges[4] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}; // from (-1, 0)
    const std::size_t n = a.size();
    const std::size_t edges = n == 1 ? 0 : n;
    const auto edge = [&](std::size_t i) {
        const P& p = a[i];
        const P& q = a[i + 1 == n ? 0 : i + 1];
        return P{q.x - p.x, q.y - p.y};
    };
    out.clear();
    P at{a[0].x - 1, a[0].y};
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t greatest = 0;
    while (i < edges || j < 4) {
        if (out.empty() || at.x > out[greatest].x || (at.x == out[greatest].x && at.y > out[greatest].y))
            greatest = out.size();
        out.push_back(at);
        const int order = i == edges ? 1 : j == 4 ? -1 : TurnOrder(edge(i), kEdges[j]);
        if (order <= 0) {
            const P e = edge(i++);
            at.x += e.x;
            at.y += e.y;
        }
        if (order >= 0) {
            at.x += kEdges[j].x;
            at.y += kEdges[j].y;
            ++j;
        }
    }
    return greatest;
}

// The convex hull of pixel centres in doubled coordinates (2 row, 2 column), the first and last
// pixel of each row given (lo, hi; rows without pixels have lo > hi) with their edge midpoints:
// the hull of the rows' ends with the diamond. Returns where the lower chain ends. A first pixel
// on or right of the line through those of the rows either side (a last pixel on or left of
// theirs) is on no chain of the hull as a vertex and is left out.
template <class Lo, class Hi> std::size_t HullOfRows(int rows, const Lo& lo, const Hi& hi, Scratch& w)
{
    w.lows.clear();
    w.highs.clear();
    for (int y = 0; y < rows; ++y)
        if (lo(y) <= hi(y)) {
            const bool between = y > 0 && y + 1 < rows && lo(y - 1) <= hi(y - 1) && lo(y + 1) <= hi(y + 1);
            if (!between || 2 * lo(y) < lo(y - 1) + lo(y + 1))
                w.lows.push_back({2 * y, 2 * lo(y)});
            if (!between || 2 * hi(y) > hi(y - 1) + hi(y + 1))
                w.highs.push_back({2 * y, 2 * hi(y)});
        }
    HullOfColumns(w.lows, w.highs, w.ends);
    return WithDiamond(w.ends, w.hull);
}

// The convex image, the Feret diameters and the solidity from the first and last column of
// each row of the box (w.rowLo, w.rowHi: box coordinates, -1 for a row without pixels).
void MeasureShape(int bw, int bh, Scratch& w, RegionMeasures& m)
{
    const double n = static_cast<double>(m.area);
    // The convex hull of the pixels' edge midpoints.
    const std::size_t lowerEnd = HullOfRows(
        bh, [&](int y) { return w.rowLo[static_cast<std::size_t>(y)]; },
        [&](int y) { return w.rowLo[static_cast<std::size_t>(y)] < 0 ? -2 : w.rowHi[static_cast<std::size_t>(y)]; }, w);

    // The convex image: the pixel centres in the closed hull, row by row.
    EvenSpans(w.hull, lowerEnd, 0, bh, w.rowLo.data(), w.rowHi.data());
    std::int64_t convex = 0;
    for (int y = 0; y < bh; ++y) {
        std::int64_t& lo = w.rowLo[static_cast<std::size_t>(y)];
        std::int64_t& hi = w.rowHi[static_cast<std::size_t>(y)];
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, bw - 1);
        if (lo <= hi)
            convex += hi - lo + 1;
    }
    m.convexArea = convex;
    m.solidity = n / static_cast<double>(convex);
    // The 0.5-level contour of the convex image crosses every edge between a pixel in it and a
    // pixel out of it at its midpoint, so that its hull is that of the convex image's pixels'
    // edge midpoints: each such midpoint is on the contour or between two of the image's
    // pixels, and each pixel between the ends of its row, which are on it.
    HullOfRows(
        bh, [&](int y) { return w.rowLo[static_cast<std::size_t>(y)]; },
        [&](int y) { return w.rowHi[static_cast<std::size_t>(y)]; }, w);

    // Rotating calipers over the contour's hull: for each edge the farthest vertex gives the
    // width across that edge; the diameter is the largest distance of the antipodal pairs.
    const std::vector<P>& h = w.hull;
    const std::size_t hn = h.size();
    auto dist2 = [](const P& a, const P& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    std::int64_t best2 = 0;
    double width = std::numeric_limits<double>::infinity();
    if (hn < 3) {
        for (std::size_t i = 0; i < hn; ++i)
            for (std::size_t j = i + 1; j < hn; ++j)
                best2 = std::max(best2, dist2(h[i], h[j]));
        width = 0;
    } else {
        const auto next = [hn](std::size_t i) { return i + 1 == hn ? 0 : i + 1; };
        std::size_t j = 1;
        for (std::size_t i = 0; i < hn; ++i) {
            const P& a = h[i];
            const P& b = h[next(i)];
            for (std::int64_t here = Cross(a, b, h[j]);;) {
                const std::int64_t ahead = Cross(a, b, h[next(j)]);
                if (ahead <= here)
                    break;
                j = next(j);
                here = ahead;
            }
            const P& c = h[j];
            const P& d = h[next(j)];
            best2 = std::max({best2, dist2(a, c), dist2(b, c), dist2(a, d), dist2(b, d)});
            const double len = std::sqrt(static_cast<double>(dist2(a, b)));
            width = std::min(width, static_cast<double>(Cross(a, b, c)) / len * 0.5);
        }
    }
    m.feretMax = std::sqrt(static_cast<double>(best2)) * 0.5;
    m.feretMin = width;
}

// Steps of work shared among threads started once: the items of a step are taken as the
// threads come free, and a thread goes on to the next step once every item of this one is
// done (by whichever thread took it, so a thread that never started holds nothing up).
class Steps {
public:
    template <class Item> void Run(int step, int items, const Item& item, int worker)
    {
        Step& s = m_steps[step];
        for (int i = s.next.fetch_add(1, std::memory_order_relaxed); i < items;
             i = s.next.fetch_add(1, std::memory_order_relaxed)) {
            item(worker, i);
            if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == items)
                s.done.notify_all();
        }
        for (int d = s.done.load(std::memory_order_acquire); d < items; d = s.done.load(std::memory_order_acquire))
            s.done.wait(d, std::memory_order_acquire);
    }

private:
    struct Step {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
    };
    Step m_steps[2];
};

} // namespace

int PixelGray(int r, int g, int b)
{
    const unsigned v = 299u * static_cast<unsigned>(r) + 587u * static_cast<unsigned>(g) + 114u * static_cast<unsigned>(b);
    const unsigned whole = v / 1000u;
    // Off a multiple of 1000 the double sum's whole part is v / 1000 (it differs by < 1e-12).
    return v - whole * 1000u != 0u ? static_cast<int>(whole) : CursorGray(r, g, b);
}

Axes AxesOf(std::int64_t n, __int128 rows, __int128 cols, __int128 mixed)
{
    Axes a;
    if (n <= 0)
        return a;
    const double n2 = static_cast<double>(n) * static_cast<double>(n);
    // The inertia tensor [[cols, -mixed], [-mixed, rows]] / n^2 and its eigenvalues.
    const double tc = static_cast<double>(cols) / n2;
    const double tr = static_cast<double>(rows) / n2;
    const double tm = static_cast<double>(mixed) / n2;
    const double mean = (tc + tr) / 2;
    const double half = (tc - tr) / 2;
    const double root = std::sqrt(half * half + tm * tm);
    const double l1 = std::max(0.0, mean + root);
    const double l2 = std::max(0.0, mean - root);
    a.major = 4 * std::sqrt(l1);
    a.minor = 4 * std::sqrt(l2);
    if (rows == cols)
        a.orientation = mixed < 0 ? -kPi / 4 : kPi / 4;
    else
        a.orientation = 0.5 * std::atan2(2.0 * static_cast<double>(mixed), static_cast<double>(rows - cols));
    return a;
}

namespace {

// The workers of one measurement and the step after the sums are gathered: each region's sums
// from the workers that met it, its rows' ends from their row blocks, and its measures.
class Measurer {
public:
    Measurer(const LabelImage& im, int workers) : m_im(im), m_count(static_cast<std::size_t>(im.count)), m_workers(workers) {}

    // Worker 0 made ready. False when it cannot be.
    bool Prepare()
    {
        try {
            m_wk.resize(static_cast<std::size_t>(m_workers));
            Ready(0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    int Workers() const { return m_workers; }
    Worker& At(int worker) { return m_wk[static_cast<std::size_t>(worker)]; }
    // The worker's sums, made at its first chunk (bad_alloc when they cannot be).
    Worker& Ready(int worker)
    {
        Worker& w = At(worker);
        if (!w.ready) {
            w.slot.assign(m_count, -1);
            w.ready = true;
        }
        return w;
    }
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

    // Runs `items` of the first step (item 0 makes the room for the measures meanwhile; the
    // others are gather(worker, item - 1)), then the measures, on the workers.
    template <class Gather> std::vector<RegionMeasures> Run(int items, const Gather& gather)
    {
        const auto first = [&](int worker, int item) {
            if (item == 0) {
                try {
                    m_out.resize(m_count);
                } catch (const std::bad_alloc&) {
                    m_failed = true;
                }
                return;
            }
            try {
                gather(worker, item - 1);
            } catch (const std::bad_alloc&) {
                m_failed = true;
            }
        };
        const int blocks = static_cast<int>((m_count + kBlock - 1) / kBlock);
        Steps steps;
        parallel::RunShared(m_workers, m_workers, [&](int worker, int) {
            steps.Run(0, items + 1, first, worker);
            if (m_failed)
                return;
            steps.Run(1, blocks, [&](int w, int block) { Measure(w, block); }, worker);
        });
        if (m_failed)
            return {};
        return std::move(m_out);
    }

private:
    static constexpr int kBlock = 64; // regions an item

    // Each region's sums from the workers that met it, its first and last column of each row
    // of its box (box coordinates, -1 for a row without its pixels) from their row blocks
    // (each row is one worker's), and its measures.
    void Measure(int worker, int block)
    {
        if (m_failed)
            return;
        Scratch& scratch = At(worker).scratch;
        const std::size_t first = static_cast<std::size_t>(block) * kBlock;
        const std::size_t end = std::min(m_count, first + kBlock);
        for (std::size_t k = first; k < end; ++k) {
            // The region's sums of the workers that met it.
            const Worker* metBy[parallel::kMaxParts];
            const Sums* met[parallel::kMaxParts];
            int metCount = 0;
            for (const Worker& w : m_wk)
                if (w.ready && w.slot[k] >= 0) {
                    metBy[metCount] = &w;
                    met[metCount++] = &w.sums[static_cast<std::size_t>(w.slot[k])];
                }
            Sums s;
            s.Clear();
            for (int i = 0; i < metCount; ++i)
                s.Add(*met[i]);
            RegionMeasures& m = m_out[k];
            m.label = static_cast<int>(k) + 1;
            if (s.n == 0)
                continue;
            try {
                // The region's runs row by row: counted, then placed.
                const std::size_t bh = static_cast<std::size_t>(s.y1 - s.y0 + 1);
                scratch.rowFirst.assign(bh + 1, 0);
                for (int mi = 0; mi < metCount; ++mi)
                    for (int i = met[mi]->firstBlock; i >= 0;) {
                        const RowBlock& b = metBy[mi]->blocks[static_cast<std::size_t>(i)];
                        for (int j = 0; j < b.count; ++j)
                            ++scratch.rowFirst[static_cast<std::size_t>(b.y[j] - s.y0) + 1];
                        i = b.next;
                    }
                for (std::size_t y = 0; y < bh; ++y)
                    scratch.rowFirst[y + 1] += scratch.rowFirst[y];
                scratch.rowAt.assign(scratch.rowFirst.begin(), scratch.rowFirst.end() - 1);
                scratch.runs.resize(static_cast<std::size_t>(scratch.rowFirst[bh]));
                for (int mi = 0; mi < metCount; ++mi)
                    for (int i = met[mi]->firstBlock; i >= 0;) {
                        const RowBlock& b = metBy[mi]->blocks[static_cast<std::size_t>(i)];
                        for (int j = 0; j < b.count; ++j)
                            scratch.runs[static_cast<std::size_t>(scratch.rowAt[static_cast<std::size_t>(b.y[j] - s.y0)]++)] = {
                                b.lo[j] - s.x0, b.hi[j] + 1 - s.x0};
                        i = b.next;
                    }
                std::uint64_t codes[11] = {};
                BorderCodes(static_cast<int>(bh), scratch, codes);
                FromSums(m_im, s, codes, m);
                // Each row's first and last pixel (-1 for a row without its pixels).
                scratch.rowLo.resize(bh);
                scratch.rowHi.resize(bh);
                for (std::size_t y = 0; y < bh; ++y) {
                    const int a = scratch.rowFirst[y];
                    const int e = scratch.rowFirst[y + 1];
                    scratch.rowLo[y] = a < e ? scratch.runs[static_cast<std::size_t>(a)].start : -1;
                    scratch.rowHi[y] = a < e ? scratch.runs[static_cast<std::size_t>(e - 1)].end - 1 : -1;
                }
                MeasureShape(m.bboxW, m.bboxH, scratch, m);
            } catch (const std::bad_alloc&) {
                m_failed = true;
            }
        }
    }

    LabelImage m_im;
    std::size_t m_count;
    int m_workers;
    std::vector<Worker> m_wk;
    std::atomic<bool> m_failed{false};
    std::vector<RegionMeasures> m_out;
};

bool Measurable(const LabelImage& im) { return im.count > 0 && im.labels && im.width > 0 && im.height > 0; }

} // namespace

std::vector<RegionMeasures> MeasureRegions(const LabelImage& im, int threads)
{
    if (!Measurable(im))
        return {};
    const auto count = static_cast<std::size_t>(im.count);
    threads = std::clamp(threads, 1, parallel::kMaxParts);
    // A few hundred thousand pixels a worker at least, so a small image stays on one; and the
    // workers' sums together no larger than the label map.
    const std::int64_t pixels = static_cast<std::int64_t>(im.width) * im.height;
    const std::int64_t sumsBytes = static_cast<std::int64_t>(count * sizeof(Sums));
    const int workers = static_cast<int>(
        std::clamp<std::int64_t>(std::min(pixels / (1 << 18), pixels * 4 / sumsBytes), 1, threads));
    Measurer m(im, workers);
    if (!m.Prepare())
        return {};
    // One pass over the map in chunks of rows, a few for each worker.
    const int chunks = workers == 1 ? 1 : std::clamp(im.height / 16, workers, workers * 4);
    return m.Run(chunks, [&](int worker, int chunk) {
        const int first = static_cast<int>(static_cast<std::int64_t>(im.height) * chunk / chunks);
        const int end = static_cast<int>(static_cast<std::int64_t>(im.height) * (chunk + 1) / chunks);
        GatherRows(im, first, end, m.Ready(worker));
    });
}

std::vector<RegionMeasures> MeasureRegions(const LabelImage& image)
{
    return MeasureRegions(image, parallel::Cores());
}

struct PassMeasures::Impl {
    Impl(const LabelImage& image, int workers) : im(image), measurer(image, workers) {}
    LabelImage im;
    Measurer measurer;
};

PassMeasures::PassMeasures() = default;
PassMeasures::~PassMeasures() = default;

bool PassMeasures::Start(const LabelImage& image, int workers)
{
    m.reset();
    if (!Measurable(image))
        return false;
    try {
        auto impl = std::make_unique<Impl>(image, std::clamp(workers, 1, parallel::kMaxParts));
        if (!impl->measurer.Prepare())
            return false;
        m = std::move(impl);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PassMeasures::Started() const { return m != nullptr; }

void PassMeasures::BeginChunk(int worker, int, int)
{
    if (m->measurer.Failed())
        return;
    try {
        m->measurer.Ready(worker);
    } catch (const std::bad_alloc&) {
        m->measurer.Fail();
    }
}

void PassMeasures::AddRun(int worker, int y, int label, int start, int end)
{
    if (m->measurer.Failed())
        return;
    try {
        GatherRun(m->im, y, label, start, end, m->measurer.At(worker));
    } catch (const std::bad_alloc&) {
        m->measurer.Fail();
    }
}

void PassMeasures::EndRow(int, int y)
{
    const LabelImage& im = m->im;
    if (y + kAhead < im.height) {
        // The planes' row the runs will read a few rows on, asked for ahead.
        const std::size_t at = static_cast<std::size_t>(y + kAhead) * static_cast<std::size_t>(im.width);
        Prefetch(im.red + at, static_cast<std::size_t>(im.width));
        Prefetch(im.green + at, static_cast<std::size_t>(im.width));
        Prefetch(im.blue + at, static_cast<std::size_t>(im.width));
    }
}

std::vector<RegionMeasures> PassMeasures::Finish()
{
    if (!m || m->measurer.Failed()) {
        m.reset();
        return {};
    }
    std::vector<RegionMeasures> out = m->measurer.Run(0, [](int, int) {});
    m.reset();
    return out;
}

} // namespace measures
