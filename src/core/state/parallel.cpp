#include "core/state/parallel.h"

#include <pthread.h>

#include <mutex>
#include <new>

namespace parallel::detail {

// One parked thread of the pool. A caller claims it (claimed 0 -> 1), sets the job and its
// worker number and posts a ticket; the thread runs the job, says the ticket finished, and
// frees itself for the next claim.
struct alignas(64) Slot {
    std::atomic<int> claimed{0};
    std::atomic<int> posted{0};
    std::atomic<int> finished{0};
    const Job* job = nullptr;
    int worker = 0;
};

namespace {

// More than one call's worth, for calls from several threads at once and from inside a job.
constexpr int kPoolThreads = 4 * kMaxParts;

struct Pool {
    Slot slots[kPoolThreads];
    std::atomic<int> started{0}; // slots[0 .. started) have their thread
    std::mutex starting;
    Pool* older = nullptr; // the parent's pool in a forked child, kept reachable
};

std::atomic<Pool*> g_pool{nullptr};

// Whether ticket a comes before ticket b (tickets wrap around).
bool Before(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)) < 0; }

// Stacks smaller than the system's default (8 MiB): the pool's threads stay, and so does their
// address space, which a limit on it (ulimit -v) counts.
constexpr std::size_t kStackBytes = std::size_t(4) << 20;

void Park(Slot* slot)
{
    int seen = 0;
    for (;;) {
        int ticket;
        while ((ticket = slot->posted.load(std::memory_order_acquire)) == seen)
            slot->posted.wait(seen, std::memory_order_acquire);
        seen = ticket;
        const Job* job = slot->job;
        job->run(job->work, slot->worker);
        slot->finished.store(ticket, std::memory_order_release);
        slot->finished.notify_all();
        slot->claimed.store(0, std::memory_order_release);
    }
}

// The process's pool; null when there is no memory for one (calls then run on their caller).
Pool* ThePool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pool.store(new (std::nothrow) Pool, std::memory_order_release);
        // A forked child has only the thread that forked: it starts a pool of its own. The
        // parent's slots have no threads in it, so without a fresh pool it has none.
        pthread_atfork(nullptr, nullptr, [] {
            Pool* older = g_pool.load(std::memory_order_relaxed);
            Pool* fresh = new (std::nothrow) Pool;
            if (fresh) {
                fresh->older = older;
                g_pool.store(fresh, std::memory_order_relaxed);
            } else {
                [[maybe_unused]] static Pool* s_kept = nullptr; // the parent's, still reachable
                s_kept = older;
                g_pool.store(nullptr, std::memory_order_relaxed);
            }
        });
    });
    return g_pool.load(std::memory_order_acquire);
}

// A slot with a new thread, claimed for the caller; null when none can be started.
Slot* StartThread(Pool& pool)
{
    std::lock_guard<std::mutex> lock(pool.starting);
    const int at = pool.started.load(std::memory_order_relaxed);
    if (at == kPoolThreads)
        return nullptr;
    Slot* slot = &pool.slots[at];
    slot->claimed.store(1, std::memory_order_relaxed);
    pthread_attr_t attr;
    pthread_t thread;
    bool made = pthread_attr_init(&attr) == 0;
    if (made) {
        made = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
               pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
               pthread_create(&thread, &attr, [](void* s) -> void* {
                   Park(static_cast<Slot*>(s));
                   return nullptr;
               }, slot) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!made) {
        slot->claimed.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    pool.started.store(at + 1, std::memory_order_release);
    return slot;
}

} // namespace

Crew::Crew(const Job& job, int helpers)
{
    Pool* const found = ThePool();
    if (!found)
        return;
    Pool& pool = *found;
    helpers = std::min(helpers, kMaxParts - 1);
    auto lend = [&](Slot* slot) {
        slot->job = &job;
        slot->worker = m_count + 1;
        const int ticket = slot->posted.load(std::memory_order_relaxed) + 1;
        m_slots[m_count] = slot;
        m_tickets[m_count] = ticket;
        ++m_count;
        slot->posted.store(ticket, std::memory_order_release);
        slot->posted.notify_one();
    };
    const int started = pool.started.load(std::memory_order_acquire);
    for (int i = 0; i < started && m_count < helpers; ++i) {
        int idle = 0;
        if (pool.slots[i].claimed.compare_exchange_strong(idle, 1, std::memory_order_acquire))
            lend(&pool.slots[i]);
    }
    while (m_count < helpers) {
        Slot* slot = StartThread(pool);
        if (!slot)
            break;
        lend(slot);
    }
}

void Crew::Wait()
{
    for (int i = 0; i < m_count; ++i) {
        Slot* slot = m_slots[i];
        int f;
        while (Before(f = slot->finished.load(std::memory_order_acquire), m_tickets[i]))
            slot->finished.wait(f, std::memory_order_acquire);
    }
    m_count = 0;
}

} // namespace parallel::detail
