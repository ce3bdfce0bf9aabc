#include "core/results/row_ordered_hash.h"

#include <algorithm>
#include <new>

#include "core/results/label_map_hash.h"
#include "core/state/parallel.h"

namespace results {
namespace {
std::size_t Cells(int width, int rows) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(rows); }
// The thread hashes at most this many labels at a time, so that Value, which takes what is left
// on every core, never waits long for the block the thread is on.
constexpr std::size_t kBlockCells = std::size_t{1} << 18;
// The rest of a map once the rows are all in: on every core when it is large.
std::uint64_t HashRest(std::uint64_t h, const int* labels, std::size_t n)
{
    const int threads = n >= 4 * kBlockCells ? std::min(parallel::Cores(), parallel::kMaxParts) : 1;
    return threads > 1 ? ContinueLabelMapHashOn(h, labels, n, threads) : ContinueLabelMapHash(h, labels, n);
}
} // namespace

RowOrderedHash::~RowOrderedHash() { Stop(); }

void RowOrderedHash::RowsFinal(const int* labels, int width, int height, int firstRow, int endRow)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_refused || m_stop || !labels || width <= 0 || height <= 0)
            return;
        if (!m_labels) {
            m_final.reset(new (std::nothrow) bool[static_cast<std::size_t>(height)]());
            if (!m_final) {
                m_refused = true;
                return;
            }
            m_labels = labels;
            m_width = width;
            m_height = height;
            m_hash = HashLabelMap(nullptr, 0);
            try {
                m_thread = std::thread([this] { Consume(); });
            } catch (...) {
                m_refused = true;
                return;
            }
        } else if (labels != m_labels || width != m_width || height != m_height) {
            return;
        }
        if (firstRow < 0)
            firstRow = 0;
        if (endRow > m_height)
            endRow = m_height;
        for (int y = firstRow; y < endRow; ++y)
            m_final[static_cast<std::size_t>(y)] = true;
        if (!(firstRow <= m_next && m_next < endRow))
            return; // the thread waits for an earlier row
    }
    m_cv.notify_one();
}

void RowOrderedHash::Consume()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [&] { return m_stop || (m_next < m_height && m_final[static_cast<std::size_t>(m_next)]); });
        if (m_stop)
            return;
        const int first = m_next;
        int end = first;
        const int rowsAtOnce = static_cast<int>(std::max<std::size_t>(1, kBlockCells / static_cast<std::size_t>(m_width)));
        while (end < m_height && end - first < rowsAtOnce && m_final[static_cast<std::size_t>(end)])
            ++end;
        lock.unlock();
        // Only this thread touches m_hash and m_next moves only here, so the rows are hashed
        // with the lock free for those that say more rows final.
        m_hash = ContinueLabelMapHash(m_hash, m_labels + Cells(m_width, first), Cells(m_width, end - first));
        lock.lock();
        m_next = end;
    }
}

void RowOrderedHash::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t RowOrderedHash::Value(const int* labels, int width, int height)
{
    Stop();
    const std::size_t n = Cells(width > 0 ? width : 0, height > 0 ? height : 0);
    if (m_refused || !m_labels || labels != m_labels || width != m_width || height != m_height)
        return HashRest(HashLabelMap(nullptr, 0), labels, n);
    return HashRest(m_hash, labels + Cells(width, m_next), n - Cells(width, m_next));
}

} // namespace results
