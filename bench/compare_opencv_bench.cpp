// The whole count from file to regions, side by side with OpenCV's inRange followed by
// connectedComponentsWithStats (4-way) on the same image, colour window and size limits.
// Decoding the file counts on both sides. Built only where OpenCV is installed.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>

#include "core/state/analysis_state.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/primitives.h"
#include "core/image/image_file.h"

namespace {

constexpr int kStain[3] = {150, 60, 160};
constexpr int kOffset = 40;
constexpr int kMinCount = 10;
constexpr int kMaxCount = 10000;

// Discs of a stain colour with noise on a light background, about one cell per 2000 pixels,
// written as a 24-bit BMP.
QString WriteCellImage(const QString& folder, int side)
{
    const QString path = folder + QStringLiteral("/cells_%1.bmp").arg(side);
    if (QFile::exists(path))
        return path;
    QImage image(side, side, QImage::Format_RGB888);
    std::mt19937 rng(static_cast<unsigned>(side));
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            line[3 * x] = static_cast<uchar>(235 + noise(rng));
            line[3 * x + 1] = static_cast<uchar>(228 + noise(rng));
            line[3 * x + 2] = static_cast<uchar>(225 + noise(rng));
        }
    }
    const long cells = static_cast<long>(side) * side / 2000;
    std::uniform_int_distribution<int> pos(16, side - 17);
    std::uniform_int_distribution<int> radius(6, 14);
    for (long i = 0; i < cells; ++i) {
        const int cx = pos(rng), cy = pos(rng), r = radius(rng);
        for (int y = cy - r; y <= cy + r; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = cx - r; x <= cx + r; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                for (int c = 0; c < 3; ++c)
                    line[3 * x + c] = static_cast<uchar>(kStain[c] + noise(rng));
            }
        }
    }
    image.save(path, "BMP");
    return path;
}

const QString& Folder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

class Host : public AutoRunHost {
public:
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = lowG = lowB = -kOffset;
        highR = highG = highB = kOffset;
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = kMaxCount;
        minCount = kMinCount;
    }
    COLORREF GetFillColor() override { return MakeColorRef(255, 0, 0); }
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

void BM_Ostrana(benchmark::State& st)
{
    const QString path = WriteCellImage(Folder(), static_cast<int>(st.range(0)));
    int regions = 0;
    double loadSeconds = 0;
    double runSeconds = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        DecodedImage image;
        if (image::ReadImageFile(QFile::encodeName(path).toStdString(), image).outcome != LoadOutcome::Loaded) {
            st.SkipWithError("load failed");
            return;
        }
        AnalysisState state;
        state.m_width = image.width;
        state.m_height = image.height;
        state.m_red = std::move(image.red);
        state.m_green = std::move(image.green);
        state.m_blue = std::move(image.blue);
        state.m_manual.labelMap = std::move(image.manualLabels);
        state.m_auto.labelMap = std::move(image.autoLabels);
        state.m_imageLoaded = true;
        state.m_mode = MODE_AUTO;
        state.m_targetColor = {kStain[0], kStain[1], kStain[2]};
        PixelSurface surface;
        surface.bits = image.bitmap.get();
        surface.width = image.width;
        surface.height = image.height;
        surface.stride = image.width;
        Host host;
        AutoEngine engine;
        const auto loaded = std::chrono::steady_clock::now();
        engine.Run(state, host, surface);
        regions = state.m_auto.count;
        benchmark::DoNotOptimize(regions);
        const auto counted = std::chrono::steady_clock::now();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        runSeconds += std::chrono::duration<double>(counted - loaded).count();
    }
    // The two parts of the whole: the load (file to planes) and the automatic run.
    st.counters["load_ms"] = benchmark::Counter(loadSeconds * 1e3, benchmark::Counter::kAvgIterations);
    st.counters["run_ms"] = benchmark::Counter(runSeconds * 1e3, benchmark::Counter::kAvgIterations);
    st.counters["regions"] = regions;
    st.counters["Mpx"] = static_cast<double>(st.range(0) * st.range(0)) / 1e6;
}

void BM_OpenCV(benchmark::State& st)
{
    const QString path = WriteCellImage(Folder(), static_cast<int>(st.range(0)));
    int regions = 0;
    for (auto _ : st) {
        const cv::Mat bgr = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
        if (bgr.empty()) {
            st.SkipWithError("imread failed");
            return;
        }
        const cv::Scalar lo(std::max(0, kStain[2] - kOffset), std::max(0, kStain[1] - kOffset),
                            std::max(0, kStain[0] - kOffset));
        const cv::Scalar hi(std::min(255, kStain[2] + kOffset), std::min(255, kStain[1] + kOffset),
                            std::min(255, kStain[0] + kOffset));
        cv::Mat mask, labels, stats, centroids;
        cv::inRange(bgr, lo, hi, mask);
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
        regions = 0;
        for (int i = 1; i < n; ++i) {
            const int area = stats.at<int>(i, cv::CC_STAT_AREA);
            if (area >= kMinCount && area <= kMaxCount)
                ++regions;
        }
        benchmark::DoNotOptimize(regions);
    }
    st.counters["regions"] = regions;
    st.counters["Mpx"] = static_cast<double>(st.range(0) * st.range(0)) / 1e6;
}

} // namespace

BENCHMARK(BM_Ostrana)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
