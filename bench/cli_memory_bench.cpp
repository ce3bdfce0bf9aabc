// ostrana-cli's peak memory for one image, per format and command: the built program run on a
// synthetic cell image (BMP, PNG, JPEG, TIFF), its peak resident set (the kernel's figure for the
// finished process) less the peak of the same command on a 16 x 16 image of the same format,
// per pixel. These are the figures behind the per-pixel need with which ostrana-cli plans
// --jobs (src/cli/cli_memory_need.cpp).
//
// CLI_MEMORY_BENCH_SIDE sets the image's side (default 2048).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"

namespace {

std::string CliPath()
{
#ifdef OSTRANA_CLI_PATH
    return OSTRANA_CLI_PATH;
#else
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ostrana-cli").string();
#endif
}

int Side()
{
    const char* env = std::getenv("CLI_MEMORY_BENCH_SIDE");
    return env ? std::max(64, std::atoi(env)) : 2048;
}

// A pale, noisy background with a grid of round red cells, RGB row-major.
std::vector<std::uint8_t> CellPixels(int side)
{
    std::mt19937 rng(5);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<std::uint8_t>(215 + rng() % 21);
        rgb[i + 1] = static_cast<std::uint8_t>(215 + rng() % 21);
        rgb[i + 2] = static_cast<std::uint8_t>(205 + rng() % 21);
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

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::vector<std::uint8_t> BmpBytes(int side, const std::vector<std::uint8_t>& rgb)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(side) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> b(54 + rowBytes * side, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(side));
    put32(22, static_cast<std::uint32_t>(side));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
            std::uint8_t* q = &b[54 + static_cast<std::size_t>(side - 1 - y) * rowBytes + 3 * static_cast<std::size_t>(x)];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return b;
}

enum Format { kBmp, kPng, kJpeg, kTiff, kPng16, kTiff16, kJpegProgressive };
const char* const kFormatNames[] = {"bmp", "png", "jpeg", "tiff", "png16", "tiff16", "jpeg_progressive"};
const char* const kExtensions[] = {"bmp", "png", "jpeg", "tiff", "png", "tiff", "jpeg"};

bool WriteImage(Format format, int side, const std::string& path)
{
    const std::vector<std::uint8_t> rgb = CellPixels(side);
    switch (format) {
    case kBmp:
        return WriteBytes(path, BmpBytes(side, rgb));
    case kPng:
        return WriteBytes(path, fixtures::PngBytes(side, side, 2 /* PNG_COLOR_TYPE_RGB */, 8, false,
                                                   std::vector<std::uint16_t>(rgb.begin(), rgb.end())));
    case kJpeg:
    case kJpegProgressive:
        return WriteBytes(path, fixtures::JpegBytes(side, side, false, format == kJpegProgressive, rgb));
    case kTiff:
    case kTiff16: {
        fixtures::TiffPage page;
        page.width = page.height = side;
        page.values.assign(rgb.begin(), rgb.end());
        if (format == kTiff16) {
            page.bits = 16;
            for (std::uint16_t& v : page.values)
                v = static_cast<std::uint16_t>(v * 257);
        }
        return fixtures::WriteTiff(path, {page});
    }
    case kPng16: {
        std::vector<std::uint16_t> values(rgb.begin(), rgb.end());
        for (std::uint16_t& v : values)
            v = static_cast<std::uint16_t>(v * 257);
        return WriteBytes(path, fixtures::PngBytes(side, side, 2, 16, false, values));
    }
    }
    return false;
}

class Files {
public:
    static Files& Get()
    {
        static Files files;
        return files;
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    bool Ok() const { return m_ok; }
    std::string Big(Format f) const { return m_dir + "/big_" + kFormatNames[f] + "." + kExtensions[f]; }
    std::string Tiny(Format f) const { return m_dir + "/tiny_" + kFormatNames[f] + "." + kExtensions[f]; }
    std::string Dir() const { return m_dir; }
    int Side() const { return m_side; }

private:
    Files() : m_side(::Side())
    {
        char name[] = "/tmp/ostrana_cli_memory_XXXXXX";
        m_ok = mkdtemp(name) != nullptr;
        m_dir = name;
        for (const Format f : {kBmp, kPng, kJpeg, kTiff, kPng16, kTiff16, kJpegProgressive})
            m_ok = m_ok && WriteImage(f, m_side, Big(f)) && WriteImage(f, 16, Tiny(f));
        // A child's peak starts from this process's resident set (the kernel keeps the larger
        // across the exec): the pages the writing took go back first.
        malloc_trim(0);
    }
    int m_side;
    std::string m_dir;
    bool m_ok = false;
};

// Runs the program with its output thrown away; its peak resident set in bytes, -1 on failure.
// A child made by fork, not posix_spawn: a child sharing this process's memory until its exec
// (vfork) starts its peak from this process's highest peak, a forked one from its current set.
long long PeakOf(std::vector<std::string> args)
{
    std::string program = CliPath();
    std::vector<char*> argv{program.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// Argument 0: the format. The command's arguments come before the image.
void Measure(benchmark::State& state, std::vector<std::string> args)
{
    const Files& files = Files::Get();
    if (!files.Ok()) {
        state.SkipWithError("cannot write the images");
        return;
    }
    const auto format = static_cast<Format>(state.range(0));
    for (std::string& a : args)
        if (a == "DIR")
            a = files.Dir() + "/overlay";
    std::vector<std::string> big = args, tiny = args;
    big.push_back(files.Big(format));
    tiny.push_back(files.Tiny(format));
    long long peak = 0, base = 0;
    for (auto _ : state) {
        peak = PeakOf(big);
        base = PeakOf(tiny);
        if (peak < 0 || base < 0) {
            state.SkipWithError("ostrana-cli failed");
            return;
        }
    }
    const double pixels = static_cast<double>(files.Side()) * files.Side();
    state.SetLabel(kFormatNames[format]);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["base_MiB"] = static_cast<double>(base) / (1024.0 * 1024.0);
    state.counters["bytes_per_px"] = static_cast<double>(peak - base) / pixels;
}

const std::vector<std::string> kAuto = {"auto", "--jobs", "1", "--target", "170,60,60", "--low", "-30,-30,-30",
                                        "--high", "30,30,30"};

std::vector<std::string> AutoWith(std::vector<std::string> more)
{
    std::vector<std::string> a = kAuto;
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

void BM_Info(benchmark::State& s) { Measure(s, {"info", "--jobs", "1"}); }
void BM_AutoRegions(benchmark::State& s) { Measure(s, AutoWith({"--table", "regions"})); }
void BM_AutoSummary(benchmark::State& s) { Measure(s, AutoWith({"--table", "summary"})); }
void BM_AutoOverlay(benchmark::State& s) { Measure(s, AutoWith({"--overlay", "DIR"})); }
void BM_Manual(benchmark::State& s)
{
    // A click on the background: the largest region the image has.
    Measure(s, {"manual", "--jobs", "1", "--click", "8,8", "--table", "regions"});
}

#define OSTRANA_FORMATS DenseRange(kBmp, kJpegProgressive)->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Info)->OSTRANA_FORMATS;
BENCHMARK(BM_AutoRegions)->OSTRANA_FORMATS;
BENCHMARK(BM_AutoSummary)->OSTRANA_FORMATS;
BENCHMARK(BM_AutoOverlay)->OSTRANA_FORMATS;
BENCHMARK(BM_Manual)->OSTRANA_FORMATS;

} // namespace

BENCHMARK_MAIN();
