#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/measures/region_measures.h"
#include "core/pipeline/mode2_options.h"
#include "core/state/cell_classes.h"
#include "core/state/page_interfaces.h"

// The operation mode, and which mode's results the pages show (RESULT_NONE: none yet).
enum Mode : int { MODE_MANUAL = 100, MODE_AUTO = 102, RESULT_NONE = 105 };

constexpr int kManualCapacity = 1000;
constexpr int kAutoCapacity = 10000;
constexpr int kAreaPointCapacity = 500;
// A search area closes only through this many control points or more: a curve through fewer
// encloses nothing.
constexpr int kMinAreaPoints = 3;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Everything a result set records of one region, as an edit or the undo history moves it.
struct RegionSlot {
    int pixelCount = 0;
    Point position{};
    int meanGray = -1;
    std::uint8_t regionClass = 0;
    friend bool operator==(const RegionSlot&, const RegionSlot&) = default;
};

// One mode's results. Slot k holds the region numbered k + 1, and the label map holds k at its
// pixels. Numbers stay with their regions: an edit that removes a region empties its slot
// (pixelCount 0), so slots below `count` may be empty, and every consumer lists, counts and
// draws only the slots that hold a region (Holds). New regions take the slots from `count` on.
struct RegionSet {
    explicit RegionSet(int capacity);

    int Capacity() const { return static_cast<int>(pixelCount.size()); }
    bool Holds(int k) const { return k >= 0 && k < count && k < Capacity() && pixelCount[static_cast<std::size_t>(k)] > 0; }
    // The regions held (the slots below count that hold one).
    int Held() const;
    RegionSlot SlotOf(int k) const;
    void SetSlot(int k, const RegionSlot& slot);

    std::unique_ptr<int[]> labelMap; // label per pixel, or negative
    int count = 0;
    std::vector<int> pixelCount;
    std::vector<Point> position;
    std::vector<int> meanGray;
    // The class of each region: an index into AnalysisState::m_classes (0 the first class).
    std::vector<std::uint8_t> regionClass;
    int selected = -1;
};

// The whole analysis state of the program, free of any window code. The application object
// derives from it; the command-line counter and the tests use it on its own.
class AnalysisState {
public:
    AnalysisState();
    virtual ~AnalysisState();
    AnalysisState(const AnalysisState&) = delete;
    AnalysisState& operator=(const AnalysisState&) = delete;

    // Empties both result sets, keeping their label maps (set to -1).
    void ResetResults();
    // Frees both label maps and empties both sets.
    void ReleaseResults();
    // Forgets the control points and the closed curve; the curve arrays stay allocated.
    void ClearSearchArea();
    void ClearHistogramReady();
    // Frees the planes, the label maps and the curve arrays (the image view does so when it goes).
    void ReleaseImageBuffers();

    std::size_t PixelCount() const
    {
        return (m_width > 0 && m_height > 0)
                   ? static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)
                   : 0;
    }
    // The result set that the active mode draws, lists and counts.
    RegionSet& ActiveSet() { return m_mode == MODE_AUTO ? m_auto : m_manual; }
    const RegionSet& ActiveSet() const { return m_mode == MODE_AUTO ? m_auto : m_manual; }

    bool m_imageLoaded = false;
    int m_width = -1;
    int m_height = -1;
    std::string m_fileName;
    // 0 .. 255 a pixel, row-major.
    std::unique_ptr<std::uint8_t[]> m_red;
    std::unique_ptr<std::uint8_t[]> m_green;
    std::unique_ptr<std::uint8_t[]> m_blue;
    Mode m_mode = MODE_MANUAL;
    Mode m_resultMode = RESULT_NONE;
    std::array<int, 3> m_targetColor{0, 0, 0};
    FunctionDlgOps* m_pFunctionDlg = nullptr;
    bool m_functionDlgCreated = false;
    bool m_functionDlgVisible = true;
    ModePage1Ops* m_pModePage1 = nullptr;
    ModePage2Ops* m_pModePage2 = nullptr;
    RegionSet m_manual{kManualCapacity};
    RegionSet m_auto{kAutoCapacity};
    std::array<Point, kAreaPointCapacity> m_areaPoints{};
    int m_areaPointCount = 0;
    bool m_areaClosed = false;
    int m_curveCount = 0;
    std::unique_ptr<float[]> m_curveX;
    std::unique_ptr<float[]> m_curveY;
    int m_areaPixelCount = 0;
    // The search pixels of the area the results held were counted in (the closed area's pixels
    // at the time, else the whole image), so that their ratios keep referring to it when the
    // area changes afterwards; -1 while no results were stored since the last reset.
    long long m_resultSearchPixels = -1;
    ResultDlgOps* m_pResultDlg = nullptr;
    bool m_resultDlgCreated = false;
    bool m_resultDlgVisible = true;
    TabListOps* m_pTabList = nullptr;
    TabHistogramOps* m_pTabHistogram = nullptr;
    FileInfoOps* m_pFileInfoDlg = nullptr;
    bool m_histogramReady = false;
    // The pixel's size in micrometres that the image file states (0: it states none), and
    // the setting that overrides it (0: none).
    double m_filePixelWidthUm = 0;
    double m_filePixelHeightUm = 0;
    double m_pixelSizeSetting = 0;
    // Mode 2's mask source and the stages after its regions, as the options dialog or
    // ostrana-cli set them; and what the mask of the automatic results was made from.
    mode2::Options m_mode2;
    mode2::MaskReport m_autoMask;
    // Regions of the automatic results left out at the edge (with that stage on).
    int m_autoLeftOut = 0;
    // The classes of cells (1 .. kMaxClasses of them) and the one new regions take.
    std::vector<CellClass> m_classes = DefaultCellClasses();
    int m_currentClass = 0;
    // Whether automatic runs measure their regions as they go (a table, column or file of the
    // measures is asked for): the measures then come from the run's own final pass.
    bool m_measureRuns = false;
    // The measures of m_auto's regions that its run gathered (region i at index i), with what
    // they describe; records::MeasuresOf takes them while the set is still that run's.
    struct HeldMeasures {
        std::vector<measures::RegionMeasures> regions;
        const int* labelMap = nullptr;
        int width = 0;
        int height = 0;
    } m_autoMeasures;
};
