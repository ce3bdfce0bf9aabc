#pragma once
#include <cstdint>
// The recognition primitives and the search-area routines written plainly, step by step, as
// the yardstick for the optimised code in src/recognition/: every result must be the same.

namespace ref {

int CursorGray(int r, int g, int b);
// Totals are 64-bit.
long long AddManualGray(long long total, int r, int g, int b);
long long AddAutoGray(long long total, int r, int g, int b);

// Allocates its two queue arrays (width * height each) per call; false when it cannot (after
// reporting the memory message with caption "ERROR"). Bounds must lie within -1 .. width and
// -1 .. height; a seed outside the array marks nothing.
bool FloodFillMask(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                   int* mask);
bool FloodFillLabel(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                    const int* source, int* target, int match, int label);

// Scans from the top-left pixel every time.
bool FindFirstValue(int& outX, int& outY, int width, int height, const int* values, int value);

// Two whole-image scans: count and grey total, then the replacement.
bool EvaluateRegion(int width, int height, int* labels, int maxCount, int minCount, int label,
                    int tooLargeValue, int tooSmallValue, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int& outMean);

void SolveTridiagonal(float* diagonal, float* upper, float* lower, float* rhsX, float* rhsY,
                      int n);
bool SampleNaturalSpline(const float* xs, const float* ys, int n, float* outX, float* outY,
                         int outCount, int samplesPerSegment);

bool IsInsideArea(int x, int y, int width, int height, int count, const float* curveX,
                  const float* curveY);
// Tests every pixel against every segment.
void MaskOutsideArea(int width, int height, int* mask, int count, const float* curveX,
                     const float* curveY, int outsideValue, int& counter);

} // namespace ref
