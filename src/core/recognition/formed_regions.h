#pragma once
#include <cstdint>
#include <vector>

class AreaInside;

// An automatic run's regions as the engine's bands form them (AutoEngine::RunFormed), handed to
// the stages that work on them before the size limits without a pass over the whole map: the
// map keeps each pixel's piece of its band, and the tables of the rows say whose region that is.
// A stage changes only the pixels whose piece it changes, and says what the regions became.
namespace formed {

struct Region {
    int first = 0; // the index y * width + x of its first pixel in row-major order
    int size = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // its box, inclusive
    // Its runs of pixels along the rows, a pixel in column 0 counted as a run of its own (0:
    // not known). One a row (runs = y1 - y0 + 1) means no holes: a pixel of a hole has the
    // region's pixels on both sides of it in its row.
    int runs = 0;
    bool OneRunARow() const { return runs == y1 - y0 + 1; }
    // The pairs of its runs in neighbouring rows that touch, also at a corner (-1: not counted).
    // Its holes (4-connected, its pixels 8-connected) number links - runs + 1, the run at column
    // 0 and the one beside it from column 1 counted as two runs and a link; so 0 (a tree of
    // runs) means none.
    int links = -1;
    bool MayHaveHoles() const { return links < 0 ? !OneRunARow() : links - runs + 1 > 0; }
};

struct Regions {
    int* map = nullptr; // written by the stage: codes of pieces (Code) where it changes them
    int width = 0;
    int height = 0;
    const AreaInside* inside = nullptr; // the closed search area's inside; null: none
    const std::uint8_t* red = nullptr;  // the image's planes
    const std::uint8_t* green = nullptr;
    const std::uint8_t* blue = nullptr;
    std::vector<Region> regions;        // in the order of their first pixels
    // Row y: a value v >= 0 below rowBound[y] is a pixel of region rowRegion[y][v]; -2 is no
    // region (outside the mask or the search area).
    std::vector<const int*> rowRegion;
    std::vector<int> rowBound;
    // Row y: the value that makes a pixel one of piece p is rowCode[y] + p (at least rowBound[y]).
    std::vector<int> rowCode;

    // The region of value v in row y: its number, -2 for no region, -3 for a pixel a stage
    // has written.
    int RegionOf(int y, int v) const
    {
        if (v < 0)
            return -2;
        return v < rowBound[static_cast<std::size_t>(y)] ? rowRegion[static_cast<std::size_t>(y)][v] : -3;
    }
    int Code(int y, int piece) const { return rowCode[static_cast<std::size_t>(y)] + piece; }
};

// A piece the stage made of a region (or the region itself).
struct Piece {
    int first = 0; // its first pixel, y * width + x
    int size = 0;
    bool kept = false;     // within the size limits and not left out
    // The region whose pixels it holds with size - the region's size pixels more (-1: it holds
    // others), and the grey whole parts (gray_sum.h) of those more pixels, or of all its pixels
    // when it holds others: their sum and their bits.
    int wholeRegion = -1;
    std::int64_t gray = 0;
    int grayBits = 0;
};

// What a stage made of the regions: regionPiece[r], the piece the pixels of region r that it
// did not write belong to (-1: none, they leave the results); the pieces, in any order.
struct Pieces {
    std::vector<int> regionPiece;
    std::vector<Piece> pieces;
};

} // namespace formed

namespace formed {

enum class StageOutcome { Done, NoMemory, Cancelled };

// The work on the regions: pieces out of regions (Regions::map written only where it changes
// a pixel's piece). Runs on the run's thread, which it may share out and pump.
class Stage {
public:
    virtual ~Stage() = default;
    virtual StageOutcome Run(Regions& regions, int minCount, int maxCount, Pieces& out) = 0;
    // Whether it fills holes, for which the regions' links are counted.
    virtual bool FillsHoles() const { return false; }
};

} // namespace formed
