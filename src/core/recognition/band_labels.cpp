#include "core/recognition/band_labels.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/parallel.h"
#include "core/recognition/gray_sum.h"

namespace {

constexpr int kMinBandRows = 16;             // fewer rows are not worth a thread
constexpr int kBandsPerThread = 4;           // so that a thread held back leaves its bands to the others
constexpr std::size_t kSlabBandPixels = 2u << 20; // a band's pixels in a slab, a few milliseconds' work
constexpr int kOutside = -2;
constexpr int kUntaken = -1;
constexpr int kPending = -5;

struct Edge {
    std::uint32_t from;
    std::uint32_t to;
};

// The label runs of the row above (`above`, a row of the map) that touch the run start .. end - 1
// of a row, also at a corner: for each, certain(v) when it shares a column with the run, else
// corner(v), with v its value. A label run of the map is a row's run of values >= 0, a pixel
// in column 0 one of its own.
template <class Certain, class Corner>
inline void TouchesAbove(const int* above, std::size_t start, std::size_t end, std::size_t w, Certain&& certain,
                         Corner&& corner)
{
    const std::size_t lo = start > 0 ? start - 1 : 0;
    const std::size_t hi = std::min(end, w - 1);
    for (std::size_t k = lo; k <= hi; ++k) {
        if (above[k] < 0 || (k != lo && k != 1 && above[k - 1] >= 0))
            continue; // not a label run's first pixel in reach
        const bool shares = k + 1 == start ? (start != 1 && above[start] >= 0) : k < end;
        if (shares)
            certain(above[k]);
        else
            corner(above[k]);
    }
}

} // namespace

bool BandLabels::Plan(const Input& input, int threads)
{
    Release();
    m_in = input;
    const int width = input.width;
    const int height = input.height;
    if (width <= 0 || height <= 0 || threads < 2)
        return false;
    m_threads = std::min(threads, parallel::kMaxParts);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t perSlab = static_cast<std::size_t>(m_threads) * kSlabBandPixels;
    const std::size_t slabs = std::max<std::size_t>(1, (pixels + perSlab - 1) / perSlab);
    m_bandsPerSlab = m_threads * kBandsPerThread;
    const int bandCount = static_cast<int>(std::min<std::size_t>(slabs * static_cast<std::size_t>(m_bandsPerSlab),
                                                                 static_cast<std::size_t>(height / kMinBandRows)));
    if (bandCount < 2)
        return false;
    m_slabCount = (bandCount + m_bandsPerSlab - 1) / m_bandsPerSlab;

    auto bandOfRow = buffers::Allocate<int>(static_cast<std::size_t>(height));
    if (!bandOfRow)
        return false;
    m_bands = buffers::Allocate<Band>(static_cast<std::size_t>(bandCount));
    if (!m_bands)
        return false;
    m_bandCount = static_cast<std::size_t>(bandCount);
    std::size_t offset = 0;
    for (int b = 0; b < bandCount; ++b) {
        Band& band = m_bands[static_cast<std::size_t>(b)];
        band = Band{};
        band.firstRow = static_cast<int>(static_cast<std::int64_t>(height) * b / bandCount);
        band.endRow = static_cast<int>(static_cast<std::int64_t>(height) * (b + 1) / bandCount);
        // Pieces beyond one in sixteen pixels: the image is noise, for which the fill queue is
        // quicker and needs less memory.
        const std::size_t bandPixels = static_cast<std::size_t>(band.endRow - band.firstRow) * static_cast<std::size_t>(width);
        band.offset = offset;
        band.bound = bandPixels / 16 + 64;
        offset += band.bound;
        for (int y = band.firstRow; y < band.endRow; ++y)
            bandOfRow[static_cast<std::size_t>(y)] = b;
    }
    m_bandOfRow = std::move(bandOfRow);
    m_parent = buffers::Allocate<std::uint32_t>(offset);
    m_pieces = buffers::Allocate<Piece>(offset);
    m_label = buffers::Allocate<int>(offset);
    m_scratch = buffers::Allocate<int>(static_cast<std::size_t>(m_threads) * static_cast<std::size_t>(width));
    if (!m_parent || !m_pieces || !m_label || !m_scratch) {
        Release();
        return false;
    }
    return true;
}

