#include "core/results/row_ordered_hash.h"

#include <new>

#include "core/results/label_map_hash.h"

namespace results {
namespace {
std::size_t Cells(int width, int rows) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(rows); }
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
        while (end < m_height && m_final[static_cast<std::size_t>(end)])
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
        return HashLabelMap(labels, n);
    return ContinueLabelMapHash(m_hash, labels + Cells(width, m_next), n - Cells(width, m_next));
}

} // namespace results
