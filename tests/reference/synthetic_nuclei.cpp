/*
 * Makes test images of dark, slightly irregular ellipses with a known label for every pixel, and
 * scores a labelling against that truth. MakeNuclei places the clumps, then the single nuclei,
 * paints both the shade and the truth, and finishes with blur and noise. LabelMask turns a mask
 * into labels of the same form, and Compare matches two such label planes. Background is -1 and
 * labels start at 0. A single seeded generator feeds all draws in sequence, so adding or moving
 * one changes everything after it.
 */
#include "reference/synthetic_nuclei.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace synth {
namespace {

// An ellipse with half axes a and b, turned by angle, whose edge is bent by four sine waves with
// wobble as amplitude and phase as offset.
struct Nucleus {
    double cx, cy, a, b, angle, darkness;
    double wobble[4];
    double phase[4];
};

// The scaled distance of (x, y) from the nucleus's centre: below 1 inside.
double Scaled(const Nucleus& n, double x, double y)
{
    // The offset is turned into the ellipse's own axes and divided by the half axes, so an unbent
    // edge lies at exactly 1 in every direction.
    const double dx = x - n.cx;
    const double dy = y - n.cy;
    const double c = std::cos(n.angle);
    const double s = std::sin(n.angle);
    const double u = (dx * c + dy * s) / n.a;
    const double v = (-dx * s + dy * c) / n.b;
    const double t = std::atan2(v, u);
    double edge = 1.0;
    // The waves run 2 to 5 times around the outline. Where they add up to edge = 0.8, a point at
    // 0.9 scales to 1.125 and falls outside.
    for (int k = 0; k < 4; ++k)
        edge += n.wobble[k] * std::sin((k + 2) * t + n.phase[k]);
    return std::sqrt(u * u + v * v) / edge;
}

} // namespace

// Places objects by trial and rejection, so crowded parameters can end with fewer nuclei than
// params.count; the count in the result is the number really placed.
NucleiImage MakeNuclei(const NucleiParams& params)
{
    std::mt19937 rng(params.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Nucleus> nuclei;
    auto make = [&](double cx, double cy) {
        Nucleus n{};
        const double r = params.radiusMin + (params.radiusMax - params.radiusMin) * unit(rng);
        const double e = 1.0 + (params.elongation - 1.0) * unit(rng);
        // Splitting the elongation as a root keeps a * b at r * r: r = 10 and e = 1.44 give 12 and
        // about 8.33. The geometric mean of a and b therefore gives r back further down.
        n.a = r * std::sqrt(e);
        n.b = r / std::sqrt(e);
        n.angle = M_PI * unit(rng);
        n.cx = cx;
        n.cy = cy;
        n.darkness = 0.8 + 0.2 * unit(rng);
        for (int k = 0; k < 4; ++k) {
            n.wobble[k] = params.roughness * unit(rng);
            n.phase[k] = 2 * M_PI * unit(rng);
        }
        return n;
    };
    // Room of each object (single or clump): a circle that no other may enter.
    struct Room {
        double x, y, r;
    };
    std::vector<Room> rooms;
    auto free = [&](double x, double y, double r) {
        // The circle must keep 2 pixels clear of the image border, and 3 pixels clear of every
        // earlier room.
        if (x - r < 2 || y - r < 2 || x + r > params.width - 3 || y + r > params.height - 3)
            return false;
        for (const Room& o : rooms)
            if (std::hypot(o.x - x, o.y - y) < o.r + r + 3)
                return false;
        return true;
    };
    const int clumpedTarget = static_cast<int>(std::lround(params.count * params.clumped));
    int clumpedMade = 0;
    // Shared by both placing loops: clumps give up at 100000 tries, and single nuclei use what is
    // left up to 200000.
    int tries = 0;
    while (clumpedMade < clumpedTarget && tries++ < 100000) {
        int members = 2 + static_cast<int>(unit(rng) * 3);
        // The draw gives 2 to 4 members, cut to what is still wanted but not below 2, so the
        // clumps can exceed their target by one.
        members = std::min(members, clumpedTarget - clumpedMade);
        if (members < 2)
            members = 2;
        const double x = params.width * unit(rng);
        const double y = params.height * unit(rng);
        std::vector<Nucleus> clump{make(x, y)};
        for (int m = 1; m < members; ++m) {
            // beside a random earlier member, overlapping it
            const Nucleus& base = clump[static_cast<std::size_t>(unit(rng) * clump.size())];
            Nucleus n = make(0, 0);
            const double ra = std::sqrt(base.a * base.b);
            const double rb = std::sqrt(n.a * n.b);
            // With both radii 10, overlapMin 0.1 and overlapMax 0.3, the centres lie between 14
            // and 18 apart.
            const double gap = (ra + rb) * (1.0 - params.overlapMax + (params.overlapMax - params.overlapMin) * unit(rng));
            const double dir = 2 * M_PI * unit(rng);
            n.cx = base.cx + gap * std::cos(dir);
            n.cy = base.cy + gap * std::sin(dir);
            bool crowded = false;
            // Members other than the base must stay at 0.9 of the summed radii or more, so that
            // the overlap is mainly with the base.
            for (const Nucleus& o : clump)
                if (&o != &base && std::hypot(o.cx - n.cx, o.cy - n.cy) < 0.9 * (std::sqrt(o.a * o.b) + rb))
                    crowded = true;
            if (crowded) {
                // Steps back to draw the same member again. Once the tries run out, the clump goes
                // on with the members it has.
                --m;
                if (++tries > 100000)
                    break;
                continue;
            }
            clump.push_back(n);
        }
        double cx = 0, cy = 0;
        for (const Nucleus& n : clump) {
            cx += n.cx / clump.size();
            cy += n.cy / clump.size();
        }
        // Radius around the mean centre that takes in every member's longer axis plus a tenth; the
        // clump is placed or thrown away as a whole.
        double reach = 0;
        for (const Nucleus& n : clump)
            reach = std::max(reach, std::hypot(n.cx - cx, n.cy - cy) + n.a * 1.1);
        if (!free(cx, cy, reach))
            continue;
        rooms.push_back({cx, cy, reach});
        nuclei.insert(nuclei.end(), clump.begin(), clump.end());
        clumpedMade += static_cast<int>(clump.size());
    }
    while (static_cast<int>(nuclei.size()) < params.count && tries++ < 200000) {
        Nucleus n = make(params.width * unit(rng), params.height * unit(rng));
        if (!free(n.cx, n.cy, n.a * 1.1))
            continue;
        rooms.push_back({n.cx, n.cy, n.a * 1.1});
        nuclei.push_back(n);
    }

    NucleiImage img;
    img.width = params.width;
    img.height = params.height;
    img.count = static_cast<int>(nuclei.size());
    const std::size_t total = static_cast<std::size_t>(params.width) * params.height;
    img.truth.assign(total, -1);
    std::vector<double> shade(total, 215.0);
    // The distribution needs a positive deviation, so 1.0 is passed when texture is off; grain is
    // then not drawn from.
    std::normal_distribution<double> grain(0.0, params.texture > 0 ? params.texture : 1.0);
    for (std::size_t k = 0; k < nuclei.size(); ++k) {
        const Nucleus& n = nuclei[k];
        const int x0 = std::max(0, static_cast<int>(n.cx - n.a * 1.2) - 1);
        const int x1 = std::min(params.width - 1, static_cast<int>(n.cx + n.a * 1.2) + 1);
        const int y0 = std::max(0, static_cast<int>(n.cy - n.a * 1.2) - 1);
        const int y1 = std::min(params.height - 1, static_cast<int>(n.cy + n.a * 1.2) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = Scaled(n, x, y);
                if (d >= 1.0)
                    continue;
                const std::size_t i = static_cast<std::size_t>(y) * params.width + x;
                const int other = img.truth[i];
                // Where nuclei overlap, the pixel goes to the one with the smaller scaled
                // distance, and a tie stays with the earlier one. Truth and shade change together.
                if (other >= 0 && Scaled(nuclei[static_cast<std::size_t>(other)], x, y) <= d)
                    continue;
                img.truth[i] = static_cast<int>(k);
                // darker towards the centre
                shade[i] = 215.0 - n.darkness * (95.0 + 45.0 * (1.0 - d * d)) + (params.texture > 0 ? grain(rng) : 0.0);
            }
    }
    // A light blur (3 x 3 binomial) and noise.
    std::normal_distribution<double> noise(0.0, params.noise);
    img.gray.resize(total);
    for (int y = 0; y < params.height; ++y)
        for (int x = 0; x < params.width; ++x) {
            double sum = 0;
            double weight = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, params.width - 1);
                    const int sy = std::clamp(y + dy, 0, params.height - 1);
                    const double wgt = (dx ? 1 : 2) * (dy ? 1 : 2);
                    sum += wgt * shade[static_cast<std::size_t>(sy) * params.width + sx];
                    weight += wgt;
                }
            const double v = sum / weight + noise(rng);
            // Noise can push a value out of the byte range, so it is clamped before the cast. The
            // bounds are long because std::clamp needs the type std::lround returns.
            img.gray[static_cast<std::size_t>(y) * params.width + x] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    return img;
}

