#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/edit/edit_history.h"
#include "core/recognition/primitives.h"
#include "core/state/analysis_state.h"
#include "core/state/pixel_surface.h"

namespace edit {

// A region's extent; empty while maxX < minX. The editor's extents may be larger than the
// region (a region that lost pixels keeps its extent): they only bound where to look.
struct Box {
    int minX = 0, minY = 0, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < minX || maxY < minY; }
    void Add(int x, int y)
    {
        if (Empty()) {
            minX = maxX = x;
            minY = maxY = y;
            return;
        }
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    void Add(const Box& b)
    {
        if (b.Empty())
            return;
        Add(b.minX, b.minY);
        Add(b.maxX, b.maxY);
    }
};

// How the pixels of an edited set are drawn: its fill colour where labelled, the planes' colour
// elsewhere.
struct Painter {
    PixelSurface surface;
    std::function<COLORREF(int slot)> fillOf;
    void Paint(const AnalysisState& state, int x, int y, int label) const;
};

// Which running grey total the set's means use (Mode 1's or Mode 2's order of the sum).
enum class GrayRule { Manual, Auto };

enum class EditOutcome {
    Done,
    NothingToDo,  // nothing held there, a line that cuts nothing, fewer than two regions
    NotTouching,  // regions to join that do not form one connected piece
    LimitReached, // the pieces or the new region would pass the set's regionSlots
    Refused,      // the patch broke a limit or lies outside the area (the status says why)
};

// The edits of a result set. Each writes labels through the log (so the step records them),
// paints what changed, and keeps its extents of the regions; the extents are made in one sweep
// of the map when an edit first needs them, and kept up to date by every change the log records
// afterwards (Track). Work per edit: the extents of the regions edited, not the image.
class RegionEditor {
public:
    // The extents no longer describe the map (a change not made through a log).
    void Forget() { m_valid[0] = m_valid[1] = false; }
    // The runs were applied to `set`'s map: the extents grow to hold their pixels.
    void Track(const AnalysisState& state, const RegionSet& set, const std::vector<LabelRun>& runs);
    // The set was emptied.
    void Emptied(const AnalysisState& state, const RegionSet& set);

    EditOutcome Delete(AnalysisState& state, RegionSet& set, const std::vector<int>& regionSlots, LabelLog& log,
                       const Painter& paint);
    // The regions become the one with the lowest number; they must be held and 4-connected
    // together (touching along an edge).
    EditOutcome Merge(AnalysisState& state, RegionSet& set, const std::vector<int>& regionSlots, GrayRule rule,
                      LabelLog& log, const Painter& paint);
    // The line from a to b (8-connected steps) cuts every region it crosses into the 4-connected
    // pieces it leaves: its pixels in such a region go, the piece with the first pixel in
    // row-major order keeps the number, the others take new ones in that order. A region the
    // line leaves whole stays as it is.
    EditOutcome Split(AnalysisState& state, RegionSet& set, Point a, Point b, GrayRule rule, LabelLog& log,
                      const Painter& paint, int* piecesMade = nullptr);
    // The 4-connected patch of unlabelled pixels around (x, y) whose planes' colour lies in the
    // window, grown with Mode 1's bounds and search area, becomes a new region when its size lies
    // within the limits. `refusal` tells why not (Mode 1's reasons).
    EditOutcome AddPatch(AnalysisState& state, RegionSet& set, int x, int y, const ColorWindow& window,
                         int maxCount, int minCount, GrayRule rule, LabelLog& log, const Painter& paint,
                         int* refusedSize = nullptr, bool* tooSmall = nullptr);
    // The unlabelled pixels inside the closed outline (even-odd, pixel centres) become a new region.
    EditOutcome AddOutline(AnalysisState& state, RegionSet& set, const std::vector<Point>& outline,
                           GrayRule rule, LabelLog& log, const Painter& paint);
    // Numbers 1 .. held given again in row-major order of the regions' first pixels.
    EditOutcome Renumber(AnalysisState& state, RegionSet& set, LabelLog& log);
    // The newest region (the highest slot held) goes and the numbers after it are free again.
    EditOutcome RemoveNewest(AnalysisState& state, RegionSet& set, LabelLog& log, const Painter& paint);

    // The extent kept for a slot (empty when none is known).
    Box ExtentOf(const AnalysisState& state, const RegionSet& set, int slot) const
    {
        const int s = Index(state, set);
        return m_valid[s] && slot >= 0 && static_cast<std::size_t>(slot) < m_boxes[s].size()
                   ? m_boxes[s][static_cast<std::size_t>(slot)]
                   : Box{};
    }
    bool HasExtents(const AnalysisState& state, const RegionSet& set) const { return m_valid[Index(state, set)]; }

    // The slot whose region holds pixel (x, y), or -1.
    static int SlotAt(const AnalysisState& state, const RegionSet& set, int x, int y);

private:
    int Index(const AnalysisState& state, const RegionSet& set) const { return &set == &state.m_manual ? 0 : 1; }
    void EnsureBoxes(const AnalysisState& state, const RegionSet& set);
    Box& BoxOf(const AnalysisState& state, const RegionSet& set, int slot);
    void Measure(const AnalysisState& state, RegionSet& set, int slot, GrayRule rule);

    std::vector<Box> m_boxes[2];
    bool m_valid[2] = {false, false};
    const int* m_map[2] = {nullptr, nullptr};
    int m_width[2] = {0, 0};
    int m_height[2] = {0, 0};
};

// The pixels of the 8-connected line from a to b, clipped to the image.
std::vector<Point> LinePixels(Point a, Point b, int width, int height);

} // namespace edit
