/*
 * Decides whether a claimed image size fits the machine, makes a DecodedImage's buffers and gives
 * decoders ways to store their rows. Allocation reads a per-thread plan, set for the life of a
 * scope, that says which optional buffers to make. After it the buffers are filled in one of three
 * ways: whole at once, in bands through RowFaulter as rows arrive, or by the threads that write
 * the rows. The row functions take pixels as row-major indices, row y starting at y * width, and
 * keep the off-screen image in step with the planes when there is one.
 */
#include "core/image/image_planes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/image/split_triples.h"
#include "core/state/buffers.h"
#include "core/state/memory.h"
#include "core/state/parallel.h"

namespace image {

bool FitsMachine(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return true;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The pixel limit is tested first, so the multiplication by kBytesPerLoadedPixel only happens
    // for a count that fits an int. 50000 x 50000 is 2500000000 pixels, above INT_MAX, and is
    // refused whatever memory is free.
    return pixels <= static_cast<std::uint64_t>(INT_MAX) &&
           pixels * kBytesPerLoadedPixel <= memory::AvailableMemoryBytes();
}

namespace {
// Each thread has its own copy, which starts with all three buffers on. A worker thread does not
// see the plan its caller set, so allocation has to happen on the thread that opened the scope.
thread_local BufferPlan t_plan;
} // namespace

// The old plan is saved before the new one replaces it, so scopes can nest; the destructor puts it
// back even when a decoder leaves by an exception.
BufferPlanScope::BufferPlanScope(BufferPlan plan) : m_previous(t_plan) { t_plan = plan; }
BufferPlanScope::~BufferPlanScope() { t_plan = m_previous; }

bool AllocateDecoded(DecodedImage& d, int width, int height)
{
    if (!AllocateDecodedUnfilled(d, width, height))
        return false;
    // The label maps at -1 and the planes' pages faulted in on all cores, so that a decoder
    // writing its rows on one thread finds memory the system has cleared already.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int* map : {d.manualLabels.get(), d.autoLabels.get()})
        if (map)
            parallel::Fill(map, n, -1);
    for (std::uint8_t* plane : {d.red.get(), d.green.get(), d.blue.get()})
        parallel::Fill(plane, n, std::uint8_t{0});
    if (d.bitmap)
        parallel::Fill(d.bitmap.get(), n, std::uint32_t{0});
    return true;
}

// Bytes of 0xFF make every int -1, so memset can do the fill. endRow is exclusive: with width 100,
// rows 2 to 5 start at element 200 and cover 300 ints. The row numbers are not checked here.
void FillLabelRows(DecodedImage& d, int firstRow, int endRow)
{
    const std::size_t w = static_cast<std::size_t>(d.width);
    const std::size_t from = static_cast<std::size_t>(firstRow) * w;
    const std::size_t bytes = static_cast<std::size_t>(endRow - firstRow) * w * sizeof(int);
    for (int* map : {d.manualLabels.get(), d.autoLabels.get()})
        if (map)
            std::memset(map + from, 0xFF, bytes);
}

bool AllocateDecodedUnfilled(DecodedImage& d, int width, int height)
{
    // Emptied first, so that every failure below leaves d empty.
    d = DecodedImage{};
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const BufferPlan plan = t_plan;
    // Built aside and moved into d only when complete; an early return lets go of whatever was
    // already allocated.
    DecodedImage fresh;
    fresh.width = width;
    fresh.height = height;
    if (plan.offscreenImage && !(fresh.bitmap = buffers::Allocate<std::uint32_t>(n)))
        return false;
    fresh.red = buffers::Allocate<std::uint8_t>(n);
    fresh.green = buffers::Allocate<std::uint8_t>(n);
    fresh.blue = buffers::Allocate<std::uint8_t>(n);
    if (!fresh.red || !fresh.green || !fresh.blue)
        return false;
    if (plan.manualLabels && !(fresh.manualLabels = buffers::Allocate<int>(n)))
        return false;
    if (plan.autoLabels && !(fresh.autoLabels = buffers::Allocate<int>(n)))
        return false;
    // Advised before anything is written, since the kernel chooses the page size as memory is
    // first touched.
    buffers::AdviseHugePages(fresh.bitmap.get(), n * sizeof(std::uint32_t));
    for (const std::uint8_t* plane : {fresh.red.get(), fresh.green.get(), fresh.blue.get()})
        buffers::AdviseHugePages(plane, n);
    for (const int* map : {fresh.manualLabels.get(), fresh.autoLabels.get()})
        buffers::AdviseHugePages(map, n * sizeof(int));
    d = std::move(fresh);
    return true;
}

// Call this after the buffers are allocated: the band size depends on which of them exist. Only a
// pointer to d is kept, so d must outlive the faulting.
void RowFaulter::Start(DecodedImage& d, bool bottomUp, std::uint32_t rgb)
{
    m_d = &d;
    m_bottomUp = bottomUp;
    m_rgb = rgb & 0xFFFFFFu;
    m_height = d.height;
    m_ready = 0;
    std::size_t rowBytes = static_cast<std::size_t>(d.width) * 3;
    if (d.bitmap)
        rowBytes += static_cast<std::size_t>(d.width) * sizeof(std::uint32_t);
    for (const int* map : {d.manualLabels.get(), d.autoLabels.get()})
        if (map)
            rowBytes += static_cast<std::size_t>(d.width) * sizeof(int);
    // With all buffers a pixel takes 15 bytes, so a row 10000 wide takes 150000 and a band is
    // 33554432 / 150000 = 223 rows. The band is at least one row, however wide, and at most the
    // image's height.
    m_band = static_cast<int>(std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                      static_cast<std::size_t>(std::max(d.height, 1))));
}