// Labels 4-connected groups in the row-major order of their first pixels and returns how many
// there are.
int LabelMask(int width, int height, const std::uint8_t* mask, std::vector<int>& labels)
{
    const std::size_t n = static_cast<std::size_t>(width) * height;
    labels.assign(n, -1);
    std::vector<std::size_t> stack;
    int count = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (!mask[s] || labels[s] >= 0)
            continue;
        labels[s] = count;
        stack.push_back(s);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(i % width);
            const int y = static_cast<int>(i / width);
            // n stands for a missing neighbour and fails the j < n test below, so mask is not read
            // beyond its end.
            const std::size_t next[4] = {y > 0 ? i - width : n, x + 1 < width ? i + 1 : n,
                                         y + 1 < height ? i + width : n, x > 0 ? i - 1 : n};
            for (std::size_t j : next)
                if (j < n && mask[j] && labels[j] < 0) {
                    labels[j] = count;
                    stack.push_back(j);
                }
        }
        ++count;
    }
    return count;
}

// truth is read at every index of labels, so it must be at least as long.
Accuracy Compare(const std::vector<int>& labels, const std::vector<int>& truth)
{
    Accuracy a;
    std::map<int, long long> sizeFound, sizeTruth;
    std::map<std::pair<int, int>, long long> overlap;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] >= 0)
            ++sizeFound[labels[i]];
        if (truth[i] >= 0)
            ++sizeTruth[truth[i]];
        if (labels[i] >= 0 && truth[i] >= 0)
            ++overlap[{labels[i], truth[i]}];
    }
    a.found = static_cast<int>(sizeFound.size());
    a.truth = static_cast<int>(sizeTruth.size());
    // At an intersection over union of 0.5 or more a pair is the only one of both its objects.
    for (const auto& [pair, common] : overlap) {
        // Sizes 10 and 8 with 7 in common give a union of 11, and 14 >= 11 matches; with 5 in
        // common it is 10 against 13 and does not. Doubling avoids a division.
        const long long uni = sizeFound[pair.first] + sizeTruth[pair.second] - common;
        if (2 * common >= uni)
            ++a.matched;
    }
    return a;
}

} // namespace synth
