// ostrana-cli without recognition: the command line, info, load failures, output encodings.
#include <fstream>

#include "cli_support.h"

using namespace clitest;

namespace {

// The fixed first part of an error line; the expected texts below add the particular reason in
// parentheses.
const std::string kBitmapFailed = "bitmapハンドル取得に失敗しました";
const std::string kMemoryFailed = "メモリ確保に失敗しました";

// A picture whose channels follow different formulas, so that swapped channels, swapped axes or a
// shifted row change its hash. The masks keep the values within 0 ... 255, and the seed sets the
// pictures of one test apart: with seed 1 the pixel (1, 0) is red 38, green 3, blue 1.
Image Gradient(int w, int h, int seed)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.Set(x, y, {(x * 37 + seed) & 0xFF, (y * 11 + seed * 3) & 0xFF, (x * y + seed) & 0xFF});
    return img;
}

// The hash that info should print, computed from the picture in memory and not from its file, so
// row padding and the file's channel order have no part in it. The three planes are interleaved
// first, as red, green, blue for each pixel; hashing them one after the other would give another
// value.
std::string RgbHash(const Image& img)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < img.red.size(); ++i) {
        bytes.push_back(static_cast<unsigned char>(img.red[i]));
        bytes.push_back(static_cast<unsigned char>(img.green[i]));
        bytes.push_back(static_cast<unsigned char>(img.blue[i]));
    }
    return Hex16(Fnv1a64(bytes));
}

} // namespace

class CliBasics : public CliTest {};

TEST_F(CliBasics, InfoGivesSizeAndPlaneHashInArgumentOrder)
{
    const Image a = Gradient(7, 5, 1);
    const Image b = Gradient(33, 2, 9); // rows padded to 4 bytes in the file
    const std::string pa = Write(a, "a.bmp");
    const std::string pb = Write(b, "b.bmp");

    // One file stands on both sides of the other: a repeated argument must get its own row each
    // time, neither merged nor moved.
    const CliRun run = RunCli({"info", pb, pa, pb});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, "");
    const std::string hb = RgbHash(b);
    // After the hash: the page read, the pages of the file, bits per sample.
    EXPECT_EQ(run.out, "file\twidth\theight\trgb_fnv1a64\tpage\tpages\tbits\n" + pb + "\t33\t2\t" + hb +
                           "\t1\t1\t8\n" + pa + "\t7\t5\t" + RgbHash(a) + "\t1\t1\t8\n" + pb + "\t33\t2\t" + hb +
                           "\t1\t1\t8\n");

    // As JSON the record carries its field names itself, so no heading line comes before it.
    const CliRun json = RunCli({"info", "--format", "json", pa});
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(json.out,
              "{\"file\":\"" + pa + "\",\"width\":7,\"height\":5,\"rgb_fnv1a64\":\"" + RgbHash(a) +
                  "\",\"page\":1,\"pages\":1,\"bits\":8}\n");
}

TEST_F(CliBasics, FnvOfKnownBytes)
{
    // One black pixel: FNV-1a of three zero bytes.
    const std::string p = Write(Image(1, 1), "black.bmp");
    const CliRun run = RunCli({"info", p});
    EXPECT_EQ(Lines(run.out).at(1), p + "\t1\t1\t" + Hex16(Fnv1a64({0, 0, 0})) + "\t1\t1\t8");
    // The hash of no bytes is FNV-1a's 64-bit offset basis. This check and the next one test the
    // helper itself, since RgbHash and with it the other tests' expected values rest on it.
    EXPECT_EQ(Hex16(Fnv1a64({})), "cbf29ce484222325");
    EXPECT_EQ(Hex16(Fnv1a64({'a'})), "af63dc4c8601ec8c"); // the published test vector
}

