// Every decoder from bytes to planes through image::ReadImageFile: the first bytes choose the
// 16-bit rule and the page, the rest is the file (BMP, TIFF, PNG or JPEG by its first bytes),
// held in an anonymous memory file. A load gives whole, consistent planes; a refusal gives a
// reason and keeps nothing; the page list and the claimed size agree with what was read.
#include <sys/mman.h>
#include <unistd.h>

#include "core/image/image_file.h"
#include "core/state/memory.h"
#include "fuzz/fuzz_input.h"

namespace {

// The anonymous file of one input, closed when done.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(memfd_create("fuzz-image", MFD_CLOEXEC))
    {
        fuzz::Expect(m_fd >= 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = write(m_fd, data + done, size - done);
            fuzz::Expect(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { close(m_fd); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

void ExpectWhole(const DecodedImage& d)
{
    fuzz::Expect(d.width > 0 && d.height > 0);
    fuzz::Expect(d.bitmap && d.red && d.green && d.blue && d.manualLabels && d.autoLabels);
    const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
    for (std::size_t i = 0; i < n; ++i) {
        const int r = d.red[i], g = d.green[i], b = d.blue[i];
        fuzz::Expect(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
        fuzz::Expect(d.bitmap[i] == (0xFF000000u | static_cast<std::uint32_t>(r) << 16 |
                                     static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b)));
        fuzz::Expect(d.manualLabels[i] == -1 && d.autoLabels[i] == -1);
    }
}

void ExpectEmpty(const DecodedImage& d)
{
    fuzz::Expect(!d.bitmap && !d.red && !d.green && !d.blue && !d.manualLabels && !d.autoLabels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A machine of 64 MiB: a small file may rightly claim a large image (a run-length bitmap
    // that ends early, a PNG of one colour), and such claims are refused as too large instead
    // of filling the fuzzer's memory.
    static const bool machine = (memory::SetAvailableMemoryFunction([] { return std::uint64_t(64) << 20; }), true);
    (void)machine;
    fuzz::Input in(data, size);
    image::DecodeOptions options;
    const int kind = in.Range(0, 2);
    options.range16.kind = kind == 0 ? image::Range16Kind::Auto
                                     : (kind == 1 ? image::Range16Kind::Full : image::Range16Kind::Fixed);
    options.range16.low = in.Range(0, 65535);
    options.range16.high = in.Range(0, 65535);
    const int page = in.Byte();
    options.page = page < 250 ? 1 + page % 4 : page - 252; // mostly 1 .. 4, sometimes 0 or below
    const MemoryFile file(in.Rest(), in.Left());
    const std::string path = file.Path();

    const std::vector<image::PageInfo> pages = image::ListPages(path);
    const auto claimed = image::ClaimedSize(path, options.page);
    DecodedImage d;
    const image::LoadResult r = image::ReadImageFile(path, d, options);
    if (r.outcome == LoadOutcome::Loaded) {
        fuzz::Expect(r.reason == image::FailReason::None);
        ExpectWhole(d);
        // A page that loads is one of the listed pages, with the size the headers claim.
        fuzz::Expect(options.page >= 1 && static_cast<std::size_t>(options.page) <= pages.size());
        const image::PageInfo& info = pages[static_cast<std::size_t>(options.page - 1)];
        fuzz::Expect(info.width == d.width && info.height == d.height);
        fuzz::Expect(claimed && claimed->first == d.width && claimed->second == d.height);
        // The same file read again gives the same planes.
        DecodedImage again;
        fuzz::Expect(image::ReadImageFile(path, again, options).outcome == LoadOutcome::Loaded);
        const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
        fuzz::Expect(std::equal(d.bitmap.get(), d.bitmap.get() + n, again.bitmap.get()));
    } else {
        fuzz::Expect(r.reason != image::FailReason::None);
        fuzz::Expect(image::ReasonText(r.reason)[0] != '\0');
        ExpectEmpty(d);
    }
    return 0;
}
