// Region files of other tools (ImageJ ROI sets and ROIs, GeoJSON, label images) read for an
// image: any bytes are either refused with a reason or give regions that a run could have
// given: labels in range, numbered by their first pixel, each region's count and first pixel
// as the map holds them.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/exchange/region_import.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

const std::string& TempFile()
{
    // One file for the whole process, removed when it exits.
    struct Removed {
        std::string path;
        ~Removed() { std::remove(path.c_str()); }
    };
    static const Removed file{[] {
        char name[] = "/tmp/ostrana-fuzz-regions-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }()};
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::uint8_t planes[3][kWidth * kHeight];
    static bool filled = false;
    if (!filled) {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            planes[0][i] = static_cast<std::uint8_t>(i * 7);
            planes[1][i] = static_cast<std::uint8_t>(i * 13);
            planes[2][i] = static_cast<std::uint8_t>(i * 29);
        }
        filled = true;
    }
    FILE* f = std::fopen(TempFile().c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    exchange::ImportedRegions regions;
    std::string error;
    if (!exchange::ImportRegionFile(TempFile(), kWidth, kHeight, planes[0], planes[1], planes[2], regions, error)) {
        fuzz::Expect(!error.empty());
        return 0;
    }
    fuzz::Expect(regions.count >= 0 && regions.count <= exchange::kImportCapacity);
    fuzz::Expect(regions.labels.size() == static_cast<std::size_t>(kWidth * kHeight));
    std::vector<int> seen(static_cast<std::size_t>(regions.count), 0);
    int next = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int label = regions.labels[static_cast<std::size_t>(i)];
        fuzz::Expect(label >= -1 && label < regions.count);
        if (label < 0)
            continue;
        if (seen[static_cast<std::size_t>(label)]++ == 0) {
            fuzz::Expect(label == next++); // numbered by their first pixel
            fuzz::Expect(regions.position[static_cast<std::size_t>(label)].x == i % kWidth &&
                         regions.position[static_cast<std::size_t>(label)].y == i / kWidth);
        }
    }
    fuzz::Expect(next == regions.count);
    for (int k = 0; k < regions.count; ++k) {
        fuzz::Expect(seen[static_cast<std::size_t>(k)] == regions.pixelCount[static_cast<std::size_t>(k)]);
        fuzz::Expect(regions.meanGray[static_cast<std::size_t>(k)] >= 0 && regions.meanGray[static_cast<std::size_t>(k)] <= 255);
    }
    return 0;
}