int BandLabels::SlabEnd(int slab) const
{
    const std::size_t last = std::min(m_bandCount, static_cast<std::size_t>(slab + 1) * static_cast<std::size_t>(m_bandsPerSlab));
    return m_bands[last - 1].endRow;
}

void BandLabels::Release()
{
    m_slabCount = 0;
    m_bands.reset();
    m_bandCount = 0;
    m_bandOfRow.reset();
    m_scratch.reset();
    m_parent.reset();
    m_pieces.reset();
    m_label.reset();
}

std::size_t BandLabels::Find(std::size_t a)
{
    std::uint32_t* parent = m_parent.get();
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

// The smaller number becomes the root, so a unit's root is its first piece.
void BandLabels::Join(std::size_t a, std::size_t b)
{
    a = Find(a);
    b = Find(b);
    if (a < b)
        m_parent[b] = static_cast<std::uint32_t>(a);
    else if (b < a)
        m_parent[a] = static_cast<std::uint32_t>(b);
}

bool BandLabels::LabelSlab(int slab)
{
    const std::size_t first = static_cast<std::size_t>(slab) * static_cast<std::size_t>(m_bandsPerSlab);
    const int count = static_cast<int>(std::min(m_bandCount - first, static_cast<std::size_t>(m_bandsPerSlab)));
    std::atomic<bool> fits{true};
    parallel::RunShared(count, m_threads, [&](int worker, int index) {
        int* scratch = m_scratch.get() + static_cast<std::size_t>(worker) * static_cast<std::size_t>(m_in.width);
        if (!fits.load(std::memory_order_relaxed))
            return;
        bool done = false;
        try {
            Band& band = m_bands[first + static_cast<std::size_t>(index)];
            done = m_in.countLinks ? LabelBand<true>(band, scratch) : LabelBand<false>(band, scratch);
        } catch (const std::bad_alloc&) {
            // a band's touches could not grow
        }
        if (!done)
            fits.store(false, std::memory_order_relaxed);
    });
    return fits.load();
}

// Row by row: the grey whole part of each pixel in the window (-1 outside), then its runs,
// column 0 apart from the rest of the row (no step leads from column 1 into it). A run joins
// the pieces above it (not across the step into row 0) or starts a piece of its own.
// kLinks: the runs' links counted too (Input::countLinks).
template <bool kLinks>
bool BandLabels::LabelBand(Band& band, int* scratch)
{
    const int width = m_in.width;
    const std::size_t w = static_cast<std::size_t>(width);
    const ColorWindow window = m_in.window;
    const ByteMask bytes = m_in.bytes;
    std::uint32_t* parent = m_parent.get();
    Piece* pieces = m_pieces.get();
    const std::size_t offset = band.offset;
    band.touches.clear();
    for (int y = band.firstRow; y < band.endRow; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        const std::uint8_t* r = m_in.red + row;
        const std::uint8_t* g = m_in.green + row;
        const std::uint8_t* b = m_in.blue + row;
        if (bytes.bytes) {
            const std::uint8_t* c = bytes.bytes + row;
            for (int x = 0; x < width; ++x) {
                const int whole = AutoGrayWholeQuick(r[x], g[x], b[x]);
                scratch[x] = bytes.Holds(c[x]) ? whole : -1;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const int whole = AutoGrayWholeQuick(r[x], g[x], b[x]);
                scratch[x] = window.Holds(r[x], g[x], b[x]) ? whole : -1;
            }
        }
        if (m_in.inside)
            for (int x = 0; x < width; ++x)
                if (!m_in.inside->Contains(x, y))
                    scratch[x] = -1;

        int* out = m_in.map + row;
        const int* up = (y >= 2 && y - 1 >= band.firstRow) ? out - width : nullptr;
        // row 1 (whose runs do not join row 0's)
        const int* above = (kLinks && !up && y - 1 >= band.firstRow) ? out - width : nullptr;
        std::size_t x = 0;
        while (x < w) {
            const std::size_t start = FindFrom(scratch, x, w, [](int v) { return v >= 0; });
            std::fill(out + x, out + start, kOutside);
            if (start == w)
                break;
            std::size_t end = start + 1;
            if (start > 0)
                while (end < w && scratch[end] >= 0)
                    ++end;
            std::size_t id = SIZE_MAX;
            int shared = 0; // the label runs above that share a column with this one
            if (up) {
                int last = -1;
                bool gap = true;
                for (std::size_t k = start; k < end; ++k) {
                    const int a = up[k];
                    if (kLinks) {
                        shared += (a >= 0) & gap;
                        gap = a < 0;
                    }
                    if (a >= 0 && a != last) {
                        last = a;
                        if (id == SIZE_MAX)
                            id = offset + static_cast<std::size_t>(a);
                        else
                            Join(id, offset + static_cast<std::size_t>(a));
                    }
                }
            }
            if (id == SIZE_MAX) {
                if (band.count == band.bound)
                    return false;
                id = offset + band.count++;
                parent[id] = static_cast<std::uint32_t>(id);
                pieces[id] = Piece{0, 0, 0, static_cast<int>(start), y, static_cast<int>(start), static_cast<int>(end) - 1, y, 0, 0};
            }
            if (kLinks) {
                // Runs above sharing a column with this one below row 1 joined its piece: links
                // of its region. The others (at a corner, into row 0, column 0 beside column 1)
                // are its region's only when the two pieces' regions are the same.
                const auto corner = [&](int v) {
                    band.touches.push_back({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(offset + static_cast<std::size_t>(v))});
                };
                if (up) {
                    pieces[id].links += shared;
                    if (start > 0 && up[start - 1] >= 0 && (start == 1 || up[start] < 0))
                        corner(up[start - 1]);
                    if (end < w && up[end] >= 0 && (end == 1 || up[end - 1] < 0))
                        corner(up[end]);
                } else if (above) {
                    TouchesAbove(above, start, end, w, corner, corner);
                }
                if (start == 1 && out[0] >= 0)
                    corner(out[0]);
            }
            std::int64_t gray = 0;
            int exact = 0;
            for (std::size_t k = start; k < end; ++k) {
                int whole = scratch[k];
                if (whole == kGrayNeedsExact) // undecided in integers
                    whole = AutoGrayWhole(r[k], g[k], b[k]);
                gray += whole & 0xFF;
                exact |= whole;
            }
            Piece& piece = pieces[id];
            piece.count += static_cast<int>(end - start);
            piece.graySum += gray;
            piece.exact |= exact;
            piece.minX = std::min(piece.minX, static_cast<int>(start));
            piece.maxX = std::max(piece.maxX, static_cast<int>(end) - 1);
            piece.lastY = y;
            ++piece.runs;
            std::fill(out + start, out + end, static_cast<int>(id - offset));
            x = end;
        }
    }
    return true;
}

bool BandLabels::FormRegions(int minCount, int maxCount, int capacity, Region* kept, int& keptCount,
                             bool& stoppedEarly)
{
    const std::size_t w = static_cast<std::size_t>(m_in.width);
    const int* map = m_in.map;
    keptCount = 0;
    stoppedEarly = false;

    // The bands joined where a band's first row meets the one before (not across the step
    // into row 0).
    for (std::size_t b = 1; b < m_bandCount; ++b) {
        const int y = m_bands[b].firstRow;
        if (y < 2)
            continue;
        const int* above = map + static_cast<std::size_t>(y - 1) * w;
        const int* here = map + static_cast<std::size_t>(y) * w;
        int lastAbove = -1;
        int lastHere = -1;
        for (std::size_t x = 0; x < w; ++x) {
            const int a = above[x];
            const int c = here[x];
            if (a >= 0 && c >= 0 && (a != lastAbove || c != lastHere)) {
                Join(m_bands[b - 1].offset + static_cast<std::size_t>(a), m_bands[b].offset + static_cast<std::size_t>(c));
                lastAbove = a;
                lastHere = c;
            }
        }
        if (m_in.countLinks && !LinkSeam(b, above, here))
            return false;
    }

    // Every piece straight to its root (roots come first), the sums into the roots.
    std::uint32_t* parent = m_parent.get();
    Piece* pieces = m_pieces.get();
    int* label = m_label.get();
    for (std::size_t b = 0; b < m_bandCount; ++b) {
        const Band& band = m_bands[b];
        for (std::size_t id = band.offset; id < band.offset + band.count; ++id) {
            const std::uint32_t root = parent[parent[id]];
            parent[id] = root;
            label[id] = kUntaken;
            if (root != id) {
                Piece& to = pieces[root];
                to.count += pieces[id].count;
                to.graySum += pieces[id].graySum;
                to.exact |= pieces[id].exact;
            }
        }
    }

    // The one-way steps: row 0 down into row 1, column 0 right into column 1.
    const int width = m_in.width;
    const int height = m_in.height;
    const std::size_t edgeRoom = static_cast<std::size_t>(width) + static_cast<std::size_t>(height);
    auto edges = buffers::Allocate<Edge>(edgeRoom);
    auto list = buffers::Allocate<std::uint32_t>(edgeRoom + 1);
    if (!edges || !list)
        return false;
    std::size_t edgeCount = 0;
    if (height >= 2)
        for (int x = 0; x < width; ++x) {
            const int a = map[x];
            const int c = map[w + static_cast<std::size_t>(x)];
            if (a >= 0 && c >= 0)
                edges[edgeCount++] = {parent[NumberOf(0, a)], parent[NumberOf(1, c)]};
        }
    if (width >= 2)
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            const int a = map[row];
            const int c = map[row + 1];
            if (a >= 0 && c >= 0)
                edges[edgeCount++] = {parent[NumberOf(y, a)], parent[NumberOf(y, c)]};
        }
    const auto byFrom = [](const Edge& l, const Edge& r) { return l.from != r.from ? l.from < r.from : l.to < r.to; };
    std::sort(edges.get(), edges.get() + edgeCount, byFrom);
    edgeCount = static_cast<std::size_t>(
        std::unique(edges.get(), edges.get() + edgeCount, [](const Edge& l, const Edge& r) { return l.from == r.from && l.to == r.to; }) -
        edges.get());

    // The regions, seed after seed in row-major order: the roots in order of their numbers.
    bool stop = false;
    for (std::size_t b = 0; b < m_bandCount && !stop; ++b) {
        const Band& band = m_bands[b];
        for (std::size_t id = band.offset; id < band.offset + band.count; ++id) {
            if (parent[id] != id || label[id] != kUntaken)
                continue;
            std::size_t listed = 0;
            list[listed++] = static_cast<std::uint32_t>(id);
            label[id] = kPending;
            std::int64_t size = 0;
            std::int64_t gray = 0;
            int exact = 0;
            for (std::size_t k = 0; k < listed; ++k) {
                const std::uint32_t unit = list[k];
                size += pieces[unit].count;
                gray += pieces[unit].graySum;
                exact |= pieces[unit].exact;
                const Edge key{unit, 0};
                for (const Edge* e = std::lower_bound(edges.get(), edges.get() + edgeCount, key, byFrom);
                     e != edges.get() + edgeCount && e->from == unit; ++e) {
                    if (label[e->to] == kUntaken) {
                        label[e->to] = kPending;
                        list[listed++] = e->to;
                    }
                }
            }
            const bool keep = size >= minCount && size <= maxCount;
            const int value = keep ? keptCount : kOutside;
            for (std::size_t k = 0; k < listed; ++k)
                label[list[k]] = value;
            if (keep) {
                kept[keptCount++] = Region{pieces[id].firstX, pieces[id].firstY, static_cast<int>(size), gray, exact};
                if (keptCount == capacity - 1) {
                    stop = true;
                    stoppedEarly = true;
                    break;
                }
            }
        }
    }

    // Every piece takes its root's label (untaken ones stay -1).
    for (std::size_t b = 0; b < m_bandCount; ++b) {
        const Band& band = m_bands[b];
        for (std::size_t id = band.offset; id < band.offset + band.count; ++id)
            label[id] = label[parent[id]];
    }
    // The touches that are links: those within one region.
    for (std::size_t b = 0; b < m_bandCount; ++b) {
        for (const Touch& t : m_bands[b].touches)
            if (label[t.a] >= 0 && label[t.a] == label[t.b])
                ++pieces[t.a].links;
    }
    return true;
}

