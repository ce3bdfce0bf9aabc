#include "core/recognition/distance_transform.h"

#include <algorithm>

namespace edt {
namespace {

// The lower envelope of the parabolas (q - p)^2 + f[p] over the n + 2 positions -1 .. n, the two
// ends being outside (f = 0), evaluated at 0 .. n - 1. The crossing points are kept as exact
// fractions, so no rounding ever picks a wrong parabola.
void Envelope(const std::int64_t* f, int n, std::int64_t* d, std::int64_t* work)
{
    const int m = n + 2;
    std::int64_t* v = work;          // positions of the envelope's parabolas (shifted by 1)
    std::int64_t* zn = work + m;     // crossing with the previous parabola: zn / zd
    std::int64_t* zd = work + 2 * m; // denominators, always positive
    auto value = [&](std::int64_t p) { return (p == 0 || p == m - 1) ? 0 : f[p - 1]; };
    int k = 0;
    v[0] = 0;
    zn[0] = -1;
    zd[0] = 0; // minus infinity
    for (std::int64_t q = 1; q < m; ++q) {
        const std::int64_t fq = value(q) + q * q;
        for (;;) {
            const std::int64_t p = v[k];
            const std::int64_t num = fq - (value(p) + p * p);
            const std::int64_t den = 2 * (q - p);
            // s = num / den; drop parabola k while s <= z[k]
            if (k > 0 && num * zd[k] <= zn[k] * den) {
                --k;
                continue;
            }
            ++k;
            v[k] = q;
            zn[k] = num;
            zd[k] = den;
            break;
        }
    }
    int j = 0;
    for (std::int64_t q = 1; q <= n; ++q) {
        // advance while z[j + 1] < q
        while (j < k && zn[j + 1] < q * zd[j + 1])
            ++j;
        const std::int64_t p = v[j];
        d[q - 1] = (q - p) * (q - p) + value(p);
    }
}

} // namespace

namespace {

// The scratch's layout: f and d (a line each), the envelope's work.
struct Lines {
    std::int64_t* f;
    std::int64_t* d;
    std::int64_t* work;
    std::int64_t* run;
};

Lines Prepare(int width, int height, std::vector<std::int64_t>& scratch)
{
    const int longest = std::max(width, height);
    const std::size_t need = static_cast<std::size_t>(longest) * 3 + static_cast<std::size_t>(longest + 2) * 3;
    if (scratch.size() < need)
        scratch.resize(need);
    std::int64_t* f = scratch.data();
    return {f, f + longest, f + 3 * longest, f + 2 * longest};
}

// Columns: the squared distance to the nearest outside pixel above or below, by a sweep down
// and one up, a row at a time.
void Columns(int width, int height, const std::uint8_t* inside, std::int32_t* out, std::int64_t* run)
{
    const std::size_t w = static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x)
        out[x] = inside[x] ? 1 : 0;
    for (int y = 1; y < height; ++y) {
        const std::uint8_t* in = inside + y * w;
        const std::int32_t* above = out + (y - 1) * w;
        std::int32_t* row = out + y * w;
        for (int x = 0; x < width; ++x)
            row[x] = in[x] ? above[x] + 1 : 0;
    }
    for (int x = 0; x < width; ++x)
        run[x] = 0;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* in = inside + y * w;
        std::int32_t* row = out + y * w;
        for (int x = 0; x < width; ++x) {
            run[x] = in[x] ? run[x] + 1 : 0;
            const std::int32_t g = std::min(row[x], static_cast<std::int32_t>(run[x]));
            row[x] = g * g;
        }
    }
}

// Runs whose squares are at most this are finished by looking aside directly.
constexpr std::int32_t kNear = 49;

// A row: the envelope of its columns' squares, a run of inside pixels at a time (the outside
// pixels on either side are nearer than anything beyond them). A run whose squares are all 1
// stays as it is: nothing is nearer sideways then.
void Row(int width, std::int32_t* row, const Lines& lines)
{
    for (int x = 0; x < width;) {
        if (row[x] == 0) {
            ++x;
            continue;
        }
        const int first = x;
        std::int32_t top = 0;
        for (; x < width && row[x] != 0; ++x) {
            lines.f[x - first] = row[x];
            top = std::max(top, row[x]);
        }
        if (top <= 1)
            continue;
        const int n = x - first;
        if (top <= kNear) {
            // Near the outside every pixel looks at the few columns k aside with k * k below its
            // square, the outside pixels at either end of the run included.
            const std::int64_t* f = lines.f;
            for (int i = 0; i < n; ++i) {
                std::int64_t d = f[i];
                for (std::int64_t k = 1; k * k < d; ++k) {
                    const std::int64_t left = i - k;
                    const std::int64_t right = i + k;
                    d = std::min(d, k * k + (left >= 0 ? f[left] : 0));
                    d = std::min(d, k * k + (right < n ? f[right] : 0));
                }
                row[first + i] = static_cast<std::int32_t>(d);
            }
            continue;
        }
        Envelope(lines.f, n, lines.d, lines.work);
        for (int i = 0; i < n; ++i)
            row[first + i] = static_cast<std::int32_t>(lines.d[i]);
    }
}

} // namespace

void SquaredDistances(int width, int height, const std::uint8_t* inside, std::int32_t* out,
                      std::vector<std::int64_t>& scratch)
{
    if (width <= 0 || height <= 0)
        return;
    const Lines lines = Prepare(width, height, scratch);
    Columns(width, height, inside, out, lines.run);
    for (int y = 0; y < height; ++y)
        Row(width, out + static_cast<std::size_t>(y) * width, lines);
}

std::int32_t LargestSquaredDistance(int width, int height, const std::uint8_t* inside, std::int32_t* work,
                                    std::vector<std::int64_t>& scratch)
{
    if (width <= 0 || height <= 0)
        return 0;
    const Lines lines = Prepare(width, height, scratch);
    Columns(width, height, inside, work, lines.run);
    // A row's envelope lies nowhere above its columns' squares, so the rows are taken from the
    // largest column square down, until none is above the largest distance found.
    struct RowTop {
        std::int32_t top;
        int y;
    };
    std::vector<RowTop> rows;
    rows.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::int32_t* row = work + static_cast<std::size_t>(y) * width;
        rows.push_back({*std::max_element(row, row + width), y});
    }
    std::sort(rows.begin(), rows.end(), [](const RowTop& a, const RowTop& b) { return a.top > b.top; });
    std::int32_t best = 0;
    for (const RowTop& r : rows) {
        if (r.top <= best)
            break;
        std::int32_t* row = work + static_cast<std::size_t>(r.y) * width;
        Row(width, row, lines);
        best = std::max(best, *std::max_element(row, row + width));
    }
    return best;
}

} // namespace edt
