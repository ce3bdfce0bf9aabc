#include "core/results/row_ordered_hash.h"

#include <algorithm>
#include <cstddef>

#include "core/results/chunked_fnv.h"
#include "core/results/label_map_chunks.h"
#include "core/results/label_map_hash.h"
#include "core/state/parallel.h"

namespace results {
namespace {
std::size_t Cells(int width, int rows) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(rows); }
} // namespace

RowOrderedHash::RowOrderedHash() : RowOrderedHash(map_chunks::HaveCarries()) {}

RowOrderedHash::RowOrderedHash(bool inChunks) : m_inChunks(inChunks && map_chunks::HaveCarries())
{
    m_hash = HashLabelMap(nullptr, 0);
    m_nibble = static_cast<std::uint8_t>(m_hash & 0x0F);
    m_byte = static_cast<std::uint8_t>(m_hash & 0xFF);
}

// The next step of `piece` that what is known of the pieces above it allows, marked as taken.
RowOrderedHash::Step RowOrderedHash::Claim(Piece& piece)
{
    Step step;
    if (piece.busy || piece.stage == 3)
        return step;
    if (piece.byteKnown)
        step = {3, piece.byteIn};
    else if (m_inChunks && piece.stage < 2 && piece.nibbleKnown)
        step = {2, piece.nibbleIn};
    else if (m_inChunks && piece.stage == 0)
        step = {1, 0};
    piece.busy = step.stage != 0;
    return step;
}

// The first piece with a step possible, claimed: only the pieces the hash, the byte and the
// nibble have reached can have one (the others are taken by their own threads, and wait for
// the nibble once carried).
RowOrderedHash::Piece* RowOrderedHash::ClaimAny(Step& step)
{
    for (int row = m_hashRow; row < m_height && row <= m_nibbleRow;) {
        const int k = m_pieceAt[static_cast<std::size_t>(row)];
        if (k < 0)
            break;
        Piece& p = m_pieces[static_cast<std::size_t>(k)];
        step = Claim(p);
        if (step.stage != 0)
            return &p;
        row = p.end;
    }
    return nullptr;
}

// The step's work, done outside the lock: only the piece's rows are read, and the results go to
// `done`, for the piece under the lock.
void RowOrderedHash::Carry(const Piece& piece, const Step& step, Piece& done) const
{
    const int* rows = m_labels + Cells(m_width, piece.first);
    const std::size_t n = Cells(m_width, piece.end - piece.first);
    if (step.stage == 3)
        done.plain = ContinueLabelMapHash(step.start, rows, n);
    else if (step.stage == 2)
        map_chunks::CarryBytes(rows, n, step.start, done.ends);
    else
        map_chunks::CarryNibbles(rows, n, done.ends);
}

void RowOrderedHash::Finished(Piece& piece, const Step& step, const Piece& done)
{
    piece.stage = step.stage;
    piece.start = step.start;
    if (step.stage == 3)
        piece.plain = done.plain;
    else
        std::copy(done.ends, done.ends + 16, piece.ends);
    piece.busy = false;
    Advance();
}

// The low nibble and the low byte on over the pieces that give where they go, each piece
// told what it starts with as they reach it; the hash on over the pieces hashed.
void RowOrderedHash::Advance()
{
    const auto pieceAt = [&](int row) -> Piece* {
        const int k = row < m_height ? m_pieceAt[static_cast<std::size_t>(row)] : -1;
        return k >= 0 ? &m_pieces[static_cast<std::size_t>(k)] : nullptr;
    };
    for (Piece* p = pieceAt(m_nibbleRow); p; p = pieceAt(m_nibbleRow)) {
        p->nibbleKnown = true;
        p->nibbleIn = m_nibble;
        if (p->stage == 0)
            break;
        m_nibble = static_cast<std::uint8_t>(p->stage == 1   ? p->ends[m_nibble]
                                             : p->stage == 2 ? p->ends[0] & 0x0F
                                                             : p->plain & 0x0F);
        m_nibbleRow = p->end;
    }
    for (Piece* p = pieceAt(m_byteRow); p; p = pieceAt(m_byteRow)) {
        p->byteKnown = true;
        p->byteIn = m_byte;
        if (p->stage < 2)
            break;
        // Its bytes were carried from the nibble this byte has: the one the rows above end with.
        m_byte = static_cast<std::uint8_t>(p->stage == 2 ? p->ends[m_byte >> 4] : p->plain & 0xFF);
        m_byteRow = p->end;
    }
    for (Piece* p = pieceAt(m_hashRow); p && p->stage == 3; p = pieceAt(m_hashRow)) {
        // Started at h = H + start (H a multiple of 256), the piece ends at its plain hash from
        // start plus H * P^(its bytes).
        m_hash = p->plain + (m_hash - p->start) * chunked::PrimePower(4 * Cells(m_width, p->end - p->first));
        m_hashRow = p->end;
    }
}