// The links across the seam above band b's first row `here` (the band before ends with row
// `above`): the runs that share a column were joined, the others at a corner wait for the regions.
bool BandLabels::LinkSeam(std::size_t b, const int* above, const int* here)
{
    const std::size_t w = static_cast<std::size_t>(m_in.width);
    const std::size_t hereOffset = m_bands[b].offset;
    const std::size_t aboveOffset = m_bands[b - 1].offset;
    std::vector<Touch>& touches = m_bands[b].touches;
    try {
        std::size_t x = 0;
        while (x < w) {
            if (here[x] < 0) {
                ++x;
                continue;
            }
            std::size_t end = x + 1;
            if (x > 0)
                while (end < w && here[end] >= 0)
                    ++end;
            const std::uint32_t id = static_cast<std::uint32_t>(hereOffset + static_cast<std::size_t>(here[x]));
            int certain = 0;
            TouchesAbove(above, x, end, w, [&](int) { ++certain; }, [&](int v) {
                touches.push_back({id, static_cast<std::uint32_t>(aboveOffset + static_cast<std::size_t>(v))});
            });
            m_pieces[id].links += certain;
            x = end;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const int* BandLabels::RowLabels(int y) const
{
    return m_label.get() + m_bands[static_cast<std::size_t>(m_bandOfRow[static_cast<std::size_t>(y)])].offset;
}

std::size_t BandLabels::RowOffset(int y) const
{
    return m_bands[static_cast<std::size_t>(m_bandOfRow[static_cast<std::size_t>(y)])].offset;
}

int BandLabels::RowBound(int y) const
{
    return static_cast<int>(m_bands[static_cast<std::size_t>(m_bandOfRow[static_cast<std::size_t>(y)])].bound);
}

std::size_t BandLabels::PieceNumbers() const
{
    return m_bandCount == 0 ? 0 : m_bands[m_bandCount - 1].offset + m_bands[m_bandCount - 1].bound;
}

std::size_t BandLabels::PieceCount() const
{
    std::size_t n = 0;
    for (std::size_t k = 0; k < m_bandCount; ++k)
        n += m_bands[k].count;
    return n;
}

void BandLabels::PieceTable(const int* value, int* out) const
{
    const int* label = m_label.get();
    for (std::size_t k = 0; k < m_bandCount; ++k) {
        const Band& band = m_bands[k];
        for (std::size_t id = band.offset; id < band.offset + band.count; ++id)
            out[id] = label[id] >= 0 ? value[label[id]] : label[id];
    }
}

void BandLabels::RegionBoxes(int regionCount, int* boxes) const
{
    for (int r = 0; r < regionCount; ++r) {
        int* b = boxes + 6 * static_cast<std::size_t>(r);
        b[0] = b[1] = INT_MAX;
        b[2] = b[3] = -1;
        b[4] = 0;
        b[5] = 0;
    }
    const Piece* pieces = m_pieces.get();
    const int* label = m_label.get();
    for (std::size_t k = 0; k < m_bandCount; ++k) {
        const Band& band = m_bands[k];
        for (std::size_t id = band.offset; id < band.offset + band.count; ++id) {
            const int r = label[id];
            if (r < 0 || r >= regionCount)
                continue;
            int* b = boxes + 6 * static_cast<std::size_t>(r);
            const Piece& p = pieces[id];
            b[0] = std::min(b[0], p.minX);
            b[1] = std::min(b[1], p.firstY);
            b[2] = std::max(b[2], p.maxX);
            b[3] = std::max(b[3], p.lastY);
            b[4] += p.runs;
            b[5] += p.links;
        }
    }
}
