// ImageJ itself (Debian's imagej, run headless under xvfb-run when both are installed) opens
// the ROI sets we write: the same count, each ROI named by its region's number, of the region's
// pixel count and bounding box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/exchange/outlines.h"
#include "core/exchange/roi_set.h"

namespace {

namespace fs = std::filesystem;

bool Installed(const char* path) { return access(path, X_OK) == 0; }

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        pclose(p);
    }
    return out;
}

TEST(ImageJRoiSet, ImageJOpensEveryRoiWithTheRegionsArea)
{
    const char* jar = "/usr/share/java/ij.jar";
    if (!fs::exists(jar) || !Installed("/usr/bin/java") || !Installed("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "ImageJ (imagej), java or xvfb-run is not installed";
    char tmpl[] = "/tmp/ostrana-imagej-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);

    // Regions of every kind of outline: blobs with holes, pieces joined at corners, lines one
    // pixel wide, the image's border.
    constexpr int w = 160, h = 120;
    std::mt19937 rng(11);
    std::vector<int> raw(w * h, -1);
    for (int k = 0; k < 40; ++k) {
        const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h), rad = 1 + static_cast<int>(rng() % 9);
        for (int y = cy - rad; y <= cy + rad; ++y)
            for (int x = cx - rad; x <= cx + rad; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad &&
                    rng() % 6 != 0)
                    raw[static_cast<std::size_t>(y * w + x)] = k;
    }
    for (int x = 0; x < w; ++x)
        raw[static_cast<std::size_t>(h - 1) * w + x] = 40;
    std::vector<int> number(41, -1), labels(w * h, -1);
    int count = 0;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (raw[i] >= 0) {
            int& n = number[static_cast<std::size_t>(raw[i])];
            if (n < 0)
                n = count++;
            labels[i] = n;
        }
    std::vector<int> pixels(static_cast<std::size_t>(count), 0);
    std::vector<int> x0(static_cast<std::size_t>(count), w), y0(static_cast<std::size_t>(count), h), x1(static_cast<std::size_t>(count), 0),
        y1(static_cast<std::size_t>(count), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const int l = labels[static_cast<std::size_t>(y * w + x)]; l >= 0) {
                const auto k = static_cast<std::size_t>(l);
                ++pixels[k];
                x0[k] = std::min(x0[k], x);
                y0[k] = std::min(y0[k], y);
                x1[k] = std::max(x1[k], x + 1);
                y1[k] = std::max(y1[k], y + 1);
            }

    const std::string zip = (dir / "RoiSet.zip").string();
    std::string error;
    // A class on each region as ImageJ keeps one: the group (ImageJ draws a group in the group's
    // colour of its own settings, over the stroke colour the file holds).
    std::vector<int> groups(static_cast<std::size_t>(count)), colors(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        groups[static_cast<std::size_t>(k)] = 1 + k % 3;
        colors[static_cast<std::size_t>(k)] = k % 3 == 0 ? 0xFF0000 : k % 3 == 1 ? 0x0000FF : 0x12AB34;
    }
    ASSERT_TRUE(exchange::WriteRoiSet(zip, exchange::TraceOutlines(labels.data(), w, h, count), error, groups, colors))
        << error;
    const std::string macro = (dir / "read.ijm").string();
    std::ofstream(macro) << "setBatchMode(true);\n"
                         << "newImage(\"x\", \"8-bit black\", " << w << ", " << h << ", 1);\n"
                         << "roiManager(\"Open\", \"" << zip << "\");\n"
                         << "n = roiManager(\"count\");\nprint(\"count \" + n);\n"
                         << "for (i = 0; i < n; i++) {\n  roiManager(\"select\", i);\n"
                         << "  getStatistics(area);\n  getSelectionBounds(x, y, bw, bh);\n"
                         << "  print(\"roi \" + call(\"ij.plugin.frame.RoiManager.getName\", i) + \" \" + area + \" \" + x + \" \" + y + \" \" + bw + \" \" + bh"
                            " + \" \" + Roi.getGroup());\n}\n";
    // The virtual X server's socket folder is the system's; it goes again if this made it. The
    // JVM keeps no performance data file in /tmp.
    const bool hadSockets = fs::exists("/tmp/.X11-unix");
    const std::string out = Output("cd '" + dir.string() + "' && HOME='" + dir.string() +
                                "' timeout 300 xvfb-run -a java -XX:-UsePerfData -Xmx512m -jar " + jar + " -batch '" +
                                macro + "' 2>/dev/null");
    fs::remove_all(dir);
    std::error_code ignored;
    if (!hadSockets && fs::is_empty("/tmp/.X11-unix", ignored))
        fs::remove("/tmp/.X11-unix", ignored);

    std::istringstream lines(out);
    std::string line;
    int seenCount = -1, rois = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "count") {
            in >> seenCount;
        } else if (word == "roi") {
            std::string name;
            double area = 0, bx = 0, by = 0, bw = 0, bh = 0;
            int group = -1;
            in >> name >> area >> bx >> by >> bw >> bh >> group;
            ASSERT_EQ(name, std::to_string(rois + 1));
            const auto k = static_cast<std::size_t>(rois);
            EXPECT_EQ(area, pixels[k]) << "region " << name;
            EXPECT_EQ(bx, x0[k]) << "region " << name;
            EXPECT_EQ(by, y0[k]) << "region " << name;
            EXPECT_EQ(bw, x1[k] - x0[k]) << "region " << name;
            EXPECT_EQ(bh, y1[k] - y0[k]) << "region " << name;
            EXPECT_EQ(group, groups[k]) << "region " << name;
            ++rois;
        }
    }
    EXPECT_EQ(seenCount, count) << out;
    EXPECT_EQ(rois, count);
}

} // namespace
