#include "core/results/pixel_hash.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/state/parallel.h"

namespace results {
namespace {

constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;
constexpr std::uint16_t kLowPrime = kPrime & 0xFF;
constexpr std::size_t kChunk = kPixelHashChunk;
// Chunks carried on together by one core.
constexpr int kGroup = 8;

// 16 low bytes, one in each 16-bit lane: the low byte of a lane's product is the low byte of
// the product of the low bytes, whatever the lanes' high bytes hold.
typedef std::uint16_t Lanes __attribute__((vector_size(32)));

// Carries the low bytes `s[k]` of G chunks of `len` pixels each (chunk k from pixel
// k * kChunk) to the chunks' ends.
template <int G>
[[gnu::always_inline]] inline void CarryLowBytesOf(const std::uint8_t* r, const std::uint8_t* g,
                                                   const std::uint8_t* b, std::size_t len, Lanes* s)
{
    Lanes x[G];
    for (int k = 0; k < G; ++k)
        x[k] = s[k];
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(r[at])) * kLowPrime;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(g[at])) * kLowPrime;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(b[at])) * kLowPrime;
        }
    }
    for (int k = 0; k < G; ++k)
        s[k] = x[k];
}

template <int G>
void CarryLowBytesNarrow(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len, Lanes* s)
{
    CarryLowBytesOf<G>(r, g, b, len, s);
}

#if defined(__x86_64__) || defined(__i386__)
// A step of the kernel below in AVX2 registers, the byte broadcast from memory straight into
// every lane (its copy in a lane's high byte does not matter).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideStep(__m256i v, const std::uint8_t* byte)
{
    return _mm256_mullo_epi16(_mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(*byte))),
                              _mm256_set1_epi16(kLowPrime));
}

template <int G>
[[gnu::target("avx2")]] void CarryLowBytesWide(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                std::size_t len, Lanes* s)
{
    __m256i x[G];
    for (int k = 0; k < G; ++k)
        x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s[k]));
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = WideStep(WideStep(WideStep(x[k], r + at), g + at), b + at);
        }
    }
    for (int k = 0; k < G; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&s[k]), x[k]);
}

bool HaveWideVectors()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#else
template <int G>
void CarryLowBytesWide(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len, Lanes* s)
{
    CarryLowBytesOf<G>(r, g, b, len, s);
}

bool HaveWideVectors() { return false; }
#endif

template <int G>
void CarryLowBytes(bool wide, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len,
                   Lanes* s)
{
    if (wide)
        CarryLowBytesWide<G>(r, g, b, len, s);
    else
        CarryLowBytesNarrow<G>(r, g, b, len, s);
}

// The plain hashes `h[k]` of G chunks of `len` pixels each (chunk k from pixel k * kChunk)
// carried to the chunks' ends.
template <int G>
void CarryHashes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len,
                 std::uint64_t* h)
{
    std::uint64_t x[G];
    for (int k = 0; k < G; ++k)
        x[k] = h[k];
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = (x[k] ^ r[at]) * kPrime;
            x[k] = (x[k] ^ g[at]) * kPrime;
            x[k] = (x[k] ^ b[at]) * kPrime;
        }
    }
    for (int k = 0; k < G; ++k)
        h[k] = x[k];
}

std::uint64_t SerialHash(std::uint64_t h, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                         std::size_t n)
{
    CarryHashes<1>(r, g, b, n, &h);
    return h;
}

std::uint64_t PrimePower(std::size_t e)
{
    std::uint64_t result = 1;
    std::uint64_t base = kPrime;
    for (; e; e >>= 1) {
        if (e & 1)
            result *= base;
        base *= base;
    }
    return result;
}

// The chunks of n pixels, as the tasks that carry them: whole groups of kGroup chunks of
// kChunk pixels first, then each chunk left over on its own (the last one possibly shorter).
struct ChunkPlan {
    std::size_t n = 0;
    std::size_t chunks = 0;
    std::size_t groups = 0;

    explicit ChunkPlan(std::size_t pixels)
        : n(pixels), chunks((pixels + kChunk - 1) / kChunk), groups(pixels / kChunk / kGroup)
    {
    }
    int Tasks() const { return static_cast<int>(groups + (chunks - groups * kGroup)); }
    // The first chunk of task t, and how many it carries.
    std::size_t FirstChunk(int t) const
    {
        const auto task = static_cast<std::size_t>(t);
        return task < groups ? task * kGroup : groups * kGroup + (task - groups);
    }
    bool IsGroup(int t) const { return static_cast<std::size_t>(t) < groups; }
    std::size_t Length(std::size_t chunk) const { return std::min(kChunk, n - chunk * kChunk); }
};

} // namespace

