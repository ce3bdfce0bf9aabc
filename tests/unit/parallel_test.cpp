// The work sharing behind every threaded routine: each item once, on a worker number of its
// call, in increasing order on each worker, whatever else asks for threads at the same time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <new>
#include <stdexcept>
#include <string>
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

// A call whose item `failAt` throws: what the caller caught, how many items ran, and whether
// any item was still running, or began, after the call returned.
struct FailedCall {
    std::string caught; // what() of the exception caught, or "" when none was
    int ran = 0;
    bool ranAfterReturn = false;
};

FailedCall RunFailing(int count, int workers, int failAt)
{
    FailedCall result;
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> lateItem{false};
    try {
        parallel::RunShared(count, workers, [&](int, int index) {
            ++running;
            if (returned.load())
                lateItem = true;
            ++ran;
            // Long enough that the other workers are inside items when one throws.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
            if (returned.load())
                lateItem = true;
            --running;
            if (index == failAt)
                throw std::runtime_error("item " + std::to_string(index));
        });
    } catch (const std::runtime_error& e) {
        result.caught = e.what();
    }
    returned = true;
    result.ranAfterReturn = running.load() != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a worker left running shows now
    result.ranAfterReturn = result.ranAfterReturn || lateItem.load() || running.load() != 0;
    result.ran = ran.load();
    return result;
}

TEST(Parallel, AnItemThatThrowsEndsTheCallAndTheCallerCatchesIt)
{
    struct Case {
        int count;
        int workers;
        int failAt;
    };
    // On the caller alone, on a few workers and on all; the first item, one in the middle, the last.
    const Case cases[] = {{5, 1, 2}, {2, 2, 1}, {200, 4, 0}, {20000, 16, 40}, {20000, 8, 19999}, {300, 16, 150}};
    for (int round = 0; round < 10; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.count) + " items on " + std::to_string(c.workers) + " workers, item " +
                         std::to_string(c.failAt) + " throws, round " + std::to_string(round));
            const FailedCall call = RunFailing(c.count, c.workers, c.failAt);
            EXPECT_EQ(call.caught, "item " + std::to_string(c.failAt));
            EXPECT_FALSE(call.ranAfterReturn);
            EXPECT_GT(call.ran, c.failAt / std::min(c.workers, parallel::kMaxParts));
            // The others take no new items once one has thrown.
            if (c.count == 20000 && c.failAt == 40) {
                EXPECT_LT(call.ran, c.count / 2);
            }
            // And the pool serves the next call in full.
            ASSERT_TRUE(RunRecorded(3000, c.workers));
        }
}

TEST(Parallel, OfManyItemsThatThrowTheCallerCatchesOne)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> thrown{0};
        std::string caught;
        try {
            parallel::RunShared(5000, parallel::kMaxParts, [&](int, int index) {
                ++thrown;
                throw std::runtime_error(std::to_string(index));
            });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_FALSE(caught.empty());
        EXPECT_GE(thrown.load(), 1);
        EXPECT_LE(thrown.load(), parallel::kMaxParts); // one item a worker at most
    }
    ASSERT_TRUE(RunRecorded(5000, parallel::kMaxParts));
}

TEST(Parallel, AFailureInsideAnItemOrInAnotherCallerReachesOnlyItsOwnCaller)
{
    // A call inside an item throws: the item's call passes it on to its own caller.
    std::atomic<int> outerRan{0};
    std::string caught;
    try {
        parallel::RunShared(40, 6, [&](int, int outer) {
            ++outerRan;
            parallel::RunShared(100, 4, [&](int, int inner) {
                if (outer == 7 && inner == 30)
                    throw std::length_error("inner");
            });
        });
    } catch (const std::length_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "inner");
    EXPECT_GE(outerRan.load(), 8);

    // Callers at once, every other one failing: each failing caller catches its own exception
    // and every other call runs every item.
    constexpr int kCallers = 8;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&wrong, t] {
            for (int round = 0; round < 30; ++round) {
                if (t % 2 == 0) {
                    if (!RunRecorded(400 + 13 * t, parallel::kMaxParts))
                        ++wrong;
                    continue;
                }
                const FailedCall call = RunFailing(400, parallel::kMaxParts, 10 * t + round);
                if (call.caught != "item " + std::to_string(10 * t + round) || call.ranAfterReturn)
                    ++wrong;
            }
        });
    for (std::thread& c : callers)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Parallel, AnAllocationFailingOnAPoolThreadReachesTheCallerAsBadAlloc)
{
    // The n-th item a pool thread takes fails as an allocation would, once; the caller's own
    // items never do.
    for (const long n : {1L, 5L, 300L}) {
        SCOPED_TRACE(n);
        parallel::FailPoolItemForTesting(n);
        std::atomic<int> ran{0};
        std::atomic<bool> helped{false};
        bool caught = false;
        try {
            parallel::RunShared(100000, 8, [&](int worker, int) {
                ++ran;
                if (worker != 0) {
                    helped = true;
                    return;
                }
                // The caller's items wait for the pool's threads to have begun, lest it take
                // every item itself before they wake.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                while (!helped.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            });
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        EXPECT_LT(ran.load(), 100000);
        EXPECT_TRUE(RunRecorded(100000, 8)); // spent: the next call runs in full
    }
    parallel::FailPoolItemForTesting(1);
    EXPECT_NO_THROW(parallel::RunShared(1000, 1, [](int, int) {}));
    EXPECT_NO_THROW(parallel::ForChunks(100, 1000, [](std::size_t, std::size_t) {}));
    parallel::FailPoolItemForTesting(0);
}

} // namespace
