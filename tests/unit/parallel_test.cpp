// The work sharing behind every threaded routine: each item once, on a worker number of its
// call, in increasing order on each worker, whatever else asks for threads at the same time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "core/state/parallel.h"

namespace {

// What one call did: how often each item ran, and whether every worker number was in range
// and each worker took its items in increasing order.
struct Record {
    std::vector<std::atomic<int>> runs;
    std::atomic<bool> ordered{true};
    std::atomic<bool> inRange{true};
    std::atomic<int> last[parallel::kMaxParts];

    explicit Record(int count) : runs(static_cast<std::size_t>(count))
    {
        for (auto& l : last)
            l = -1;
    }
};

// RunShared(count, workers) recorded; true when each item ran exactly once, on a worker
// number below `workers`, in increasing order on each worker.
bool RunRecorded(int count, int workers)
{
    Record r(count);
    parallel::RunShared(count, workers, [&](int worker, int index) {
        if (worker < 0 || worker >= std::max(1, workers)) {
            r.inRange = false;
            return;
        }
        if (r.last[worker].exchange(index) >= index)
            r.ordered = false;
        ++r.runs[static_cast<std::size_t>(index)];
    });
    bool once = true;
    for (const auto& n : r.runs)
        once = once && n.load() == 1;
    return once && r.ordered && r.inRange;
}

TEST(Parallel, EveryItemOnceOnAWorkerOfItsCallInOrder)
{
    struct Case {
        int count;
        int workers;
    };
    const Case cases[] = {{0, 4}, {1, 1}, {1, 16}, {3, 16}, {16, 16}, {1000, 2}, {1000, 15}, {5000, 16}, {7, 0}};
    // Many times over, so that the pool's parked threads serve call after call.
    for (int round = 0; round < 50; ++round)
        for (const Case& c : cases)
            ASSERT_TRUE(RunRecorded(c.count, c.workers)) << c.count << " items on " << c.workers << " workers, round "
                                                          << round;
}

TEST(Parallel, CallsFromSeveralThreadsAndFromInsideItemsAllFinish)
{
    // More threads asked for at once than the pool keeps: some calls run on fewer, all finish.
    constexpr int kCallers = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&failures, t] {
            for (int round = 0; round < 40; ++round)
                if (!RunRecorded(200 + 37 * t, parallel::kMaxParts))
                    ++failures;
        });
    for (std::thread& c : callers)
        c.join();
    EXPECT_EQ(failures.load(), 0);

    // An item that shares out work of its own.
    std::atomic<long> sum{0};
    parallel::RunShared(12, 6, [&](int, int outer) {
        parallel::RunShared(100, 4, [&](int, int inner) { sum += outer * 100 + inner; });
    });
    long expected = 0;
    for (int i = 0; i < 1200; ++i)
        expected += i;
    EXPECT_EQ(sum.load(), expected);
}

TEST(Parallel, AForkedChildSharesOutWorkOfItsOwn)
{
    ASSERT_TRUE(RunRecorded(500, 8)); // the parent's pool has threads now
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20); // a child waiting for the parent's threads would hang: this ends it
        const bool ok = RunRecorded(500, 8) && RunRecorded(3000, 16);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
