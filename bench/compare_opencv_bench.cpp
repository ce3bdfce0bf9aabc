// The whole count from file to regions, side by side with OpenCV's imread, inRange and
// connectedComponentsWithStats (4-way) on the same image, colour window and size limits.
//
// Our side is what a user's `ostrana-cli auto FILE --target ...` does for one image: the
// options parsed as the program parses them, then cli::RunImage (file -> planes -> Workflow ->
// the table's text), with the heap set as the program sets it, so that the images after the
// first reuse the pages of the one before (a batch of one process). Built only where OpenCV is
// installed; OpenCV is used by the benchmarks alone.
//
// The program also runs as a plain command, for timing whole processes side by side:
//   compare_opencv_bench --write-cells SIDE PATH    writes the synthetic image
//   compare_opencv_bench --opencv PATH...           counts each file with OpenCV, one line each
//   compare_opencv_bench --cells SIDE               prints where the benchmark's image lies
// ostrana-cli's equivalent of --opencv: auto PATH --target 150,60,160 --low -40,-40,-40
//   --high 40,40,40 --min 10 --max 10000.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_job.h"
#include "cli/cli_options.h"

namespace {

constexpr int kStain[3] = {150, 60, 160};
constexpr int kOffset = 40;
constexpr int kMinCount = 10;
constexpr int kMaxCount = 10000;

void PutLe(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Discs of a stain colour with noise on a light background, about one cell per 2000 pixels,
// written as a bottom-up 24-bit BMP.
bool WriteCellImage(const std::string& path, int side)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(side) * 3 + 3) / 4 * 4;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(side);
    std::vector<unsigned char> file(54 + dataBytes);
    file[0] = 'B';
    file[1] = 'M';
    PutLe(file, 2, static_cast<std::uint32_t>(file.size()), 4);
    PutLe(file, 10, 54, 4);
    PutLe(file, 14, 40, 4);
    PutLe(file, 18, static_cast<std::uint32_t>(side), 4);
    PutLe(file, 22, static_cast<std::uint32_t>(side), 4);
    PutLe(file, 26, 1, 2);
    PutLe(file, 28, 24, 2);
    PutLe(file, 34, static_cast<std::uint32_t>(dataBytes), 4);
    // Image row y is file row side - 1 - y; BGR bytes.
    auto at = [&](int x, int y) {
        return 54 + rowBytes * static_cast<std::size_t>(side - 1 - y) + 3 * static_cast<std::size_t>(x);
    };
    std::mt19937 rng(static_cast<unsigned>(side));
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t p = at(x, y);
            file[p + 2] = static_cast<unsigned char>(235 + noise(rng));
            file[p + 1] = static_cast<unsigned char>(228 + noise(rng));
            file[p] = static_cast<unsigned char>(225 + noise(rng));
        }
    const long cells = static_cast<long>(side) * side / 2000;
    std::uniform_int_distribution<int> pos(16, side - 17);
    std::uniform_int_distribution<int> radius(6, 14);
    for (long i = 0; i < cells; ++i) {
        const int cx = pos(rng), cy = pos(rng), r = radius(rng);
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                const std::size_t p = at(x, y);
                for (int c = 0; c < 3; ++c)
                    file[p + 2 - static_cast<std::size_t>(c)] = static_cast<unsigned char>(kStain[c] + noise(rng));
            }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

std::string CellImage(int side)
{
    const auto folder = std::filesystem::temp_directory_path() / "ostrana_compare_bench";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / ("cells_" + std::to_string(side) + ".bmp")).string();
    if (!std::filesystem::exists(path))
        WriteCellImage(path, side);
    return path;
}

