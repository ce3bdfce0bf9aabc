#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The measures of every region of a label map, defined as scikit-image 0.19's regionprops
// defines them on the label image (region n = label n, background 0), so that figures compare
// with Python pipelines. Coordinates: x is the column, y the row; lengths are in pixels.
namespace measures {

struct RegionMeasures {
    int label = 0;             // from 1, as the tables show it
    std::int64_t area = 0;     // pixels
    double centroidX = 0;      // mean column
    double centroidY = 0;      // mean row
    int bboxX = 0;             // first column
    int bboxY = 0;             // first row
    int bboxW = 0;
    int bboxH = 0;
    double perimeter = 0;      // regionprops' perimeter, 4-neighbourhood border
    double circularity = 0;    // 4 pi area / perimeter^2, at most 1
    double equivalentDiameter = 0;
    double majorAxis = 0;      // 4 sqrt of the larger eigenvalue of the inertia tensor
    double minorAxis = 0;
    double orientation = 0;    // radians between the row axis and the major axis
    double feretMax = 0;       // largest distance between the contour points of the convex image
    double feretMin = 0;       // smallest caliper width over the same points
    std::int64_t convexArea = 0; // pixels of the convex image
    double solidity = 0;       // area / convexArea
    double meanR = 0;
    double meanG = 0;
    double meanB = 0;
    int minGray = 0;           // grey value of a pixel as the information page shows it
    int maxGray = 0;
    std::int64_t integratedDensity = 0; // sum of the pixels' grey values
    bool touchesEdge = false;  // a pixel in the first or last row or column of the image
    int meanGray = 0;          // the result set's own mean grey value (not measured here)
    std::string className;     // the region's class in the result set (not measured here)
};

// What the measures read: a label map of width x height ints (0 .. count-1 a region, anything
// else background) and the three planes of the image.
struct LabelImage {
    const int* labels = nullptr;
    const std::uint8_t* red = nullptr;
    const std::uint8_t* green = nullptr;
    const std::uint8_t* blue = nullptr;
    int width = 0;
    int height = 0;
    int count = 0;
};

// The grey value of a pixel, as the information page computes it for the cursor.
int PixelGray(int r, int g, int b);

// Every region's measures, region i at index i (label i + 1). One pass over the map and the
// planes in chunks of rows on up to `threads` threads gathers every region's sums and its runs
// along the rows; then each region's border pixels and shape are measured from its runs, the
// regions shared among the threads.
// Empty when the vectors cannot be allocated.
std::vector<RegionMeasures> MeasureRegions(const LabelImage& image, int threads);
// The same on the cores this job may use.
std::vector<RegionMeasures> MeasureRegions(const LabelImage& image);

// The same measures gathered in a pass that another routine makes over the map, in chunks of
// rows on several threads, as each row's labels become final (an automatic run's final pass):
// the sums and the runs of every region as the pass meets them, then once the pass is over
// the border pixels and the shapes from each region's runs as MeasureRegions measures them.
// Equal to MeasureRegions on the finished map bit for bit. Start, then per chunk on its
// worker: BeginChunk, then for each row in order of the chunk AddRun for each of its runs of
// one label (in the order of their columns) and EndRow; a worker takes its chunks in
// increasing order. The map's rows may be written by the pass until they are final.
class PassMeasures {
public:
    PassMeasures();
    ~PassMeasures();
    PassMeasures(const PassMeasures&) = delete;
    PassMeasures& operator=(const PassMeasures&) = delete;

    // Ready for a pass over `image` by workers 0 .. workers - 1; false (and nothing to call
    // then) when there is nothing to measure or no memory for it.
    bool Start(const LabelImage& image, int workers);
    bool Started() const;
    void BeginChunk(int worker, int firstRow, int endRow);
    // Region `label` (0 .. count - 1) at columns [start, end) of row y, final.
    void AddRun(int worker, int y, int label, int start, int end);
    // Every run of row y has been given and its labels are final.
    void EndRow(int worker, int y);
    // After the pass, on its workers: every region's measures, region i at index i; empty when
    // memory failed on the way. Ends the pass (Started false).
    std::vector<RegionMeasures> Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The axes and the orientation from a region's second central moments, given exactly as n^2
// times them: rows = n * sum(y^2) - (sum y)^2, cols = n * sum(x^2) - (sum x)^2,
// mixed = n * sum(x y) - sum(x) * sum(y). Where the two variances tie, the orientation is the
// limit of the formula, +-pi/4 by the sign of `mixed` (pi/4 when that is 0 too).
struct Axes {
    double major = 0;
    double minor = 0;
    double orientation = 0;
};
Axes AxesOf(std::int64_t n, __int128 rows, __int128 cols, __int128 mixed);

} // namespace measures
