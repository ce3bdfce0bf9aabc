#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// Work cut into parts that run on threads of their own for one call.
namespace parallel {

// At most this many parts run at once.
inline constexpr int kMaxParts = 16;

// Runs part(index, first, end) over [0, count) cut into `parts` (1 .. kMaxParts) equal parts,
// each on a thread of its own that starts and ends within this call, so that to the rest of the
// program the call is one like any other. A part whose thread cannot be started runs on the
// caller.
template <class Part> void RunParts(int count, int parts, const Part& part)
{
    std::thread threads[kMaxParts];
    bool started[kMaxParts] = {};
    auto run = [&](int i) {
        part(i, static_cast<int>(std::int64_t(count) * i / parts),
             static_cast<int>(std::int64_t(count) * (i + 1) / parts));
    };
    for (int i = 1; i < parts; ++i) {
        try {
            threads[i] = std::thread(run, i);
            started[i] = true;
        } catch (...) {
            started[i] = false;
        }
    }
    run(0);
    for (int i = 1; i < parts; ++i) {
        if (started[i])
            threads[i].join();
        else
            run(i);
    }
}

// Runs item(worker, index) for every index in [0, count) on `workers` (1 .. kMaxParts)
// threads of their own for one call, each taking the next index not yet taken, so that a
// thread the system holds back leaves its share to the others. Items on one worker run in
// increasing order; a worker whose thread cannot be started is left out.
template <class Item> void RunShared(int count, int workers, const Item& item)
{
    std::atomic<int> next{0};
    auto work = [&](int worker) {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            item(worker, i);
    };
    std::thread threads[kMaxParts];
    bool started[kMaxParts] = {};
    for (int w = 1; w < workers && w < count; ++w) {
        try {
            threads[w] = std::thread(work, w);
            started[w] = true;
        } catch (...) {
            started[w] = false;
        }
    }
    work(0);
    for (int w = 1; w < workers && w < count; ++w)
        if (started[w])
            threads[w].join();
}

namespace detail {
inline std::atomic<int> g_jobsAtOnce{1};
}

// Jobs that run side by side in this process (ostrana-cli --jobs), sharing the cores: each
// takes its part of them (Cores). 1 unless set.
inline void SetJobsAtOnce(int jobs) { detail::g_jobsAtOnce.store(std::max(1, jobs), std::memory_order_relaxed); }

// The cores a job of this process may use: those it may run on (taskset), not all the
// machine's, shared among the jobs at once; at least 1.
inline int Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores / detail::g_jobsAtOnce.load(std::memory_order_relaxed));
}

// data[0 .. n) = value, on the cores for a buffer of many megabytes (the pages of a fresh one
// are then faulted in by all of them).
template <class T> void Fill(T* data, std::size_t n, T value)
{
    constexpr std::size_t kChunk = (std::size_t(4) << 20) / sizeof(T);
    const std::size_t chunks = n / kChunk;
    if (chunks < 2) {
        std::fill_n(data, n, value);
        return;
    }
    const int parts = static_cast<int>(std::min<std::size_t>(chunks, 1u << 16));
    RunShared(parts, std::min(Cores(), kMaxParts), [&](int, int part) {
        const std::size_t first = n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
        const std::size_t end = n * (static_cast<std::size_t>(part) + 1) / static_cast<std::size_t>(parts);
        std::fill(data + first, data + end, value);
    });
}

} // namespace parallel
