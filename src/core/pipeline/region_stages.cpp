#include "core/pipeline/region_stages.h"

#include "core/pipeline/circularity_filter.h"

namespace mode2 {

RegionStages MakeRegionStages(const Options& options)
{
    RegionStages stages;
    if (options.circularity)
        stages.push_back(MakeCircularityFilter(options.circularityMin, options.circularityMax));
    // Each stage the options switch on, in the order of the run, e.g.
    //     if (options.someStage) stages.push_back(std::make_unique<SomeStage>(options));
    return stages;
}

} // namespace mode2
