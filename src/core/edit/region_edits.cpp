/*
 * Edits the regions of a result set: delete, merge, split, add by colour or outline, renumber.
 * Each edit makes its refusals before its first logged write, then changes labels through the
 * LabelLog so that they can be undone, and brings slot records and boxes into line. The boxes are
 * a cache per result set: they may be larger than a region but must cover it, because Delete,
 * Merge, Split and Measure look for a region's pixels only inside its box. EnsureBoxes has to run
 * before BoxOf is used; Measure trims a box to fit.
 */
#include "core/edit/region_edits.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/exchange/polygon_fill.h"
#include "core/recognition/search_area.h"

namespace edit {

namespace {

// Both factors are widened before multiplying: at y = 50000 and width 50000 the index
// 2,500,000,000 would not fit an int. x and y must not be negative.
std::size_t At(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

bool MapReady(const AnalysisState& state, const RegionSet& set)
{
    return set.labelMap && state.m_width > 0 && state.m_height > 0 && state.m_red && state.m_green &&
           state.m_blue;
}

// Clears the record only; the slot's pixels in the map have to be relabelled first, as the callers
// do.
void EmptySlot(RegionSet& set, int slot) { set.SetSlot(slot, RegionSlot{0, Point{}, -1}); }

// Union-find over a few regionSlots.
struct Joins {
    std::vector<int> parent;
    explicit Joins(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    // Each step points i at its grandparent, which shortens the chain for later calls: with 0 -> 1
    // -> 2 -> 3 and 3 the root, Root(0) sets parent[0] to 2 and goes on from 2.
    int Root(int i)
    {
        while (parent[static_cast<std::size_t>(i)] != i)
            i = parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        return i;
    }
    void Join(int a, int b) { parent[static_cast<std::size_t>(Root(a))] = Root(b); }
};

} // namespace

// A negative label brings back the image's own colour. x and y are expected to lie inside the
// image; only the surface may be smaller, and what it lacks is skipped.
void Painter::Paint(const AnalysisState& state, int x, int y, int label) const
{
    if (!surface.Valid() || x >= surface.width || y >= surface.height)
        return;
    if (label >= 0) {
        surface.SetPixel(x, y, fillOf ? fillOf(label) : 0);
        return;
    }
    const std::size_t i = At(x, y, state.m_width);
    surface.SetPixel(x, y, MakeColorRef(state.m_red[i], state.m_green[i], state.m_blue[i]));
}

// Bresenham's line from a to b, both ends included; pixels off the image are left out but the walk
// goes on through them. From (0,0) to (3,1) it gives (0,0), (1,0), (2,1), (3,1).
std::vector<Point> LinePixels(Point a, Point b, int width, int height)
{
    std::vector<Point> out;
    const int dx = std::abs(b.x - a.x);
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x;
    int y = a.y;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            out.push_back({x, y});
        if (x == b.x && y == b.y)
            break;
        // When both tests below hold, x and y step together and the two pixels meet only at a
        // corner; that still parts a region in Split, whose pieces grow across edges only.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return out;
}

int RegionEditor::SlotAt(const AnalysisState& state, const RegionSet& set, int x, int y)
{
    if (!set.labelMap || x < 0 || y < 0 || x >= state.m_width || y >= state.m_height)
        return -1;
    const int label = set.labelMap[At(x, y, state.m_width)];
    return set.Holds(label) ? label : -1;
}

// --- extents ----------------------------------------------------------------------------------

void RegionEditor::EnsureBoxes(const AnalysisState& state, const RegionSet& set)
{
    const int s = Index(state, set);
    std::vector<Box>& boxes = m_boxes[s];
    // The boxes are kept while map, image size and capacity stay the same. Changed labels inside
    // one map do not show here, so each edit has to update the boxes itself or call Forget, as
    // Renumber does.
    if (m_valid[s] && m_map[s] == set.labelMap.get() && m_width[s] == state.m_width &&
        m_height[s] == state.m_height && boxes.size() == static_cast<std::size_t>(set.Capacity()))
        return;
    boxes.assign(static_cast<std::size_t>(set.Capacity()), Box{});
    const int* labels = set.labelMap.get();
    for (int y = 0; labels && y < state.m_height; ++y) {
        const int* row = labels + At(0, y, state.m_width);
        for (int x = 0; x < state.m_width; ++x) {
            const int label = row[x];
            if (label >= 0 && label < set.Capacity())
                boxes[static_cast<std::size_t>(label)].Add(x, y);
        }
    }
    m_valid[s] = true;
    m_map[s] = labels;
    m_width[s] = state.m_width;
    m_height[s] = state.m_height;
}

Box& RegionEditor::BoxOf(const AnalysisState& state, const RegionSet& set, int slot)
{
    return m_boxes[Index(state, set)][static_cast<std::size_t>(slot)];
}

// Grows the boxes to cover runs of changed labels, so that the next edit needs no full sweep. The
// box of the label a pixel had before is not shrunk: it still covers its region, only more
// loosely.
void RegionEditor::Track(const AnalysisState& state, const RegionSet& set, const std::vector<LabelRun>& runs)
{
    const int s = Index(state, set);
    if (!m_valid[s] || m_map[s] != set.labelMap.get() || m_width[s] != state.m_width ||
        m_height[s] != state.m_height) {
        m_valid[s] = false;
        return;
    }
    const auto width = static_cast<std::size_t>(state.m_width);
    for (const LabelRun& r : runs) {
        if (r.after < 0 || r.after >= set.Capacity() || r.length <= 0)
            continue;
        Box& box = m_boxes[s][static_cast<std::size_t>(r.after)];
        const std::size_t last = r.start + static_cast<std::size_t>(r.length) - 1;
        const int y0 = static_cast<int>(r.start / width);
        const int y1 = static_cast<int>(last / width);
        if (y0 == y1) {
            box.Add(static_cast<int>(r.start % width), y0);
            box.Add(static_cast<int>(last % width), y1);
        } else {
            // A run that goes on into another row may touch both edges, so the box takes the full
            // width: start 8 and length 5 at width 10 end at pixel 12 and give columns 0 to 9 of
            // rows 0 and 1.
            box.Add(0, y0);
            box.Add(state.m_width - 1, y1);
        }
    }
}

// For a map that has just lost all its labels: empty boxes are then right without a sweep. They
// would hide any region still in the map.
void RegionEditor::Emptied(const AnalysisState& state, const RegionSet& set)
{
    const int s = Index(state, set);
    m_boxes[s].assign(static_cast<std::size_t>(set.Capacity()), Box{});
    m_valid[s] = set.labelMap != nullptr;
    m_map[s] = set.labelMap.get();
    m_width[s] = state.m_width;
    m_height[s] = state.m_height;
}

// Recounts the slot from the map. The box has to cover all its pixels beforehand, as those outside
// are not counted; afterwards it fits them exactly.
void RegionEditor::Measure(const AnalysisState& state, RegionSet& set, int slot, GrayRule rule)
{
    const Box box = BoxOf(state, set, slot);
    const int* labels = set.labelMap.get();
    std::int64_t total = 0;
    int pixels = 0;
    Box tight;
    bool first = true;
    Point firstPixel{};
    for (int y = box.minY; !box.Empty() && y <= box.maxY; ++y)
        for (int x = box.minX; x <= box.maxX; ++x) {
            const std::size_t i = At(x, y, state.m_width);
            if (labels[i] != slot)
                continue;
            if (first) {
                firstPixel = {x, y};
                first = false;
            }
            tight.Add(x, y);
            total = rule == GrayRule::Manual ? AddManualGray(total, state.m_red[i], state.m_green[i], state.m_blue[i])
                                             : AddAutoGray(total, state.m_red[i], state.m_green[i], state.m_blue[i]);
            ++pixels;
        }
    BoxOf(state, set, slot) = tight;
    const auto s = static_cast<std::size_t>(slot);
    set.pixelCount[s] = pixels;
    // Integer division drops the fraction, so a total of 1000 over 3 pixels gives 333; -1 stands
    // for a slot without pixels.
    set.meanGray[s] = pixels != 0 ? static_cast<int>(total / pixels) : -1;
    (void)firstPixel;
}

// --- the edits --------------------------------------------------------------------------------

EditOutcome RegionEditor::Delete(AnalysisState& state, RegionSet& set, const std::vector<int>& regionSlots, LabelLog& log,
                                 const Painter& paint)
{
    if (!MapReady(state, set))
        return EditOutcome::NothingToDo;
    EnsureBoxes(state, set);
    int* labels = set.labelMap.get();
    bool any = false;
    // A slot named twice has an empty box the second time, so nothing is logged again. set.count
    // is not lowered: the other regions keep their numbers and a gap is left.
    for (const int slot : regionSlots) {
        if (!set.Holds(slot))
            continue;
        const Box box = BoxOf(state, set, slot);
        for (int y = box.minY; !box.Empty() && y <= box.maxY; ++y)
            for (int x = box.minX; x <= box.maxX; ++x) {
                const std::size_t i = At(x, y, state.m_width);
                if (labels[i] == slot) {
                    log.Set(labels, i, -1);
                    paint.Paint(state, x, y, -1);
                }
            }
        BoxOf(state, set, slot) = Box{};
        EmptySlot(set, slot);
        any = true;
    }
    if (any && set.selected >= 0 && !set.Holds(set.selected))
        set.selected = -1;
    return any ? EditOutcome::Done : EditOutcome::NothingToDo;
}

EditOutcome RegionEditor::RemoveNewest(AnalysisState& state, RegionSet& set, LabelLog& log, const Painter& paint)
{
    // count is one past the highest number given out and may cover gaps left by Delete. With count
    // 6 and slots 4 and 5 empty, slot 3 goes and count becomes 3, so 3 is the next number given.
    int newest = std::min(set.count, set.Capacity()) - 1;
    while (newest >= 0 && !set.Holds(newest))
        --newest;
    if (newest < 0) {
        if (set.count == 0)
            return EditOutcome::NothingToDo;
        set.count = 0;
        return EditOutcome::Done;
    }
    if (Delete(state, set, {newest}, log, paint) != EditOutcome::Done)
        return EditOutcome::NothingToDo;
    set.count = newest;
    return EditOutcome::Done;
}

EditOutcome RegionEditor::Merge(AnalysisState& state, RegionSet& set, const std::vector<int>& chosen, GrayRule rule,
                                LabelLog& log, const Painter& paint)
{
    if (!MapReady(state, set))
        return EditOutcome::NothingToDo;
    std::vector<int> regionSlots;
    for (const int slot : chosen)
        if (set.Holds(slot) && std::find(regionSlots.begin(), regionSlots.end(), slot) == regionSlots.end())
            regionSlots.push_back(slot);
    if (regionSlots.size() < 2)
        return EditOutcome::NothingToDo;
    // member searches this list by halves, and its first entry, the lowest number, is the slot
    // that is kept.
    std::sort(regionSlots.begin(), regionSlots.end());
    EnsureBoxes(state, set);
    int* labels = set.labelMap.get();
    const int width = state.m_width;
    const int height = state.m_height;
    auto member = [&](int label) {
        const auto it = std::lower_bound(regionSlots.begin(), regionSlots.end(), label);
        return it != regionSlots.end() && *it == label ? static_cast<int>(it - regionSlots.begin()) : -1;
    };
    // Touching: an edge between pixels of two of them joins them.
    Joins joins(regionSlots.size());
    for (std::size_t m = 0; m < regionSlots.size(); ++m) {
        const Box box = BoxOf(state, set, regionSlots[m]);
        for (int y = box.minY; !box.Empty() && y <= box.maxY; ++y)
            for (int x = box.minX; x <= box.maxX; ++x) {
                if (labels[At(x, y, width)] != regionSlots[m])
                    continue;
                // Right and down are enough: each edge shared by two chosen regions is met from
                // its left or upper pixel, whichever region owns it.
                if (x + 1 < width) {
                    const int other = member(labels[At(x + 1, y, width)]);
                    if (other >= 0)
                        joins.Join(static_cast<int>(m), other);
                }
                if (y + 1 < height) {
                    const int other = member(labels[At(x, y + 1, width)]);
                    if (other >= 0)
                        joins.Join(static_cast<int>(m), other);
                }
            }
    }
    // Touching may run through a third region: with 2 next to 5 and 5 next to 9, members 0, 1 and
    // 2 end in one root. Nothing has been written yet, so a refusal leaves the map as it was.
    for (std::size_t m = 1; m < regionSlots.size(); ++m)
        if (joins.Root(static_cast<int>(m)) != joins.Root(0))
            return EditOutcome::NotTouching;

    // The other slots become gaps and count stays; the kept slot's position and class are not
    // touched.
    const int kept = regionSlots.front();
    Box all = BoxOf(state, set, kept);
    for (std::size_t m = 1; m < regionSlots.size(); ++m) {
        const int slot = regionSlots[m];
        const Box box = BoxOf(state, set, slot);
        for (int y = box.minY; !box.Empty() && y <= box.maxY; ++y)
            for (int x = box.minX; x <= box.maxX; ++x) {
                const std::size_t i = At(x, y, width);
                if (labels[i] == slot) {
                    log.Set(labels, i, kept);
                    paint.Paint(state, x, y, kept);
                }
            }
        all.Add(box);
        BoxOf(state, set, slot) = Box{};
        EmptySlot(set, slot);
    }
    BoxOf(state, set, kept) = all;
    Measure(state, set, kept, rule);
    set.selected = -1;
    return EditOutcome::Done;
}

EditOutcome RegionEditor::Split(AnalysisState& state, RegionSet& set, Point a, Point b, GrayRule rule, LabelLog& log,
                                const Painter& paint, int* piecesMade)
{
    if (piecesMade)
        *piecesMade = 0;
    if (!MapReady(state, set))
        return EditOutcome::NothingToDo;
    const int width = state.m_width;
    const std::vector<Point> line = LinePixels(a, b, width, state.m_height);
    int* labels = set.labelMap.get();
    std::vector<int> crossed;
    for (const Point p : line) {
        const int label = labels[At(p.x, p.y, width)];
        if (set.Holds(label) && std::find(crossed.begin(), crossed.end(), label) == crossed.end())
            crossed.push_back(label);
    }
    if (crossed.empty())
        return EditOutcome::NothingToDo;
    EnsureBoxes(state, set);

    // Each region crossed, on its extent: the pieces left by the line's pixels.
    struct Cut {
        int slot = 0;
        // piece is indexed from the box's upper left corner, so the box must not change while a
        // Cut is in use.
        Box box;
        std::vector<int> piece; // per pixel of the extent: piece number, -1 none, -2 the line
        int pieces = 0;
    };
    std::vector<Cut> cuts;
    int newSlots = 0;
    for (const int slot : crossed) {
        Cut cut;
        cut.slot = slot;
        cut.box = BoxOf(state, set, slot);
        const int bw = cut.box.maxX - cut.box.minX + 1;
        const int bh = cut.box.maxY - cut.box.minY + 1;
        cut.piece.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), -1);
        auto local = [&](int x, int y) { return At(x - cut.box.minX, y - cut.box.minY, bw); };
        // Set before the fill, so that the line is a wall in it; only this region's share of the
        // line is marked.
        for (const Point p : line)
            if (labels[At(p.x, p.y, width)] == slot)
                cut.piece[local(p.x, p.y)] = -2;
        std::vector<Point> queue;
        for (int y = cut.box.minY; y <= cut.box.maxY; ++y)
            for (int x = cut.box.minX; x <= cut.box.maxX; ++x) {
                if (labels[At(x, y, width)] != slot || cut.piece[local(x, y)] != -1)
                    continue;
                const int number = cut.pieces++;
                cut.piece[local(x, y)] = number;
                queue.assign(1, Point{x, y});
                for (std::size_t head = 0; head < queue.size(); ++head) {
                    const Point p = queue[head];
                    const Point next[4] = {{p.x, p.y - 1}, {p.x + 1, p.y}, {p.x, p.y + 1}, {p.x - 1, p.y}};
                    for (const Point q : next) {
                        if (q.x < cut.box.minX || q.x > cut.box.maxX || q.y < cut.box.minY || q.y > cut.box.maxY)
                            continue;
                        if (labels[At(q.x, q.y, width)] != slot || cut.piece[local(q.x, q.y)] != -1)
                            continue;
                        cut.piece[local(q.x, q.y)] = number;
                        queue.push_back(q);
                    }
                }
            }
        // A line may leave one piece, as when it ends inside a solid region, or none when it
        // covers the region: then the region stays whole, line pixels included.
        if (cut.pieces >= 2) {
            newSlots += cut.pieces - 1;
            cuts.push_back(std::move(cut));
        }
    }
    if (cuts.empty())
        return EditOutcome::NothingToDo;
    // Checked over all the cuts together before any write: regions cut into 3 and 2 pieces need 3
    // new slots, and either all of them fit or nothing is split.
    if (set.count + newSlots > set.Capacity())
        return EditOutcome::LimitReached;

