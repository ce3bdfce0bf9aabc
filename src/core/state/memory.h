#pragma once
#include <cstdint>
#include <functional>

// The memory the machine can give without swapping, asked before large buffers are made.
namespace memory {

// MemAvailable of /proc/meminfo, else the physical memory; replaceable for tests.
std::uint64_t AvailableMemoryBytes();
using MemoryFunction = std::function<std::uint64_t()>;
// An empty function restores the system's figure.
void SetAvailableMemoryFunction(MemoryFunction function);

} // namespace memory
