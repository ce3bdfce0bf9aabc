#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// The label-map hash (label_map_hash.h) taken while the map is still being finished: the rows
// are said final as they are written, on any thread and in any order, and a thread of the
// hash's own consumes them in row order as soon as the rows before them are in, while later
// rows are still being written. The value is the one hash of the whole map, equal bit for bit
// to HashLabelMap, however the rows came and whether they came at all.
namespace results {

class RowOrderedHash {
public:
    RowOrderedHash() = default;
    ~RowOrderedHash();
    RowOrderedHash(const RowOrderedHash&) = delete;
    RowOrderedHash& operator=(const RowOrderedHash&) = delete;

    // Rows [firstRow, endRow) of the map `labels` (width x height) are final: they keep their
    // values until Value is asked. Thread-safe. The first call names the map; calls naming
    // another are ignored, as is everything when the hash's thread or its row flags cannot be
    // had (Value then hashes what is left itself).
    void RowsFinal(const int* labels, int width, int height, int firstRow, int endRow);

    // The hash of the whole map `labels` (width x height) as it is now: the rows already
    // consumed, and the rest hashed here. Ends the hash's thread; call once.
    std::uint64_t Value(const int* labels, int width, int height);

private:
    void Consume();
    void Stop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    const int* m_labels = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<bool[]> m_final; // per row: said final
    int m_next = 0;                  // the first row not yet hashed
    bool m_stop = false;
    bool m_refused = false;          // no thread: nothing consumed before Value
    std::uint64_t m_hash = 0;        // of rows [0, m_next); the thread's until it ends
    std::thread m_thread;
};

} // namespace results