std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                            std::size_t n)
{
    return HashRgbPlanesOn(red, green, blue, n, std::min(parallel::Cores(), parallel::kMaxParts));
}

std::uint64_t HashRgbPlanesOn(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                              std::size_t n, int threads, bool wideVectors)
{
    const ChunkPlan plan(n);
    const bool wide = wideVectors && HaveWideVectors();
    // On one core the three passes beat the one chain only with the wide registers.
    if (plan.chunks < 2 || (threads <= 1 && !wide))
        return SerialHash(kOffset, red, green, blue, n);
    // Per chunk: where each of its 16 starting low bytes ends, the low byte it starts with and
    // its plain hash from that.
    std::unique_ptr<std::uint8_t[]> ends(new (std::nothrow) std::uint8_t[plan.chunks * 16]);
    std::unique_ptr<std::uint8_t[]> starts(new (std::nothrow) std::uint8_t[plan.chunks]);
    std::unique_ptr<std::uint64_t[]> hashes(new (std::nothrow) std::uint64_t[plan.chunks]);
    if (!ends || !starts || !hashes)
        return SerialHash(kOffset, red, green, blue, n);
    const int tasks = plan.Tasks();

    // Task t of pass p (0, 1: the low nibbles, the low bytes of each starting nibble, 2: the
    // plain hashes).
    const auto runTask = [&](int p, int t) {
        const std::size_t first = plan.FirstChunk(t);
        const int count = plan.IsGroup(t) ? kGroup : 1;
        const std::size_t len = plan.Length(first);
        const std::size_t at = first * kChunk;
        const std::uint8_t* r = red + at;
        const std::uint8_t* g = green + at;
        const std::uint8_t* b = blue + at;
        if (p == 2) {
            for (int k = 0; k < count; ++k)
                hashes[first + static_cast<std::size_t>(k)] = starts[first + static_cast<std::size_t>(k)];
            if (count == kGroup)
                CarryHashes<kGroup>(r, g, b, len, hashes.get() + first);
            else
                CarryHashes<1>(r, g, b, len, hashes.get() + first);
            return;
        }
        // Lane j from each of 0 .. 15, or from the chunk's starting nibble + 16 j.
        Lanes s[kGroup];
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < 16; ++j)
                s[k][j] = static_cast<std::uint16_t>(p == 0 ? j : starts[first + static_cast<std::size_t>(k)] + 16 * j);
        if (count == kGroup)
            CarryLowBytes<kGroup>(wide, r, g, b, len, s);
        else
            CarryLowBytes<1>(wide, r, g, b, len, s);
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < 16; ++j)
                ends[(first + static_cast<std::size_t>(k)) * 16 + static_cast<std::size_t>(j)] =
                    static_cast<std::uint8_t>(s[k][j] & (p == 0 ? 0x0F : 0xFF));
    };
    // What follows pass p, on the one thread that finished its last task: each chunk's start,
    // in order.
    const auto afterPass = [&](int p) {
        starts[0] = p == 0 ? kOffset & 0x0F : kOffset & 0xFF;
        for (std::size_t c = 0; c + 1 < plan.chunks; ++c)
            starts[c + 1] = ends[c * 16 + (p == 0 ? starts[c] : starts[c] >> 4)];
    };

    // One set of threads for the three passes: each takes the next task of a pass not yet
    // taken, and a thread with none left waits until every task of the pass is done (not until
    // every thread is there: one that starts late finds the pass done and goes on).
    std::atomic<int> next[3] = {0, 0, 0};
    std::atomic<int> finished[3] = {0, 0, 0};
    std::atomic<int> passesDone{0};
    const int workers = std::clamp(threads, 1, parallel::kMaxParts);
    parallel::RunShared(workers, workers, [&](int, int) {
        for (int p = 0; p < 3; ++p) {
            for (int done = passesDone.load(std::memory_order_acquire); done < p;
                 done = passesDone.load(std::memory_order_acquire))
                passesDone.wait(done, std::memory_order_acquire);
            for (int t = next[p].fetch_add(1, std::memory_order_relaxed); t < tasks;
                 t = next[p].fetch_add(1, std::memory_order_relaxed)) {
                runTask(p, t);
                if (finished[p].fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) {
                    if (p < 2)
                        afterPass(p);
                    passesDone.store(p + 1, std::memory_order_release);
                    passesDone.notify_all();
                }
            }
        }
    });

    const std::uint64_t wholeChunk = PrimePower(3 * kChunk);
    std::uint64_t h = kOffset;
    for (std::size_t c = 0; c < plan.chunks; ++c) {
        const std::size_t len = plan.Length(c);
        h = hashes[c] + (h - starts[c]) * (len == kChunk ? wholeChunk : PrimePower(3 * len));
    }
    return h;
}

} // namespace results
