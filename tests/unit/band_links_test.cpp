#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/recognition/band_labels.h"
#include "core/recognition/formed_regions.h"

// The links the bands count for each region against a literal flood of the background of the
// region alone: its holes are links - runs + 1 (at most that for a region in column 0), and a
// region the holes stage passes by (MayHaveHoles false) has none.
namespace {

struct Banded {
    std::vector<int> regionOf;     // each pixel's region, -1 none
    std::vector<formed::Region> regions;
};

// The regions of the mask (bytes 1) as the bands form them on `threads` threads.
bool LabelBanded(int w, int h, const std::vector<std::uint8_t>& mask, int threads, Banded& out)
{
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> plane(n, 0);
    std::vector<int> map(n, 0);
    BandLabels::Input in;
    in.red = in.green = in.blue = plane.data();
    in.map = map.data();
    in.width = w;
    in.height = h;
    in.bytes = ByteMask{mask.data(), 1, 1};
    in.countLinks = true;
    BandLabels bands;
    if (!bands.Plan(in, threads))
        return false;
    for (int s = 0; s < bands.SlabCount(); ++s)
        if (!bands.LabelSlab(s))
            return false;
    std::vector<BandLabels::Region> found(bands.PieceCount() + 1);
    int count = 0;
    bool stopped = false;
    if (!bands.FormRegions(0, INT_MAX, INT_MAX, found.data(), count, stopped))
        return false;
    std::vector<int> boxes(6 * static_cast<std::size_t>(count));
    bands.RegionBoxes(count, boxes.data());
    out.regions.assign(static_cast<std::size_t>(count), formed::Region{});
    for (int r = 0; r < count; ++r) {
        const int* b = boxes.data() + 6 * static_cast<std::size_t>(r);
        formed::Region& region = out.regions[static_cast<std::size_t>(r)];
        region.size = found[static_cast<std::size_t>(r)].size;
        region.x0 = b[0];
        region.y0 = b[1];
        region.x1 = b[2];
        region.y1 = b[3];
        region.runs = b[4];
        region.links = b[5];
    }
    out.regionOf.assign(n, -1);
    for (int y = 0; y < h; ++y) {
        const int* labels = bands.RowLabels(y);
        for (int x = 0; x < w; ++x) {
            const int v = map[static_cast<std::size_t>(y) * w + x];
            out.regionOf[static_cast<std::size_t>(y) * w + x] = v >= 0 ? labels[v] : -1;
        }
    }
    return true;
}

// The holes of region r: the 4-connected sets of its box's other pixels that no path of them
// leads out of the box from.
int LiteralHoles(int w, const Banded& b, int r)
{
    const formed::Region& region = b.regions[static_cast<std::size_t>(r)];
    const int bw = region.x1 - region.x0 + 3;
    const int bh = region.y1 - region.y0 + 3;
    // 0: background not reached yet, 1: the region, 2: reached
    std::vector<int> cell(static_cast<std::size_t>(bw) * bh, 0);
    for (int y = 1; y + 1 < bh; ++y)
        for (int x = 1; x + 1 < bw; ++x)
            if (b.regionOf[static_cast<std::size_t>(region.y0 + y - 1) * w + (region.x0 + x - 1)] == r)
                cell[static_cast<std::size_t>(y) * bw + x] = 1;
    std::vector<int> stack;
    const auto flood = [&](int start) {
        stack.assign(1, start);
        cell[static_cast<std::size_t>(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % bw;
            const int y = i / bw;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& p : next)
                if (p[0] >= 0 && p[1] >= 0 && p[0] < bw && p[1] < bh && cell[static_cast<std::size_t>(p[1]) * bw + p[0]] == 0) {
                    cell[static_cast<std::size_t>(p[1]) * bw + p[0]] = 2;
                    stack.push_back(p[1] * bw + p[0]);
                }
        }
    };
    flood(0); // the box's frame is all outside
    int holes = 0;
    for (int i = 0; i < bw * bh; ++i)
        if (cell[static_cast<std::size_t>(i)] == 0) {
            ++holes;
            flood(i);
        }
    return holes;
}

void ExpectLinksGiveHoles(int w, int h, const std::vector<std::uint8_t>& mask, int threads, const std::string& what)
{
    SCOPED_TRACE(what + ", threads " + std::to_string(threads));
    Banded b;
    ASSERT_TRUE(LabelBanded(w, h, mask, threads, b));
    for (int r = 0; r < static_cast<int>(b.regions.size()); ++r) {
        const formed::Region& region = b.regions[static_cast<std::size_t>(r)];
        const int holes = LiteralHoles(w, b, r);
        const int counted = region.links - region.runs + 1;
        if (region.x0 > 0) {
            EXPECT_EQ(counted, holes) << "region " << r << " box " << region.x0 << "," << region.y0;
        } else {
            EXPECT_GE(counted, holes) << "region " << r << " in column 0";
        }
        EXPECT_EQ(region.MayHaveHoles(), counted > 0);
        if (holes > 0) {
            EXPECT_TRUE(region.MayHaveHoles()) << "region " << r;
        }
    }
}

// Rows of '#' (the mask) and '.', the rows repeated down to `h` rows when fewer.
std::vector<std::uint8_t> Picture(const std::vector<std::string>& rows, int h, int& w)
{
    w = static_cast<int>(rows[0].size());
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h && y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < w; ++x)
            mask[static_cast<std::size_t>(y) * w + x] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
    return mask;
}

} // namespace

