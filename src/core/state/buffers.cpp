#include "core/state/buffers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

namespace buffers {
namespace {
long g_failAfter = -1;
std::atomic<bool> g_hugePages{true};

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
constexpr int kHugeOrder = 9; // 2 MiB in 4 KiB pages

// The free 2 MiB blocks the system is taken to have, counted down by each advice and read
// again from /proc/buddyinfo once it is older than a moment: the advised pages of one image
// (planes, then maps) are faulted in within that moment, so the blocks they take are not
// counted twice, and a later image sees what the system has then.
struct Budget {
    std::mutex mutex;
    std::chrono::steady_clock::time_point readAt{};
    long blocks = -1; // unknown: every block is advised
};
Budget g_budget;
constexpr std::chrono::milliseconds kBudgetAge{50};

long ReadFreeHugeBlocks()
{
    std::FILE* f = std::fopen("/proc/buddyinfo", "re");
    if (!f)
        return -1;
    std::string text;
    char chunk[1024];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    std::fclose(f);
    return FreeHugeBlocks(text);
}

} // namespace

void FailAllocationsAfter(long n) { g_failAfter = n; }

bool NextAllocationFails()
{
    if (g_failAfter < 0)
        return false;
    if (g_failAfter == 0)
        return true;
    --g_failAfter;
    return false;
}

long FreeHugeBlocks(const std::string& buddyinfo)
{
    long blocks = 0;
    bool any = false;
    std::size_t at = 0;
    while (at < buddyinfo.size()) {
        std::size_t end = buddyinfo.find('\n', at);
        if (end == std::string::npos)
            end = buddyinfo.size();
        const std::string line = buddyinfo.substr(at, end - at);
        at = end + 1;
        // "Node 0, zone   Normal  c0 c1 ... c10": the counts of free blocks of 2^order pages.
        const std::size_t zone = line.find("zone");
        if (zone == std::string::npos)
            continue;
        std::size_t p = line.find_first_not_of(' ', zone + 4);
        p = p == std::string::npos ? line.size() : line.find(' ', p); // past the zone's name
        int order = 0;
        while (p < line.size()) {
            char* next = nullptr;
            const long count = std::strtol(line.c_str() + p, &next, 10);
            if (next == line.c_str() + p)
                break;
            if (order >= kHugeOrder && count > 0 && order - kHugeOrder < 20)
                blocks += count << (order - kHugeOrder);
            p = static_cast<std::size_t>(next - line.c_str());
            ++order;
            any = true;
        }
    }
    return any ? blocks : -1;
}

std::size_t HugeBytesToAdvise(std::size_t bytes, long& freeBlocks)
{
    if (freeBlocks < 0)
        return bytes;
    const std::size_t blocks = std::min<std::size_t>(bytes / kHuge, static_cast<std::size_t>(freeBlocks));
    freeBlocks -= static_cast<long>(blocks);
    return blocks * kHuge;
}

void AdviseHugePages(const void* p, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!p || !g_hugePages.load(std::memory_order_relaxed))
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end <= begin)
        return;
    std::size_t advised = end - begin;
    {
        const std::lock_guard lock(g_budget.mutex);
        const auto now = std::chrono::steady_clock::now();
        if (g_budget.readAt == std::chrono::steady_clock::time_point{} || now - g_budget.readAt > kBudgetAge) {
            g_budget.blocks = ReadFreeHugeBlocks();
            g_budget.readAt = now;
        }
        advised = HugeBytesToAdvise(advised, g_budget.blocks);
    }
    if (advised > 0)
        ::madvise(reinterpret_cast<void*>(begin), advised, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void SetHugePagesAdvised(bool advise) { g_hugePages.store(advise, std::memory_order_relaxed); }

} // namespace buffers
