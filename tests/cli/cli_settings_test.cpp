// --settings: a settings file's values as the defaults of a run, every option given on the
// line over them, whatever the order.
#include "cli_support.h"

using namespace clitest;

namespace {

// Dark squares of two shades on a light background: the limits, the offsets, the target and
// the search area each change what is counted.
Image Squares()
{
    Image image(60, 40, {220, 220, 210});
    image.FillRect(5, 5, 9, 9, {40, 40, 40});     // 25 pixels
    image.FillRect(20, 5, 22, 7, {40, 40, 40});   // 9 pixels
    image.FillRect(35, 10, 44, 19, {90, 90, 90}); // 100 pixels, another shade
    image.FillRect(10, 25, 15, 30, {40, 40, 40}); // 36 pixels
    return image;
}

constexpr const char kFile[] = "[operation]\n"
                               "low = -20,-20,-20\n"
                               "high = 20,20,20\n"
                               "min = 20\n"
                               "max = 50\n"
                               "[mode2]\n"
                               "target = 40,40,40\n"
                               "fill = 0,0,255\n";

class CliSettings : public CliTest {};

TEST_F(CliSettings, TheFilesValuesAreTheDefaultsOfTheRun)
{
    const std::string image = Write(Squares(), "squares.bmp");
    const std::string file = WriteText(kFile, "s.ini");
    const CliRun explicitRun = RunCli({"auto", "--low", "-20,-20,-20", "--high", "20,20,20", "--min", "20",
                                       "--max", "50", "--target", "40,40,40", image});
    ASSERT_EQ(explicitRun.exit, 0) << explicitRun.err;
    const CliRun fromFile = RunCli({"auto", "--settings", file, image});
    ASSERT_EQ(fromFile.exit, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, explicitRun.out);
    // The squares of 25 and 36 pixels; 9 is below the file's minimum, 100 of another shade.
    EXPECT_EQ(Lines(fromFile.out).size(), 3u) << fromFile.out;
    EXPECT_NE(fromFile.out, RunCli({"auto", "--target", "40,40,40", image}).out);
}

TEST_F(CliSettings, OptionsOnTheLineOverrideTheFileInAnyOrder)
{
    const std::string image = Write(Squares(), "squares.bmp");
    const std::string file = WriteText(kFile, "s.ini");
    const std::vector<std::vector<std::string>> overrides = {
        {"--min", "5"},
        {"--max", "200", "--low", "-60,-60,-60", "--high", "60,60,60"},
        {"--target-at", "40,15"},
        {"--target", "90,90,90", "--max", "1000"},
        {"--area", "2,2 30,2 30,20 2,20"},
    };
    for (const auto& extra : overrides) {
        SCOPED_TRACE(extra.front());
        std::vector<std::string> before = {"auto"};
        before.insert(before.end(), extra.begin(), extra.end());
        before.insert(before.end(), {"--settings", file, image});
        std::vector<std::string> after = {"auto", "--settings", file};
        after.insert(after.end(), extra.begin(), extra.end());
        after.push_back(image);
        // The same run written out in full: the file's values, then the override.
        std::vector<std::string> full = {"auto", "--low", "-20,-20,-20", "--high", "20,20,20", "--min", "20",
                                         "--max", "50"};
        if (extra.front() != "--target-at" && extra.front() != "--target")
            full.insert(full.end(), {"--target", "40,40,40"});
        full.insert(full.end(), extra.begin(), extra.end());
        full.push_back(image);
        const CliRun a = RunCli(before);
        const CliRun b = RunCli(after);
        const CliRun c = RunCli(full);
        ASSERT_EQ(a.exit, 0) << a.err;
        ASSERT_EQ(b.exit, 0) << b.err;
        ASSERT_EQ(c.exit, 0) << c.err;
        EXPECT_EQ(a.out, c.out);
        EXPECT_EQ(b.out, c.out);
        EXPECT_NE(a.out, RunCli({"auto", "--settings", file, image}).out) << "the override changed nothing";
    }
}

TEST_F(CliSettings, ABadFileIsAUsageErrorNamingFileAndLine)
{
    const std::string image = Write(Squares(), "squares.bmp");
    const std::string bad = WriteText("[operation]\nlow = -20,-20,-20\nmax = many\n", "bad.ini");
    const CliRun run = RunCli({"auto", "--settings", bad, image});
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Cat("ostrana-cli: --settings: ", bad,
                           ": line 3: [operation] max: expected a whole number 0 or more, got \"many\"\n"));

    const CliRun missing = RunCli({"auto", "--target", "0,0,0", "--settings", Path("none.ini"), image});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_EQ(missing.err, Cat("ostrana-cli: --settings: ", Path("none.ini"), ": cannot be opened or read\n"));
    const std::string big = WriteText(std::string((1u << 20) + 1, '#'), "big.ini");
    const CliRun tooLarge = RunCli({"auto", "--target", "0,0,0", "--settings", big, image});
    EXPECT_EQ(tooLarge.exit, 2);
    EXPECT_EQ(tooLarge.err, Cat("ostrana-cli: --settings: ", big, ": larger than 1 MiB: not a settings file\n"));

    // A file's area is checked against each image as --area is.
    const std::string outside = WriteText("[operation]\narea = 5,5 100,5 5,30\n", "area.ini");
    const CliRun area = RunCli({"auto", "--target", "40,40,40", "--settings", outside, image});
    EXPECT_EQ(area.exit, 2);
    EXPECT_NE(area.err.find("--area: point 2 (100,5) is outside the image"), std::string::npos) << area.err;
}

TEST_F(CliSettings, ManualTakesTheModeOneFillColour)
{
    // The second click lands on the first region's fill: a fill colour near the square's own
    // colour makes it a region again, the default red does not.
    Image image(40, 30, {220, 220, 210});
    image.FillRect(5, 5, 14, 14, {40, 40, 40});
    const std::string path = Write(image, "one.bmp");
    const std::string file = WriteText("[mode1]\nfill = 45,45,45\n[mode2]\nfill = 255,0,0\n", "m.ini");
    const CliRun withFile = RunCli({"manual", "--settings", file, "--click", "8,8", "--click", "9,9", path});
    const CliRun explicitFill = RunCli({"manual", "--fill", "45,45,45", "--click", "8,8", "--click", "9,9", path});
    ASSERT_EQ(withFile.exit, explicitFill.exit) << withFile.err;
    EXPECT_EQ(withFile.out, explicitFill.out);
    EXPECT_EQ(withFile.err, explicitFill.err);
    const CliRun red = RunCli({"manual", "--click", "8,8", "--click", "9,9", path});
    EXPECT_NE(withFile.out + withFile.err, red.out + red.err);
}

} // namespace
