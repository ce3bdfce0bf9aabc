/*
 * Answers how much memory is to be had: from the replacement function when one is set, else from
 * the kernel's MemAvailable line, else from the size of physical memory.
 */
#include "core/state/memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace memory {
namespace {
MemoryFunction g_memory;
} // namespace

std::uint64_t AvailableMemoryBytes()
{
    if (g_memory)
        return g_memory();
    // MemAvailable counts what can be had without swapping.
    if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(f);
        if (found)
            return static_cast<std::uint64_t>(kib) * 1024u;
    }
    // sysconf gives -1 on failure, so both figures are checked before they are multiplied; a
    // result of 0 then means unknown.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return (pages > 0 && pageSize > 0) ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                       : 0;
}

void SetAvailableMemoryFunction(MemoryFunction function) { g_memory = std::move(function); }

} // namespace memory
