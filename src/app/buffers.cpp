/*
 * Counts down a budget of allocations shared by all callers; at zero each further one fails, and a
 * negative count switches this off.
 */
#include "app/buffers.h"

namespace buffers {
namespace {
long g_failAfter = -1;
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

} // namespace buffers
