#include "core/exchange/feature_measures.h"

#include <algorithm>

#include "core/results/measure_lines.h"

namespace exchange {

std::vector<std::vector<FeatureProperty>> MeasurementProperties(const std::vector<measures::RegionMeasures>& regions,
                                                                 double pixelArea)
{
    using records::MeasureColumn;
    // Placed by number, so that they follow the outlines of a map whose emptied slots have none.
    std::vector<std::vector<FeatureProperty>> out;
    int highest = 0;
    for (const measures::RegionMeasures& m : regions)
        highest = std::max(highest, m.label);
    out.resize(static_cast<std::size_t>(highest));
    for (const measures::RegionMeasures& m : regions) {
        if (m.label < 1)
            continue;
        std::vector<FeatureProperty> props;
        for (int c = static_cast<int>(MeasureColumn::AreaPx); c < records::kMeasureColumnCount; ++c) {
            const auto column = static_cast<MeasureColumn>(c);
            if (column == MeasureColumn::Class)
                continue; // the feature's classification
            std::string value = column == MeasureColumn::TouchesEdge ? std::string(1, m.touchesEdge ? '1' : '0')
                                                                     : records::MeasureText(m, column, pixelArea);
            if (value.empty())
                continue; // area_um2 without a pixel size
            // JSON has no NaN or infinity: a figure that is none is null.
            if (value.find_first_not_of("0123456789+-.eE") != std::string::npos)
                value.assign("null", 4);
            props.push_back({records::MeasureColumnName(column), value});
        }
        out[static_cast<std::size_t>(m.label - 1)] = std::move(props);
    }
    return out;
}

} // namespace exchange
