#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class AnalysisState;

// The search area: a closed natural cubic spline through the control points, a signed crossing
// count along the vertical line through a pixel as the inside test, and the masking of
// everything outside the curve.

// Samples the natural cubic spline through the n points (xs[i], ys[i]), parametric by index,
// `samplesPerSegment` samples per segment starting at parameter 0, and the last point itself
// into element outCount - 1. Returns false only when its work arrays cannot be allocated (the
// outputs are then untouched).
bool SampleNaturalSpline(const float* xs, const float* ys, int n, float* outX, float* outY,
                         int outCount, int samplesPerSegment);

// Thomas algorithm without pivoting for one matrix and two right-hand sides. rhsX and rhsY are
// replaced by the solutions; diagonal and upper are overwritten. lower[0] and upper[n - 1] are
// not used.
void SolveTridiagonal(float* diagonal, float* upper, float* lower, float* rhsX, float* rhsY,
                      int n);

// Whether pixel (x, y) lies inside the curve of `count` samples: for each segment k, with the
// first sample (Xk, Yk) and the next X, the first rule that matches counts
//   y < Yk and Xk <= x <= X(k+1): +1;   y < Yk and X(k+1) <= x <= Xk: -1;
//   y > Yk and Xk <= x <= X(k+1): -1;   y > Yk and X(k+1) <= x <= Xk: +1;
// with the int coordinates compared exactly against the floats. Inside means a sum of at
// least 2 in magnitude. width and height are not used.
bool IsInsideArea(int x, int y, int width, int height, int count, const float* curveX,
                  const float* curveY);

// Sets every mask element whose pixel is outside the curve to outsideValue and adds the number
// of pixels inside to counter (the caller zeroes it). With count < 2 every pixel is outside.
// Costs one pass over the image plus one over the curve.
void MaskOutsideArea(int width, int height, int* mask, int count, const float* curveX,
                     const float* curveY, int outsideValue, int& counter);

// The inside of one curve over one image size, computed once (one sweep of the image) and then
// asked per pixel in constant time. It keeps a copy of the curve it was built from, so a holder
// can tell cheaply whether it still describes the current curve.
class AreaInside {
public:
    // Computes the inside of the curve; false when the memory cannot be allocated (the object
    // is then empty and describes no curve).
    bool Build(int width, int height, int count, const float* curveX, const float* curveY);
    void Clear();

    // True when built from exactly this image size and these samples.
    bool Describes(int width, int height, int count, const float* curveX,
                   const float* curveY) const;

    bool IsBuilt() const { return m_built; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Pixels inside the curve: what MaskOutsideArea adds to its counter.
    int PixelCount() const { return m_pixelCount; }

    // Inside test of a pixel of the image; false outside the image.
    bool Contains(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return false;
        const std::uint64_t word =
            m_bits[static_cast<std::size_t>(y) * m_wordsPerRow + static_cast<std::size_t>(x >> 6)];
        return (word >> (x & 63)) & 1u;
    }

    // MaskOutsideArea with this inside: outside elements become outsideValue, PixelCount() is
    // added to counter.
    void MaskOutside(int* mask, int outsideValue, int& counter) const;

private:
    bool m_built = false;
    int m_width = 0;
    int m_height = 0;
    int m_count = 0;
    int m_pixelCount = 0;
    std::size_t m_wordsPerRow = 0;
    std::unique_ptr<std::uint64_t[]> m_bits;
    std::unique_ptr<float[]> m_curveX;
    std::unique_ptr<float[]> m_curveY;
};

// Builds the closed curve through the entered control points (in order of entry, back to the
// first one): 20 samples per point plus the closing point replace m_curveX/m_curveY and the
// area becomes closed. m_areaPixelCount is left alone. On an allocation failure it reports
// "メモリ確保に失敗しました" with an empty caption and returns false; if the old curve had
// already been released by then, the area is left open (m_areaClosed false, m_curveCount 0,
// no curve arrays).
bool CloseSearchAreaCore(AnalysisState& state);
