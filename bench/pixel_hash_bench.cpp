// The pixel hash of ostrana-cli info (FNV-1a 64 over R, G, B of each pixel) at 4096 x 4096:
// the byte-by-byte chain against the chunked form on 1 .. all threads, with the low bytes in
// SSE2 (wide:0) or AVX2 (wide:1) registers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "core/results/pixel_hash.h"
#include "core/state/parallel.h"

namespace {

constexpr std::size_t kPixels = std::size_t(4096) * 4096;

struct Planes {
    std::unique_ptr<std::uint8_t[]> r{new std::uint8_t[kPixels]}, g{new std::uint8_t[kPixels]},
        b{new std::uint8_t[kPixels]};
    Planes()
    {
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < kPixels; ++i) {
            const std::uint32_t v = rng();
            r[i] = static_cast<std::uint8_t>(v);
            g[i] = static_cast<std::uint8_t>(v >> 8);
            b[i] = static_cast<std::uint8_t>(v >> 16);
        }
    }
};

const Planes& Image()
{
    static const Planes planes;
    return planes;
}

void Rate(benchmark::State& st)
{
    st.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(kPixels) * static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PixelHashLiteral(benchmark::State& st)
{
    const Planes& p = Image();
    for (auto _ : st) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::size_t i = 0; i < kPixels; ++i)
            for (const std::uint8_t byte : {p.r[i], p.g[i], p.b[i]}) {
                h ^= byte;
                h *= 0x100000001b3ull;
            }
        benchmark::DoNotOptimize(h);
    }
    Rate(st);
}
BENCHMARK(BM_PixelHashLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();

// threads 0: every core of the process.
void BM_PixelHash(benchmark::State& st)
{
    const Planes& p = Image();
    const int threads = st.range(0) ? static_cast<int>(st.range(0)) : std::min(parallel::Cores(), parallel::kMaxParts);
    for (auto _ : st)
        benchmark::DoNotOptimize(results::HashRgbPlanesOn(p.r.get(), p.g.get(), p.b.get(), kPixels, threads, st.range(1) != 0));
    Rate(st);
}
BENCHMARK(BM_PixelHash)
    ->ArgNames({"threads", "wide"})
    ->ArgsProduct({{1, 2, 4, 8, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
