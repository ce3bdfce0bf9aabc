#pragma once
#include <cstddef>
#include <cstdint>

#include "core/image/decoded_image.h"

// What every decoder does with its rows: the buffers of a DecodedImage made at once, label
// maps at -1, and rows of 8-bit colour stored into the planes and the off-screen image.
namespace image {

// Whether an image of this claimed size may be decoded here: at most INT_MAX pixels and
// kBytesPerLoadedPixel a pixel within the free memory. Non-positive sizes pass (the decoder
// refuses them itself).
bool FitsMachine(std::int64_t width, std::int64_t height);

// Which of the optional buffers AllocateDecoded makes, on the calling thread while a scope
// lives (ReadImageFile opens one from its DecodeOptions); all of them outside any scope. The
// decoders allocate on the thread that called them, so their signatures stay as they are.
struct BufferPlan {
    bool offscreenImage = true;
    bool manualLabels = true;
    bool autoLabels = true;
};
class BufferPlanScope {
public:
    explicit BufferPlanScope(BufferPlan plan);
    ~BufferPlanScope();
    BufferPlanScope(const BufferPlanScope&) = delete;
    BufferPlanScope& operator=(const BufferPlanScope&) = delete;

private:
    BufferPlan m_previous;
};

// Allocates the six buffers of width x height (advised into huge pages) and fills both label
// maps with -1. False, with `d` empty, when an allocation fails.
bool AllocateDecoded(DecodedImage& d, int width, int height);

// As AllocateDecoded, but the label maps are left as allocated, for a decoder that fills them
// (FillLabelRows) on the worker threads that write its rows: each thread then faults in its
// own pages.
bool AllocateDecodedUnfilled(DecodedImage& d, int width, int height);
// Rows firstRow .. endRow - 1 of both label maps to -1.
void FillLabelRows(DecodedImage& d, int firstRow, int endRow);

// Faults the buffers that AllocateDecodedUnfilled made in as a decoder's rows arrive, a band
// of rows ahead at a time and on all cores: the planes and the off-screen image to a colour
// (the off-screen word opaque), the label maps to -1. A file that fails on its first rows then
// costs a band of fresh memory, not the whole image it claims. Rows are counted from the top,
// or from the bottom for a decoder that writes bottom-up.
class RowFaulter {
public:
    RowFaulter() = default;
    void Start(DecodedImage& d, bool bottomUp = false, std::uint32_t rgb = 0);
    // Makes rows 0 .. rows - 1 (at least) ready to be written; rows already ready stay as they
    // are written.
    void Reach(int rows)
    {
        if (rows > m_ready)
            Fault(rows);
    }
    // Every row ready: for the rows a decoder leaves as they were faulted in.
    void Finish() { Reach(m_height); }
    int ReadyRows() const { return m_ready; }

    // About this many bytes of all the buffers together are faulted in at a time.
    static constexpr std::size_t kBandBytes = std::size_t(32) << 20;

private:
    void Fault(int rows);

    DecodedImage* m_d = nullptr;
    bool m_bottomUp = false;
    std::uint32_t m_rgb = 0;
    int m_height = 0;
    int m_ready = 0;
    int m_band = 1;
};

// For a 16-bit page: d.wide for its samples (StoreWide), which detail::Finish16 turns into
// the planes. False when it cannot be allocated.
bool AllocateWide(DecodedImage& d);
inline void StoreWide(DecodedImage& d, std::size_t i, int r, int g, int b)
{
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    d.wide[i] = static_cast<std::uint16_t>(r);
    d.wide[n + i] = static_cast<std::uint16_t>(g);
    d.wide[2 * n + i] = static_cast<std::uint16_t>(b);
}

// Row y from 8-bit R, G, B triples (3 bytes a pixel).
void StoreRowRgb(DecodedImage& d, int y, const std::uint8_t* rgb);
// The whole image from 8-bit R, G, B samples laid out anywhere in memory, stored as StoreRowRgb
// stores each row: sample c (0 R, 1 G, 2 B) of pixel (x, y) is at
// rgb + y * rowStep + x * pixelStep + c * sampleStep (steps in bytes, of any sign). The rows are
// shared among the cores, and each part sets its rows of the label maps to -1 as well, so the
// buffers of AllocateDecodedUnfilled have their pages faulted in by the threads that write them.
void StoreImageRgb(DecodedImage& d, const std::uint8_t* rgb, std::ptrdiff_t rowStep, std::ptrdiff_t pixelStep,
                   std::ptrdiff_t sampleStep);
// Row y from one 8-bit grey value a pixel: R = G = B.
void StoreRowGrey(DecodedImage& d, int y, const std::uint8_t* grey);
// One pixel (the off-screen image too, when there is one).
inline void StorePixel(DecodedImage& d, std::size_t i, int r, int g, int b)
{
    d.red[i] = static_cast<std::uint8_t>(r);
    d.green[i] = static_cast<std::uint8_t>(g);
    d.blue[i] = static_cast<std::uint8_t>(b);
    if (d.bitmap)
        d.bitmap[i] = 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                      static_cast<std::uint32_t>(b);
}

} // namespace image