void RowOrderedHash::RowsFinal(const int* labels, int width, int height, int firstRow, int endRow)
{
    std::unique_lock lock(m_mutex);
    if (m_refused || !labels || width <= 0 || height <= 0)
        return;
    if (!m_labels) {
        try {
            m_pieceAt.assign(static_cast<std::size_t>(height), -1);
        } catch (...) {
            m_refused = true;
            return;
        }
        m_labels = labels;
        m_width = width;
        m_height = height;
    } else if (labels != m_labels || width != m_width || height != m_height) {
        return;
    }
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, m_height);
    if (firstRow >= endRow)
        return;
    for (int y = firstRow; y < endRow; ++y)
        if (m_pieceAt[static_cast<std::size_t>(y)] != -1)
            return; // said before, in a piece of its own
    Piece* piece = nullptr;
    try {
        piece = &m_pieces.emplace_back();
    } catch (...) {
        return;
    }
    piece->first = firstRow;
    piece->end = endRow;
    m_pieceAt[static_cast<std::size_t>(firstRow)] = static_cast<int>(m_pieces.size() - 1);
    for (int y = firstRow + 1; y < endRow; ++y)
        m_pieceAt[static_cast<std::size_t>(y)] = -2;
    m_rowsSaid += endRow - firstRow;
    Advance(); // it may start where the nibble or the byte is known
    // The piece as far as the pieces above it allow, while its rows are in this thread's cache;
    // then, while rows are still to come (their threads still at work), the steps that pieces
    // before it have made possible. What is left once all are in goes to Value, which shares it
    // among every core instead of leaving it to the last thread here.
    const auto carry = [&](Piece& p, const Step& step) {
        lock.unlock();
        Piece done;
        Carry(p, step, done);
        lock.lock();
        Finished(p, step, done);
    };
    for (Step step = Claim(*piece); step.stage != 0; step = Claim(*piece))
        carry(*piece, step);
    for (Step step; m_rowsSaid < m_height;) {
        Piece* p = ClaimAny(step);
        if (!p)
            break;
        carry(*p, step);
    }
}

std::uint64_t RowOrderedHash::Value(const int* labels, int width, int height)
{
    const std::lock_guard lock(m_mutex);
    const std::size_t n = Cells(width > 0 ? width : 0, height > 0 ? height : 0);
    if (m_refused || !m_labels || labels != m_labels || width != m_width || height != m_height)
        return HashLabelMap(labels, n);
    if (m_rowsSaid < m_height || !m_inChunks) {
        // Rows never said, or pieces taken only in order: on from the hash so far.
        return ContinueLabelMapHash(m_hash, labels + Cells(width, m_hashRow), n - Cells(width, m_hashRow));
    }
    // Every row is in a piece, and every piece as far as its thread could take it: the steps now
    // possible all at once, on every core, until the hash has joined them all. In chunks that is
    // the bytes of those whose nibble is now known, then their plain hashes.
    const int threads = std::min(parallel::Cores(), parallel::kMaxParts);
    std::vector<Piece*> pieces;
    std::vector<Step> steps;
    std::vector<Piece> done;
    try {
        pieces.reserve(m_pieces.size());
        steps.reserve(m_pieces.size());
        done.reserve(m_pieces.size());
    } catch (...) {
        return ContinueLabelMapHash(m_hash, labels + Cells(width, m_hashRow), n - Cells(width, m_hashRow));
    }
    while (m_hashRow < m_height) {
        pieces.clear();
        steps.clear();
        for (Piece& p : m_pieces)
            if (const Step step = Claim(p); step.stage != 0) {
                pieces.push_back(&p);
                steps.push_back(step);
            }
        if (pieces.empty())
            break;
        done.assign(pieces.size(), Piece{});
        parallel::RunShared(static_cast<int>(pieces.size()), threads,
                            [&](int, int k) {
                                const auto i = static_cast<std::size_t>(k);
                                Carry(*pieces[i], steps[i], done[i]);
                            });
        for (std::size_t k = 0; k < pieces.size(); ++k)
            Finished(*pieces[k], steps[k], done[k]);
    }
    return ContinueLabelMapHash(m_hash, labels + Cells(width, m_hashRow), n - Cells(width, m_hashRow));
}

} // namespace results
