#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/pipeline/channel.h"
#include "core/pipeline/mode2_options.h"
#include "core/pipeline/threshold_methods.h"
#include "reference/literal_recognition.h"

using namespace mode2;

namespace {

constexpr std::array<Method, 7> kMethods{Method::Otsu, Method::Triangle, Method::Li, Method::IsoData,
                                         Method::Yen, Method::Mean, Method::Minimum};

Histogram Shape(int (*count)(int))
{
    Histogram h{};
    for (int v = 0; v < 256; ++v)
        h[static_cast<std::size_t>(v)] = static_cast<std::uint64_t>(count(v));
    return h;
}

// The designed histograms: two peaks, one peak, flat, a single value, two values.
Histogram TwoPeaks()
{
    return Shape([](int v) { return std::max(0, 100 - 4 * std::abs(v - 60)) + std::max(0, 60 - 2 * std::abs(v - 170)); });
}
Histogram OnePeak() { return Shape([](int v) { return std::max(0, 90 - 3 * std::abs(v - 120)); }); }
Histogram Flat() { return Shape([](int) { return 10; }); }
Histogram Single() { return Shape([](int v) { return v == 77 ? 50 : 0; }); }
Histogram TwoValues() { return Shape([](int v) { return v == 20 ? 30 : v == 200 ? 10 : 0; }); }

std::string Text(const std::optional<int>& t) { return t ? std::to_string(*t) : "none"; }

std::string Thresholds(const Histogram& h)
{
    std::string s;
    for (Method m : kMethods) {
        if (!s.empty())
            s += ' ';
        s += Text(ThresholdOf(m, 0, h));
    }
    return s;
}

} // namespace

