#pragma once
// Shared by the engine tests: images in an analysis state, the view's off-screen image as a
// surface, a message recorder and the comparison of everything the engines write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/message_reporter.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/search_area.h"

namespace enginetest {

struct Rgb {
    int r, g, b;
};

// Loads a width x height image into the state as the image view does: planes, two label maps
// of -1, m_imageLoaded.
template <class Pixel>
void LoadImage(AnalysisState& s, int width, int height, Pixel pixel)
{
    s.ReleaseResults();
    s.m_width = width;
    s.m_height = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    s.m_red.reset(new std::uint8_t[n]);
    s.m_green.reset(new std::uint8_t[n]);
    s.m_blue.reset(new std::uint8_t[n]);
    s.m_manual.labelMap.reset(new int[n]);
    s.m_auto.labelMap.reset(new int[n]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const Rgb c = pixel(x, y);
            s.m_red[i] = c.r;
            s.m_green[i] = c.g;
            s.m_blue[i] = c.b;
            s.m_manual.labelMap[i] = -1;
            s.m_auto.labelMap[i] = -1;
        }
    s.m_imageLoaded = true;
}

// The view's off-screen image, holding the unpainted planes after construction.
struct Surface {
    std::vector<std::uint32_t> bits;
    PixelSurface view;

    explicit Surface(const AnalysisState& s)
        : bits(s.PixelCount()), view{bits.data(), s.m_width, s.m_height, s.m_width}
    {
        Restore(s);
    }
    void Restore(const AnalysisState& s)
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = PixelSurface::FromColorRef(MakeColorRef(s.m_red[i], s.m_green[i], s.m_blue[i]));
    }
};

// Closes the search area through the given control points.
inline void CloseArea(AnalysisState& s, const std::vector<Point>& points)
{
    s.ClearSearchArea();
    for (std::size_t i = 0; i < points.size(); ++i)
        s.m_areaPoints[i] = points[i];
    s.m_areaPointCount = static_cast<int>(points.size());
    ASSERT_TRUE(CloseSearchAreaCore(s));
}

class MessageLog : public MessageReporter {
public:
    MessageLog() { SetMessageReporter(this); }
    ~MessageLog() override { SetMessageReporter(nullptr); }
    void Report(std::string_view text, std::string_view caption) override
    {
        messages.emplace_back(std::string(text), std::string(caption));
    }
    std::vector<std::pair<std::string, std::string>> messages;
};

inline void ExpectSameSet(const RegionSet& a, const RegionSet& b, std::size_t pixels,
                          const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(a.labelMap == nullptr, b.labelMap == nullptr);
    if (a.labelMap) {
        for (std::size_t i = 0; i < pixels; ++i)
            ASSERT_EQ(a.labelMap[i], b.labelMap[i]) << "pixel " << i;
    }
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.selected, b.selected);
    ASSERT_EQ(a.pixelCount, b.pixelCount);
    ASSERT_EQ(a.meanGray, b.meanGray);
    for (int i = 0; i < a.Capacity(); ++i)
        ASSERT_EQ(a.position[i], b.position[i]) << "slot " << i;
}

// Everything either engine writes: both result sets and the area's pixel count.
inline void ExpectSameResults(const AnalysisState& a, const AnalysisState& b)
{
    ASSERT_EQ(a.PixelCount(), b.PixelCount());
    ExpectSameSet(a.m_manual, b.m_manual, a.PixelCount(), "m_manual");
    ExpectSameSet(a.m_auto, b.m_auto, a.PixelCount(), "m_auto");
    EXPECT_EQ(a.m_areaPixelCount, b.m_areaPixelCount);
}

inline void ExpectSameSurface(const Surface& a, const Surface& b)
{
    ASSERT_EQ(a.bits.size(), b.bits.size());
    for (std::size_t i = 0; i < a.bits.size(); ++i)
        ASSERT_EQ(a.bits[i], b.bits[i]) << "pixel " << i;
}

// A random image of a few colours in patches (rectangles and discs over a background) with
// some noise, so that windows catch connected regions of all sizes.
struct RandomImage {
    std::vector<Rgb> palette;
    std::vector<int> index;
    int width = 0;
    int height = 0;

    RandomImage(std::mt19937& rng, int w, int h) : index(static_cast<std::size_t>(w) * h), width(w), height(h)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        const int colours = std::uniform_int_distribution<int>(1, 5)(rng);
        const Rgb base{byte(rng), byte(rng), byte(rng)};
        for (int k = 0; k < colours; ++k) {
            // Neighbouring shades as well as unrelated colours.
            if (k > 0 && rng() % 2)
                palette.push_back({std::clamp(base.r + byte(rng) % 41 - 20, 0, 255),
                                   std::clamp(base.g + byte(rng) % 41 - 20, 0, 255),
                                   std::clamp(base.b + byte(rng) % 41 - 20, 0, 255)});
            else
                palette.push_back({byte(rng), byte(rng), byte(rng)});
        }
        const int shapes = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < shapes; ++k) {
            const int c = static_cast<int>(rng() % palette.size());
            const int cx = static_cast<int>(rng() % w);
            const int cy = static_cast<int>(rng() % h);
            const int rx = 1 + static_cast<int>(rng() % (w / 2 + 1));
            const int ry = 1 + static_cast<int>(rng() % (h / 2 + 1));
            const bool disc = rng() % 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double dx = double(x - cx) / rx;
                    const double dy = double(y - cy) / ry;
                    const bool in = disc ? dx * dx + dy * dy <= 1.0
                                         : std::abs(x - cx) <= rx && std::abs(y - cy) <= ry;
                    if (in)
                        index[static_cast<std::size_t>(y) * w + x] = c;
                }
        }
        const int noise = static_cast<int>(rng() % (w * h / 4 + 1));
        for (int k = 0; k < noise; ++k)
            index[rng() % index.size()] = static_cast<int>(rng() % palette.size());
    }
    Rgb operator()(int x, int y) const
    {
        return palette[static_cast<std::size_t>(index[static_cast<std::size_t>(y) * width + x])];
    }
};

// 0 .. 8 control points inside the image interior, in any order (crossing curves included).
inline std::vector<Point> RandomPoints(std::mt19937& rng, int width, int height)
{
    std::vector<Point> points;
    if (width < 3 || height < 3)
        return points;
    const int n = static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k)
        points.push_back({1 + static_cast<int>(rng() % (width - 2)),
                          1 + static_cast<int>(rng() % (height - 2))});
    return points;
}

// A white image whose grey total passes 2^31 within one region (3000 x 3000 of grey 255 add up
// to 2.3e9), optionally sprinkled with (63, 63, 63), a grey that the automatic order puts just
// below 63 and so sends the automatic engine to its exact sum.
struct BrightImage {
    static constexpr int kSize = 3000;
    bool sprinkled = false;
    Rgb operator()(int x, int y) const
    {
        if (sprinkled && (7 * x + 13 * y) % 997 == 0)
            return {63, 63, 63};
        return {255, 255, 255};
    }
};

} // namespace enginetest