void RowFaulter::Fault(int rows)
{
    if (!m_d)
        return;
    // Whole bands, so that a decoder asking row by row starts the threads once a band.
    const int end = static_cast<int>(std::min<std::int64_t>(
        m_height, (static_cast<std::int64_t>(rows) + m_band - 1) / m_band * m_band));
    // With a band of 223 and a height of 1000, asking for row count 224 gives 446, and 900 gives
    // 1115, cut to 1000. Filling rows below m_ready again would wipe pixels already decoded.
    if (end <= m_ready)
        return;
    DecodedImage& d = *m_d;
    const std::size_t w = static_cast<std::size_t>(d.width);
    // Image rows first .. first + count - 1, top-down in memory.
    const int count = end - m_ready;
    // Bottom-up, going from 223 ready rows to 446 in a height of 1000 fills image rows 554 to 776,
    // just above those done before.
    const int first = m_bottomUp ? m_height - end : m_ready;
    const auto r = static_cast<std::uint8_t>(m_rgb >> 16);
    const auto g = static_cast<std::uint8_t>(m_rgb >> 8);
    const auto b = static_cast<std::uint8_t>(m_rgb);
    const std::uint32_t word = 0xFF000000u | m_rgb;
    // Chunks of rows of about 4 MiB of the widest buffer.
    const std::size_t chunkRows = std::max<std::size_t>(1, (std::size_t(4) << 20) / std::max<std::size_t>(4 * w, 1));
    parallel::ForChunks(static_cast<std::size_t>(count), chunkRows, [&](std::size_t from, std::size_t to) {
        const std::size_t at = (static_cast<std::size_t>(first) + from) * w;
        const std::size_t n = (to - from) * w;
        std::memset(d.red.get() + at, r, n);
        std::memset(d.green.get() + at, g, n);
        std::memset(d.blue.get() + at, b, n);
        if (d.bitmap)
            std::fill(d.bitmap.get() + at, d.bitmap.get() + at + n, word);
        for (int* map : {d.manualLabels.get(), d.autoLabels.get()})
            if (map)
                std::memset(map + at, 0xFF, n * sizeof(int));
    });
    m_ready = end;
}

