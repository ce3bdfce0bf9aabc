#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <thread>

// Work cut into parts that run on threads of their own for one call, and the cores for it.
namespace parallel {

// At most this many parts run at once.
inline constexpr int kMaxParts = 16;

namespace detail {

// The work of one call, as the pool's threads see it: run(work, worker).
struct Job {
    void (*run)(const void* work, int worker) noexcept;
    const void* work;
};

// The first exception thrown by an item of one call, kept for the calling thread. Read it only
// once every worker has finished (Crew::Wait orders their writes before the read).
class FirstFailure {
public:
    // Inside a handler: keeps the exception being handled unless another came first.
    void Catch() noexcept
    {
        if (!m_caught.exchange(true, std::memory_order_acq_rel))
            m_error = std::current_exception();
    }
    void Rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::atomic<bool> m_caught{false};
    std::exception_ptr m_error;
};

// Items still to fail on pool threads before one throws std::bad_alloc; 0 when none is to.
inline std::atomic<long> g_failCountdown{0};

inline void FailIfDue()
{
    if (g_failCountdown.load(std::memory_order_relaxed) > 0 &&
        g_failCountdown.fetch_sub(1, std::memory_order_relaxed) == 1)
        throw std::bad_alloc();
}

// Threads of the process's pool lent to one call: each runs the job once under its worker
// number, 1 .. Count(). Wait() returns once all have finished it (the destructor waits too).
// Threads are started the first time they are needed and then kept, parked, for later calls;
// a call finds as many idle ones as it asks for, or as many as can be started, so calls from
// several threads at once and calls from inside a job are served alike.
class Crew {
public:
    Crew(const Job& job, int helpers);
    ~Crew() { Wait(); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    int Count() const { return m_count; }
    void Wait();

private:
    struct Slot* m_slots[kMaxParts] = {};
    int m_tickets[kMaxParts] = {};
    int m_count = 0;
};

} // namespace detail

// Runs item(worker, index) for every index in [0, count) on `workers` (1 .. kMaxParts)
// threads for one call (the caller's and threads of the process's pool), each taking the next
// index not yet taken, so that a thread the system holds back leaves its share to the others.
// Items on one worker run in increasing order; a worker whose thread cannot be had is left out.
// The call returns when every item has run. An item that throws ends the call: the workers
// take no new items, and once all are done the first exception thrown is thrown again here,
// on the calling thread.
template <class Item> void RunShared(int count, int workers, const Item& item)
{
    std::atomic<int> next{0};
    detail::FirstFailure failure;
    auto work = [&](int worker) noexcept {
        try {
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
                 i = next.fetch_add(1, std::memory_order_relaxed)) {
                if (worker != 0)
                    detail::FailIfDue();
                item(worker, i);
            }
        } catch (...) {
            failure.Catch();
            next.store(count, std::memory_order_relaxed);
        }
    };
    const int helpers = std::min(std::min(workers, kMaxParts), count) - 1;
    if (helpers <= 0) {
        work(0);
        failure.Rethrow();
        return;
    }
    using Work = decltype(work);
    const detail::Job job{[](const void* w, int worker) noexcept { (*static_cast<const Work*>(w))(worker); }, &work};
    detail::Crew crew(job, helpers);
    work(0);
    crew.Wait();
    failure.Rethrow();
}

// For tests: the n-th item from now (n >= 1) that a pool thread takes, in any call, throws
// std::bad_alloc before it runs, as an allocation of its own would; 0 takes that back.
inline void FailPoolItemForTesting(long n) { detail::g_failCountdown.store(std::max(0L, n), std::memory_order_relaxed); }

// Runs part(index, first, end) over [0, count) cut into `parts` (1 .. kMaxParts) equal parts,
// on up to as many threads, returning when all parts are done, so that to the rest of the
// program the call is one like any other.
template <class Part> void RunParts(int count, int parts, const Part& part)
{
    RunShared(parts, parts, [&](int, int i) {
        part(i, static_cast<int>(std::int64_t(count) * i / parts), static_cast<int>(std::int64_t(count) * (i + 1) / parts));
    });
}

namespace detail {
inline std::atomic<int> g_jobsAtOnce{1};
}

// Jobs that run side by side in this process (ostrana-cli --jobs), sharing the cores: each
// takes its part of them (Cores). 1 unless set.
inline void SetJobsAtOnce(int jobs) { detail::g_jobsAtOnce.store(std::max(1, jobs), std::memory_order_relaxed); }

// The cores this process may run on (taskset), not all the machine's; at least 1.
inline int ProcessCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores);
}

// The cores a job of this process may use: the process's, shared among the jobs at once.
inline int Cores() { return std::max(1, ProcessCores() / detail::g_jobsAtOnce.load(std::memory_order_relaxed)); }

// chunk(first, end) over [0, n) in chunks of about `chunkSize`, shared among the cores; on the
// caller alone when there are fewer than two.
template <class Chunk> void ForChunks(std::size_t n, std::size_t chunkSize, const Chunk& chunk)
{
    const std::size_t chunks = (n + chunkSize - 1) / chunkSize;
    if (chunks < 2) {
        chunk(std::size_t(0), n);
        return;
    }
    const int parts = static_cast<int>(std::min<std::size_t>(chunks, 1u << 16));
    RunShared(parts, std::min(Cores(), kMaxParts), [&](int, int part) {
        chunk(n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts),
              n * (static_cast<std::size_t>(part) + 1) / static_cast<std::size_t>(parts));
    });
}

// data[0 .. n) = value, on the cores for a buffer of many megabytes (the pages of a fresh one
// are then faulted in by all of them).
template <class T> void Fill(T* data, std::size_t n, T value)
{
    ForChunks(n, (std::size_t(4) << 20) / sizeof(T),
              [&](std::size_t first, std::size_t end) { std::fill(data + first, data + end, value); });
}

} // namespace parallel
