/*
 * Turns measured regions into table text: MeasuresOf gathers the held regions of the active set,
 * MeasureLines writes them out, and MeasureText supplies the text of a single value. The name
 * array, the MeasureColumn enumerators and the column count are tied together by position, so a
 * new column has to go into all of them at the same place, and into the switch of MeasureText. TSV
 * and CSV differ from JSON in how they write the class name, the edge flag and an unknown area;
 * the other values share one text.
 */
#include "core/results/measure_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>

#include "core/state/analysis_state.h"

namespace records {
namespace {

// Indexed by the enumerator's value. One name too many does not compile, but one too few would
// leave a null pointer in the last place.
constexpr const char* kNames[kMeasureColumnCount] = {
    "label", "area_px", "area_um2", "centroid_x", "centroid_y", "bbox_x", "bbox_y", "bbox_w", "bbox_h",
    "perimeter", "circularity", "equivalent_diameter", "major_axis", "minor_axis", "orientation", "feret_max",
    "feret_min", "solidity", "mean_r", "mean_g", "mean_b", "mean_gray", "min_gray", "max_gray",
    "integrated_density", "touches_edge", "class",
};

std::string Real(double v, int digits)
{
    char buffer[64];
    if (digits >= 0) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    // The shortest form that reads back as the same double, independent of the locale. to_chars
    // writes no terminator, so the string is built from the range up to `end`.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string Whole(long long v)
{
    std::string s;
    AppendInt(s, v);
    return s;
}

} // namespace

const char* MeasureColumnName(MeasureColumn column)
{
    // Checked as an int, so a value cast from outside the enumeration gives an empty name instead
    // of reading past the array.
    const int i = static_cast<int>(column);
    return i >= 0 && i < kMeasureColumnCount ? kNames[i] : "";
}

// `digits` reaches only the columns that go through Real; whole numbers ignore it.
std::string MeasureText(const measures::RegionMeasures& m, MeasureColumn column, double pixelArea, int digits)
{
    switch (column) {
    case MeasureColumn::Label: return Whole(m.label);
    case MeasureColumn::AreaPx: return Whole(m.area);
    // 200 pixels at 0.25 square micrometres each give "50". The test also turns a negative or NaN
    // pixel area into the empty text.
    case MeasureColumn::AreaUm2:
        return pixelArea > 0 ? Real(static_cast<double>(m.area) * pixelArea, digits) : std::string();
    case MeasureColumn::CentroidX: return Real(m.centroidX, digits);
    case MeasureColumn::CentroidY: return Real(m.centroidY, digits);
    case MeasureColumn::BboxX: return Whole(m.bboxX);
    case MeasureColumn::BboxY: return Whole(m.bboxY);
    case MeasureColumn::BboxW: return Whole(m.bboxW);
    case MeasureColumn::BboxH: return Whole(m.bboxH);
    case MeasureColumn::Perimeter: return Real(m.perimeter, digits);
    case MeasureColumn::Circularity: return Real(m.circularity, digits);
    case MeasureColumn::EquivalentDiameter: return Real(m.equivalentDiameter, digits);
    case MeasureColumn::MajorAxis: return Real(m.majorAxis, digits);
    case MeasureColumn::MinorAxis: return Real(m.minorAxis, digits);
    case MeasureColumn::Orientation: return Real(m.orientation, digits);
    case MeasureColumn::FeretMax: return Real(m.feretMax, digits);
    case MeasureColumn::FeretMin: return Real(m.feretMin, digits);
    case MeasureColumn::Solidity: return Real(m.solidity, digits);
    case MeasureColumn::MeanR: return Real(m.meanR, digits);
    case MeasureColumn::MeanG: return Real(m.meanG, digits);
    case MeasureColumn::MeanB: return Real(m.meanB, digits);
    case MeasureColumn::MeanGray: return Whole(m.meanGray);
    case MeasureColumn::MinGray: return Whole(m.minGray);
    case MeasureColumn::MaxGray: return Whole(m.maxGray);
    case MeasureColumn::IntegratedDensity: return Whole(m.integratedDensity);
    case MeasureColumn::TouchesEdge: return m.touchesEdge ? "yes" : "no";
    case MeasureColumn::Class: return m.className;
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return {};
}

std::string MeasuresHeader(TableFormat format)
{
    // The file column comes first, just as MeasureLines starts each line with the file's name.
    std::vector<const char*> names = {"file"};
    names.insert(names.end(), std::begin(kNames), std::end(kNames));
    return HeaderOf(names, format);
}

std::string MeasureLines(std::string_view file, const std::vector<measures::RegionMeasures>& regions, double pixelArea,
                         TableFormat format)
{
    std::string s;
    if (format != TableFormat::Json) {
        // Escaped once here, since the same field opens every line.
        const std::string name = format == TableFormat::Csv ? CsvField(file) : TsvField(file);
        const char sep = format == TableFormat::Csv ? ',' : '\t';
        // Only an estimate to save reallocations; longer lines still fit, as the string grows.
        s.reserve(regions.size() * (name.size() + 300));
        for (const measures::RegionMeasures& m : regions) {
            s += name;
            for (int c = 0; c < kMeasureColumnCount; ++c) {
                s += sep;
                const auto column = static_cast<MeasureColumn>(c);
                // The class name is the one free text among these columns, so it alone needs
                // escaping: a comma in it would otherwise shift the CSV columns after it.
                if (column == MeasureColumn::Class)
                    s += format == TableFormat::Csv ? CsvField(m.className) : TsvField(m.className);
                else
                    s += MeasureText(m, column, pixelArea);
            }
            s += '\n';
        }
        return s;
    }
    // JSON gives its one object even without regions, with an empty array, whereas the branch
    // above then returns an empty string.
    s.reserve(regions.size() * 500 + file.size() + 32);
    s += "{\"file\":";
    s += JsonString(file);
    s += ",\"regions\":[";
    for (std::size_t i = 0; i < regions.size(); ++i) {
        s += i == 0 ? "{" : ",{";
        for (int c = 0; c < kMeasureColumnCount; ++c) {
            const auto column = static_cast<MeasureColumn>(c);
            if (c > 0)
                s += ',';
            s += '"';
            s += kNames[c];
            s += "\":";
            // The edge flag becomes a bare boolean here rather than yes or no. An unknown area has
            // to be null, because the empty text from MeasureText would leave the key without a
            // value; the test is the same one MeasureText makes.
            if (column == MeasureColumn::TouchesEdge)
                s += regions[i].touchesEdge ? "true" : "false";
            else if (column == MeasureColumn::Class)
                s += JsonString(regions[i].className);
            else if (column == MeasureColumn::AreaUm2 && !(pixelArea > 0))
                s += "null";
            else
                s += MeasureText(regions[i], column, pixelArea);
        }
        s += '}';
    }
    s += "]}\n";
    return s;
}

std::vector<measures::RegionMeasures> MeasuresOf(const AnalysisState& state)
{
    const RegionSet& set = state.ActiveSet();
    if (!state.m_imageLoaded || !set.labelMap || set.count <= 0 || !state.m_red)
        return {};
    // The run's own measures while the set is as the run left it, else measured now.
    const AnalysisState::HeldMeasures& held = state.m_autoMeasures;
    // The size comparison must stay ahead of std::equal, which walks pixelCount for as many
    // entries as there are held regions. Comparing the areas one by one notices a set whose pixel
    // counts have changed although the map's address and size are still the same.
    const bool runs = &set == &state.m_auto && held.labelMap == set.labelMap.get() &&
                      held.width == state.m_width && held.height == state.m_height &&
                      held.regions.size() == static_cast<std::size_t>(set.count) &&
                      std::equal(held.regions.begin(), held.regions.end(), set.pixelCount.begin(),
                                 [](const measures::RegionMeasures& m, int n) { return m.area == n; });
    measures::LabelImage image{set.labelMap.get(), state.m_red.get(), state.m_green.get(), state.m_blue.get(),
                               state.m_width, state.m_height, set.count};
    // The held measures are copied, so the grey values and class names filled in below do not
    // touch the state.
    std::vector<measures::RegionMeasures> all = runs ? held.regions : measures::MeasureRegions(image);
    // The measuring pass gives nothing when its memory cannot be had: no table of no lines.
    if (all.size() != static_cast<std::size_t>(set.count))
        throw std::bad_alloc();
    // One entry per region held: emptied slots are left out.
    std::vector<measures::RegionMeasures> out;
    out.reserve(all.size());
    // Entry i of `all` belongs to slot i of the set, but places in `out` close up: with slot 1 of
    // three emptied, slot 2 lands in out[1].
    for (std::size_t i = 0; i < all.size(); ++i)
        if (set.Holds(static_cast<int>(i))) {
            out.push_back(all[i]);
            // Grey value and class are read from the set on each call, even when the measures are
            // the held ones, so a class assigned since then shows up. A class index beyond the
            // list gives an empty name.
            out.back().meanGray = set.meanGray[i];
            const std::size_t c = set.regionClass[i];
            out.back().className = c < state.m_classes.size() ? state.m_classes[c].name : std::string();
        }
    return out;
}

} // namespace records
