#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "core/state/parallel.h"

// FNV-1a 64 of a long run of bytes taken in chunks on several threads, equal bit for bit to the
// one chain of multiplications. Xor-ing a byte into h changes only h's low byte, and the low byte
// of a product depends only on the low bytes of its factors, so the low byte of h runs on by
// itself, l' = (l ^ b) * 0xb3 mod 256; so do its low four bits, mod 16. And for h = H + l (H a
// multiple of 256), a chunk of L bytes started at h ends at
//     FNV(chunk from l) + H * P^L  (mod 2^64),
// FNV(chunk from l) being the plain hash of the chunk started at the value l. So:
//   1. each chunk carries the 16 values of a low nibble to its end;
//   2. one pass over the chunks in order gives each chunk's starting low nibble;
//   3. each chunk carries the 16 low bytes of that nibble to its end;
//   4. a second pass in order gives each chunk's starting low byte;
//   5. each chunk's plain hash from its starting low byte;
//   6. the chunks' hashes joined in order by the formula above.
// Steps 1, 3 and 5 run on all chunks at once; 2, 4 and 6 are a few steps a chunk.
namespace results::chunked {

inline constexpr std::uint64_t kPrime = 0x100000001b3ull;
inline constexpr std::uint8_t kLowPrime = kPrime & 0xFF;
// Chunks of a task, carried on together by one core where the source can.
inline constexpr int kGroup = 8;

inline std::uint64_t PrimePower(std::size_t e)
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

// The chunks of n units (pixels, words) of `chunk` units each, as the tasks that carry them:
// whole groups of kGroup chunks first, then each chunk left over on its own (the last one
// possibly shorter).
struct ChunkPlan {
    std::size_t n = 0;
    std::size_t chunk = 0;
    std::size_t chunks = 0;
    std::size_t groups = 0;

    ChunkPlan(std::size_t units, std::size_t chunkUnits)
        : n(units), chunk(chunkUnits), chunks((units + chunkUnits - 1) / chunkUnits), groups(units / chunkUnits / kGroup)
    {
    }
    int Tasks() const { return static_cast<int>(groups + (chunks - groups * kGroup)); }
    std::size_t FirstChunk(int t) const
    {
        const auto task = static_cast<std::size_t>(t);
        return task < groups ? task * kGroup : groups * kGroup + (task - groups);
    }
    int ChunksOf(int t) const { return static_cast<std::size_t>(t) < groups ? kGroup : 1; }
    std::size_t Length(std::size_t c) const { return std::min(chunk, n - c * chunk); }
};

// The hash `h0` carried over the n units of `source` on `threads` threads. The source gives
// (chunk c being units [c * Source::kChunk, ...), `count` kGroup or 1 chunks from `first`,
// `len` units each):
//   kBytes                                   bytes a unit
//   Nibbles(first, count, len, ends)         ends[k][j]: chunk first + k's low nibble at its
//                                            end from the low nibble j
//   Bytes(first, count, len, nibbles, ends)  ends[k][j]: its low byte at its end from the low
//                                            byte nibbles[k] + 16 j
//   Plain(first, count, len, h)              h[k] carried over chunk first + k byte by byte
template <class Source> std::uint64_t Hash(const Source& source, std::uint64_t h0, std::size_t n, int threads)
{
    const ChunkPlan plan(n, Source::kChunk);
    const auto serial = [&] {
        std::uint64_t h = h0;
        source.Plain(0, 1, n, &h);
        return h;
    };
    if (plan.chunks < 2)
        return serial();
    // Per chunk: where each of its 16 starting low nibbles or bytes ends, the low nibble or byte
    // it starts with, and its plain hash from that byte.
    std::unique_ptr<std::uint8_t[][16]> ends(new (std::nothrow) std::uint8_t[plan.chunks][16]);
    std::unique_ptr<std::uint8_t[]> starts(new (std::nothrow) std::uint8_t[plan.chunks]);
    std::unique_ptr<std::uint64_t[]> hashes(new (std::nothrow) std::uint64_t[plan.chunks]);
    if (!ends || !starts || !hashes)
        return serial();
    const int tasks = plan.Tasks();

    // Task t of pass p: 0 the low nibbles, 1 the low bytes of each starting nibble, 2 the plain
    // hashes.
    const auto runTask = [&](int p, int t) {
        const std::size_t first = plan.FirstChunk(t);
        const int count = plan.ChunksOf(t);
        const std::size_t len = plan.Length(first);
        if (p == 0) {
            source.Nibbles(first, count, len, ends.get() + first);
        } else if (p == 1) {
            source.Bytes(first, count, len, starts.get() + first, ends.get() + first);
        } else {
            for (int k = 0; k < count; ++k)
                hashes[first + static_cast<std::size_t>(k)] = starts[first + static_cast<std::size_t>(k)];
            source.Plain(first, count, len, hashes.get() + first);
        }
    };
    // What follows pass p, on the one thread that finished its last task: each chunk's start,
    // in order.
    const auto afterPass = [&](int p) {
        starts[0] = static_cast<std::uint8_t>(p == 0 ? h0 & 0x0F : h0 & 0xFF);
        for (std::size_t c = 0; c + 1 < plan.chunks; ++c)
            starts[c + 1] = ends[c][p == 0 ? starts[c] : starts[c] >> 4];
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

    const std::uint64_t wholeChunk = PrimePower(Source::kBytes * plan.chunk);
    std::uint64_t h = h0;
    for (std::size_t c = 0; c < plan.chunks; ++c) {
        const std::size_t len = plan.Length(c);
        h = hashes[c] + (h - starts[c]) * (len == plan.chunk ? wholeChunk : PrimePower(Source::kBytes * len));
    }
    return h;
}

} // namespace results::chunked
