// Opening a bitmap file: the whole load (file to planes, label maps and off-screen image) by
// our decoder, with one worker thread and with the default number, and Qt's decoding alone
// for scale.
//
// The files are written once into <temp>/ostrana_loader_bench and kept, so that a run of one
// benchmark in a fresh process measures a first load there, e.g.
//   loader_bench --benchmark_filter='BM_FirstLoad/side:4096/bits:24/huge:1/'
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdint>

#include "core/state/buffers.h"
#include "core/image/decoders.h"
#include "core/image/image_file.h"

namespace {

// A 24- or 32-bit bottom-up bitmap of side x side with varied pixels.
std::string BenchFile(int side, int bits)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/ostrana_loader_bench");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/cells_%1_%2.bmp").arg(side).arg(bits);
    if (QFile::exists(path))
        return QFile::encodeName(path).toStdString();
    const std::int64_t stride = (static_cast<std::int64_t>(side) * bits + 31) / 32 * 4;
    const std::int64_t dataBytes = stride * side;
    QByteArray file(static_cast<qsizetype>(54 + dataBytes), '\0');
    auto put = [&](int at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(side), 4);
    put(22, static_cast<std::uint32_t>(side), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bits), 2);
    std::uint32_t seed = static_cast<std::uint32_t>(side * 31 + bits);
    char* data = file.data() + 54;
    for (std::int64_t y = 0; y < side; ++y) {
        char* row = data + y * stride;
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool cell = ((x / 24 + y / 24) % 7) == 0;
            char* p = row + static_cast<std::int64_t>(x) * (bits / 8);
            p[0] = static_cast<char>(cell ? 160 + (seed >> 29) : 225 + (seed >> 28));
            p[1] = static_cast<char>(cell ? 60 + (seed >> 26 & 7) : 228 + (seed >> 25 & 7));
            p[2] = static_cast<char>(cell ? 150 + (seed >> 23 & 7) : 235 + (seed >> 22 & 7));
            if (bits == 32)
                p[3] = static_cast<char>(seed >> 24);
        }
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return std::string();
    return QFile::encodeName(path).toStdString();
}

void SetCounters(benchmark::State& st)
{
    st.counters["Mpx"] = static_cast<double>(st.range(0) * st.range(0)) / 1e6;
}

// The whole load as the program does it; range(2): worker threads (0 = default), range(3):
// buffers advised into huge pages or not.
void BM_Load(benchmark::State& st)
{
    const std::string path = BenchFile(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    image::SetBitmapLoaderThreads(static_cast<int>(st.range(2)));
    buffers::SetHugePagesAdvised(st.range(3) != 0);
    for (auto _ : st) {
        DecodedImage image;
        if (image::ReadImageFile(path, image).outcome != LoadOutcome::Loaded) {
            st.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.red.get());
    }
    image::SetBitmapLoaderThreads(0);
    buffers::SetHugePagesAdvised(true);
    SetCounters(st);
}

// The load as ostrana-cli does it for a run: the planes alone, no off-screen image or label
// maps (24-bit rows then go straight into the planes); range(1): worker threads (0 = default).
void BM_LoadPlanesOnly(benchmark::State& st)
{
    const std::string path = BenchFile(static_cast<int>(st.range(0)), 24);
    image::SetBitmapLoaderThreads(static_cast<int>(st.range(1)));
    image::DecodeOptions options;
    options.offscreenImage = false;
    options.manualLabels = false;
    options.autoLabels = false;
    for (auto _ : st) {
        DecodedImage image;
        if (image::ReadImageFile(path, image, options).outcome != LoadOutcome::Loaded) {
            st.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.red.get());
    }
    image::SetBitmapLoaderThreads(0);
    st.counters["Mpx"] = static_cast<double>(st.range(0) * st.range(0)) / 1e6;
}

// Qt's decoding into a QImage, nothing else.
void BM_QtDecodeOnly(benchmark::State& st)
{
    const std::string path = BenchFile(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    QImageReader::setAllocationLimit(0);
    for (auto _ : st) {
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)), "bmp");
        QImage image;
        if (!reader.read(&image)) {
            st.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(st);
}

// One load only: run alone in a fresh process to see the first load's cost; range(2): huge
// pages advised or not.
void BM_FirstLoad(benchmark::State& st)
{
    const std::string path = BenchFile(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    buffers::SetHugePagesAdvised(st.range(2) != 0);
    for (auto _ : st) {
        DecodedImage image;
        if (image::ReadImageFile(path, image).outcome != LoadOutcome::Loaded) {
            st.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.red.get());
    }
    SetCounters(st);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int side : {1024, 4096, 8192})
        for (int bits : {24, 32})
            b->Args({side, bits, 0, 1});
    for (int side : {1024, 4096, 8192}) {
        b->Args({side, 24, 1, 1}); // one thread
        b->Args({side, 24, 0, 0}); // 4 KiB pages
    }
}

void FirstLoadSizes(benchmark::internal::Benchmark* b)
{
    for (int side : {1024, 4096, 8192, 10000})
        for (int huge : {1, 0})
            b->Args({side, 24, huge});
}

} // namespace

BENCHMARK(BM_Load)
    ->Apply(Sizes)
    ->ArgNames({"side", "bits", "threads", "huge"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadPlanesOnly)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->ArgNames({"side", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QtDecodeOnly)
    ->Args({1024, 24})
    ->Args({4096, 24})
    ->Args({8192, 24})
    ->ArgNames({"side", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstLoad)
    ->Apply(FirstLoadSizes)
    ->ArgNames({"side", "bits", "huge"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
