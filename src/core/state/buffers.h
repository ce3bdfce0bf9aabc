#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <string>

// Allocation of per-pixel buffers without exceptions: a failed allocation yields an empty holder.
// Tests can make allocations fail on purpose to reach the failure paths.
namespace buffers {

// After `n` further successful allocations, every allocation fails until reset with -1.
void FailAllocationsAfter(long n);
bool NextAllocationFails();

template <class T>
std::unique_ptr<T[]> Allocate(std::size_t n)
{
    if (NextAllocationFails())
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Asks the system to back a large buffer with 2 MiB pages, before it is first written: a few
// hundred page faults instead of hundreds of thousands. Only whole 2 MiB pages inside the
// buffer are concerned, and only as many as the system has free as whole blocks: a huge page
// it must first make by moving other pages (compaction) costs far more than the small pages it
// saves, so the rest of the buffer gets small pages. No effect where the system does not offer
// it or when switched off.
void AdviseHugePages(const void* p, std::size_t bytes);
// The free 2 MiB blocks that /proc/buddyinfo's text counts (blocks of 4 MiB count twice); -1
// when it counts none.
long FreeHugeBlocks(const std::string& buddyinfo);
// Of `bytes` (whole 2 MiB pages), the bytes to advise when `freeBlocks` are free (-1: not
// known, all of them); counts those down.
std::size_t HugeBytesToAdvise(std::size_t bytes, long& freeBlocks);
// On by default; for benchmarks.
void SetHugePagesAdvised(bool advise);

} // namespace buffers
