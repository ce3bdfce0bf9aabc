// Mode 2's circularity filter: the regions outside the range leave the map before the size
// limits, the others stay as they were; its range as the command line and the settings file
// write it.
#include <gtest/gtest.h>

#include <vector>

#include "core/measures/region_measures.h"
#include "core/pipeline/circularity_filter.h"
#include "core/pipeline/region_stages.h"
#include "core/state/settings_file.h"

namespace {

TEST(CircularityFilter, LeavesOutTheRegionsOutsideTheRange)
{
    // Region 0 a disc of radius 5, region 1 a bar 15 x 2, region 2 a square 6 x 6. (A bar one
    // pixel wide would not do: its perimeter, L - 2, makes it as round as a disc.)
    const int w = 40, h = 20;
    std::vector<int> labels(static_cast<std::size_t>(w) * h, -2);
    std::vector<std::uint8_t> plane(labels.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int& v = labels[static_cast<std::size_t>(y) * w + x];
            if ((x - 7) * (x - 7) + (y - 8) * (y - 8) <= 25)
                v = 0;
            else if (y >= 2 && y <= 3 && x >= 16 && x < 31)
                v = 1;
            else if (x >= 18 && x < 24 && y >= 8 && y < 14)
                v = 2;
        }
    const auto m = measures::MeasureRegions({labels.data(), plane.data(), plane.data(), plane.data(), w, h, 3}, 1);
    // The square reaches the cap of 1 with this perimeter, the disc nearly; the bar stays
    // well below.
    ASSERT_GT(m[0].circularity, 0.9);
    ASSERT_LT(m[1].circularity, 0.6);
    ASSERT_EQ(m[2].circularity, 1);
    struct Case {
        double min, max;
        bool kept[3];
    };
    const Case cases[] = {
        {0, 1, {true, true, true}},
        {0.9, 1, {true, false, true}},
        {0, 0.6, {false, true, false}},
        {1, 1, {false, false, true}}, // both ends count as inside
        {m[1].circularity, m[1].circularity, {false, true, false}},
    };
    for (const Case& c : cases) {
        std::vector<int> map = labels;
        mode2::RegionMap r{map.data(), 3, w, h, plane.data(), plane.data(), plane.data(), nullptr};
        mode2::Options options;
        options.circularity = true;
        options.circularityMin = c.min;
        options.circularityMax = c.max;
        mode2::RegionStages stages = mode2::MakeRegionStages(options);
        ASSERT_EQ(stages.size(), 1u);
        ASSERT_TRUE(stages[0]->WorksBeforeLimits());
        ASSERT_TRUE(stages[0]->BeforeLimits(r));
        for (std::size_t i = 0; i < map.size(); ++i) {
            const int was = labels[i];
            const int expected = was >= 0 && !c.kept[was] ? -2 : was;
            ASSERT_EQ(map[i], expected) << c.min << ".." << c.max << " at " << i;
        }
    }
    // Off by default: no stage at all.
    EXPECT_TRUE(mode2::MakeRegionStages(mode2::Options{}).empty());
}

TEST(CircularityFilter, RangeAsWrittenOnTheCommandLineAndInTheSettingsFile)
{
    double lo = -1, hi = -1;
    for (const char* good : {"0,1", "0.5,1", " 0.25 , 0.75 ", "1,1", "0,0"}) {
        EXPECT_TRUE(mode2::ParseCircularity(good, lo, hi)) << good;
    }
    EXPECT_TRUE(mode2::ParseCircularity("0.25,0.75", lo, hi));
    EXPECT_EQ(lo, 0.25);
    EXPECT_EQ(hi, 0.75);
    EXPECT_EQ(mode2::CircularityText(lo, hi), "0.25,0.75");
    for (const char* bad : {"", "0.5", "0.8,0.2", "-0.1,1", "0,1.5", "a,b", "0,1,2", "nan,1"})
        EXPECT_FALSE(mode2::ParseCircularity(bad, lo, hi)) << bad;

    settings::PanelSettings s = settings::StartValues();
    EXPECT_FALSE(s.mode2.circularity);
    settings::Error e;
    ASSERT_TRUE(settings::ParseText("[mode2]\ncircularity = 0.6,1\n", s, e));
    EXPECT_TRUE(s.mode2.circularity);
    EXPECT_EQ(s.mode2.circularityMin, 0.6);
    settings::PanelSettings back = settings::StartValues();
    ASSERT_TRUE(settings::ParseText(settings::WriteText(s), back, e));
    EXPECT_EQ(back, s);
    ASSERT_TRUE(settings::ParseText("[mode2]\ncircularity =\n", s, e));
    EXPECT_FALSE(s.mode2.circularity);
    EXPECT_FALSE(settings::ParseText("[mode2]\ncircularity = 0.9,0.1\n", s, e));
    EXPECT_EQ(e.form, settings::ValueForm::Circularity);
}

} // namespace
