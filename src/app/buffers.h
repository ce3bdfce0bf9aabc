#pragma once
#include <cstddef>
#include <memory>
#include <new>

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

} // namespace buffers