TEST(BandLinks, DesignedRegionsCountTheirHoles)
{
    // 64 rows: on two threads four bands, seams above rows 16, 32 and 48.
    std::vector<std::string> rows(64, std::string(24, '.'));
    const auto put = [&](int x, int y) { rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#'; };
    // a diagonal ring of four around one pixel: four regions of one pixel, touching at corners
    put(3, 2), put(2, 3), put(4, 3), put(3, 4);
    // a square ring with a ring inside its hole, across the seam above row 16
    for (int k = 0; k < 11; ++k)
        put(8 + k, 10), put(8 + k, 20), put(8, 10 + k), put(18, 10 + k);
    for (int k = 0; k < 5; ++k)
        put(11 + k, 13), put(11 + k, 17), put(11, 13 + k), put(15, 13 + k);
    // a region of two holes whose ring closes only at corners, across the seam above row 32
    for (int x = 2; x <= 10; ++x)
        put(x, 28), put(x, 36);
    for (int y = 29; y <= 35; ++y)
        put(2, y), put(10, y), put(6, y);
    put(11, 31), put(12, 32), put(11, 33); // a corner loop of its own on the right side
    // a ring of one region closed only at a corner (its corner pixel missing)
    for (int k = 0; k < 5; ++k)
        put(14 + k, 24), put(14 + k, 28), put(14, 24 + k), put(18, 24 + k);
    rows[24][14] = '.';
    // a tree of runs: a comb
    for (int x = 14; x <= 22; ++x)
        put(x, 40);
    for (int y = 41; y <= 46; ++y)
        put(14, y), put(18, y), put(22, y);
    // rings on column 0 and row 0, where the fill's one-way steps are
    for (int k = 0; k < 4; ++k)
        put(k, 50), put(k, 53), put(0, 50 + k), put(3, 50 + k);
    for (int k = 0; k < 4; ++k)
        put(20 + k, 0), put(20 + k, 3), put(20, k), put(23, k);
    // two regions touching only at corners (an X): each a tree
    put(5, 58), put(6, 59), put(7, 60), put(7, 58), put(5, 60);
    int w = 0;
    const std::vector<std::uint8_t> mask = Picture(rows, 64, w);
    for (const int threads : {2, 3, 4})
        ExpectLinksGiveHoles(w, 64, mask, threads, "designed");

    // One pixel wide, and an image of only column 0 and 1.
    std::vector<std::uint8_t> column(64);
    for (int y = 0; y < 64; ++y)
        column[static_cast<std::size_t>(y)] = (y % 5) != 3;
    ExpectLinksGiveHoles(1, 64, column, 2, "one pixel wide");
    std::vector<std::uint8_t> two(128);
    for (int y = 0; y < 64; ++y)
        two[2 * static_cast<std::size_t>(y)] = two[2 * static_cast<std::size_t>(y) + 1] = (y % 7) != 2;
    ExpectLinksGiveHoles(2, 64, two, 3, "two pixels wide");
}

TEST(BandLinks, RandomMasksCountTheirHoles)
{
    std::mt19937 rng(2311);
    for (int round = 0; round < 200; ++round) {
        const int w = 1 + static_cast<int>(rng() % 70);
        const int h = 32 + static_cast<int>(rng() % 90);
        const unsigned density = 30 + rng() % 50; // percent
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
        // noise whose pixels often take their left or upper neighbour's value: pieces of a few
        // pixels, of every shape, few enough for the bands
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned pick = rng() % 4;
                std::uint8_t& m = mask[static_cast<std::size_t>(y) * w + x];
                if (pick == 0 && x > 0)
                    m = mask[static_cast<std::size_t>(y) * w + x - 1];
                else if (pick == 1 && y > 0)
                    m = mask[static_cast<std::size_t>(y - 1) * w + x];
                else
                    m = rng() % 100 < density;
            }
        // blobs with holes: some rounds draw rings on a sparse background
        if (round % 3 == 0) {
            std::fill(mask.begin(), mask.end(), 0);
            for (int k = 0; k < 12; ++k) {
                const int cx = static_cast<int>(rng() % static_cast<unsigned>(w));
                const int cy = static_cast<int>(rng() % static_cast<unsigned>(h));
                const int r = 1 + static_cast<int>(rng() % 9);
                for (int y = cy - r - 1; y <= cy + r + 1; ++y)
                    for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
                        const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        if (x >= 0 && y >= 0 && x < w && y < h && d <= r * r + r && d >= (r - 1) * (r - 1))
                            mask[static_cast<std::size_t>(y) * w + x] = 1;
                    }
            }
        }
        ExpectLinksGiveHoles(w, h, mask, 2 + static_cast<int>(rng() % 5), "round " + std::to_string(round));
    }
}
