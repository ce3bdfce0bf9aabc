#include "platform/thread_pool.h"

#include <QSemaphore>
#include <QThreadPool>

namespace platform {

void StartPaintThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1); // threads once started stay
    pool->setStackSize(1 << 20); // fills need little stack; less address space for each thread
    const int threads = pool->maxThreadCount();
    // Each task waits until all have started, so that each runs on a thread of its own.
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i)
        pool->start([&started, &release] {
            started.release();
            release.acquire();
        });
    // Those the system would not start run later, on the threads there are.
    started.tryAcquire(threads, 2000);
    release.release(threads);
    pool->waitForDone(2000);
}

} // namespace platform
