// ostrana-cli loads libtiff, libpng and libjpeg when a file of their format first comes: a
// library that cannot be loaded fails the images of its format alone, with the loader's words,
// and the other images of the batch are counted as ever.
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli_support.h"
#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"

using namespace clitest;

namespace {

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

} // namespace

class CliFormatLibraries : public CliTest {};

TEST_F(CliFormatLibraries, ALibraryThatCannotBeLoadedFailsItsFormatAlone)
{
    Image img(16, 12, {250, 250, 250});
    img.FillRect(3, 3, 8, 8, {200, 30, 30});
    const std::string bmp = Write(img, "cells.bmp");
    const std::string tif = Path("cells.tif");
    fixtures::TiffPage page{16, 12, 8, 3, {}};
    for (int i = 0; i < 16 * 12; ++i)
        for (const int v : {img.red[static_cast<std::size_t>(i)], img.green[static_cast<std::size_t>(i)],
                            img.blue[static_cast<std::size_t>(i)]})
            page.values.push_back(static_cast<std::uint16_t>(v));
    ASSERT_TRUE(fixtures::WriteTiff(tif, {page}));
    const std::string png = Path("cells.png");
    WriteBytes(png, fixtures::PngBytes(16, 12, PNG_COLOR_TYPE_RGB, 8, false));
    const std::string jpg = Path("cells.jpg");
    WriteBytes(jpg, fixtures::JpegBytes(16, 12, false, false));

    const CliRun free = RunCli({"info", bmp, tif, png, jpg});
    ASSERT_EQ(free.exit, 0) << free.err;
    const std::vector<std::string> freeLines = Lines(free.out);
    ASSERT_EQ(freeLines.size(), 5u);

    // Each library in turn replaced by a file the loader cannot use, found first on its path.
    // libtiff needs libjpeg: without it TIFF files fail too.
    const std::vector<std::string> files = {bmp, tif, png, jpg};
    struct Case {
        std::string soname;
        std::vector<std::size_t> failing; // of `files`
    };
    const std::vector<Case> cases = {
        {"libtiff.so.6", {1}},
        {"libpng16.so.16", {2}},
        {"libjpeg.so.62", {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const std::string dir = Path("lib-" + c.soname);
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/" + c.soname) << "not a library\n";
        const CliRun run = RunCliUnder({"/usr/bin/env", "LD_LIBRARY_PATH=" + dir}, {"info", bmp, tif, png, jpg});
        EXPECT_EQ(run.exit, 1);
        std::vector<std::string> expected = {freeLines.front()};
        for (std::size_t i = 0; i < files.size(); ++i) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end();
            if (!fails)
                expected.push_back(freeLines[i + 1]);
            // A failing image says what the loader said about the library; the others say nothing.
            const std::string said = files[i] + ": warning: " + dir + "/" + c.soname + ": ";
            EXPECT_EQ(run.err.find(said) != std::string::npos, fails) << files[i] << "\n" << run.err;
            EXPECT_EQ(run.err.find(files[i] + ": bitmap") != std::string::npos, fails) << files[i] << "\n" << run.err;
        }
        EXPECT_EQ(Lines(run.out), expected);
    }
}