// The regions OpenCV finds with the same window and limits; -1 when the file is not read.
int OpenCvCount(const std::string& path)
{
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return -1;
    const cv::Scalar lo(std::max(0, kStain[2] - kOffset), std::max(0, kStain[1] - kOffset),
                        std::max(0, kStain[0] - kOffset));
    const cv::Scalar hi(std::min(255, kStain[2] + kOffset), std::min(255, kStain[1] + kOffset),
                        std::min(255, kStain[0] + kOffset));
    cv::Mat mask, labels, stats, centroids;
    cv::inRange(bgr, lo, hi, mask);
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
    int regions = 0;
    for (int i = 1; i < n; ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (area >= kMinCount && area <= kMaxCount)
            ++regions;
    }
    return regions;
}

cli::Options OstranaOptions(const std::string& path, const char* table)
{
    const std::string offsetLow = std::to_string(-kOffset);
    const std::string offsetHigh = std::to_string(kOffset);
    const std::vector<std::string> args = {
        "auto",       path,
        "--target",   std::to_string(kStain[0]) + "," + std::to_string(kStain[1]) + "," + std::to_string(kStain[2]),
        "--low",      offsetLow + "," + offsetLow + "," + offsetLow,
        "--high",     offsetHigh + "," + offsetHigh + "," + offsetHigh,
        "--min",      std::to_string(kMinCount),
        "--max",      std::to_string(kMaxCount),
        "--table",    table,
        "--jobs",     "1"};
    cli::Options options;
    std::string error;
    if (!cli::ParseCommandLine(args, options, error))
        std::fprintf(stderr, "compare_opencv_bench: %s\n", error.c_str());
    return options;
}

void Ostrana(benchmark::State& st, const char* table)
{
    const std::string path = CellImage(static_cast<int>(st.range(0)));
    const cli::Options options = OstranaOptions(path, table);
    // ostrana-cli's heap settings, as its main makes them.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    long lines = 0;
    for (auto _ : st) {
        cli::JobOutput out;
        cli::RunImage(options, path, out);
        if (out.status != cli::kExitOk) {
            st.SkipWithError("ostrana-cli's run failed");
            return;
        }
        lines = static_cast<long>(std::count(out.records.begin(), out.records.end(), '\n'));
        benchmark::DoNotOptimize(lines);
    }
    if (std::string(table) == "regions")
        st.counters["regions"] = static_cast<double>(lines); // one line a region (the header is the batch's)
    st.counters["s_per_px"] = benchmark::Counter(static_cast<double>(st.range(0) * st.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_Ostrana(benchmark::State& st) { Ostrana(st, "regions"); }
void BM_OstranaSummary(benchmark::State& st) { Ostrana(st, "summary"); }

void BM_OpenCV(benchmark::State& st)
{
    const std::string path = CellImage(static_cast<int>(st.range(0)));
    int regions = 0;
    for (auto _ : st) {
        regions = OpenCvCount(path);
        if (regions < 0) {
            st.SkipWithError("imread failed");
            return;
        }
        benchmark::DoNotOptimize(regions);
    }
    st.counters["regions"] = regions;
    st.counters["s_per_px"] = benchmark::Counter(static_cast<double>(st.range(0) * st.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

} // namespace

// OpenCV first, with the heap as any program has it; then ours, which sets the heap as
// ostrana-cli's main does (for the rest of the process).
BENCHMARK(BM_OpenCV)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
// The time per pixel from 1 to 100 megapixels (sides 1024 .. 10240).
BENCHMARK(BM_OpenCV)->Name("BM_OpenCVScale")->Arg(2048)->Arg(5792)->Arg(10240)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ostrana)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OstranaSummary)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ostrana)->Name("BM_OstranaScale")->Arg(2048)->Arg(5792)->Arg(10240)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--write-cells")
        return WriteCellImage(args[2], std::atoi(args[1].c_str())) ? 0 : 1;
    if (args.size() == 2 && args[0] == "--cells") {
        std::printf("%s\n", CellImage(std::atoi(args[1].c_str())).c_str());
        return 0;
    }
    if (args.size() >= 2 && args[0] == "--opencv") {
        int status = 0;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const int regions = OpenCvCount(args[i]);
            std::printf("%s\t%d\n", args[i].c_str(), regions);
            status |= regions < 0;
        }
        return status;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