// Each method on designed histograms, in the order otsu triangle li isodata yen mean minimum
// (scikit-image 0.19 gives the same; "none" where it raises): one peak and a flat histogram
// have no two maxima for Minimum, a single value gives that value where scikit-image does and
// no threshold for Triangle and Minimum, an empty histogram (an empty search area) none at all.
TEST(ThresholdMethods, DesignedHistograms)
{
    struct Case {
        const char* name;
        Histogram h;
        const char* want;
    };
    const Case cases[] = {
        {"two peaks", TwoPeaks(), "84 85 99 115 77 106 86"},
        {"one peak", OnePeak(), "120 119 117 119 116 120 none"},
        {"flat", Flat(), "127 1 101 127 127 127 none"},
        {"single value", Single(), "77 none 77 77 77 77 none"},
        {"two values", TwoValues(), "20 21 20 110 20 65 none"},
        {"empty", Histogram{}, "none none none none none none none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thresholds(c.h), c.want) << c.name;
    // A fixed value is itself, whatever the histogram.
    EXPECT_EQ(ThresholdOf(Method::Value, 0, Histogram{}), 0);
    EXPECT_EQ(ThresholdOf(Method::Value, 255, TwoPeaks()), 255);
}

// The side rule: dark objects are v <= T, bright ones v > T; bright above 255 takes nothing.
TEST(ThresholdMethods, SideRule)
{
    struct Case {
        Objects objects;
        int t;
        int lo, hi;
    };
    const Case cases[] = {{Objects::Dark, 0, 0, 0},      {Objects::Dark, 97, 0, 97},
                          {Objects::Dark, 255, 0, 255},  {Objects::Bright, 0, 1, 255},
                          {Objects::Bright, 97, 98, 255}, {Objects::Bright, 255, 256, 255}};
    for (const Case& c : cases) {
        const ByteRange r = ObjectBytes(c.objects, c.t);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(r.Holds(v), c.objects == Objects::Dark ? v <= c.t : v > c.t) << v;
    }
}

// The stains on colours worked out with the matrix inverse of numpy (np.linalg.inv of the
// normalised vectors and their cross product): white is no stain (255) on every channel.
TEST(Channels, StainBytesOfWorkedColours)
{
    struct Case {
        int r, g, b;
        int hematoxylin, dab, eosin;
    };
    const Case cases[] = {
        {255, 255, 255, 255, 255, 255}, {0, 0, 0, 1, 2, 255},       {120, 60, 200, 48, 255, 132},
        {180, 120, 60, 255, 37, 132},   {200, 80, 150, 141, 132, 87}, {60, 90, 160, 34, 255, 255},
        {250, 10, 10, 255, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        EXPECT_EQ(ChannelByte(Channel::Hematoxylin, c.r, c.g, c.b), c.hematoxylin);
        EXPECT_EQ(ChannelByte(Channel::Dab, c.r, c.g, c.b), c.dab);
        EXPECT_EQ(ChannelByte(Channel::Eosin, c.r, c.g, c.b), c.eosin);
    }
    // Grey is the cursor's grey: trunc((0.587 G + 0.299 R) + 0.114 B).
    EXPECT_EQ(ChannelByte(Channel::Grey, 10, 20, 30), 18);
    EXPECT_EQ(ChannelByte(Channel::Grey, 255, 255, 255), 255);
    EXPECT_EQ(ChannelByte(Channel::Red, 1, 2, 3), 1);
    EXPECT_EQ(ChannelByte(Channel::Green, 1, 2, 3), 2);
    EXPECT_EQ(ChannelByte(Channel::Blue, 1, 2, 3), 3);
}

// The whole-image computation equals the literal byte of every pixel, for every channel, over
// a stride through all 2^24 colours and runs of repeated colours (the stains come from products
// of table factors, the power itself only next to a half).
TEST(Channels, PlaneEqualsTheLiteralBytes)
{
    std::vector<std::uint8_t> r, g, b;
    for (std::uint32_t c = 0; c < (1u << 24); c += 61) {
        r.push_back(static_cast<std::uint8_t>(c >> 16));
        g.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
    }
    std::mt19937 rng(3);
    for (int k = 0; k < 20000; ++k) {
        const int run = 1 + static_cast<int>(rng() % 6);
        const auto cr = static_cast<std::uint8_t>(rng()), cg = static_cast<std::uint8_t>(rng()),
                   cb = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < run; ++i) {
            r.push_back(cr);
            g.push_back(cg);
            b.push_back(cb);
        }
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const auto channel = static_cast<Channel>(ch);
        SCOPED_TRACE(ChannelName(channel));
        std::vector<std::uint8_t> out(r.size());
        ComputeChannel(channel, r.data(), g.data(), b.data(), out.data(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], ChannelByte(channel, r[i], g[i], b[i])) << i;
    }
}

// The grey plane, taken many pixels at a time, is the cursor's grey for every one of the 2^24
// colours (those whose sum lands a hair below a whole number among them), from any start.
TEST(Channels, GreyPlaneIsTheCursorsGreyForEveryColour)
{
    std::vector<std::uint8_t> r(1 << 16), g(1 << 16), b(1 << 16), out(1 << 16);
    for (int red = 0; red < 256; ++red) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i] = static_cast<std::uint8_t>(red);
            g[i] = static_cast<std::uint8_t>(i >> 8);
            b[i] = static_cast<std::uint8_t>(i);
        }
        // from starts of every alignment
        const std::size_t skip = static_cast<std::size_t>(red) % 7;
        ComputeChannel(Channel::Grey, r.data() + skip, g.data() + skip, b.data() + skip, out.data(), r.size() - skip);
        for (std::size_t i = 0; i + skip < r.size(); ++i)
            ASSERT_EQ(out[i], ref::CursorGray(r[i + skip], g[i + skip], b[i + skip])) << red << " " << i + skip;
        ComputeChannel(Channel::Grey, r.data(), g.data(), b.data(), out.data(), skip);
        for (std::size_t i = 0; i < skip; ++i)
            ASSERT_EQ(out[i], ref::CursorGray(r[i], g[i], b[i])) << red << " " << i;
    }
}

// The histogram over the image and over the inside of an area counts every pixel once.
TEST(ThresholdMethods, ChannelHistogramCountsEachPixel)
{
    std::mt19937 rng(5);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{301, 130}}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h);
        for (auto& v : bytes)
            v = static_cast<std::uint8_t>(rng() % 7 * 40);
        Histogram want{};
        for (auto v : bytes)
            ++want[v];
        EXPECT_EQ(ChannelHistogram(bytes.data(), w, h, nullptr), want);
    }
}

