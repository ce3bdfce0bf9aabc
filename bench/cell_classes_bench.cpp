// Classes of cells on a 4096² image of 8000 cells held as Mode 2's results: one region given
// another class (what the keys 1 .. 9 do: the class set, the region repainted, the pages told),
// and a new list of classes, which repaints every region. Run from a Release build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/workflow/workflow.h"

namespace {

// Times two changes of cell classes through Workflow, on regions drawn and numbered here rather
// than found by a recognition run. Both benchmarks share one fixture, built before the timed loop
// of whichever asks for it first. They alter its classes in place, so the later one starts from
// what the earlier one left.
constexpr int kSize = 4096;

// Gives the repaint real memory to write to, without a window. The surface points into m_bits, so
// it is valid only while this object lives.
class SurfaceDisplay final : public ImageDisplay {
public:
    SurfaceDisplay() : m_bits(std::size_t(kSize) * kSize, 0xFFFFFFFFu) {}
    void AdoptImage(DecodedImage&) override {}
    PixelSurface Surface() override { return {m_bits.data(), kSize, kSize, kSize}; }
    bool ShownColor(int, int, COLORREF&) override { return false; }
    void Invalidate() override {}

private:
    std::vector<std::uint32_t> m_bits;
};

struct Held {
    AnalysisState state;
    SurfaceDisplay display;
    Workflow flow{state};
    int count = 0;

    Held()
    {
        const std::size_t n = std::size_t(kSize) * kSize;
        state.m_width = state.m_height = kSize;
        state.m_red.reset(new std::uint8_t[n]());
        state.m_green.reset(new std::uint8_t[n]());
        state.m_blue.reset(new std::uint8_t[n]());
        state.m_imageLoaded = true;
        state.m_mode = MODE_AUTO;
        flow.SetDisplay(&display);
        // 8000 round cells of radius 12 to 20, numbered by their first pixel.
        std::vector<int> raw(n, -1), labels(n, -1), number(8000, -1);
        std::mt19937 rng(5);
        for (int k = 0; k < 8000; ++k) {
            // Centres run from 20 to 4075 and the radius is at most 20, so a disc stays within 0
            // to 4095 and needs no clipping.
            const int cx = 20 + static_cast<int>(rng() % (kSize - 40)), cy = 20 + static_cast<int>(rng() % (kSize - 40));
            const int rad = 12 + static_cast<int>(rng() % 9);
            for (int y = cy - rad; y <= cy + rad; ++y)
                for (int x = cx - rad; x <= cx + rad; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                        raw[std::size_t(y) * kSize + x] = k;
        }
        std::vector<int> pixels;
        std::vector<Point> position;
        for (std::size_t i = 0; i < n; ++i)
            if (raw[i] >= 0) {
                // A later disc overwrites an earlier one; a fully covered disc has no pixel left
                // here, so count can end below 8000.
                int& num = number[static_cast<std::size_t>(raw[i])];
                if (num < 0) {
                    num = count++;
                    pixels.push_back(0);
                    position.push_back({static_cast<int>(i % kSize), static_cast<int>(i / kSize)});
                }
                labels[i] = num;
                ++pixels[static_cast<std::size_t>(num)];
            }
        const std::vector<int> means(static_cast<std::size_t>(count), 0);
        flow.InstallAutoRegions(labels.data(), count, pixels.data(), position.data(), means.data());
    }
};

Held& Results()
{
    static Held held;
    return held;
}

void BM_SetRegionClass(benchmark::State& state)
{
    Held& h = Results();
    int k = 0;
    for (auto _ : state) {
        const int region = (k * 7919) % h.count;
        // Choosing the class from the region's current one makes each call a real change, even
        // when a region comes round again.
        h.flow.SetRegionClass({region}, h.state.m_auto.regionClass[static_cast<std::size_t>(region)] == 0 ? 1 : 0);
        ++k;
    }
    state.counters["regions"] = h.count;
}
BENCHMARK(BM_SetRegionClass)->Unit(benchmark::kMillisecond);

void BM_SetCellClasses(benchmark::State& state)
{
    Held& h = Results();
    int k = 0;
    for (auto _ : state) {
        std::vector<CellClass> classes = DefaultCellClasses();
        // Blue cycles through 200 to 249, so two lists in a row differ.
        classes[1].color = MakeColorRef(0, 0, 200 + (k++ % 50));
        h.flow.SetCellClasses(std::move(classes));
    }
}
BENCHMARK(BM_SetCellClasses)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
