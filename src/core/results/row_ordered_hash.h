#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// The label-map hash (label_map_hash.h) taken while the map is still being finished: the rows
// are said final as they are written, on any thread and in any order, a piece at a time, and
// the thread that says a piece final hashes it there, while the rows are fresh in its cache.
// A piece whose start is hashed already is hashed on from the hash so far; one that comes
// before the pieces above it are in is taken in the chunked form of FNV-1a (chunked_fnv.h):
// where the hash's low nibble and then its low byte go over it, and its plain hash from the low
// byte it starts with, each as soon as the pieces above it give what that step needs. What no
// piece's thread could take is done when the value is asked, on every core. The value is the
// one hash of the whole map, equal bit for bit to HashLabelMap, however the rows came and
// whether they came at all.
namespace results {

class RowOrderedHash {
public:
    // In pieces out of order where the processor has the chunked form's shuffles; otherwise
    // (and with inChunks false) the pieces are hashed as they join the hash so far, in order.
    RowOrderedHash();
    explicit RowOrderedHash(bool inChunks);
    RowOrderedHash(const RowOrderedHash&) = delete;
    RowOrderedHash& operator=(const RowOrderedHash&) = delete;

    // Rows [firstRow, endRow) of the map `labels` (width x height) are final: they keep their
    // values until Value is asked. Thread-safe; the calling thread hashes what it can of them.
    // The first call names the map; calls naming another are ignored, as are rows said before
    // and everything once the bookkeeping cannot be had (Value then hashes what is left itself).
    void RowsFinal(const int* labels, int width, int height, int firstRow, int endRow);

    // The hash of the whole map `labels` (width x height) as it is now: the pieces already
    // hashed, and the rest hashed here. Call once, when no RowsFinal is running.
    std::uint64_t Value(const int* labels, int width, int height);

private:
    // Rows said final together, and how far they have been carried: through `stage` 1 their
    // low nibble's ends from every nibble, 2 their low byte's ends from the bytes of the nibble
    // `start`, 3 their plain hash from the low byte `start`.
    struct Piece {
        int first = 0;
        int end = 0;
        int stage = 0;
        bool busy = false; // a thread is carrying it to its next stage
        // What it starts with, once the pieces above it have given it.
        bool nibbleKnown = false;
        bool byteKnown = false;
        std::uint8_t nibbleIn = 0;
        std::uint8_t byteIn = 0;
        std::uint8_t start = 0;
        std::uint8_t ends[16] = {};
        std::uint64_t plain = 0;
    };
    // A piece's next step, with what it starts from.
    struct Step {
        int stage = 0; // 0: none possible yet
        std::uint8_t start = 0;
    };
    Step Claim(Piece& piece);
    Piece* ClaimAny(Step& step);
    void Carry(const Piece& piece, const Step& step, Piece& done) const;
    void Finished(Piece& piece, const Step& step, const Piece& done);
    void Advance();

    const bool m_inChunks;
    std::mutex m_mutex;
    const int* m_labels = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_refused = false;
    std::vector<int> m_pieceAt; // per row: the piece that starts there, -2 inside one, -1 none
    std::deque<Piece> m_pieces; // kept in place while threads carry them
    long long m_rowsSaid = 0;
    // How far the low nibble, the low byte and the whole hash are known: rows [0, row).
    int m_nibbleRow = 0;
    int m_byteRow = 0;
    int m_hashRow = 0;
    std::uint8_t m_nibble = 0;
    std::uint8_t m_byte = 0;
    std::uint64_t m_hash = 0;
};

} // namespace results
