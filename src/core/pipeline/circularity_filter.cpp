/*
 * Measures every region of a label map, flags those whose circularity lies outside the bounds, and
 * frees their pixels in one pass over the map. It also turns the pair of bounds into text and
 * back. Measuring comes first and can fail, so the map is either untouched or completely filtered.
 */
#include "core/pipeline/circularity_filter.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/measures/region_measures.h"
#include "core/state/settings_file.h"

namespace mode2 {
namespace {

class CircularityFilter final : public RegionStage {
public:
    CircularityFilter(double min, double max) : m_min(min), m_max(max) {}
    bool WorksBeforeLimits() const override { return true; }
    bool BeforeLimits(RegionMap& r) override
    {
        if (r.count <= 0)
            return true;
        const std::vector<measures::RegionMeasures> m =
            measures::MeasureRegions({r.labels, r.red, r.green, r.blue, r.width, r.height, r.count});
        // A size other than the count means measuring failed for lack of memory; no label has
        // changed yet.
        if (m.size() != static_cast<std::size_t>(r.count))
            return false;
        std::vector<char> out(m.size());
        // Both bounds are inclusive: with 0.5 and 1, a region at exactly 0.5 stays. Labels without
        // pixels are not flagged.
        for (std::size_t k = 0; k < m.size(); ++k)
            out[k] = m[k].area > 0 && (m[k].circularity < m_min || m[k].circularity > m_max);
        const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
        for (std::size_t i = 0; i < n; ++i) {
            const int k = r.labels[i];
            // The count stays as it was, so the removed labels remain as gaps in 0 .. count - 1.
            if (k >= 0 && k < r.count && out[static_cast<std::size_t>(k)])
                r.labels[i] = -2;
        }
        return true;
    }

private:
    double m_min;
    double m_max;
};

bool ParseFraction(std::string_view t, double& v)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    // Keeps out signs, exponents, "inf" and "nan", which from_chars would accept. "1.2.3" passes
    // here but fails the end check below.
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string_view::npos)
        return false;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && v >= 0 && v <= 1;
}

} // namespace

std::unique_ptr<RegionStage> MakeCircularityFilter(double min, double max)
{
    return std::make_unique<CircularityFilter>(min, max);
}

bool ParseCircularity(std::string_view text, double& min, double& max)
{
    const std::size_t comma = text.find(',');
    double a = 0;
    double b = 0;
    if (comma == std::string_view::npos || !ParseFraction(text.substr(0, comma), a) ||
        !ParseFraction(text.substr(comma + 1), b) || a > b)
        return false;
    // Written only once both parts are valid, so the caller's values survive a failed parse.
    min = a;
    max = b;
    return true;
}

std::string CircularityText(double min, double max)
{
    return settings::DecimalText(min) + "," + settings::DecimalText(max);
}

} // namespace mode2
