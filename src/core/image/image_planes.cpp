#include "core/image/image_planes.h"

#include <climits>
#include <cstring>

#include "core/state/buffers.h"
#include "core/state/memory.h"
#include "core/state/parallel.h"

namespace image {

bool FitsMachine(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return true;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= static_cast<std::uint64_t>(INT_MAX) &&
           pixels * kBytesPerLoadedPixel <= memory::AvailableMemoryBytes();
}

namespace {
thread_local BufferPlan t_plan;
} // namespace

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
    d = DecodedImage{};
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const BufferPlan plan = t_plan;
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
    buffers::AdviseHugePages(fresh.bitmap.get(), n * sizeof(std::uint32_t));
    for (const std::uint8_t* plane : {fresh.red.get(), fresh.green.get(), fresh.blue.get()})
        buffers::AdviseHugePages(plane, n);
    for (const int* map : {fresh.manualLabels.get(), fresh.autoLabels.get()})
        buffers::AdviseHugePages(map, n * sizeof(int));
    d = std::move(fresh);
    return true;
}

bool AllocateWide(DecodedImage& d)
{
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    d.wide = buffers::Allocate<std::uint16_t>(3 * n);
    return static_cast<bool>(d.wide);
}

void StoreRowRgb(DecodedImage& d, int y, const std::uint8_t* rgb)
{
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    for (int x = 0; x < d.width; ++x)
        StorePixel(d, row + static_cast<std::size_t>(x), rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

void StoreRowGrey(DecodedImage& d, int y, const std::uint8_t* grey)
{
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    for (int x = 0; x < d.width; ++x)
        StorePixel(d, row + static_cast<std::size_t>(x), grey[x], grey[x], grey[x]);
}

} // namespace image
