#pragma once
#include <cstdint>
#include <thread>

// Work cut into parts that run on threads of their own for one call.
namespace parallel {

// At most this many parts run at once.
inline constexpr int kMaxParts = 16;

// Runs part(index, first, end) over [0, count) cut into `parts` (1 .. kMaxParts) equal parts,
// each on a thread of its own that starts and ends within this call, so that to the rest of the
// program the call is one like any other. A part whose thread cannot be started runs on the
// caller.
template <class Part> void RunParts(int count, int parts, const Part& part)
{
    std::thread threads[kMaxParts];
    bool started[kMaxParts] = {};
    auto run = [&](int i) {
        part(i, static_cast<int>(std::int64_t(count) * i / parts),
             static_cast<int>(std::int64_t(count) * (i + 1) / parts));
    };
    for (int i = 1; i < parts; ++i) {
        try {
            threads[i] = std::thread(run, i);
            started[i] = true;
        } catch (...) {
            started[i] = false;
        }
    }
    run(0);
    for (int i = 1; i < parts; ++i) {
        if (started[i])
            threads[i].join();
        else
            run(i);
    }
}

} // namespace parallel
