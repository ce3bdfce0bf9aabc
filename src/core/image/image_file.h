#pragma once
#include <cstdint>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "core/image/decoded_image.h"

// Reading image files into the planes: BMP (our own decoder), TIFF, PNG and JPEG (on their
// libraries). Qt-free, safe to call from several threads at once.
namespace image {

// How 16-bit samples become the 0 .. 255 planes.
enum class Range16Kind {
    Auto,  // lo, hi: the smallest and largest sample of the page over all its colour channels
    Full,  // v8 = (v * 255 + 32767) / 65535
    Fixed, // v clamped to low .. high, then as Auto with lo = low, hi = high
};
struct Range16 {
    Range16Kind kind = Range16Kind::Auto;
    int low = 0;
    int high = 65535;
    friend bool operator==(const Range16&, const Range16&) = default;
};

struct DecodeOptions {
    Range16 range16;
    int page = 1; // 1-based
    // The buffers made besides the planes; a caller that never draws the image or never runs
    // one of the modes leaves the rest out (DecodedImage's holders stay empty).
    bool offscreenImage = true;
    bool manualLabels = true;
    bool autoLabels = true;
};

// Why a file was not read; each has a Japanese text (ReasonText).
enum class FailReason {
    None,
    NotFound,      // the file does not exist
    Unreadable,    // cannot be opened or read (rights, a folder, a read error)
    UnknownFormat, // not an image format the program reads
    Unsupported,   // a kind of that format the program does not read (floating point, CMYK...)
    CutShort,      // the pixel data ends early
    Corrupt,       // the data is broken
    BadDimensions, // impossible width or height
    TooLarge,      // more pixels than the memory holds (or than the planes can index)
    NoPage,        // the file has no such page
    NoMemory,      // an allocation failed while decoding
    Bomb,          // a file far too small for the pixels it claims (a decompression bomb)
    PagePastLimit, // the page is there, but past the kMaxPages that are read
};

// The pages of a file that are listed and read; a chain of directories longer than this is
// hostile, and its later pages are not read.
inline constexpr int kMaxPages = 65535;

// The most pixels a file may claim for each byte it holds: a file claiming more is refused as a
// decompression bomb before anything is decoded. No compression of a picture comes near it
// (deflate packs at most 1032 bytes into one, 8 pixels a byte at 1 bit a sample), while a
// file of a few kilobytes claiming hundreds of megapixels (an end-of-bitmap code alone, an
// entropy-coded scan of a few bytes) passes far beyond it.
inline constexpr std::uint64_t kMaxPixelsPerFileByte = 65536;

// Whether a file of `fileBytes` bytes claiming width x height pixels is a decompression bomb.
inline bool ClaimsTooMuchForItsSize(std::int64_t width, std::int64_t height, std::uint64_t fileBytes)
{
    constexpr std::int64_t kSide = std::int64_t(1) << 32; // no format states more
    if (width <= 0 || height <= 0 || width >= kSide || height >= kSide ||
        fileBytes >= UINT64_MAX / kMaxPixelsPerFileByte)
        return false;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > fileBytes * kMaxPixelsPerFileByte;
}

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::NotBitmap;
    FailReason reason = FailReason::None;
    // A library's own words (a warning or error text), for the log; may be empty.
    std::string detail;
};

// One page of a file as it is stored.
struct PageInfo {
    int width = 0;
    int height = 0;
    int bitsPerSample = 8;
    int channels = 3;    // colour channels stored, alpha included
    std::string kind;    // e.g. "RGB", "グレー", "パレット"
    // On the last page listed: the file has more pages after it, past kMaxPages, not read.
    bool unreadPagesFollow = false;
};

// Reads page options.page of the file. Before decoding, the size the file claims is checked
// against the memory the machine can give (kBytesPerLoadedPixel a pixel) and against INT_MAX
// pixels: TooLarge/NoMemory then, without decoding. Nothing is kept when it fails.
LoadResult ReadImageFile(const std::string& path, DecodedImage& out, const DecodeOptions& options = {});

// The pages of the file (one for BMP, PNG and JPEG); empty when the file is not an image the
// program reads.
std::vector<PageInfo> ListPages(const std::string& path);

// The width and height the file claims for a page, from its headers alone.
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedSize(const std::string& path, int page = 1);

// The Japanese sentence for a reason ("" for None).
const char* ReasonText(FailReason reason);

// The 16-bit rule on one sample, exactly as written for the options: lo and hi as the rule
// resolved them for the page.
inline int Map16(int v, int lo, int hi)
{
    if (hi <= lo)
        return 0;
    v = v < lo ? lo : (v > hi ? hi : v);
    return static_cast<int>((static_cast<std::int64_t>(v - lo) * 255 + (hi - lo) / 2) / (hi - lo));
}
inline int Map16Full(int v) { return static_cast<int>((static_cast<std::int64_t>(v) * 255 + 32767) / 65535); }

} // namespace image
