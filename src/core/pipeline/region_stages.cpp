#include "core/pipeline/region_stages.h"

#include "core/pipeline/declump_stage.h"
#include "core/pipeline/circularity_filter.h"

namespace mode2 {

RegionStages MakeRegionStages(const Options& options)
{
    RegionStages stages;
    // Each stage the options switch on, in the order of the run, e.g.
    //     if (options.someStage) stages.push_back(std::make_unique<SomeStage>(options));
    // The pieces of cut clumps are regions to the filters after.
    if (DeclumpStage::Wanted(options))
        stages.push_back(std::make_unique<DeclumpStage>(options));
    if (options.circularity)
        stages.push_back(MakeCircularityFilter(options.circularityMin, options.circularityMax));
    return stages;
}

} // namespace mode2
