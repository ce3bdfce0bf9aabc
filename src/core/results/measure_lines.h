#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/measures/region_measures.h"
#include "core/results/record_lines.h"

class AnalysisState;

// The measures table both programs write (ostrana-cli --table measures, ファイル → 結果を保存):
// one line per region in TSV or CSV with a header, or one JSON object per image per line, as
// the region table; and the texts of its columns, which the list page shows as well.
namespace records {

// The columns after `file`, in the table's order.
enum class MeasureColumn {
    Label, AreaPx, AreaUm2, CentroidX, CentroidY, BboxX, BboxY, BboxW, BboxH, Perimeter, Circularity,
    EquivalentDiameter, MajorAxis, MinorAxis, Orientation, FeretMax, FeretMin, Solidity, MeanR, MeanG,
    MeanB, MeanGray, MinGray, MaxGray, IntegratedDensity, TouchesEdge, Class,
};
inline constexpr int kMeasureColumnCount = 27;
// The column's name in the table's header ("area_px", ...).
const char* MeasureColumnName(MeasureColumn column);

// A column's value: whole numbers in decimal, the others as the shortest decimal that reads
// back as the same double (`digits` < 0) or with that many decimals; area_um2 empty when
// `pixelArea` (square micrometres a pixel) is 0; touches_edge "yes" or "no"; class the class's
// name as it is (the table quotes it as its format needs).
std::string MeasureText(const measures::RegionMeasures& m, MeasureColumn column, double pixelArea, int digits = -1);

std::string MeasuresHeader(TableFormat format);
std::string MeasureLines(std::string_view file, const std::vector<measures::RegionMeasures>& regions, double pixelArea,
                         TableFormat format);

// The measures of the active mode's result set, each with the set's mean grey value and class; empty
// without an image or regions. Throws std::bad_alloc when memory runs short.
std::vector<measures::RegionMeasures> MeasuresOf(const AnalysisState& state);

} // namespace records
