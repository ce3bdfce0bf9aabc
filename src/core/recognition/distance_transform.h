#pragma once
#include <cstdint>
#include <vector>

// The exact Euclidean distance transform (Felzenszwalb and Huttenlocher's lower envelope of
// parabolas, a column pass and then a row pass, linear in the pixels).
namespace edt {

// out[i] = the squared distance from pixel i to the nearest pixel whose inside[i] is 0, for the
// pixels of a width x height grid (row-major); 0 where inside[i] is 0. Everything beyond the grid
// counts as outside, so a pixel on the grid's edge is at most 1 from the outside. The squares
// are exact integers. `scratch` is grown as needed and may be reused between calls.
void SquaredDistances(int width, int height, const std::uint8_t* inside, std::int32_t* out,
                      std::vector<std::int64_t>& scratch);

// The largest of those squares (0 for a grid without an inside pixel), with `work` (width x
// height values) for the squares on the way; only the rows that may hold it are finished.
std::int32_t LargestSquaredDistance(int width, int height, const std::uint8_t* inside, std::int32_t* work,
                                    std::vector<std::int64_t>& scratch);

} // namespace edt
