/*
 * Builds a per-pixel map of shape indexes by walking the shapes in file order and claiming pixels
 * still at -1.
 */
#include "reference/literal_import.h"

#include <cstddef>

namespace literal {

std::vector<int> ShapeOfEachPixel(const exchange::ShapeFile& file, int width, int height)
{
    std::vector<int> shape(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    // Spans that reach past the image are cut here, before the index is formed.
    auto take = [&](int x, int y, int k) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        int& at = shape[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        // Since -1 marks a free pixel, one shared by shapes 0 and 2 stays 0.
        if (at == -1)
            at = k;
    };
    for (std::size_t k = 0; k < file.regions.size(); ++k) {
        const exchange::ShapeRegion& region = file.regions[k];
        for (const auto& rings : region.polygons)
            for (const exchange::Span& s : exchange::FillRings(rings, width, height))
                for (int x = s.x0; x < s.x1; ++x)
                    take(x, s.y, static_cast<int>(k));
        for (const exchange::Span& s : region.spans)
            for (int x = s.x0; x < s.x1; ++x)
                take(x, s.y, static_cast<int>(k));
    }
    return shape;
}

} // namespace literal
