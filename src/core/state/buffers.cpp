#include "core/state/buffers.h"

#include <atomic>
#include <cstdint>

#include <sys/mman.h>

namespace buffers {
namespace {
long g_failAfter = -1;
std::atomic<bool> g_hugePages{true};
}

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

void AdviseHugePages(const void* p, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!p || !g_hugePages.load(std::memory_order_relaxed))
        return;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void SetHugePagesAdvised(bool advise) { g_hugePages.store(advise, std::memory_order_relaxed); }

} // namespace buffers
