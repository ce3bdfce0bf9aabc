#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cli/cli_options.h"

// How much memory an image takes while ostrana-cli works on it, and the gate that admits the
// images of a batch while the memory they need fits.
namespace cli {

// The ways of storing a page that differ in what decoding it takes at its peak.
enum class NeedKind {
    Bitmap,   // BMP: the file's pixel bytes are read whole before the planes are written
    Jpeg,     // JPEG, baseline or progressive (a progressive file keeps its coefficients)
    Samples8, // PNG and TIFF of 8 bits a sample
    Samples16 // PNG and TIFF of 16 bits a sample: the page's samples before they become bytes
};

// The peak of one image per pixel, in tenths of a byte, for the command of `options` (info,
// auto with or without --overlay, manual), measured on the program itself
// (bench/cli_memory_bench.cpp) and rounded up with a margin of about 10 %.
int NeedTenthsPerPixel(NeedKind kind, const Options& options);

// The kind of page `path` holds (its first bytes and, for PNG and TIFF, the page's depth);
// nullopt when the file tells neither.
std::optional<NeedKind> NeedKindOf(const std::string& path, int page);

// About how many bytes processing the image takes at its peak, from its header alone; 0 when
// the header gives no size.
std::uint64_t EstimateImageBytes(const Options& options, const std::string& path);

// Admits images in the order of the arguments while the memory they need fits the budget; an
// image is always admitted when nothing else is in work, however large it is. A budget of 0
// admits everything.
class MemoryGate {
public:
    explicit MemoryGate(std::uint64_t budget) : m_budget(budget) {}

    // Waits for image `index`'s turn (indices 0, 1, 2 ... each once) and for room for `bytes`.
    void Enter(std::size_t index, std::uint64_t bytes);
    void Leave(std::uint64_t bytes);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_budget;
    std::uint64_t m_inUse = 0;
    std::size_t m_turn = 0;
};

} // namespace cli
