// Region files: the outlines of a 4096² label map of 8000 cells traced, written as an ImageJ ROI
// set and as GeoJSON, and read back; one polygon of 10 000 vertices read from GeoJSON and made
// pixels; many shapes over one another made pixels; a label image of millions of values. Run
// from a Release build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/region_import.h"
#include "core/exchange/roi_set.h"

namespace {

constexpr int kSize = 4096;

// 8000 round cells of radius 12 to 20 on a 4096² map, numbered by their first pixel.
struct Cells {
    std::vector<int> labels;
    int count = 0;
    std::vector<std::uint8_t> r, g, b;
};

const Cells& CellMap()
{
    static const Cells cells = [] {
        Cells c;
        const std::size_t n = std::size_t(kSize) * kSize;
        c.labels.assign(n, -1);
        c.r.resize(n);
        c.g.resize(n);
        c.b.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            c.r[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
            c.g[i] = static_cast<std::uint8_t>(i * 40503u >> 8);
            c.b[i] = static_cast<std::uint8_t>(i * 977u);
        }
        std::mt19937 rng(5);
        std::vector<int> raw(n, -1);
        for (int k = 0; k < 8000; ++k) {
            const int cx = 20 + static_cast<int>(rng() % (kSize - 40)), cy = 20 + static_cast<int>(rng() % (kSize - 40));
            const int rad = 12 + static_cast<int>(rng() % 9);
            for (int y = cy - rad; y <= cy + rad; ++y)
                for (int x = cx - rad; x <= cx + rad; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                        raw[std::size_t(y) * kSize + x] = k;
        }
        std::vector<int> number(8000, -1);
        for (std::size_t i = 0; i < n; ++i)
            if (raw[i] >= 0) {
                int& num = number[static_cast<std::size_t>(raw[i])];
                if (num < 0)
                    num = c.count++;
                c.labels[i] = num;
            }
        return c;
    }();
    return cells;
}

std::string TempPath(const char* name)
{
    static const std::string dir = [] {
        char d[] = "/tmp/ostrana-exchange-bench-XXXXXX";
        return std::string(mkdtemp(d));
    }();
    return dir + "/" + name;
}

void BM_TraceOutlines(benchmark::State& state)
{
    const Cells& c = CellMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::TraceOutlines(c.labels.data(), kSize, kSize, c.count));
    state.counters["regions"] = c.count;
}
BENCHMARK(BM_TraceOutlines)->Unit(benchmark::kMillisecond);

void BM_WriteRoiSet(benchmark::State& state)
{
    const Cells& c = CellMap();
    const auto outlines = exchange::TraceOutlines(c.labels.data(), kSize, kSize, c.count);
    std::string error;
    for (auto _ : state)
        exchange::WriteRoiSet(TempPath("RoiSet.zip"), outlines, error);
}
BENCHMARK(BM_WriteRoiSet)->Unit(benchmark::kMillisecond);

void BM_ImportRoiSet(benchmark::State& state)
{
    const Cells& c = CellMap();
    const auto outlines = exchange::TraceOutlines(c.labels.data(), kSize, kSize, c.count);
    std::string error;
    exchange::WriteRoiSet(TempPath("RoiSet.zip"), outlines, error);
    for (auto _ : state) {
        exchange::ImportedRegions regions;
        exchange::ImportRegionFile(TempPath("RoiSet.zip"), kSize, kSize, c.r.data(), c.g.data(), c.b.data(), regions,
                                   error);
        benchmark::DoNotOptimize(regions.count);
    }
}
BENCHMARK(BM_ImportRoiSet)->Unit(benchmark::kMillisecond);

void BM_ImportGeoJson(benchmark::State& state)
{
    const Cells& c = CellMap();
    const auto outlines = exchange::TraceOutlines(c.labels.data(), kSize, kSize, c.count);
    const std::string text = exchange::GeoJsonOf(outlines, {}, {});
    FILE* f = std::fopen(TempPath("cells.geojson").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string error;
    for (auto _ : state) {
        exchange::ImportedRegions regions;
        exchange::ImportRegionFile(TempPath("cells.geojson"), kSize, kSize, c.r.data(), c.g.data(), c.b.data(),
                                   regions, error);
        benchmark::DoNotOptimize(regions.count);
    }
}
BENCHMARK(BM_ImportGeoJson)->Unit(benchmark::kMillisecond);

// One wobbly polygon of 10 000 vertices over about a third of an image of side state.range(0),
// parsed, filled and measured.
void BM_ImportPolygon10k(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const double scale = side / 2048.0;
    std::string text = "{\"type\":\"Polygon\",\"coordinates\":[[";
    for (int i = 0; i <= 10000; ++i) {
        const double a = 2 * M_PI * (i % 10000) / 10000;
        const double r = scale * (700 + 200 * std::sin(37 * a));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s[%.3f,%.3f]", i ? "," : "", side / 2 + r * std::cos(a), side / 2 + r * std::sin(a));
        text += buf;
    }
    text += "]]}";
    const std::string path = TempPath("polygon.geojson");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const std::size_t n = std::size_t(side) * side;
    std::vector<std::uint8_t> planes(n);
    for (std::size_t i = 0; i < n; ++i)
        planes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    std::string error;
    for (auto _ : state) {
        exchange::ImportedRegions regions;
        exchange::ImportRegionFile(path, side, side, planes.data(), planes.data(), planes.data(), regions, error);
        benchmark::DoNotOptimize(regions.count);
        state.counters["pixels"] = regions.count ? regions.pixelCount[0] : 0;
    }
}
BENCHMARK(BM_ImportPolygon10k)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// state.range(0) shapes, each over the whole of a 1024² image, made pixels: each pixel is
// claimed once, by the first, the others' spans meet the one run of each row.
void BM_ClaimOverlappingShapes(benchmark::State& state)
{
    constexpr int side = 1024;
    exchange::ShapeFile file;
    exchange::ShapeRegion whole;
    whole.polygons.push_back({{{-5, -5}, {side + 5, -5}, {side + 5, side + 5}, {-5, side + 5}}});
    file.regions.assign(static_cast<std::size_t>(state.range(0)), whole);
    const std::vector<std::uint8_t> planes(std::size_t(side) * side, 90);
    for (auto _ : state) {
        exchange::ImportedRegions regions;
        exchange::RegionsFromShapes(file, side, side, planes.data(), planes.data(), planes.data(), regions);
        benchmark::DoNotOptimize(regions.count);
    }
}
BENCHMARK(BM_ClaimOverlappingShapes)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// A label image of 2048² pixels each of its own value (4 million regions, of which the results
// hold the first 9999) made regions.
void BM_LabelImageOfMillionsOfValues(benchmark::State& state)
{
    constexpr int side = 2048;
    std::vector<std::uint32_t> values(std::size_t(side) * side);
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint32_t>(i + 1);
    std::shuffle(values.begin(), values.end(), rng);
    const std::vector<std::uint8_t> planes(values.size(), 90);
    for (auto _ : state) {
        exchange::ImportedRegions regions;
        exchange::RegionsFromValues(values, side, side, planes.data(), planes.data(), planes.data(), regions);
        benchmark::DoNotOptimize(regions.count);
    }
}
BENCHMARK(BM_LabelImageOfMillionsOfValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
