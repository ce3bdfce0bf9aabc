#include "core/pipeline/region_stages.h"

#include "core/pipeline/declump_stage.h"

namespace mode2 {

RegionStages MakeRegionStages(const Options& options)
{
    RegionStages stages;
    // Each stage the options switch on, in the order of the run, e.g.
    //     if (options.someStage) stages.push_back(std::make_unique<SomeStage>(options));
    if (DeclumpStage::Wanted(options))
        stages.push_back(std::make_unique<DeclumpStage>(options));
    return stages;
}

} // namespace mode2