TEST_F(CliBasics, ImagesThatCannotBeLoadedAreReportedAndTheOthersStillProcessed)
{
    const std::string good = Write(Gradient(4, 4, 2), "good.bmp");
    const std::string text = WriteText("not a bitmap at all", "text.bmp");
    // A header that claims more pixels than the program can index.
    std::string huge;
    {
        // The oversized file starts as a valid bitmap, so that its signature and remaining header
        // fields are right and only the size is at fault.
        std::ifstream f(good, std::ios::binary);
        huge.assign(std::istreambuf_iterator<char>(f), {});
    }
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP; the pixel data is
    // dropped. The expected reason is still the pixel count, so the size has to be judged before
    // the data is found to be missing.
    huge.resize(54);
    // The fields are little-endian, so 0x40 goes into the last of the four bytes. 2^30 by 2^30
    // makes 2^60 pixels, far beyond a 32-bit index, although each side alone fits an int.
    huge[18] = huge[19] = huge[20] = '\0', huge[21] = 0x40; // width 0x40000000
    huge[22] = huge[23] = huge[24] = '\0', huge[25] = 0x40; // height 0x40000000
    const std::string big = WriteText(huge, "huge.bmp");
    const std::string missing = Path("missing.bmp");
    // The test's directory itself: it exists, so it must be reported as unreadable and not as
    // missing.
    const std::string folder = Path("");

    // The good file comes once between failures and once after the last, so a run that stopped at
    // any failure would lose a row.
    const CliRun run = RunCli({"info", text, good, missing, folder, big, good});
    EXPECT_EQ(run.exit, 1);
    const auto out = Lines(run.out);
    // The heading and two rows. An ASSERT, because the checks below index the lines and must not
    // run on a shorter output.
    ASSERT_EQ(out.size(), 3u) << run.out;
    EXPECT_EQ(out[1].substr(0, good.size() + 1), good + "\t");
    EXPECT_EQ(out[2], out[1]);
    // Each with its reason, in the order of the arguments.
    EXPECT_EQ(run.err, text + ": " + kBitmapFailed + " (この形式の画像は読み込めません。)\n" + missing + ": " +
                           kBitmapFailed + " (ファイルが見つかりません。)\n" + folder + ": " + kBitmapFailed +
                           " (ファイルを読み込めません。)\n" + big + ": " + kMemoryFailed +
                           " (画素数が多すぎてメモリに収まりません。)\n");
}

