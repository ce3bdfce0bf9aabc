// ostrana-cli's threshold options: the mask from a channel and a threshold, the summary's
// channel and threshold columns, the settings keys, and the refusals.
#include <gtest/gtest.h>

#include "cli/cli_support.h"

using namespace clitest;

namespace {

class CliThreshold : public CliTest {
protected:
    // Two dark cells (grey 40 and 60) of 20 and 12 pixels on a bright background (grey 200).
    std::string Cells()
    {
        Image img(24, 16, {200, 200, 200});
        img.FillRect(2, 2, 6, 5, {40, 40, 40});
        img.FillRect(12, 8, 15, 10, {60, 60, 60});
        return Write(img, "cells.bmp");
    }
};

} // namespace

// Each malformed or out-of-range value is refused with exit status 2 and the option's name,
// before any image is read; --threshold needs no target colour.
TEST_F(CliThreshold, MalformedValuesExitWithTwo)
{
    const std::string p = Cells();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--threshold", "otsu", "--channel", "gray"}, "--channel: expected grey, red"},
        {{"--threshold", "huang"}, "--threshold: expected otsu, triangle"},
        {{"--threshold", "256"}, "--threshold: expected otsu"},
        {{"--threshold", "-1"}, "--threshold: expected otsu"},
        {{"--threshold", "12.5"}, "--threshold: expected otsu"},
        {{"--threshold", "otsu", "--objects", "light"}, "--objects: expected dark or bright"},
        {{"--channel", "dab"}, "--target: auto needs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"auto"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(p);
        const CliRun run = RunCli(args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run.exit, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Manual has no mask source.
    EXPECT_EQ(RunCli({"manual", "--threshold", "otsu", "--click", "3,3", p}).exit, 2);
}

// A threshold run counts the dark cells on either method or value, reports channel and T at the
// end of the summary, and the bright side takes the background instead.
TEST_F(CliThreshold, ThresholdRunsAndTheSummaryColumns)
{
    const std::string p = Cells();
    const CliRun otsu = RunCli({"auto", "--threshold", "otsu", "--min", "1", p});
    EXPECT_EQ(otsu.exit, 0) << otsu.err;
    EXPECT_EQ(otsu.out, "file\tlabel\tpixels\tmean_gray\tx\ty\tclass\n" + p + "\t1\t20\t40\t2\t2\t陽性\n" + p +
                            "\t2\t12\t60\t12\t8\t陽性\n");

    struct Case {
        std::vector<std::string> args;
        std::string regions;
        std::string tail; // channel and threshold
    };
    const Case cases[] = {
        {{"--threshold", "otsu"}, "2", "\tgrey\t60"},
        {{"--threshold", "50"}, "1", "\tgrey\t50"},
        {{"--threshold", "mean", "--channel", "red"}, "2", "\tred\t"},
        {{"--threshold", "60", "--objects", "bright", "--max", "1000"}, "1", "\tgrey\t60"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"auto", "--table", "summary", "--min", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(p);
        const CliRun run = RunCli(args);
        SCOPED_TRACE(c.args[1]);
        ASSERT_EQ(run.exit, 0) << run.err;
        const auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2u);
        const std::string tail = "\tchannel\tthreshold\tclass_counts\tpositive_class_ratio";
        EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
        EXPECT_EQ(lines[1].substr(p.size() + 1, 7 + c.regions.size()), "24\t16\t" + c.regions + "\t");
        EXPECT_NE(lines[1].find(c.tail), std::string::npos) << lines[1];
    }
}

// The settings file's [mode2] keys choose the mask as the options do; an option given overrides.
TEST_F(CliThreshold, SettingsKeysChooseTheThreshold)
{
    const std::string p = Cells();
    const std::string file =
        WriteText("[mode2]\nmask = threshold\nchannel = grey\nthreshold = 50\nobjects = dark\n", "s.ini");
    const CliRun run = RunCli({"auto", "--settings", file, "--min", "1", "--table", "summary", p});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("\tgrey\t50\t"), std::string::npos) << run.out;
    const CliRun over = RunCli({"auto", "--settings", file, "--threshold", "otsu", "--min", "1", "--table", "summary", p});
    EXPECT_NE(over.out.find("\tgrey\t60\t"), std::string::npos) << over.out;
    const std::string bad = WriteText("[mode2]\nthreshold = 300\n", "bad.ini");
    EXPECT_EQ(RunCli({"auto", "--settings", bad, p}).exit, 2);
}
