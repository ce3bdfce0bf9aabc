/*
 * Shared groundwork for decoding: it builds results, judges a claimed size, collects library
 * messages, reads the descriptor and finishes the pixel planes. FdReader keeps one buffered window
 * of the file; seeking only moves the position, and the next read or peek refills the window when
 * the position lies outside it. Once the planes or 16-bit samples are stored, Finish16 or
 * FinishBitmap makes the final pass in parallel chunks, packing the three colours into opaque
 * words when the image has a bitmap.
 */
#include "core/image/decode_support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "core/image/image_planes.h"
#include "core/state/buffers.h"
#include "core/state/parallel.h"
#include "core/state/memory.h"

namespace image::detail {

LoadResult Refused(FailReason reason, std::string detail)
{
    LoadResult r;
    // Both memory reasons become the NoMemory outcome; each other reason, BadDimensions included,
    // is reported as NotBitmap. The exact reason is kept beside it.
    r.outcome = (reason == FailReason::TooLarge || reason == FailReason::NoMemory) ? LoadOutcome::NoMemory
                                                                                   : LoadOutcome::NotBitmap;
    r.reason = reason;
    r.detail = std::move(detail);
    return r;
}

LoadResult Loaded(std::string detail)
{
    LoadResult r;
    r.outcome = LoadOutcome::Loaded;
    r.reason = FailReason::None;
    r.detail = std::move(detail);
    return r;
}

FailReason CheckClaimedSize(std::int64_t width, std::int64_t height, std::uint64_t extraBytes)
{
    // DecodedImage stores its sides as int, so a larger claim could not be represented. The bound
    // also keeps width times height below 2^62.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return FailReason::BadDimensions;
    if (!FitsMachine(width, height))
        return FailReason::TooLarge;
    const std::uint64_t planes =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * kBytesPerLoadedPixel;
    // Free memory is consulted here only when the decoder names working buffers. A 1000 x 1000
    // image counts 21,000,000 bytes for the planes, and extraBytes comes on top.
    if (extraBytes > 0 && planes + extraBytes > memory::AvailableMemoryBytes())
        return FailReason::TooLarge;
    return FailReason::None;
}

void DetailText::Add(const char* module, const char* text)
{
    if (!text || !*text)
        return;
    // The limit is tested before appending, so one text may carry the total past it: at 4095 bytes
    // a 300-byte text is still added whole. The first text refused after that leaves an ellipsis,
    // further ones leave nothing.
    if (m_text.size() >= kMaxBytes) {
        if (m_dropped++ == 0)
            m_text += "\n…";
        return;
    }
    if (!m_text.empty())
        m_text += '\n';
    if (module && *module) {
        m_text += module;
        m_text += ": ";
    }
    m_text += text;
    // Trailing line ends are cut so that the separator put before the next text does not produce a
    // blank line.
    while (!m_text.empty() && (m_text.back() == '\n' || m_text.back() == '\r'))
        m_text.pop_back();
}

// The nothrow allocation leaves m_buf null on failure, so callers must check Ok() before they
// read. A descriptor that is not a regular file, or fails fstat, keeps size 0 and reads as empty.
FdReader::FdReader(int fd) : m_fd(fd), m_buf(new (std::nothrow) unsigned char[kBufferSize])
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        m_size = static_cast<std::uint64_t>(st.st_size);
}

