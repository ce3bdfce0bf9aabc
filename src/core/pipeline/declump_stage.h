#pragma once
#include <optional>
#include <string_view>

#include "core/pipeline/mode2_options.h"
#include "core/pipeline/region_stages.h"

// Mode 2's stage before the size limits that fills the regions' holes, cuts touching cells
// apart and leaves out the regions at the image's edge or the search area's boundary
// (core/recognition/region_stages.h does the work, on every core).
//
// Cutting (by intensity, and by shape for the cells' centres by their levels) reads the cells'
// channel: the threshold's, with its objects' side; for the colour window the grey of the
// cursor read-out, the cells dark when the mean grey of the regions' pixels is at most that of
// the other pixels in the search area.
namespace mode2 {

class DeclumpStage : public RegionStage {
public:
    explicit DeclumpStage(const Options& options);
    static bool Wanted(const Options& options);

    bool WorksBeforeLimits() const override { return true; }
    bool BeforeLimits(RegionMap& regions) override;
    bool WorksOnFormedRegions() const override { return true; }
    bool FillsHoles() const override { return m_options.fillHoles; }
    bool BeforeLimitsFormed(FormedRegionMap& regions) override;
    void AfterNumbering(AnalysisState& state) override;

    // What the last BeforeLimits did.
    int LeftOut() const { return m_leftOut; }
    int SplitDistance() const { return m_splitDistance; }

private:
    Options m_options;
    int m_leftOut = 0;
    int m_splitDistance = 0;
};

// The largest least distance of two cells' centres a user may set, in pixels.
inline constexpr int kMaxSplitDistance = 10000;

// "none", "shape", "intensity"; and back (nullopt for another name).
const char* SplitName(Split split);
std::optional<Split> SplitFromName(std::string_view name);

} // namespace mode2
