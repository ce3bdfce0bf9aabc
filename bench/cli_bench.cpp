// ostrana-cli end to end: images per second over a batch of 4096 x 4096 bitmaps, with one job
// and with one job per core. Each run starts the built program as a script would, over
// synthetic microscope-like images written once into a temporary folder.
//
// CLI_BENCH_IMAGES sets the batch size (default: twice the cores, at least 4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Measures whole runs of ostrana-cli, from process start to exit. Each benchmark hands its
// command's arguments to RunBatch, which adds the job count and the image paths, then spawns the
// program once per iteration and waits for it. The images belong to one Batch, written at first
// use, shared by the benchmarks and deleted when this process exits normally. A batch that could
// not be written, or a non-zero exit status, turns the benchmark into an error instead of a
// figure.
extern char** environ;

namespace {

constexpr int kSide = 4096;

// Counts the CPUs this process may run on, not those of the machine: pinned to 2 of 16 cores, it
// gives 2. If the mask cannot be read, it gives 1.
int Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// A path fixed at build time wins; otherwise the program is sought beside this executable,
// whatever the current folder is.
std::string CliPath()
{
#ifdef OSTRANA_CLI_PATH
    return OSTRANA_CLI_PATH;
#else
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ostrana-cli").string();
#endif
}

// A pale, noisy background with some thousands of round cells in shades of red.
bool WriteCellsBmp(const std::string& path, unsigned seed)
{
    std::mt19937 rng(seed);
    // BMP rows must fill a multiple of 4 bytes. 4096 * 3 = 12288 does, so no padding is written;
    // another side might need it.
    const int rowBytes = kSide * 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(rowBytes) * kSide);
    std::uniform_int_distribution<int> jitter(-10, 10);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<unsigned char>(215 + jitter(rng));     // B
        pixels[i + 1] = static_cast<unsigned char>(225 + jitter(rng)); // G
        pixels[i + 2] = static_cast<unsigned char>(225 + jitter(rng)); // R
    }
    for (int k = 0; k < 20000; ++k) {
        const int cx = static_cast<int>(rng() % kSide), cy = static_cast<int>(rng() % kSide);
        const int r = 3 + static_cast<int>(rng() % 10);
        const int red = 150 + static_cast<int>(rng() % 40), green = 40 + static_cast<int>(rng() % 30),
                  blue = 50 + static_cast<int>(rng() % 30);
        for (int y = std::max(0, cy - r); y <= std::min(kSide - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(kSide - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    // Rows are stored bottom-up, to match the positive height in the header: image
                    // row 0 goes to file row 4095.
                    unsigned char* p = &pixels[static_cast<std::size_t>(kSide - 1 - y) * rowBytes + 3 * x];
                    p[0] = static_cast<unsigned char>(blue);
                    p[1] = static_cast<unsigned char>(green);
                    p[2] = static_cast<unsigned char>(red + jitter(rng));
                }
    }
    unsigned char header[54] = {'B', 'M'};
    const auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, 54 + static_cast<std::uint32_t>(pixels.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    // The header starts zeroed, so one byte is enough for each of these 16-bit little-endian
    // fields.
    header[26] = 1;
    header[28] = 24;
    put32(34, static_cast<std::uint32_t>(pixels.size()));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                    std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

class Batch {
public:
    static Batch& Get()
    {
        static Batch batch;
        return batch;
    }
    ~Batch()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::vector<std::string>& Images() const { return m_images; }
    bool Ok() const { return m_ok; }

private:
    Batch()
    {
        const char* env = std::getenv("CLI_BENCH_IMAGES");
        // With 8 cores the default is 16 images, with one core 4. A value that is not a number
        // reads as 0 and becomes 1.
        const int count = env ? std::max(1, std::atoi(env)) : std::max(4, 2 * Cores());
        char name[] = "/tmp/ostrana_cli_bench_XXXXXX";
        // mkdtemp replaces the X's in name itself, so name must be a writable array and is copied
        // to m_dir only afterwards.
        m_ok = mkdtemp(name) != nullptr;
        m_dir = name;
        for (int i = 0; m_ok && i < count; ++i) {
            m_images.push_back(m_dir + "/cells" + std::to_string(i) + ".bmp");
            m_ok = WriteCellsBmp(m_images.back(), 1000u + static_cast<unsigned>(i));
        }
    }
    std::string m_dir;
    std::vector<std::string> m_images;
    bool m_ok = false;
};

// Runs the program with its output thrown away; its exit status.
int RunCli(std::vector<std::string> args)
{
    std::string program = CliPath();
    // These pointers lead into program and the strings of args, so neither may change before the
    // spawn.
    std::vector<char*> argv{program.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; the program's error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which RunBatch treats as a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunBatch(benchmark::State& state, std::vector<std::string> args)
{
    const Batch& batch = Batch::Get();
    if (!batch.Ok()) {
        state.SkipWithError("cannot write the batch of images");
        return;
    }
    const int jobs = state.range(0) == 0 ? Cores() : static_cast<int>(state.range(0));
    args.insert(args.end(), {"--jobs", std::to_string(jobs)});
    args.insert(args.end(), batch.Images().begin(), batch.Images().end());
    for (auto _ : state) {
        if (RunCli(args) != 0) {
            state.SkipWithError("ostrana-cli failed");
            return;
        }
    }
    state.counters["jobs"] = jobs;
    state.counters["images"] = static_cast<double>(batch.Images().size());
    // The total over all iterations, divided by the elapsed time: 16 images in 8 seconds give 2.
    // UseRealTime below makes that wall time, since the work is done in a child whose processor
    // time is not this process's.
    state.counters["images_per_second"] = benchmark::Counter(static_cast<double>(batch.Images().size()) *
                                                                 static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

void BM_CliAutoSummary(benchmark::State& state)
{
    // The window is 130..210, 10..90 and 20..100 for red, green and blue. Cell pixels lie within
    // 140..199, 40..69 and 50..79, so they all match, while the background's green of at least 215
    // does not.
    RunBatch(state, {"auto", "--target", "170,50,60", "--low", "-40,-40,-40", "--high", "40,40,40", "--table",
                     "summary"});
}

// The same run with the region table instead of the summary: the summary's label-map hash is
// the difference.
void BM_CliAutoRegions(benchmark::State& state)
{
    RunBatch(state, {"auto", "--target", "170,50,60", "--low", "-40,-40,-40", "--high", "40,40,40", "--table",
                     "regions"});
}

void BM_CliAutoRegionsWithArea(benchmark::State& state)
{
    // The four points are a single argument; no shell splits it at the spaces, so it needs no
    // quoting.
    RunBatch(state, {"auto", "--target", "170,50,60", "--low", "-40,-40,-40", "--high", "40,40,40", "--area",
                     "200,200 3900,300 3800,3900 300,3700"});
}

void BM_CliInfo(benchmark::State& state)
{
    RunBatch(state, {"info"});
}

// Argument: jobs (0: one per core).
BENCHMARK(BM_CliAutoSummary)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CliAutoRegions)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CliAutoRegionsWithArea)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CliInfo)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
