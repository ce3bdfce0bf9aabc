// The memory ostrana-cli plans for each image of a batch (--jobs): the planned need covers what
// the built program takes at its peak, in every kind of file and command, without being much
// more; and a budget of k images' need admits k images at once, the next when one leaves.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "cli/cli_memory_need.h"
#include "cli_support.h"
#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"

using namespace clitest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A pale noisy background with a grid of red cells, RGB row-major.
std::vector<std::uint8_t> CellPixels(int side)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgb[i] = static_cast<std::uint8_t>(205 + (seed >> 24) % 21);
    }
    for (int cy = 24; cy + 8 < side; cy += 46)
        for (int cx = 24; cx + 8 < side; cx += 46)
            for (int y = cy - 7; y <= cy + 7; ++y)
                for (int x = cx - 7; x <= cx + 7; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 49) {
                        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
                        p[0] = 170;
                        p[1] = 60;
                        p[2] = 60;
                    }
    return rgb;
}

struct Kind {
    const char* name;
    cli::NeedKind kind;
};

class CliMemoryNeed : public CliTest {
protected:
    std::string WriteKind(const std::string& name, int side)
    {
        const std::vector<std::uint8_t> rgb = CellPixels(side);
        const std::string ext = name.substr(0, name.find('_'));
        const std::string path = Path(name + "_" + std::to_string(side) + "." + ext);
        std::vector<std::uint16_t> wide(rgb.begin(), rgb.end());
        if (name == "bmp") {
            Image img(side, side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
                    img.Set(x, y, {p[0], p[1], p[2]});
                }
            EXPECT_TRUE(WriteBmp(img, path));
            return path;
        }
        std::vector<std::uint8_t> bytes;
        if (name == "png")
            bytes = fixtures::PngBytes(side, side, 2, 8, false, wide);
        else if (name == "png_16") {
            for (std::uint16_t& v : wide)
                v = static_cast<std::uint16_t>(v * 257);
            bytes = fixtures::PngBytes(side, side, 2, 16, false, wide);
        } else if (name == "jpeg_progressive") {
            bytes = fixtures::JpegBytes(side, side, false, true, rgb);
        } else if (name == "tiff_16") {
            fixtures::TiffPage page;
            page.width = page.height = side;
            page.bits = 16;
            page.values = wide;
            for (std::uint16_t& v : page.values)
                v = static_cast<std::uint16_t>(v * 257);
            EXPECT_TRUE(fixtures::WriteTiff(path, {page}));
            return path;
        }
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// The peak resident set of the built program run with `args`, in bytes; -1 when it failed. A
// forked child (not posix_spawn's, which shares this process's memory until its exec and so
// starts its peak from this process's highest) starts from this process's current set.
long long PeakOf(const std::vector<std::string>& args)
{
    std::string program = OSTRANA_CLI_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// Per pixel, from the peaks at two sizes: what the process needs whatever the image drops out.
TEST_F(CliMemoryNeed, PlannedNeedCoversThePeakOfEveryKindAndCommand)
{
    if (kSanitized)
        GTEST_SKIP() << "AddressSanitizer's shadow memory is not the program's need; scripts/test runs "
                        "this test in the Release tree";
    constexpr int kSmall = 1024;
    constexpr int kLarge = 2048;
    const Kind kinds[] = {{"bmp", cli::NeedKind::Bitmap},
                          {"jpeg_progressive", cli::NeedKind::Jpeg},
                          {"png", cli::NeedKind::Samples8},
                          {"png_16", cli::NeedKind::Samples16},
                          {"tiff_16", cli::NeedKind::Samples16}};
    const std::string overlay = Path("overlay");
    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"auto", "--target", "170,60,60", "--table", "summary"},
        {"auto", "--target", "170,60,60", "--overlay", overlay},
        {"manual", "--click", "8,8"}, // the background: the largest region there is
    };
    for (const Kind& k : kinds) {
        const std::string small = WriteKind(k.name, kSmall);
        const std::string large = WriteKind(k.name, kLarge);
        malloc_trim(0); // the children start from this process's set
        for (const std::vector<std::string>& command : commands) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--jobs", "1"});
            cli::Options options;
            options.command = command[0] == "info"     ? cli::Command::Info
                              : command[0] == "manual" ? cli::Command::Manual
                                                       : cli::Command::Auto;
            if (command.back() == overlay)
                options.overlayDir = overlay;
            ASSERT_EQ(cli::NeedKindOf(large, 1), k.kind) << k.name;
            const double planned = cli::NeedTenthsPerPixel(k.kind, options) / 10.0;
            std::vector<std::string> a = args, b = args;
            a.push_back(small);
            b.push_back(large);
            const long long peakSmall = PeakOf(a);
            const long long peakLarge = PeakOf(b);
            ASSERT_GT(peakSmall, 0) << k.name << " " << command[0];
            ASSERT_GT(peakLarge, 0) << k.name << " " << command[0];
            const double measured = static_cast<double>(peakLarge - peakSmall) /
                                    (static_cast<double>(kLarge) * kLarge - static_cast<double>(kSmall) * kSmall);
            const std::string what = std::string(k.name) + " " + command[0] + (options.overlayDir.empty() ? "" : " --overlay");
            // Not far above either: the need falls with the cores (the buffers faulted in ahead of
            // the rows, band by band on each core), so the bound leaves room for two cores, while a
            // plan several times the need (the old 40 bytes a pixel) still fails.
            EXPECT_LE(planned, 1.6 * measured + 1.0) << what << ": the plan is far above the need (" << measured << ")";
            EXPECT_LE(measured, planned) << what << " (peaks " << peakSmall << " and " << peakLarge << " bytes)";
        }
    }
}

// A budget of three images' need: three are in work at once and the fourth waits until one
// leaves; an image larger than the whole budget still goes when nothing else is in work.
TEST(MemoryGate, AdmitsAsManyImagesAsFitTheBudget)
{
    constexpr std::uint64_t kNeed = 100;
    cli::MemoryGate gate(3 * kNeed + kNeed / 2);
    const auto enter = [&](std::size_t index, std::uint64_t bytes) {
        return std::async(std::launch::async, [&gate, index, bytes] { gate.Enter(index, bytes); });
    };
    const auto admitted = [](std::future<void>& f) {
        return f.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    };
    std::future<void> first[3] = {enter(0, kNeed), enter(1, kNeed), enter(2, kNeed)};
    for (std::future<void>& f : first)
        ASSERT_TRUE(admitted(f)) << "an image that fits waited";
    std::future<void> fourth = enter(3, kNeed);
    EXPECT_FALSE(admitted(fourth)) << "an image that does not fit went in";
    gate.Leave(kNeed);
    ASSERT_TRUE(admitted(fourth));

    // The next image is larger than the whole budget: it waits for the others, then goes alone.
    std::future<void> huge = enter(4, 10 * kNeed);
    EXPECT_FALSE(admitted(huge));
    for (int i = 0; i < 3; ++i)
        gate.Leave(kNeed);
    ASSERT_TRUE(admitted(huge));
    gate.Leave(10 * kNeed);
}

} // namespace
