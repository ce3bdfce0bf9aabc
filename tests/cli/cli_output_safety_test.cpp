// What ostrana-cli writes besides its records may never cost the user a file: an overlay that
// would replace an input of the run or a file the run did not write is refused for that image;
// a reader that goes away stops the batch cleanly, with no part file left; and file names in
// the per-image messages cannot break their line or reach the terminal.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_support.h"
#include "fixtures/image_writers.h"

extern char** environ;

using namespace clitest;

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two cells of one colour on a light background.
Image Cells()
{
    Image image(60, 40, {200, 210, 190});
    image.FillRect(10, 10, 19, 17, {120, 40, 60});
    image.FillRect(34, 20, 45, 31, {124, 44, 58});
    return image;
}

const std::vector<std::string> kAuto = {"auto", "--target", "120,40,60", "--table", "summary"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class CliOutputSafety : public CliTest {
protected:
    // A PNG input of its own pixels (a gradient the cells' target does not match).
    std::string WritePng(const std::string& name)
    {
        const std::string path = Path(name);
        WriteFile(path, fixtures::PngBytes(30, 20, PNG_COLOR_TYPE_RGB, 8, false));
        return path;
    }
};

TEST_F(CliOutputSafety, AnOverlayNeverReplacesAnInputOrAFileTheRunDidNotWrite)
{
    ASSERT_EQ(::mkdir(Path("in").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(Path("elsewhere").c_str(), 0777), 0);
    const std::string png = WritePng("in/a.png");
    const std::string bmp = Write(Cells(), "in/a.bmp");
    const std::string other = WritePng("elsewhere/b.png");
    WriteFile(Path("out/c.png"), {'k', 'e', 'e', 'p'});
    const std::string c = Write(Cells(), "in/c.bmp");
    ASSERT_EQ(::symlink(other.c_str(), Path("out/d.png").c_str()), 0);
    const std::string d = Write(Cells(), "in/d.bmp");
    const std::string inputBytes = Bytes(png);

    const struct {
        const char* what;
        std::vector<std::string> images;
        std::string overlayDir;
        std::string refused;      // the image whose overlay is refused
        std::string target;       // the overlay file as the message names it
        const char* reason;
        std::string more = {}; // what follows the refusal
    } cases[] = {
        {"into the images' own folder", {png}, Path("in"), png, Path("in/a.png"), "is an input of this run"},
        {"the folder spelt another way", {png}, Path("in/../in"), png, Path("in/../in/a.png"),
         "is an input of this run"},
        // a.bmp's overlay would be a.png, read after it.
        {"an earlier image's overlay onto a later input", {bmp, png}, Path("in"), bmp, Path("in/a.png"),
         "is an input of this run",
         Cat(png, ": --overlay: ", Path("in/a.png"), " is already the overlay of ", bmp, "; not written\n")},
        {"an existing file of an earlier day", {c}, Path("out"), c, Path("out/c.png"),
         "exists and was not written by this run"},
        {"a link to an input elsewhere", {d, other}, Path("out"), d, Path("out/d.png"), "is an input of this run"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const CliRun alone = RunCli(With(kAuto, t.images));
        ASSERT_EQ(alone.exit, 0) << alone.err;
        const CliRun run = RunCli(With(kAuto, With({"--overlay", t.overlayDir}, t.images)));
        EXPECT_EQ(run.exit, 1);
        // The records are those of the images as they are, the refused overlay said once.
        EXPECT_EQ(run.out, alone.out);
        EXPECT_EQ(run.err, Cat(t.refused, ": --overlay: ", t.target, " ", t.reason, "; not written\n", t.more));
        EXPECT_EQ(Bytes(png), inputBytes);
        EXPECT_EQ(Bytes(Path("out/c.png")), "keep");
        EXPECT_EQ(Bytes(other), Bytes(png)); // the same fixture picture, unchanged
        EXPECT_TRUE(fs::is_symlink(Path("out/d.png")));
    }
    // The label images ask the same: an existing file keeps its bytes.
    WriteFile(Path("out/c.tif"), {'k', 'e', 'e', 'p'});
    const CliRun labels = RunCli(With(kAuto, {"--labels", Path("out"), c}));
    EXPECT_EQ(labels.exit, 1);
    EXPECT_EQ(labels.err, Cat(c, ": --labels: ", Path("out/c.tif"), " exists and was not written by this run; not written\n"));
    EXPECT_EQ(Bytes(Path("out/c.tif")), "keep");
    // The file `regions` reads its regions from is an input too.
    const CliRun made = RunCli(With(kAuto, {"--labels", Path("labels"), c}));
    ASSERT_EQ(made.exit, 0) << made.err;
    const std::string from = Path("labels/c.tif");
    const std::string fromBytes = Bytes(from);
    const CliRun again = RunCli({"regions", "--from", from, "--labels", Path("labels"), c});
    EXPECT_EQ(again.exit, 1);
    EXPECT_EQ(again.err, Cat(c, ": --labels: ", from, " is an input of this run; not written\n"));
    EXPECT_EQ(Bytes(from), fromBytes);
    // A run's own overlays are written, in a folder it made or one that exists.
    const CliRun fresh = RunCli(With(kAuto, {"--overlay", Path("new"), bmp, c}));
    EXPECT_EQ(fresh.exit, 0) << fresh.err;
    EXPECT_TRUE(fs::is_regular_file(Path("new/a.png")) && fs::is_regular_file(Path("new/c.png")));
}

TEST_F(CliOutputSafety, FileNamesInMessagesAreEscaped)
{
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0777), 0);
    const std::string broken = WriteText("not an image", "line\nend\x1b[31m.bmp");
    WriteFile(Path("out/tab\tname.png"), {'k'});
    const std::string tab = Write(Cells(), "tab\tname.bmp");
    const CliRun run = RunCli(With(kAuto, {"--overlay", Path("out"), broken, tab}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, Cat(Path("line\\nend\\x1b[31m.bmp"), ": bitmapハンドル取得に失敗しました (この形式の画像は読み込めません。)\n",
                           Path("tab\\tname.bmp"), ": --overlay: ", Path("out/tab\\tname.png"),
                           " exists and was not written by this run; not written\n"));
}

// ostrana-cli with standard output into a pipe whose reader takes the first line and goes;
// SIGPIPE at its default, as a shell leaves it.
CliRun RunIntoClosedPipe(const std::vector<std::string>& args)
{
    CliRun run;
    int fds[2];
    char errName[] = "/tmp/ostrana_cli_err_XXXXXX";
    const int errFd = mkstemp(errName);
    if (::pipe(fds) != 0 || errFd < 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    std::vector<std::string> copies = {OSTRANA_CLI_PATH};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, copies[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    ::close(errFd);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start ostrana-cli";
        ::close(fds[0]);
        return run;
    }
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        run.out += c;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = Bytes(errName);
    ::unlink(errName);
    return run;
}

TEST_F(CliOutputSafety, AReaderThatGoesAwayStopsTheBatchCleanly)
{
    std::vector<std::string> images;
    const Image cells = Cells();
    for (int i = 0; i < 300; ++i)
        images.push_back(Write(cells, "cells" + std::to_string(i) + ".bmp"));
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const std::string out = Path(std::string("overlays") + jobs);
        const CliRun run = RunIntoClosedPipe(With({"auto", "--target", "120,40,60", "--jobs", jobs, "--overlay", out},
                                                  images));
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out.rfind("file\t", 0), 0u) << run.out; // the header line was read
        EXPECT_EQ(run.err,
                  "ostrana-cli: standard output: broken pipe; the images not yet begun are not processed\n");
        int overlays = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
            ++overlays;
        }
        EXPECT_LT(overlays, 300); // it stopped
    }
}

} // namespace
