#include "core/pipeline/channel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/recognition/primitives.h"
#include "core/state/parallel.h"

namespace mode2 {
namespace {

using Vec = std::array<double, 3>;

Vec Normalised(const Vec& v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The inverse of the matrix whose rows are the two stains and their normalised cross product.
std::array<Vec, 3> InverseOfStains(const Vec& first, const Vec& second)
{
    const Vec a = Normalised(first);
    const Vec b = Normalised(second);
    const Vec c = Normalised(Cross(a, b));
    const std::array<Vec, 3> m{a, b, c};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::array<Vec, 3> inv{};
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inv;
}

constexpr Vec kHdabHematoxylin{0.650, 0.704, 0.286};
constexpr Vec kHdabDab{0.268, 0.570, 0.776};
constexpr Vec kHeHematoxylin{0.644, 0.717, 0.267};
constexpr Vec kHeEosin{0.093, 0.954, 0.283};

double OpticalDensity(int v) { return -std::log10((v + 1) / 256.0); }

std::uint8_t StainByte(double amount)
{
    const double shown = std::round(255.0 * std::pow(10.0, -amount));
    return static_cast<std::uint8_t>(std::clamp(shown, 0.0, 255.0));
}

// Per stain channel: each plane's byte to its share of the stain amount, D(v) inv[c].
struct StainTables {
    std::array<std::array<double, 256>, 3> share{};
};

StainTables MakeStainTables(Channel channel)
{
    const StainColumn column = StainColumnOf(channel);
    StainTables t;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            t.share[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = OpticalDensity(v) * column.inv[c];
    return t;
}

constexpr std::size_t kChunk = std::size_t(1) << 16;

// CursorGray's bytes: the same products and the same order of the sum. The planes are read
// through pointers of the call's own, which no byte stored can change, so that the compiler
// takes many pixels at a time.
void GreyBytes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, std::uint8_t* out,
               std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<int>((0.587 * green[i] + 0.299 * red[i]) + 0.114 * blue[i]));
}

} // namespace

StainColumn StainColumnOf(Channel channel)
{
    // Hematoxylin is separated from DAB, as in the immunostainings it is counted against.
    const bool he = channel == Channel::Eosin;
    const std::array<Vec, 3> inv = he ? InverseOfStains(kHeHematoxylin, kHeEosin)
                                      : InverseOfStains(kHdabHematoxylin, kHdabDab);
    const std::size_t k = channel == Channel::Hematoxylin ? 0 : 1;
    return {{inv[0][k], inv[1][k], inv[2][k]}};
}

bool IsPlaneChannel(Channel channel)
{
    return channel == Channel::Red || channel == Channel::Green || channel == Channel::Blue;
}

std::uint8_t ChannelByte(Channel channel, int r, int g, int b)
{
    switch (channel) {
    case Channel::Grey:
        return static_cast<std::uint8_t>(CursorGray(r, g, b));
    case Channel::Red:
        return static_cast<std::uint8_t>(r);
    case Channel::Green:
        return static_cast<std::uint8_t>(g);
    case Channel::Blue:
        return static_cast<std::uint8_t>(b);
    case Channel::Hematoxylin:
    case Channel::Dab:
    case Channel::Eosin: {
        const StainColumn col = StainColumnOf(channel);
        const double amount =
            OpticalDensity(r) * col.inv[0] + OpticalDensity(g) * col.inv[1] + OpticalDensity(b) * col.inv[2];
        return StainByte(amount);
    }
    }
    return 0;
}

void ComputeChannel(Channel channel, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, std::uint8_t* out, std::size_t count)
{
    switch (channel) {
    case Channel::Red:
        parallel::ForChunks(count, kChunk, [&](std::size_t first, std::size_t end) {
            std::copy(red + first, red + end, out + first);
        });
        return;
    case Channel::Green:
        parallel::ForChunks(count, kChunk, [&](std::size_t first, std::size_t end) {
            std::copy(green + first, green + end, out + first);
        });
        return;
    case Channel::Blue:
        parallel::ForChunks(count, kChunk, [&](std::size_t first, std::size_t end) {
            std::copy(blue + first, blue + end, out + first);
        });
        return;
    case Channel::Grey:
        parallel::ForChunks(count, kChunk, [&](std::size_t first, std::size_t end) {
            GreyBytes(red + first, green + first, blue + first, out + first, end - first);
        });
        return;
    case Channel::Hematoxylin:
    case Channel::Dab:
    case Channel::Eosin:
        break;
    }
    // 10^-S is the product of each plane's factor 10^-(share), from tables; its rounding gives
    // the byte unless the product lies within a billionth of a half, where the last bits of the
    // power could decide: those few pixels take the power itself.
    const StainTables t = MakeStainTables(channel);
    std::array<std::array<double, 256>, 3> factor{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < 256; ++v)
            factor[c][v] = 255.0 * std::pow(10.0, -t.share[c][v]) / (c == 0 ? 1.0 : 255.0);
    parallel::ForChunks(count, kChunk, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const double shown = factor[0][red[i]] * factor[1][green[i]] * factor[2][blue[i]];
            const double whole = std::floor(shown);
            const double fraction = shown - whole;
            if (std::fabs(fraction - 0.5) < 1e-9 * (1.0 + shown)) {
                const double amount = t.share[0][red[i]] + t.share[1][green[i]] + t.share[2][blue[i]];
                out[i] = StainByte(amount);
            } else {
                const double rounded = fraction > 0.5 ? whole + 1.0 : whole;
                out[i] = static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
            }
        }
    });
}

} // namespace mode2