TEST_F(CliBasics, HelpAndVersion)
{
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out, "ostrana-cli 1.1.7.0\n");
    // Help that was asked for is a success: it goes to standard output with status 0, unlike the
    // usage errors tested below.
    for (const char* help : {"--help", "-h"}) {
        const CliRun run = RunCli({help});
        EXPECT_EQ(run.exit, 0);
        EXPECT_NE(run.out.find("ostrana-cli auto"), std::string::npos);
        EXPECT_NE(run.out.find("--target-at"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    // After a command, too, --help comes before the checks for required options: auto without
    // --target would otherwise exit with 2.
    EXPECT_EQ(RunCli({"auto", "--help"}).exit, 0);
}

// Every malformed or out-of-range argument: one line on standard error that names the option,
// nothing on standard output, exit status 2, and no image is even opened.
TEST_F(CliBasics, MalformedArgumentsExitTwoWithOneLineNamingTheOption)
{
    // A loadable image, so that status 2 in the cases that pass it comes from the arguments alone.
    const std::string img = Write(Gradient(8, 8, 3), "img.bmp");
    // 500 well-formed points, 2000 characters in all: the error must stay a single line even for a
    // very long value.
    std::string manyPoints;
    for (int i = 0; i < 500; ++i)
        manyPoints += "1,1 ";
    struct Case {
        std::vector<std::string> args;
        // Text the error line must contain: mostly the option, otherwise the command, the IMAGE
        // placeholder or the escaped argument.
        std::string names;
    };
    // Many values lie just past a limit: 256 for a colour, -201 and 1 for --low, -1 and 201 for
    // --high, 65536 for --range16, which also refuses equal or descending ends (5,5 and 10,5).
    // Others are well-formed but given to the wrong command, such as --click with auto or --low
    // with info. Where --target and --target-at are both given, the second is the one named. A new
    // option needs its cases here, including the one where it comes last without a value.
    const std::vector<Case> cases = {
        {{}, "command"},
        {{"--version", "x"}, "--version"},
        {{"--version", "--version"}, "--version"},
        {{"--version", "auto", "--target", "1,2,3", img}, "--version"},
        {{"count", img}, "count"},
        {{"auto", img}, "--target"},
        {{"auto", "--target", "1,2", img}, "--target"},
        {{"auto", "--target", "1,2,3,4", img}, "--target"},
        {{"auto", "--target", "1,2,256", img}, "--target"},
        {{"auto", "--target", " 1,2,3", img}, "--target"},
        {{"auto", "--target", "1,,3", img}, "--target"},
        {{"auto", "--target", "+1,2,3", img}, "--target"},
        {{"auto", "--target-at", "0,3", img}, "--target-at"},
        {{"auto", "--target-at", "3", img}, "--target-at"},
        {{"auto", "--target", "1,2,3", "--target-at", "1,1", img}, "--target-at"},
        {{"auto", "--target", "1,2,3", "--low", "1,0,0", img}, "--low"},
        {{"auto", "--target", "1,2,3", "--low", "-201,0,0", img}, "--low"},
        {{"auto", "--target", "1,2,3", "--low=-300,0,0", img}, "--low"},
        {{"auto", "--target", "1,2,3", "--high", "0,-1,0", img}, "--high"},
        {{"auto", "--target", "1,2,3", "--high", "0,0,201", img}, "--high"},
        {{"auto", "--target", "1,2,3", "--min", "-1", img}, "--min"},
        {{"auto", "--target", "1,2,3", "--min", "1.5", img}, "--min"},
        {{"auto", "--target", "1,2,3", "--max", "many", img}, "--max"},
        {{"auto", "--target", "1,2,3", "--max", "99999999999", img}, "--max"},
        {{"auto", "--target", "1,2,3", "--area", "", img}, "--area"},
        {{"auto", "--target", "1,2,3", "--area", "1,1 2", img}, "--area"},
        {{"auto", "--target", "1,2,3", "--area", "1,1 2,2", img}, "--area"},
        {{"auto", "--target", "1,2,3", "--area", "2,2 0,3", img}, "--area"},
        {{"auto", "--target", "1,2,3", "--area", manyPoints, img}, "--area"},
        {{"auto", "--target", "1,2,3", "--fill", "1,2,256", img}, "--fill"},
        {{"auto", "--target", "1,2,3", "--overlay", "", img}, "--overlay"},
        {{"info", "--overlay", "out", img}, "--overlay"},
        {{"auto", "--target", "1,2,3", "--click", "1,2", img}, "--click"},
        {{"auto", "--target", "1,2,3", "--table", "cells", img}, "--table"},
        {{"auto", "--target", "1,2,3", "--format", "xml", img}, "--format"},
        {{"auto", "--target", "1,2,3", "--jobs", "0", img}, "--jobs"},
        {{"auto", "--target", "1,2,3", "--jobs", "-2", img}, "--jobs"},
        {{"auto", "--target", "1,2,3", "--jobs", "four", img}, "--jobs"},
        {{"auto", "--target", "1,2,3", "--colour", "1", img}, "--colour"},
        {{"auto", "--target", "1,2,3", img, "--min"}, "--min"},
        {{"auto", "--target", "1,2,3"}, "IMAGE"},
        {{"manual", img}, "--click"},
        {{"manual", "--click", "3", img}, "--click"},
        {{"manual", "--click", "3,4,5", img}, "--click"},
        {{"manual", "--click", "3,4", "--fill", "0,0", img}, "--fill"},
        {{"manual", "--click", "3,4", "--target", "1,2,3", img}, "--target"},
        {{"manual", "--click", "3,4", img, img}, "IMAGE"},
        {{"manual", "--click", "3,4"}, "IMAGE"},
        {{"info"}, "IMAGE"},
        {{"info", "--table", "summary", img}, "--table"},
        {{"info", "--low", "-1,-1,-1", img}, "--low"},
        {{"info", "--page", "0", img}, "--page"},
        {{"info", "--page", "-1", img}, "--page"},
        {{"info", "--page", "two", img}, "--page"},
        {{"info", "--page", "1.0", img}, "--page"},
        {{"info", "--page=", img}, "--page"},
        {{"info", img, "--page"}, "--page"},
        {{"auto", "--target", "1,2,3", "--page", "0", img}, "--page"},
        {{"manual", "--click", "3,4", "--page", "99999999999", img}, "--page"},
        {{"info", "--range16", "", img}, "--range16"},
        {{"info", "--range16", "Auto", img}, "--range16"},
        {{"info", "--range16", "fixed", img}, "--range16"},
        {{"info", "--range16", "5,5", img}, "--range16"},
        {{"info", "--range16", "10,5", img}, "--range16"},
        {{"info", "--range16", "-1,5", img}, "--range16"},
        {{"info", "--range16", "0,65536", img}, "--range16"},
        {{"info", "--range16", "100", img}, "--range16"},
        {{"info", "--range16", "1,2,3", img}, "--range16"},
        {{"info", "--range16", "1, 2", img}, "--range16"},
        {{"auto", "--target", "1,2,3", "--range16", "full,", img}, "--range16"},
        {{"manual", "--click", "3,4", "--range16", "0,70000", img}, "--range16"},
        // Line ends and other control characters in an argument stay inside the one line.
        {{"count\nnext\tline\x01", img}, "\"count\\nnext\\tline\\x01\""},
        {{"auto", "--target", "1,2\r\n3", img}, "\"1,2\\r\\n3\""},
        {{"auto", "--tar\nget", "1,2,3", img}, "--tar\\nget: unknown option"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test's output. Each argument is cut to 20 characters, or
        // manyPoints would fill the screen.
        std::string shown;
        for (const std::string& a : c.args)
            shown += Cat("[", a.substr(0, 20), "] ");
        SCOPED_TRACE(shown);
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.exit, 2);
        EXPECT_EQ(run.out, "");
        const auto lines = Lines(run.err);
        // The checks below read lines[0], so an empty error output has to stop here; this also
        // ends the test, leaving the later cases unrun.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind with position 0 can match only at the very start, so this asks for a prefix.
        EXPECT_EQ(lines[0].rfind("ostrana-cli: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.names), std::string::npos) << lines[0];
    }
}

TEST_F(CliBasics, OptionsMayComeAfterTheImagesAndInTheEqualsForm)
{
    const Image img = Gradient(5, 5, 4);
    const std::string p = Write(img, "img.bmp");
    const CliRun a = RunCli({"info", p, "--format=json"});
    // The same request in the other spelling: value as a separate argument, options first, and
    // "--" to end them before the file name.
    const CliRun b = RunCli({"info", "--format", "json", "--", p});
    EXPECT_EQ(a.exit, 0);
    EXPECT_EQ(a.out, b.out);
    // Equal outputs alone would also pass if both runs ignored the option and printed the table;
    // the brace shows that JSON was written.
    EXPECT_EQ(a.out.front(), '{');
}

TEST_F(CliBasics, FileNamesAreEscapedInJsonAndTsv)
{
    const Image img = Gradient(3, 3, 5);
    const std::string hash = RgbHash(img);
    // A quote, a backslash, a tab and the control byte 0x01 in one name. JSON must escape all
    // four. The table escapes only the tab, which would split the column, and the backslash, which
    // would make that escape ambiguous; the other two pass unchanged.
    const std::string name = "we\"ird\\name\tx\x01.bmp";
    const std::string p = Write(img, name);
    // Goes into the expected texts unescaped, so the test relies on a directory path that holds
    // none of these characters.
    const std::string dir = Path("");

    const CliRun json = RunCli({"info", "--format", "json", p});
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(json.out, "{\"file\":\"" + dir +
                            "we\\\"ird\\\\name\\tx\\u0001.bmp\",\"width\":3,"
                            "\"height\":3,\"rgb_fnv1a64\":\"" +
                            hash + "\",\"page\":1,\"pages\":1,\"bits\":8}\n");
    const CliRun tsv = RunCli({"info", p});
    EXPECT_EQ(Lines(tsv.out).at(1), dir + "we\"ird\\\\name\\tx\x01.bmp\t3\t3\t" + hash + "\t1\t1\t8");

    // A name that is not UTF-8 is written with U+FFFD, so the output stays UTF-8.
    const std::string latin1 = Write(img, "caf\xE9.bmp");
    // Only the printed name is altered: status 0 shows that the file was still opened by its
    // original bytes. The single byte E9 becomes the three bytes EF BF BD.
    const CliRun bad = RunCli({"info", "--format", "json", latin1});
    EXPECT_EQ(bad.exit, 0);
    EXPECT_NE(bad.out.find(dir + "caf\xEF\xBF\xBD.bmp"), std::string::npos) << bad.out;
    // Japanese names pass as they are.
    const std::string jp = Write(img, "細胞01.bmp");
    EXPECT_NE(RunCli({"info", "--format", "json", jp}).out.find("細胞01.bmp"), std::string::npos);
}

TEST_F(CliBasics, JobsKeepTheOrderOfTheArguments)
{
    std::vector<std::string> args = {"info"};
    // Widths run within 3 ... 192 and heights within 1 ... 120: image 3 is 162 x 88, image 5 only
    // 78 x 26. Files 4, 13, 22 and 31 are broken, so error lines have to keep their order among
    // the successes as well.
    for (int i = 0; i < 40; ++i) {
        // Sizes vary so that the images finish out of order.
        const int w = 3 + (i * 53) % 190;
        const std::string p =
            (i % 9 == 4) ? WriteText("broken", Cat("f", std::to_string(i), ".bmp"))
                         : Write(Gradient(w, 1 + (i * 29) % 120, i), Cat("f", std::to_string(i), ".bmp"));
        args.push_back(p);
    }
    // A failure at the very end, whose message must come last however early it is found.
    args.push_back(Path("missing.bmp"));
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--jobs", "1"});
    // The run with one job is the reference; the parallel runs are compared with it byte for byte.
    const CliRun serial = RunCli(one);
    EXPECT_EQ(serial.exit, 1);
    // The heading and 40 files less the 4 broken ones make 37 lines; the missing file adds none.
    EXPECT_EQ(Lines(serial.out).size(), 1u + 40u - 4u);
    // Few workers, a number that does not divide the 41 files, and more workers than files.
    for (const char* jobs : {"2", "7", "64"}) {
        std::vector<std::string> many = args;
        many.insert(many.end(), {"--jobs", jobs});
        const CliRun parallel = RunCli(many);
        EXPECT_EQ(parallel.exit, serial.exit) << jobs;
        EXPECT_EQ(parallel.out, serial.out) << jobs;
        EXPECT_EQ(parallel.err, serial.err) << jobs;
    }
    // Without --jobs the number of workers is left to the program, and the output must not depend
    // on it.
    const CliRun byDefault = RunCli(args);
    EXPECT_EQ(byDefault.out, serial.out);
    EXPECT_EQ(byDefault.err, serial.err);
}

TEST_F(CliBasics, AFailedWriteToStandardOutputIsAnError)
{
    const std::string p = Write(Gradient(5, 5, 6), "img.bmp");
    // The batch, the help (larger than a stream's buffer) and the version line: each says why.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", p}, {"--help"}, {"--version"}}) {
        // On Linux /dev/full opens normally, but each write to it fails with ENOSPC. Output short
        // enough to sit in a stream's buffer, like the version line, meets the error only when
        // flushed, so the program has to flush and check before it chooses its exit status.
        const CliRun run = RunCliTo(args, "/dev/full");
        EXPECT_EQ(run.exit, 1) << args[0];
        EXPECT_EQ(run.err, "ostrana-cli: standard output: write error: No space left on device\n") << args[0];
    }
}