bool FdReader::Fill()
{
    if (m_pos >= m_size) {
        m_pastEnd = true;
        return false;
    }
    // The window never reaches past the size taken at construction, so bytes appended to the file
    // later are not seen.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_size - m_pos));
    std::size_t got = 0;
    while (got < want) {
        // pread may deliver less than asked, hence the loop. It takes an explicit offset and
        // leaves the descriptor's own file position alone.
        const ssize_t n = ::pread(m_fd, m_buf.get() + got, want - got, static_cast<off_t>(m_pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The file shrank under us or the device failed: no more bytes either way.
            if (n < 0)
                m_readError = true;
            else
                m_pastEnd = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Bytes that arrived before a failure are still handed out. With none, the window is empty and
    // the next Peek tries again.
    m_bufStart = m_pos;
    m_bufLength = got;
    return got > 0;
}

std::size_t FdReader::Peek(const unsigned char*& data, std::size_t max)
{
    // Seek does not touch the buffer, so this test is what notices a jump. A move back inside the
    // window costs no system call.
    if (m_pos < m_bufStart || m_pos >= m_bufStart + m_bufLength) {
        if (!Fill())
            return 0;
    }
    const std::size_t at = static_cast<std::size_t>(m_pos - m_bufStart);
    // The result may be shorter than max where the window ends, and m_pos stays put: the caller
    // advances with Skip. The pointer holds only until the window is refilled.
    const std::size_t n = std::min(max, m_bufLength - at);
    data = m_buf.get() + at;
    return n;
}

std::size_t FdReader::Read(void* dst, std::size_t n)
{
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    // Only requests that lie wholly within the file take this route; one crossing the end falls to
    // the loop below. The window stays valid because it is described by file offsets, not by
    // m_pos.
    if (n > kBufferSize && m_pos + n <= m_size) {
        // Large reads (a whole strip) go straight into the caller's memory.
        while (done < n) {
            const ssize_t r = ::pread(m_fd, out + done, n - done, static_cast<off_t>(m_pos + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                if (r < 0)
                    m_readError = true;
                else
                    m_pastEnd = true;
                break;
            }
            done += static_cast<std::size_t>(r);
        }
        m_pos += done;
        return done;
    }
    while (done < n) {
        const unsigned char* data = nullptr;
        const std::size_t got = Peek(data, n - done);
        if (got == 0)
            break;
        std::memcpy(out + done, data, got);
        done += got;
        m_pos += got;
    }
    // A short read is blamed on the end of the file only when no device error has been noted.
    if (done < n && !m_readError)
        m_pastEnd = true;
    return done;
}

bool FdReader::Seek(std::uint64_t offset)
{
    // Any offset is accepted; one past the end shows up at the next Read or Peek.
    m_pos = offset;
    return true;
}

// Chunks of a million pixels for the whole-image passes.
constexpr std::size_t kPixelChunk = std::size_t(1) << 20;

bool Finish16(DecodedImage& d, const Range16& range, int seenLow, int seenHigh)
{
    // Only 0 .. 65535 occur, so a table made with the rule itself maps every sample exactly.
    // On the heap: with the address space nearly full, a stack grown by 64 KiB is a crash, not
    // a failed allocation.
    const std::unique_ptr<std::uint8_t[]> table = buffers::Allocate<std::uint8_t>(65536);
    if (!table)
        return false;
    // The range seen in the samples is the default, a Fixed range replaces it, and Full uses
    // neither bound.
    int lo = seenLow;
    int hi = seenHigh;
    if (range.kind == Range16Kind::Fixed) {
        lo = range.low;
        hi = range.high;
    }
    for (int v = 0; v < 65536; ++v)
        table[v] =
            static_cast<std::uint8_t>(range.kind == Range16Kind::Full ? Map16Full(v) : Map16(v, lo, hi));
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    std::uint8_t* red = d.red.get();
    std::uint8_t* green = d.green.get();
    std::uint8_t* blue = d.blue.get();
    const std::uint16_t* wide = d.wide.get();
    std::uint32_t* bitmap = d.bitmap.get();
    const std::uint8_t* map = table.get();
    // The colours lie one after another in d.wide: with n = 12, pixel 5 has its samples at 5, 17
    // and 29. Chunks write separate pixels and only read the table, so they need no lock.
    parallel::ForChunks(n, kPixelChunk, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t r = map[wide[i]];
            const std::uint32_t g = map[wide[n + i]];
            const std::uint32_t b = map[wide[2 * n + i]];
            red[i] = static_cast<std::uint8_t>(r);
            green[i] = static_cast<std::uint8_t>(g);
            blue[i] = static_cast<std::uint8_t>(b);
            // The top byte is always 0xFF: r 0x12, g 0x34, b 0x56 gives 0xFF123456.
            if (bitmap)
                bitmap[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    });
    // The samples cost six bytes a pixel and are no longer needed. The pass cannot be run again on
    // this image without refilling them.
    d.wide.reset();
    return true;
}

void FinishBitmap(DecodedImage& d)
{
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    const std::uint8_t* red = d.red.get();
    const std::uint8_t* green = d.green.get();
    const std::uint8_t* blue = d.blue.get();
    std::uint32_t* bitmap = d.bitmap.get();
    // An image without a bitmap is valid here; its planes are left as they are.
    if (!bitmap)
        return;
    parallel::ForChunks(n, kPixelChunk, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            bitmap[i] = 0xFF000000u | (static_cast<std::uint32_t>(red[i]) << 16) |
                        (static_cast<std::uint32_t>(green[i]) << 8) | static_cast<std::uint32_t>(blue[i]);
    });
}

} // namespace image::detail
