#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/image/image_file.h"

// What the decoders share: the result of a refusal (ReadImageFile's too), the size check before
// the planes are made, reading the caller's descriptor, the library texts kept for the log and
// the last pass that turns samples held in the planes into 0 .. 255 and the off-screen image.
namespace image::detail {

LoadResult Refused(FailReason reason, std::string detail = {});
LoadResult Loaded(std::string detail = {});

// Refusal for a claimed size, FailReason::None when it may be decoded: BadDimensions for a
// non-positive side, TooLarge when the planes and `extraBytes` of working buffers exceed
// what FitsMachine and the free memory allow.
FailReason CheckClaimedSize(std::int64_t width, std::int64_t height, std::uint64_t extraBytes = 0);

// Texts a library reports while decoding, joined by new lines and cut at a few kilobytes so a
// hostile file cannot grow the log without bound.
class DetailText {
public:
    // Texts are added while the text is shorter than this; later ones are dropped.
    static constexpr std::size_t kMaxBytes = 4096;
    void Add(const char* module, const char* text);
    std::string Take() { return std::move(m_text); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    int m_dropped = 0;
};

// Reads the caller's descriptor from offset 0 with pread, through a buffer, and notes a read
// that asked for bytes past the end of the file: that is what tells a file cut short from a
// broken one.
class FdReader {
public:
    explicit FdReader(int fd);
    // False when its buffer could not be made.
    bool Ok() const { return m_buf != nullptr; }
    // Bytes copied (fewer than n at the end of the file or on a read error).
    std::size_t Read(void* dst, std::size_t n);
    bool Seek(std::uint64_t offset);
    bool Skip(std::uint64_t n) { return Seek(m_pos + n); }
    std::uint64_t Position() const { return m_pos; }
    std::uint64_t Size() const { return m_size; }
    bool RanPastEnd() const { return m_pastEnd; }
    void ClearPastEnd() { m_pastEnd = false; }
    bool ReadError() const { return m_readError; }
    // Next bytes of the file without copying, for sources that want a buffer of their own: at
    // most `max` bytes, 0 at the end.
    std::size_t Peek(const unsigned char*& data, std::size_t max);

private:
    bool Fill();

    int m_fd;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;      // file offset of the next byte handed out
    std::uint64_t m_bufStart = 0; // file offset of m_buf[0]
    std::size_t m_bufLength = 0;
    bool m_pastEnd = false;
    bool m_readError = false;
    static constexpr std::size_t kBufferSize = 1 << 16;
    std::unique_ptr<unsigned char[]> m_buf;
};

// d.wide holds the samples 0 .. 65535 (grey copied into all three); `seenLow` and `seenHigh`
// are the smallest and largest of them. Maps them into the planes by the options' 16-bit rule,
// fills the off-screen image and frees d.wide. False, with the planes unmapped, when its table
// cannot be allocated.
[[nodiscard]] bool Finish16(DecodedImage& d, const Range16& range, int seenLow, int seenHigh);
// The planes hold 0 .. 255 already; fills the off-screen image from them.
void FinishBitmap(DecodedImage& d);

} // namespace image::detail
