#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/recognition/primitives.h"
#include "core/recognition/search_area.h"

// The automatic run's regions found on several cores, equal to those of the one fill queue that
// takes seeds in row-major order (AutoEngine::Search).
//
// That fill enters row 0 only by steps right and column 0 only by steps up or down within it,
// so its steps are those of the image's 4-neighbourhood except the ones from column 1 into
// column 0 and from row 1 into row 0. Without those two boundaries every step goes both ways:
// the pixels in the colour window fall into pieces ("units") that a fill takes whole, the first
// time it touches any of their pixels. Every unit's first pixel in row-major order is where a
// seed finds it, unless a fill from an earlier seed came across one of the one-way steps, which
// all start in row 0 or column 0. So the regions are: in the order of their first pixels, every
// unit not yet taken, together with the units its one-way steps reach that are not taken yet
// (from the corner, its row-0 and column-0 units and theirs).
//
// The units are found band by band, each band of rows on a thread of its own (union-find with
// the smallest number as a unit's root, numbers handed out in row-major order, so a root is
// the unit's first piece), then joined across the bands; the regions are then formed in order
// on one thread, which touches only the units, not the pixels. Each unit's pixel count and
// grey whole parts (gray_sum.h) are summed while it is labelled: integer sums, the same in any
// order.
// A mask taken from one byte per pixel instead of the colour window: the pixels whose byte lies
// in lo .. hi (a threshold's side, threshold_methods.h).
struct ByteMask {
    const std::uint8_t* bytes = nullptr;
    int lo = 0;
    int hi = 255;
    bool Holds(int v) const { return (lo <= v) & (v <= hi); }
};

class BandLabels {
public:
    struct Input {
        const std::uint8_t* red = nullptr;
        const std::uint8_t* green = nullptr;
        const std::uint8_t* blue = nullptr;
        int* map = nullptr; // written: each pixel's unit in its band, -2 outside the window
        int width = 0;
        int height = 0;
        ColorWindow window;
        const AreaInside* inside = nullptr; // null: the whole image
        ByteMask bytes;                     // bytes.bytes set: the mask is this, not the window
        bool countLinks = false;            // count the runs' links (RegionBoxes) while labelling
    };

    // A region found: its seed, size and grey whole parts (exact holds kGrayNeedsExact when a
    // pixel needs the exact running sum).
    struct Region {
        int seedX = 0;
        int seedY = 0;
        int size = 0;
        std::int64_t graySum = 0;
        int exact = 0;
    };

    // Cuts the rows into slabs of bands, a few for each of the `threads` (the caller may act
    // between slabs).
    // False when the image has too few rows for two bands or memory is short.
    bool Plan(const Input& input, int threads);
    int SlabCount() const { return m_slabCount; }
    // The row after the slab's last.
    int SlabEnd(int slab) const;

    // Labels the slab's rows, the threads taking band after band. False when a band's table could not grow or
    // grew past the bound that keeps this worth it (many small pieces: the one fill queue is
    // then quicker and leaner); the map then holds partial work.
    bool LabelSlab(int slab);

    // After every slab: the units joined and the regions formed in order, those whose size lies
    // within [minCount, maxCount] kept in `kept` (at most `capacity` - 1, stopping there as the
    // fill queue stops), the others turned away. False when memory ran out.
    bool FormRegions(int minCount, int maxCount, int capacity, Region* kept, int& keptCount, bool& stoppedEarly);

    // After FormRegions: the labels of row y's values in the map (its band's pieces): kept
    // regions 0, 1 ... in order, -2 turned away, -1 left when the run stopped early. Values
    // below 0 (outside the window) are labels already.
    const int* RowLabels(int y) const;

    // For a run whose regions go through stages before the limits (formed_regions.h), after
    // FormRegions with no limits and no stop: every piece's number is RowOffset(y) + the map's
    // value in row y, below RowOffset(y) + RowBound(y); PieceNumbers() pieces in all, each with
    // its region in RowLabels. RegionBoxes: each region's box (x0, y0, x1, y1, inclusive) and
    // its runs along the rows (a pixel in column 0 a run of its own), from its pieces'. With Input::countLinks a sixth int: its links, the pairs of its runs in
    // neighbouring rows that touch, also at a corner (a pixel in column 0 and a run from column 1
    // beside it count as a link too); else 0. Its holes (4-connected) are then links - runs + 1
    // when it has no pixel in column 0, and at most that when it has.
    std::size_t RowOffset(int y) const;
    int RowBound(int y) const;
    std::size_t PieceNumbers() const;
    std::size_t PieceCount() const; // the pieces the bands found
    void RegionBoxes(int regionCount, int* boxes) const; // six ints a region
    // out[number] = value[region] for every piece's number (the other entries are not written).
    void PieceTable(const int* value, int* out) const;

    void Release();

private:
    // A piece: the pixels that took one number while a band was labelled (a run of a row and
    // the runs below it that joined it). Trivial, so that a table is not touched before use.
    struct Piece {
        std::int64_t graySum;
        int count;
        int exact;
        int firstX;
        int firstY;
        int minX; // its box: rows firstY .. lastY
        int maxX;
        int lastY;
        int runs;
        int links;
    };
    // Two runs that touch, whose pieces may lie in different regions: a link of the region of
    // piece `a` when b's is the same.
    struct Touch {
        std::uint32_t a;
        std::uint32_t b;
    };
    struct Band {
        int firstRow = 0;
        int endRow = 0;
        std::size_t offset = 0; // its pieces' numbers begin here; the numbers grow with the rows
        std::size_t bound = 0;  // at most this many
        std::size_t count = 0;
        std::vector<Touch> touches; // with Input::countLinks
    };

    template <bool kLinks>
    bool LabelBand(Band& band, int* scratch);
    bool LinkSeam(std::size_t b, const int* above, const int* here);
    std::size_t NumberOf(int y, int local) const
    {
        return m_bands[static_cast<std::size_t>(m_bandOfRow[static_cast<std::size_t>(y)])].offset +
               static_cast<std::size_t>(local);
    }
    std::size_t Find(std::size_t a);
    void Join(std::size_t a, std::size_t b);

    Input m_in;
    int m_threads = 1;
    int m_bandsPerSlab = 1;
    int m_slabCount = 0;
    std::unique_ptr<Band[]> m_bands;
    std::size_t m_bandCount = 0;
    std::unique_ptr<int[]> m_bandOfRow;
    std::unique_ptr<int[]> m_scratch;   // a row of grey whole parts per thread
    std::unique_ptr<std::uint32_t[]> m_parent; // numbers of all bands' tables, band after band
    std::unique_ptr<Piece[]> m_pieces;
    std::unique_ptr<int[]> m_label;     // a piece's label once the regions are formed
};
