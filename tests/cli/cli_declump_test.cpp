// ostrana-cli's cutting of touching cells, filled holes and regions at the edge left out.
#include <cmath>

#include "cli_support.h"

using namespace clitest;

namespace {

// Dark discs (x, y, r) on a light ground; a disc of r < 0 draws the ground back (a hole).
Image Discs(int w, int h, std::initializer_list<std::array<double, 3>> discs)
{
    Image img(w, h, {230, 225, 220});
    for (const auto& d : discs)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::hypot(x - d[0], y - d[1]) <= std::abs(d[2]))
                    img.Set(x, y, d[2] < 0 ? Rgb{230, 225, 220} : Rgb{60, 50, 90});
    return img;
}

// Grey discs (x, y, r) darker towards their centres (60 there, 160 at the rim) on a ground of 220.
Image StainedDiscs(int w, int h, std::initializer_list<std::array<double, 3>> discs)
{
    Image img(w, h, {220, 220, 220});
    std::vector<int> grey(static_cast<std::size_t>(w) * h, 220);
    for (const auto& d : discs)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double q = std::hypot(x - d[0], y - d[1]) / d[2];
                int& g = grey[static_cast<std::size_t>(y) * w + x];
                if (q <= 1.0 && 60 + 100 * q * q < g) {
                    g = static_cast<int>(60 + 100 * q * q);
                    img.Set(x, y, Rgb{g, g, g});
                }
            }
    return img;
}

// The count of a summary table's only row.
int Count(const CliRun& run)
{
    const auto lines = Lines(run.out);
    if (run.exit != 0 || lines.size() != 2)
        return -1;
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k)
        at = lines[1].find('\t', at) + 1;
    return std::stoi(lines[1].substr(at));
}

} // namespace

class CliDeclump : public CliTest {};

TEST_F(CliDeclump, SplitFillHolesAndExcludeEdgesChangeTheCount)
{
    const std::string pair = Write(Discs(90, 60, {{30, 30, 12}, {52, 30, 12}}), "pair.bmp");
    const std::string ring = Write(Discs(60, 60, {{30, 30, 14}, {30, 30, -5}}), "ring.bmp");
    const std::string edges = Write(Discs(90, 60, {{0, 30, 8}, {45, 30, 8}, {89, 10, 8}}), "edges.bmp");
    const std::vector<std::string> auto_ = {"auto", "--target", "60,50,90", "--low", "-20,-20,-20",
                                            "--high", "20,20,20", "--table", "summary"};
    struct Case {
        std::vector<std::string> options;
        std::string image;
        int count;
    };
    const Case cases[] = {
        {{}, pair, 1},
        {{"--split", "none"}, pair, 1},
        {{"--split", "shape"}, pair, 2},
        {{"--split", "intensity"}, pair, 2},
        {{"--split=shape", "--split-distance", "40"}, pair, 1},
        {{"--exclude-edges"}, edges, 1},
        {{}, edges, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = auto_;
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.image);
        SCOPED_TRACE(args[args.size() - 2]);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Count(run), c.count);
    }
    // A smaller nucleus sitting by 35 % on a larger one has no maximum of the distance of its
    // own; cut by shape, its own dark centre in the threshold's channel finds it.
    const std::string onLarger = Write(StainedDiscs(90, 60, {{34, 30, 14}, {48.95, 30, 9}}), "on-larger.bmp");
    for (const auto& [split, count] : {std::pair{"none", 1}, std::pair{"shape", 2}, std::pair{"intensity", 2}}) {
        SCOPED_TRACE(split);
        const CliRun run = RunCli({"auto", "--threshold", "200", "--split", split, "--table", "summary", onLarger});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Count(run), count);
    }

    // The ring's hole: 81 pixels of the ground inside it join the region.
    const auto pixels = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"auto", "--target", "60,50,90", "--low", "-20,-20,-20", "--high", "20,20,20"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(ring);
        const auto lines = Lines(RunCli(args).out);
        return lines.size() == 2 ? std::stoi(lines[1].substr(lines[1].find('\t', lines[1].find('\t') + 1) + 1)) : -1;
    };
    EXPECT_EQ(pixels({"--fill-holes"}) - pixels({}), 81);

    // The settings file's keys do the same.
    const std::string file = WriteText("[mode2]\nsplit = shape\nexclude_edges = 0\n", "split.ini");
    EXPECT_EQ(Count(RunCli({"auto", "--settings", file, "--target", "60,50,90", "--low", "-20,-20,-20",
                            "--high", "20,20,20", "--table", "summary", pair})),
              2);
}

TEST_F(CliDeclump, MalformedOptionsExitTwoNamingThem)
{
    const std::string img = Write(Discs(20, 20, {{10, 10, 4}}), "img.bmp");
    const std::vector<std::vector<std::string>> cases = {
        {"auto", "--target", "1,2,3", "--split", "watershed", img},
        {"auto", "--target", "1,2,3", "--split-distance", "0", img},
        {"auto", "--target", "1,2,3", "--split-distance", "10001", img},
        {"auto", "--target", "1,2,3", "--fill-holes=1", img},
        {"manual", "--click", "3,4", "--exclude-edges", img},
    };
    for (const auto& args : cases) {
        const std::string name = args[3].substr(0, args[3].find('='));
        SCOPED_TRACE(name);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exit, 2);
        const auto lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
    }
}