    for (Cut& cut : cuts) {
        const int bw = cut.box.maxX - cut.box.minX + 1;
        // Piece 0 holds the first pixel in row-major order (the sweep found it first).
        std::vector<int> slotOf(static_cast<std::size_t>(cut.pieces));
        slotOf[0] = cut.slot;
        // The pieces keep the region's class.
        for (int p = 1; p < cut.pieces; ++p) {
            // New slots go at the end; gaps below count are not filled.
            slotOf[static_cast<std::size_t>(p)] = set.count++;
            set.regionClass[static_cast<std::size_t>(slotOf[static_cast<std::size_t>(p)])] =
                set.regionClass[static_cast<std::size_t>(cut.slot)];
        }
        const Point oldPosition = set.position[static_cast<std::size_t>(cut.slot)];
        std::vector<Point> first(static_cast<std::size_t>(cut.pieces), Point{-1, -1});
        for (int y = cut.box.minY; y <= cut.box.maxY; ++y)
            for (int x = cut.box.minX; x <= cut.box.maxX; ++x) {
                const int p = cut.piece[At(x - cut.box.minX, y - cut.box.minY, bw)];
                const std::size_t i = At(x, y, width);
                if (p == -2) {
                    log.Set(labels, i, -1);
                    paint.Paint(state, x, y, -1);
                } else if (p >= 0) {
                    const int to = slotOf[static_cast<std::size_t>(p)];
                    if (first[static_cast<std::size_t>(p)].x < 0)
                        first[static_cast<std::size_t>(p)] = {x, y};
                    if (to != cut.slot) {
                        log.Set(labels, i, to);
                        paint.Paint(state, x, y, to);
                    }
                }
            }
        for (int p = 0; p < cut.pieces; ++p) {
            const int to = slotOf[static_cast<std::size_t>(p)];
            // The whole region's box covers each piece; Measure needs that to find the pixels and
            // then trims it.
            BoxOf(state, set, to) = cut.box;
            Measure(state, set, to, rule);
            set.position[static_cast<std::size_t>(to)] = first[static_cast<std::size_t>(p)];
        }
        // The numbered piece keeps where the region was anchored when the anchor lies in it.
        if (SlotAt(state, set, oldPosition.x, oldPosition.y) == cut.slot)
            set.position[static_cast<std::size_t>(cut.slot)] = oldPosition;
        if (piecesMade)
            *piecesMade += cut.pieces - 1;
    }
    set.selected = -1;
    return EditOutcome::Done;
}

EditOutcome RegionEditor::AddPatch(AnalysisState& state, RegionSet& set, int x, int y, const ColorWindow& window,
                                   int maxCount, int minCount, GrayRule rule, LabelLog& log, const Painter& paint,
                                   int* refusedSize, bool* tooSmall)
{
    if (!MapReady(state, set))
        return EditOutcome::NothingToDo;
    const int width = state.m_width;
    const int height = state.m_height;
    if (x < 1 || x > width - 1 || y < 1 || y > height - 1)
        return EditOutcome::Refused;
    int* labels = set.labelMap.get();
    if (labels[At(x, y, width)] >= 0)
        return EditOutcome::NothingToDo;
    if (set.count >= set.Capacity())
        return EditOutcome::LimitReached;
    const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
    auto inside = [&](int px, int py) {
        return !state.m_areaClosed || IsInsideArea(px, py, width, height, count, state.m_curveX.get(), state.m_curveY.get());
    };
    if (!inside(x, y))
        return EditOutcome::Refused;
    // Mode 1's fill over the unlabelled pixels; the pixels taken are marked in the map
    // meanwhile and given back before the region is written through the log.
    // Unlabelled: any negative mark (a run leaves -2 where its mask did not hold).
    constexpr int kTaking = -7;
    std::vector<Point> taken{{x, y}};
    // The marks the taken pixels had, index for index with taken; negative marks differ and each
    // has to come back.
    std::vector<int> was{labels[At(x, y, width)]};
    labels[At(x, y, width)] = kTaking;
    for (std::size_t head = 0; head < taken.size(); ++head) {
        const Point p = taken[head];
        auto visit = [&](int px, int py) {
            const std::size_t i = At(px, py, width);
            if (labels[i] >= 0 || labels[i] == kTaking ||
                !window.Contains(state.m_red[i], state.m_green[i], state.m_blue[i]) || !inside(px, py))
                return;
            was.push_back(labels[i]);
            labels[i] = kTaking;
            taken.push_back({px, py});
        };
        // A step goes no lower than row or column 2 and no higher than height - 2 or width - 2,
        // which also keeps visit inside the map.
        if (p.y - 1 > 1)
            visit(p.x, p.y - 1);
        if (p.x + 1 < width - 1)
            visit(p.x + 1, p.y);
        if (p.y + 1 < height - 1)
            visit(p.x, p.y + 1);
        if (p.x - 1 > 1)
            visit(p.x - 1, p.y);
    }
    // Has to come before log.Set, which records the label it finds: otherwise an undo would bring
    // back -7.
    for (std::size_t k = 0; k < taken.size(); ++k)
        labels[At(taken[k].x, taken[k].y, width)] = was[k];
    const int n = static_cast<int>(taken.size());
    // The fill is not cut short at maxCount, so refusedSize is the full size: with minCount 20 and
    // 12 pixels taken it gets 12, and tooSmall gets true. Both stay untouched on the other
    // refusals.
    if (n < minCount || n > maxCount) {
        if (refusedSize)
            *refusedSize = n;
        if (tooSmall)
            *tooSmall = n < minCount;
        return EditOutcome::Refused;
    }
    // Row order lets LabelLog::Add join neighbours into runs; the order of the fill would give
    // many short ones.
    std::sort(taken.begin(), taken.end(), [](Point l, Point r) { return l.y != r.y ? l.y < r.y : l.x < r.x; });
    const int slot = set.count++;
    Box box;
    for (const Point p : taken) {
        log.Set(labels, At(p.x, p.y, width), slot);
        paint.Paint(state, p.x, p.y, slot);
        box.Add(p.x, p.y);
    }
    // If the boxes were valid they do not know the new pixels, so the box gathered above is put
    // in; if not, the sweep already sees them and the two agree.
    EnsureBoxes(state, set);
    BoxOf(state, set, slot) = box;
    Measure(state, set, slot, rule);
    set.position[static_cast<std::size_t>(slot)] = {x, y};
    return EditOutcome::Done;
}

EditOutcome RegionEditor::AddOutline(AnalysisState& state, RegionSet& set, const std::vector<Point>& outline,
                                     GrayRule rule, LabelLog& log, const Painter& paint)
{
    if (!MapReady(state, set) || outline.size() < 3)
        return EditOutcome::NothingToDo;
    if (set.count >= set.Capacity())
        return EditOutcome::LimitReached;
    exchange::RingD ring;
    ring.reserve(outline.size());
    // The pointer's pixel stands for its centre.
    for (const Point p : outline)
        ring.push_back({p.x + 0.5, p.y + 0.5});
    const std::vector<exchange::Span> spans = exchange::FillRings({ring}, state.m_width, state.m_height);
    int* labels = set.labelMap.get();
    // count goes up only once a pixel has been taken, so an outline that finds no free pixel uses
    // no number.
    const int slot = set.count;
    Box box;
    Point first{-1, -1};
    for (const exchange::Span& s : spans)
        for (int x = s.x0; x < s.x1; ++x) {
            const std::size_t i = At(x, s.y, state.m_width);
            // Pixels of other regions stay theirs; the new region is what is left of the outline.
            if (labels[i] >= 0)
                continue;
            if (first.x < 0)
                first = {x, s.y};
            log.Set(labels, i, slot);
            paint.Paint(state, x, s.y, slot);
            box.Add(x, s.y);
        }
    if (box.Empty())
        return EditOutcome::NothingToDo;
    ++set.count;
    EnsureBoxes(state, set);
    BoxOf(state, set, slot) = box;
    Measure(state, set, slot, rule);
    set.position[static_cast<std::size_t>(slot)] = first;
    return EditOutcome::Done;
}

// Numbers the regions from 0 by their first pixel in row order and closes the gaps. With slot 1
// empty and slot 2 met before slot 0, `to` begins 1, -1, 0 and count goes from 3 to 2.
EditOutcome RegionEditor::Renumber(AnalysisState& state, RegionSet& set, LabelLog& log)
{
    if (!MapReady(state, set))
        return EditOutcome::NothingToDo;
    const int n = std::min(set.count, set.Capacity());
    // The order of first pixels: one sweep of the map.
    std::vector<int> to(static_cast<std::size_t>(set.Capacity()), -1);
    int next = 0;
    int* labels = set.labelMap.get();
    const std::size_t pixels = state.PixelCount();
    for (std::size_t i = 0; i < pixels; ++i) {
        const int label = labels[i];
        if (label >= 0 && label < n && to[static_cast<std::size_t>(label)] < 0 && set.Holds(label))
            to[static_cast<std::size_t>(label)] = next++;
    }
    bool same = next == n;
    for (int k = 0; same && k < n; ++k)
        same = to[static_cast<std::size_t>(k)] == k;
    if (same)
        return EditOutcome::NothingToDo;
    // Each pixel is read and written once, so two regions can swap numbers in place. A label
    // without a new number becomes -1.
    for (std::size_t i = 0; i < pixels; ++i) {
        const int label = labels[i];
        if (label >= 0 && label < n) {
            const int moved = to[static_cast<std::size_t>(label)];
            if (moved != label)
                log.Set(labels, i, moved);
        }
    }
    // All records are copied and emptied before the first is put back, as a new place may be
    // another region's old one; slots from next up to n stay empty.
    std::vector<RegionSlot> regionSlots(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        regionSlots[static_cast<std::size_t>(k)] = set.SlotOf(k);
    for (int k = 0; k < n; ++k)
        EmptySlot(set, k);
    for (int k = 0; k < n; ++k)
        if (to[static_cast<std::size_t>(k)] >= 0)
            set.SetSlot(to[static_cast<std::size_t>(k)], regionSlots[static_cast<std::size_t>(k)]);
    set.count = next;
    set.selected = -1;
    // The boxes are stored by the old numbers.
    Forget();
    return EditOutcome::Done;
}

} // namespace edit