// Names on the command line and in the settings file, both ways, and the thresholds' forms.
TEST(Mode2Options, NamesAndThresholdText)
{
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(ChannelFromName(ChannelName(static_cast<Channel>(c))), static_cast<Channel>(c));
    for (Method m : kMethods)
        EXPECT_EQ(MethodFromName(MethodName(m)), m);
    EXPECT_EQ(MethodFromName("value"), std::nullopt);
    EXPECT_EQ(ChannelFromName("gray"), std::nullopt);
    struct Case {
        const char* text;
        bool ok;
        Method method;
        int value;
    };
    const Case cases[] = {{"otsu", true, Method::Otsu, 0},  {"0", true, Method::Value, 0},
                          {"255", true, Method::Value, 255}, {"256", false, Method::Value, 0},
                          {"-1", false, Method::Value, 0},  {"12x", false, Method::Value, 0},
                          {"", false, Method::Value, 0},    {"Otsu", false, Method::Value, 0}};
    for (const Case& c : cases) {
        Method m = Method::Value;
        int v = 0;
        EXPECT_EQ(ParseThreshold(c.text, m, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, c.method) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(ThresholdText(m, v), c.text);
        }
    }
}

// Every method against scikit-image 0.19 itself (Debian's python3-skimage) on the designed
// histograms and on many random ones: mixtures of peaks, sparse values, totals past 2^24 where
// the single-precision sums of Yen and IsoData round.
TEST(ThresholdMethods, EqualScikitImage)
{
    const char* python = std::getenv("OSTRANA_PYTHON");
    const std::string py = python ? python : (std::ifstream("/usr/bin/python3") ? "/usr/bin/python3" : "python3");
    if (std::system((py + " -c 'import skimage' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "scikit-image is not importable by " << py << " (Debian: python3-skimage)";

    std::vector<Histogram> hs = {TwoPeaks(), OnePeak(), Flat(), Single(), TwoValues()};
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
        Histogram h{};
        const int peaks = 1 + static_cast<int>(rng() % 4);
        const bool big = k % 100 == 99;
        for (int p = 0; p < peaks; ++p) {
            const double centre = rng() % 256;
            const double spread = 1 + rng() % 40;
            const double height = big ? 200000 + rng() % 100000 : 1 + rng() % 3000;
            for (int v = 0; v < 256; ++v) {
                const double d = (v - centre) / spread;
                h[static_cast<std::size_t>(v)] += static_cast<std::uint64_t>(height * std::exp(-d * d));
            }
        }
        if (k % 7 == 0) // sparse: a few values only
            for (int v = 0; v < 256; ++v)
                if (rng() % 5)
                    h[static_cast<std::size_t>(v)] = 0;
        hs.push_back(h);
    }
    // Names of this process's own, so that two test runs at once do not share the files.
    const std::string stem = ::testing::TempDir() + "ostrana_hist_" + std::to_string(::getpid());
    const std::string in = stem + ".txt";
    const std::string out = stem + "_out.txt";
    // Both files go when the test ends, however it ends.
    struct Remove {
        const std::string& a;
        const std::string& b;
        ~Remove()
        {
            std::remove(a.c_str());
            std::remove(b.c_str());
        }
    } remove{in, out};
    {
        std::ofstream f(in);
        for (const Histogram& h : hs) {
            for (std::size_t v = 0; v < 256; ++v)
                f << (v ? " " : "") << h[v];
            f << '\n';
        }
    }
    const std::string script = std::string(OSTRANA_TEST_DATA) + "/skimage_thresholds.py";
    ASSERT_EQ(std::system((py + " " + script + " < " + in + " > " + out).c_str()), 0);
    std::ifstream f(out);
    std::string line;
    int yenOrderedOtherwise = 0;
    for (std::size_t i = 0; i < hs.size(); ++i) {
        ASSERT_TRUE(std::getline(f, line)) << i;
        std::uint64_t total = 0;
        for (auto c : hs[i])
            total += c;
        // Yen "A/B": numpy's vectorised logarithm rounds two criteria into another order than
        // their exact one (B), which is the one taken here.
        std::istringstream want(line);
        std::string expected, field;
        int column = 0;
        while (want >> field) {
            if (column == 4 && field.find('/') != std::string::npos) {
                field = field.substr(field.find('/') + 1);
                ++yenOrderedOtherwise;
            }
            if (column++)
                expected += ' ';
            expected += field;
        }
        EXPECT_EQ(Thresholds(hs[i]), expected) << "histogram " << i << " of " << total << " pixels";
    }
    std::printf("Yen: numpy's logarithm ordered %d of %zu histograms otherwise\n", yenOrderedOtherwise, hs.size());
}
