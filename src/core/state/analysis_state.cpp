/*
 * Empties the analysis state to different depths and copies single regions in and out of a result
 * set. Resetting keeps the label maps and releasing frees them; both empty the two modes' sets
 * through one helper and drop what describes the automatic run.
 */
#include "core/state/analysis_state.h"

#include <algorithm>

#include "core/state/parallel.h"

RegionSet::RegionSet(int capacity)
    : pixelCount(static_cast<std::size_t>(capacity), 0),
      position(static_cast<std::size_t>(capacity)),
      meanGray(static_cast<std::size_t>(capacity), -1),
      regionClass(static_cast<std::size_t>(capacity), 0)
{
}

// Slots emptied by an edit are skipped: pixel counts 5, 0, 2 with count 3 give 2.
int RegionSet::Held() const
{
    int held = 0;
    const int n = std::min(count, Capacity());
    for (int k = 0; k < n; ++k)
        held += pixelCount[static_cast<std::size_t>(k)] > 0 ? 1 : 0;
    return held;
}

RegionSlot RegionSet::SlotOf(int k) const
{
    const auto s = static_cast<std::size_t>(k);
    return {pixelCount[s], position[s], meanGray[s], regionClass[s]};
}

// Leaves count alone, so a slot at or past it stays unheld; k must be below Capacity().
void RegionSet::SetSlot(int k, const RegionSlot& slot)
{
    const auto s = static_cast<std::size_t>(k);
    pixelCount[s] = slot.pixelCount;
    position[s] = slot.position;
    meanGray[s] = slot.meanGray;
    regionClass[s] = slot.regionClass;
}

namespace {
// Positions keep their old values, as a pixel count of 0 already marks a slot empty.
void EmptySet(RegionSet& set)
{
    set.count = 0;
    std::fill(set.pixelCount.begin(), set.pixelCount.end(), 0);
    std::fill(set.meanGray.begin(), set.meanGray.end(), -1);
    std::fill(set.regionClass.begin(), set.regionClass.end(), std::uint8_t{0});
    set.selected = -1;
}
} // namespace

AnalysisState::AnalysisState() { ReleaseResults(); }

AnalysisState::~AnalysisState() = default;

void AnalysisState::ResetResults()
{
    const std::size_t n = PixelCount();
    for (RegionSet* set : {&m_manual, &m_auto}) {
        // The map must have at least n entries, so the image size must still match it here.
        if (n > 0 && set->labelMap)
            parallel::Fill(set->labelMap.get(), n, -1);
        EmptySet(*set);
    }
    m_resultSearchPixels = -1;
    m_autoMask = {};
    m_autoLeftOut = 0;
    m_autoMeasures = {};
}

void AnalysisState::ReleaseResults()
{
    for (RegionSet* set : {&m_manual, &m_auto}) {
        set->labelMap.reset();
        EmptySet(*set);
    }
    m_resultSearchPixels = -1;
    m_autoMask = {};
    m_autoLeftOut = 0;
    m_autoMeasures = {};
}

void AnalysisState::ClearSearchArea()
{
    m_areaPointCount = 0;
    m_areaClosed = false;
    m_curveCount = 0;
    m_areaPixelCount = 0;
}

void AnalysisState::ClearHistogramReady() { m_histogramReady = false; }

// Counts and slots stay, so a set may still hold regions without a label map.
void AnalysisState::ReleaseImageBuffers()
{
    m_red.reset();
    m_green.reset();
    m_blue.reset();
    m_manual.labelMap.reset();
    m_auto.labelMap.reset();
    m_curveX.reset();
    m_curveY.reset();
}
