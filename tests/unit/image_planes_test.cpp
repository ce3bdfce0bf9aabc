#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/image/image_planes.h"

namespace {

// Where the samples of one image lie: the offset of pixel (0, 0)'s red sample in the buffer and
// the steps of a row, a pixel and a sample, in bytes.
struct Layout {
    const char* name;
    std::ptrdiff_t origin;
    std::ptrdiff_t rowStep;
    std::ptrdiff_t pixelStep;
    std::ptrdiff_t sampleStep;
    std::size_t bytes;
};

// The layouts NumPy gives an (H, W, 3) array of bytes: C order, Fortran order, a crop of a
// wider image, the rows upside down, the channels reversed (BGR read as RGB), four bytes a
// pixel, and one row repeated (a broadcast).
std::vector<Layout> LayoutsOf(int width, int height)
{
    const std::ptrdiff_t w = width, h = height;
    return {
        {"C order", 0, 3 * w, 3, 1, static_cast<std::size_t>(3 * w * h)},
        {"Fortran order", 0, 1, h, h * w, static_cast<std::size_t>(3 * w * h)},
        {"crop", 3 * (2 * (w + 5) + 3), 3 * (w + 5), 3, 1, static_cast<std::size_t>(3 * (w + 5) * (h + 4))},
        {"rows reversed", 3 * w * (h - 1), -3 * w, 3, 1, static_cast<std::size_t>(3 * w * h)},
        {"channels reversed", 2, 3 * w, 3, -1, static_cast<std::size_t>(3 * w * h)},
        {"four bytes a pixel", 1, 4 * w, 4, 1, static_cast<std::size_t>(4 * w * h)},
        {"one row repeated", 0, 0, 3, 1, static_cast<std::size_t>(3 * w)},
    };
}

void ExpectSameBuffer(const void* got, const void* want, std::size_t bytes, const std::string& what)
{
    ASSERT_EQ(got == nullptr, want == nullptr) << what;
    if (want) {
        EXPECT_EQ(std::memcmp(got, want, bytes), 0) << what;
    }
}

// The whole image stored at once on the cores equals, buffer for buffer and byte for byte, the
// image stored pixel by pixel into buffers made and filled by AllocateDecoded, for every layout,
// every choice of buffers and sizes around the parts the rows are cut into.
TEST(StoreImageRgb, EqualsThePixelByPixelStoreInEveryLayout)
{
    std::mt19937 rng(41);
    const int sizes[][2] = {{1, 1}, {1, 9}, {17, 1}, {5, 3}, {640, 700}, {3001, 117}, {257, 2100}};
    const image::BufferPlan plans[] = {{false, false, false}, {true, true, true}, {false, true, false},
                                       {true, false, true}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (const Layout& layout : LayoutsOf(width, height)) {
            std::vector<std::uint8_t> samples(layout.bytes);
            std::uniform_int_distribution<int> byte(0, 255);
            for (std::uint8_t& s : samples)
                s = static_cast<std::uint8_t>(byte(rng));
            const std::uint8_t* origin = samples.data() + layout.origin;
            // Every choice of buffers on the small images; none and all of them on the large.
            for (const image::BufferPlan& plan : n > 100000 ? std::vector(plans, plans + 2) : std::vector(plans, plans + 4)) {
                const image::BufferPlanScope scope(plan);
                DecodedImage want;
                ASSERT_TRUE(image::AllocateDecoded(want, width, height));
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const std::uint8_t* p = origin + y * layout.rowStep + x * layout.pixelStep;
                        image::StorePixel(want, static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                    static_cast<std::size_t>(x),
                                          p[0], p[layout.sampleStep], p[2 * layout.sampleStep]);
                    }
                }
                DecodedImage got;
                ASSERT_TRUE(image::AllocateDecodedUnfilled(got, width, height));
                image::StoreImageRgb(got, origin, layout.rowStep, layout.pixelStep, layout.sampleStep);
                const std::string what = std::string(layout.name) + " " + std::to_string(width) + "x" +
                                         std::to_string(height) + (plan.offscreenImage ? " image" : "") +
                                         (plan.manualLabels ? " manual" : "") + (plan.autoLabels ? " auto" : "");
                ExpectSameBuffer(got.red.get(), want.red.get(), n, what + ": red");
                ExpectSameBuffer(got.green.get(), want.green.get(), n, what + ": green");
                ExpectSameBuffer(got.blue.get(), want.blue.get(), n, what + ": blue");
                ExpectSameBuffer(got.bitmap.get(), want.bitmap.get(), 4 * n, what + ": image");
                ExpectSameBuffer(got.manualLabels.get(), want.manualLabels.get(), 4 * n, what + ": manual map");
                ExpectSameBuffer(got.autoLabels.get(), want.autoLabels.get(), 4 * n, what + ": auto map");
            }
        }
    }
}

} // namespace