bool AllocateWide(DecodedImage& d)
{
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    // One block holds all the red samples, then all the green, then all the blue, the layout
    // StoreWide indexes. The size comes from d, so d must have its width and height already.
    d.wide = buffers::Allocate<std::uint16_t>(3 * n);
    return static_cast<bool>(d.wide);
}

void StoreRowRgb(DecodedImage& d, int y, const std::uint8_t* rgb)
{
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    // With no off-screen image the triples can be split in bulk; otherwise each pixel must also be
    // packed into its word.
    if (!d.bitmap) {
        SplitTriples(rgb, static_cast<std::size_t>(d.width), d.red.get() + row, d.green.get() + row, d.blue.get() + row);
        return;
    }
    for (int x = 0; x < d.width; ++x)
        StorePixel(d, row + static_cast<std::size_t>(x), rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

void StoreImageRgb(DecodedImage& d, const std::uint8_t* rgb, std::ptrdiff_t rowStep, std::ptrdiff_t pixelStep,
                   std::ptrdiff_t sampleStep)
{
    const std::size_t w = static_cast<std::size_t>(d.width);
    // Parts of about 1 MiB of samples, so that the cores share the rows evenly.
    const std::size_t partRows = std::max<std::size_t>(1, (std::size_t(1) << 20) / std::max<std::size_t>(3 * w, 1));
    // Plain R, G, B triples within a row, whatever the row step, can go through SplitTriples.
    const bool packed = pixelStep == 3 && sampleStep == 1;
    // Pixels further apart than rows (a column-major array) are read in blocks of this many
    // columns across the part's rows, so that the lines of memory read for one row serve the
    // rows after it; any other layout a whole row at a time.
    const std::size_t block = std::abs(pixelStep) > std::abs(rowStep) ? 64 : std::max<std::size_t>(w, 1);
    parallel::ForChunks(static_cast<std::size_t>(d.height), partRows, [&](std::size_t first, std::size_t end) {
        FillLabelRows(d, static_cast<int>(first), static_cast<int>(end));
        for (std::size_t x0 = 0; x0 < w; x0 += block) {
            const std::size_t x1 = std::min(w, x0 + block);
            for (std::size_t y = first; y < end; ++y) {
                // The indices are made signed before multiplying so that negative steps work; rgb
                // is the red sample of pixel (0, 0), not necessarily the lowest address.
                const std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * rowStep;
                std::uint8_t* red = d.red.get() + y * w;
                std::uint8_t* green = d.green.get() + y * w;
                std::uint8_t* blue = d.blue.get() + y * w;
                if (packed) {
                    SplitTriples(row + 3 * x0, x1 - x0, red + x0, green + x0, blue + x0);
                } else {
                    for (std::size_t x = x0; x < x1; ++x) {
                        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * pixelStep;
                        red[x] = p[0];
                        green[x] = p[sampleStep];
                        blue[x] = p[2 * sampleStep];
                    }
                }
            }
        }
        // Packed from the finished planes in a second pass, once all column blocks of the part are
        // stored. R 10, G 20, B 30 becomes 0xFF0A141E.
        if (std::uint32_t* bits = d.bitmap.get()) {
            for (std::size_t y = first; y < end; ++y) {
                const std::size_t at = y * w;
                for (std::size_t x = 0; x < w; ++x)
                    bits[at + x] = 0xFF000000u | (static_cast<std::uint32_t>(d.red[at + x]) << 16) |
                                   (static_cast<std::uint32_t>(d.green[at + x]) << 8) |
                                   static_cast<std::uint32_t>(d.blue[at + x]);
            }
        }
    });
}

// Goes through StorePixel, so a grey of 128 also gives the off-screen word 0xFF808080; the label
// maps are not touched.
void StoreRowGrey(DecodedImage& d, int y, const std::uint8_t* grey)
{
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    for (int x = 0; x < d.width; ++x)
        StorePixel(d, row + static_cast<std::size_t>(x), grey[x], grey[x], grey[x]);
}

} // namespace image
