/*
 * Builds small test pictures, stores them as BMP files and runs the command-line program on them
 * as a child process. The child's standard output and error go to files, which are read back as
 * text once it has ended, together with its exit status. The three public runners share one
 * spawning routine and differ only in where standard output goes and whether another program
 * starts the command. The fixture gives each test its own folder, made before the test body and
 * removed after it, so paths in it are valid only during that test.
 */
#include "cli_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace clitest {

Image::Image(int w, int h, Rgb background)
    : width(w), height(h), red(static_cast<std::size_t>(w * h), background.r),
      green(static_cast<std::size_t>(w * h), background.g),
      blue(static_cast<std::size_t>(w * h), background.b)
{
}

void Image::Set(int x, int y, Rgb c)
{
    // Planes are stored row by row: at width 64, pixel (2,1) is index 66. Coordinates are not
    // checked, so callers must stay inside the image.
    const auto i = static_cast<std::size_t>(y * width + x);
    red[i] = c.r;
    green[i] = c.g;
    blue[i] = c.b;
}

void Image::FillRect(int x0, int y0, int x1, int y1, Rgb c)
{
    // Both corners are painted, so 5,5 to 9,9 covers 25 pixels; reversed corners paint nothing.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            Set(x, y, c);
}

Rgb Image::At(int x, int y) const
{
    const auto i = static_cast<std::size_t>(y * width + x);
    return {red[i], green[i], blue[i]};
}

bool WriteBmp(const Image& image, const std::string& path)
{
    // BMP rows are padded to a multiple of four bytes: 21 pixels need 63 bytes and take 64.
    const int rowBytes = (image.width * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * image.height);
    std::string bytes;
    const auto put16 = [&](std::uint32_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    };
    // The low half goes first, giving little-endian fields whatever the host's byte order.
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    bytes += "BM";
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(image.width));
    put32(static_cast<std::uint32_t>(image.height));
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = image.At(x, y);
            row[static_cast<std::size_t>(3 * x)] = static_cast<char>(c.b);
            row[static_cast<std::size_t>(3 * x + 1)] = static_cast<char>(c.g);
            row[static_cast<std::size_t>(3 * x + 2)] = static_cast<char>(c.r);
        }
        bytes += row;
    }
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

namespace {
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

namespace {
CliRun Spawn(const std::vector<std::string>& args, const std::string* stdoutPath,
             const std::vector<std::string>& prefix = {})
{
    char outName[] = "/tmp/ostrana_cli_out_XXXXXX";
    char errName[] = "/tmp/ostrana_cli_err_XXXXXX";
    // Without O_CREAT the caller's path must already exist. mkstemp writes the real name into its
    // array, which the later read and unlink rely on.
    const int outFd = stdoutPath ? open(stdoutPath->c_str(), O_WRONLY) : mkstemp(outName);
    const int errFd = mkstemp(errName);
    CliRun run;
    if (outFd < 0 || errFd < 0) {
        ADD_FAILURE() << "no temporary file";
        return run;
    }
    std::vector<char*> argv;
    std::vector<std::string> copies = prefix;
    copies.push_back(OSTRANA_CLI_PATH);
    copies.insert(copies.end(), args.begin(), args.end());
    const std::string program = copies.front();
    // Pointers are taken only once copies is complete, as a further insertion could move the
    // strings.
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes take the output, so a talkative child cannot block on a full pipe
    // while the parent waits.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (rc == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by signal is reported as a shell does: signal 9 gives 137. If the start fails,
        // exit keeps its initial -1.
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        ADD_FAILURE() << "cannot start " << program;
    }
    if (!stdoutPath) {
        run.out = ReadAll(outName);
        unlink(outName);
    }
    run.err = ReadAll(errName);
    unlink(errName);
    return run;
}
} // namespace

CliRun RunCli(const std::vector<std::string>& args)
{
    return Spawn(args, nullptr);
}

CliRun RunCliTo(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    return Spawn(args, &stdoutPath);
}

CliRun RunCliUnder(const std::vector<std::string>& prefix, const std::vector<std::string>& args)
{
    return Spawn(args, nullptr, prefix);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\nb" gives a, b and the marker, "a\n" gives only a, and empty text gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            lines.push_back("<no LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::uint64_t Fnv1a64(const std::vector<unsigned char>& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : bytes) {
        // XOR before multiplying is the FNV-1a order; the product wraps modulo 2^64.
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Hex16(std::uint64_t v)
{
    // Sixteen digits and the terminating NUL; 255 becomes 00000000000000ff.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

void CliTest::SetUp()
{
    char name[] = "/tmp/ostrana_cli_test_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_dir = name;
}

void CliTest::TearDown()
{
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string CliTest::Write(const Image& image, const std::string& name)
{
    const std::string path = Path(name);
    EXPECT_TRUE(WriteBmp(image, path)) << path;
    return path;
}

std::string CliTest::WriteText(const std::string& text, const std::string& name)
{
    const std::string path = Path(name);
    // The stream closes on return, so the text is flushed before a command opens the path.
    std::ofstream f(path, std::ios::binary);
    f << text;
    return path;
}

} // namespace clitest
