// ostrana-cli's counting against the recognition itself: the same images loaded into an
// analysis state here and run through the literal engines of tests/reference, with the records
// the program's pages would show built from the result.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "core/state/analysis_state.h"
#include "core/state/message_reporter.h"
#include "core/state/pixel_surface.h"
#include "cli_support.h"
#include "core/recognition/primitives.h"
#include "core/recognition/search_area.h"
#include "reference/literal_engines.h"

using namespace clitest;

namespace {

// Message for a click that gives no region. A reason in parentheses follows it: kOnTheEdge for a
// click on column 0 or row 0, or a text with the pixel count and the minimum.
const std::string kMaskZero = "マスク領域は0でした";
const std::string kOnTheEdge = " (クリックした点は画像の端か外です)";

// One round's options, used twice: the reference run reads the fields and the program gets them as
// text from Args(), so both sides work on the same values. ExpectAuto needs target or targetAt to
// be set, since it dereferences targetAt when target is empty.
struct Settings {
    std::optional<Rgb> target;
    std::optional<Point> targetAt;
    // Signed offsets per channel in the order R, G, B, added to the reference colour. With red 200
    // and the values here the window runs from 100 to 300, which ExpectManual clamps to 255.
    int low[3] = {-100, -100, -100};
    int high[3] = {100, 100, 100};
    int minCount = 10;
    int maxCount = 10000;
    // Empty means the entire image is searched, and Args() then leaves --area out.
    std::vector<Point> area;
    // Args() does not write fill or clicks, as they belong to the manual command; the manual test
    // adds them to the command line itself.
    Rgb fill{255, 0, 0};
    std::vector<Point> clicks;

    // The same settings as ostrana-cli arguments (without command, table and format).
    std::vector<std::string> Args() const
    {
        std::vector<std::string> a;
        const auto triple = [](int r, int g, int b) {
            return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
        };
        if (target)
            a.insert(a.end(), {"--target", triple(target->r, target->g, target->b)});
        if (targetAt)
            a.insert(a.end(),
                     {"--target-at", std::to_string(targetAt->x) + "," + std::to_string(targetAt->y)});
        a.insert(a.end(),
                 {"--low", triple(low[0], low[1], low[2]), "--high", triple(high[0], high[1], high[2]),
                  "--min", std::to_string(minCount), "--max", std::to_string(maxCount)});
        // All points go into one argument, separated by spaces and with one at the end: (3,3) and
        // (60,5) give "3,3 60,5 ".
        if (!area.empty()) {
            std::string pts;
            for (const Point& p : area)
                pts += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
            a.insert(a.end(), {"--area", pts});
        }
        return a;
    }
};

// Messages of the reference engines, kept in order.
class Recorder final : public MessageReporter {
public:
    // The reporter is global, so a Recorder collects from its construction to its destruction and
    // must be alive while the engine runs. The destructor sets the reporter to null and does not
    // restore an earlier one, so two must not overlap.
    Recorder() { SetMessageReporter(this); }
    ~Recorder() override { SetMessageReporter(nullptr); }
    void Report(std::string_view text, std::string_view) override { messages.emplace_back(text); }
    // As ostrana-cli writes it: the reason in parentheses after the message.
    void ReportWithReason(std::string_view text, std::string_view, std::string_view reason) override
    {
        messages.push_back(std::string(text) + " (" + std::string(reason) + ")");
    }
    std::vector<std::string> messages;
};

// Answers the automatic engine's questions from a Settings, in place of the program's window.
class Host final : public AutoRunHost {
public:
    explicit Host(const Settings& s) : m_s(s) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        // The parameters alternate low and high for each channel, while Settings keeps one array
        // for the lows and one for the highs.
        lowR = m_s.low[0], lowG = m_s.low[1], lowB = m_s.low[2];
        highR = m_s.high[0], highG = m_s.high[1], highB = m_s.high[2];
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        // The maximum comes first in this signature, the reverse of the order in Settings. Both
        // are int, so the compiler would not notice a swap.
        maxCount = m_s.maxCount;
        minCount = m_s.minCount;
    }
    // A fixed red, not Settings::fill. Describe reads the region set and the label map, not the
    // surface, so the colour painted here does not enter the expected records.
    COLORREF GetFillColor() override { return MakeColorRef(255, 0, 0); }
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }

private:
    // Held by reference: the Settings must outlive the Host, as it does in ExpectAuto.
    const Settings& m_s;
};

// An image as the program holds it after loading, and its off-screen image.
struct Loaded {
    AnalysisState state;
    std::vector<std::uint32_t> bits;
    // Points into bits, so bits must not be resized or replaced after the constructor has set
    // this.
    PixelSurface surface;

    explicit Loaded(const Image& img)
    {
        state.m_width = img.width;
        state.m_height = img.height;
        const std::size_t n = img.red.size();
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        // new int[n] leaves the values undefined; the loop below gives each entry its start value.
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        bits.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            state.m_red[i] = img.red[i];
            state.m_green[i] = img.green[i];
            state.m_blue[i] = img.blue[i];
            // Both maps start at -1 everywhere. Describe hashes the map over all pixels, so the
            // value left in pixels that no region takes is part of the expected summary.
            state.m_manual.labelMap[i] = state.m_auto.labelMap[i] = -1;
            // The surface starts as a copy of the planes in its own pixel format. From then on the
            // two can differ, since fills are painted on the surface.
            bits[i] = PixelSurface::FromColorRef(MakeColorRef(img.red[i], img.green[i], img.blue[i]));
        }
        state.m_imageLoaded = true;
        surface = PixelSurface{bits.data(), img.width, img.height, img.width};
    }

    // Sets the search area, and has to run before the engine. The points and their count must be
    // in the state before CloseSearchAreaCore, which works from the state alone. A failed
    // ASSERT_TRUE leaves this method only, so the caller goes on with the test marked as failed.
    void CloseArea(const std::vector<Point>& points)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            state.m_areaPoints[i] = points[i];
        state.m_areaPointCount = static_cast<int>(points.size());
        ASSERT_TRUE(CloseSearchAreaCore(state));
    }
};

// The text expected for one image. The TSV members leave out the header line, which the tests put
// in front; the JSON members are the complete output. Only ExpectManual fills err.
struct Expected {
    std::string regionsTsv, regionsJson, summaryTsv, summaryJson, err;
};

// Takes C strings for %s, hence the c_str() calls at the callers. Text beyond 511 bytes is cut
// off, so each call formats a single record and longer output is joined from several.
std::string Fmt(const char* format, auto... args)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The records of a finished state: the list page's rows and the information page's figures.
void Describe(const std::string& file, const AnalysisState& s, Expected& e)
{
    // m_mode picks the region set, so the caller must set it before the run.
    const RegionSet& set = s.m_mode == MODE_AUTO ? s.m_auto : s.m_manual;
    std::string rows;
    for (int i = 0; i < set.count; ++i) {
        // The arrays count from 0, the labels shown from 1.
        e.regionsTsv += Fmt("%s\t%d\t%d\t%d\t%d\t%d\t陽性\n", file.c_str(), i + 1, set.pixelCount[i],
                            set.meanGray[i], set.position[i].x, set.position[i].y);
        // The comma goes before each object but the first, so an image with no region gives an
        // empty array.
        rows += Fmt("%s{\"label\":%d,\"pixels\":%d,\"mean_gray\":%d,\"x\":%d,\"y\":%d,\"class\":\"陽性\"}", i ? "," : "", i + 1,
                    set.pixelCount[i], set.meanGray[i], set.position[i].x, set.position[i].y);
    }
    e.regionsJson += "{\"file\":\"" + file + "\",\"regions\":[" + rows + "]}\n";

    // The ratios refer to the closed area's pixels, or to the entire image when no area is closed.
    // The cast comes before the product so that it is computed in 64 bits.
    const long long searched =
        s.m_areaClosed ? s.m_areaPixelCount : static_cast<long long>(s.m_width) * s.m_height;
    long long masked = 0;
    for (int i = 0; i < set.count; ++i)
        masked += set.pixelCount[i];
    // The quotient is computed in double and then rounded to float, which shows in the printed
    // digits: 1000 of 5200 gives 19.2307692, but the nearest float prints as 19.230770, not
    // 19.230769. An empty search area gives 0 instead of a division by zero.
    const float maskRatio = searched ? static_cast<float>(masked * 100.0 / searched) : 0.0f;
    const float positiveRatio = searched ? static_cast<float>(set.count * 100.0 / searched) : 0.0f;
    std::vector<unsigned char> bytes;
    // Each label goes into the hash as four bytes, lowest first, so the result does not depend on
    // the machine's byte order: 258 becomes 02 01 00 00. The cast to unsigned turns -1 into four
    // bytes of FF.
    for (std::size_t i = 0; i < s.PixelCount(); ++i)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(
                static_cast<unsigned char>(static_cast<std::uint32_t>(set.labelMap[i]) >> (8 * k)));
    const std::string hash = Hex16(Fnv1a64(bytes));
    // Every region of the first class, the default.
    const double firstShare = set.count ? 100.0 : 0.0;
    e.summaryTsv += Fmt("%s\t%d\t%d\t%d\t%lld\t%lld\t%f\t%f\t%s\t\t\t\t\t陽性:%d;陰性:0\t%f\n", file.c_str(), s.m_width,
                        s.m_height, set.count, masked, searched, double(maskRatio), double(positiveRatio), hash.c_str(),
                        set.count, firstShare);
    // The figures of the TSV line again; the four columns that are empty there are null here.
    e.summaryJson += Fmt("{\"file\":\"%s\",\"width\":%d,\"height\":%d,\"regions\":%d,\"mask_pixels\":%lld,"
                         "\"search_pixels\":%lld,\"mask_ratio\":%f,\"positive_ratio\":%f,"
                         "\"label_map_fnv1a64\":\"%s\",\"mean_area_um2\":null,\"cells_per_mm2\":null,"
                         "\"channel\":null,\"threshold\":null,\"class_counts\":{\"陽性\":%d,\"陰性\":0},"
                         "\"positive_class_ratio\":%f}\n",
                         file.c_str(), s.m_width, s.m_height, set.count, masked, searched, double(maskRatio),
                         double(positiveRatio), hash.c_str(), set.count, firstShare);
}

// Runs the reference engine as the auto command should run: mode, area and target go into the
// state first, then the engine, then Describe. Messages caught by the Recorder are dropped and err
// stays empty, in line with the empty stderr the test expects.
Expected ExpectAuto(const std::string& file, const Image& img, const Settings& st)
{
    Loaded l(img);
    l.state.m_mode = MODE_AUTO;
    if (!st.area.empty())
        l.CloseArea(st.area);
    // target wins if both are set. Otherwise the colour is read from the image as written, before
    // anything is painted.
    const Rgb t = st.target ? *st.target : img.At(st.targetAt->x, st.targetAt->y);
    l.state.m_targetColor = {t.r, t.g, t.b};
    Host host(st);
    Recorder recorder;
    EXPECT_EQ(ref::RecognizeAutomatic(l.state, host, l.surface), AutoOutcome::Completed);
    Expected e;
    Describe(file, l.state, e);
    return e;
}

// The program's Mode 1: each click's colour window around the colour shown at the click, which
// after earlier clicks may be a fill colour.
Expected ExpectManual(const std::string& file, const Image& img, const Settings& st)
{
    // One state and one surface serve all the clicks, so each click meets the regions and the
    // paint left by those before it.
    Loaded l(img);
    l.state.m_mode = MODE_MANUAL;
    if (!st.area.empty())
        l.CloseArea(st.area);
    Expected e;
    for (const Point& c : st.clicks) {
        std::optional<ColorWindow> window;
        // Column 0 and row 0 are left out although they lie on the image. The window then stays
        // empty, the engine gets a null pointer, and the refusal it reports is the one expected
        // from the program.
        if (c.x > 0 && c.x < img.width && c.y > 0 && c.y < img.height) {
            // Read from the surface and not from img, because an earlier click may have painted
            // this pixel: after a blue fill the window lies around blue.
            const COLORREF shown = l.surface.GetPixel(c.x, c.y);
            const auto bound = [](int v) { return std::clamp(v, 0, 255); };
            // Low and high alternate for each channel. With offsets of -10 and 10, a shown colour
            // of (0, 0, 255) gives 0 to 10, 0 to 10 and 245 to 255.
            window = ColorWindow{bound(RedOf(shown) + st.low[0]),   bound(RedOf(shown) + st.high[0]),
                                 bound(GreenOf(shown) + st.low[1]), bound(GreenOf(shown) + st.high[1]),
                                 bound(BlueOf(shown) + st.low[2]),  bound(BlueOf(shown) + st.high[2])};
        }
        // A new Recorder for each click, so that its messages can be written with that click's
        // coordinates.
        Recorder recorder;
        ref::RecognizeManual(l.state, c.x, c.y, window ? &*window : nullptr, st.maxCount, st.minCount,
                             MakeColorRef(st.fill.r, st.fill.g, st.fill.b), l.surface);
        for (const std::string& m : recorder.messages)
            e.err += file + ": click " + std::to_string(c.x) + "," + std::to_string(c.y) + ": " + m + "\n";
    }
    // Once, after the last click: the program lists the regions per image and not per click.
    Describe(file, l.state, e);
    return e;
}

// Takes the first list by value and extends that copy, so the same base arguments can serve
// several runs.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program writes the header once per run, also when no image gives a record, so tests of
// failing images expect just this line.
const std::string kRegionsHeader = "file\tlabel\tpixels\tmean_gray\tx\ty\tclass\n";
const std::string kSummaryHeader = "file\twidth\theight\tregions\tmask_pixels\tsearch_pixels\tmask_"
                                   "ratio\tpositive_ratio\tlabel_map_fnv1a64\tmean_area_um2\tcells_per_mm2\tchannel\tthreshold\t"
                                   "class_counts\tpositive_class_ratio\n";

// Cells of a few shades of red on a pale, slightly noisy background, of all sizes.
Image Cells(std::mt19937& rng, int w, int h)
{
    // The standard leaves this distribution's algorithm to the library, so the same seed may give
    // other images on another platform. The tests allow for that, as the expected values are
    // computed from the image itself.
    std::uniform_int_distribution<int> jitter(-12, 12);
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.Set(x, y,
                    {std::clamp(225 + jitter(rng), 0, 255), std::clamp(225 + jitter(rng), 0, 255),
                     std::clamp(215 + jitter(rng), 0, 255)});
    // Between 4 and 23 cells with radii from 1 to 7. They may overlap, and the later one then
    // covers the earlier.
    const int cells = 4 + static_cast<int>(rng() % 20);
    for (int k = 0; k < cells; ++k) {
        const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h);
        const int r = 1 + static_cast<int>(rng() % 7);
        // Green is 30 to 79 and blue 40 to 89, far below the background's 213 to 237 and 203 to
        // 227, so a cell stands out even where the jitter brings its red close to the
        // background's.
        const Rgb c{150 + static_cast<int>(rng() % 60), 30 + static_cast<int>(rng() % 50),
                    40 + static_cast<int>(rng() % 50)};
        // The square around the centre is cut to the image, so cells at the border are partial;
        // the test on the squared distance keeps the disc.
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    img.Set(x, y, {std::clamp(c.r + jitter(rng), 0, 255), c.g, c.b});
    }
    return img;
}

} // namespace

class CliRecognition : public CliTest {};

// Expected values are written out by hand here, as a check that does not depend on the reference
// engine.
TEST_F(CliRecognition, AutoCountsTwoCellsAsTheProgramDoes)
{
    // 6 x 5 and 9 x 8 cells of (200, 30, 30) on white: grey 80 in the automatic order.
    Image img(32, 24, {250, 250, 250});
    // Both corners belong to the rectangle: x 3 to 8 and y 3 to 7 make 6 x 5 = 30 pixels, and the
    // next one makes 9 x 8 = 72.
    img.FillRect(3, 3, 8, 7, {200, 30, 30});
    img.FillRect(12, 10, 20, 17, {200, 30, 30});
    const std::string p = Write(img, "cells.bmp");

    const CliRun regions = RunCli({"auto", "--target", "200,30,30", p});
    EXPECT_EQ(regions.exit, 0);
    EXPECT_EQ(regions.err, "");
    EXPECT_EQ(regions.out, kRegionsHeader + p + "\t1\t30\t80\t3\t3\t陽性\n" + p + "\t2\t72\t80\t12\t10\t陽性\n");

    // 102 of 768 pixels: 13.28125 %; 2 regions per 768 pixels, in single precision.
    const CliRun summary = RunCli({"auto", "--target-at", "4,4", "--table", "summary", p});
    EXPECT_EQ(summary.exit, 0);
    const auto lines = Lines(summary.out);
    // ASSERT, because the lines below index lines[1].
    ASSERT_EQ(lines.size(), 2u);
    // Up to the hash; no pixel size and no threshold, so the four columns after it are empty;
    // both regions of the first class.
    const std::string head = p + "\t32\t24\t2\t102\t768\t13.281250\t0.260417\t";
    EXPECT_EQ(lines[1].substr(0, head.size()), head);
    const std::string tail = "\t\t\t\t\t陽性:2;陰性:0\t100.000000";
    ASSERT_GT(lines[1].size(), tail.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail);
}

TEST_F(CliRecognition, AutoMatchesTheEngineOverRandomImagesAndSettings)
{
    // A fixed seed makes the rounds repeatable. A draw added or removed anywhere changes all the
    // later images and settings.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int w = 8 + static_cast<int>(rng() % 70), h = 8 + static_cast<int>(rng() % 50);
        const Image img = Cells(rng, w, h);
        const std::string p = Write(img, Cat("img", std::to_string(round), ".bmp"));
        Settings st;
        // Rounds 0, 3, 6 and 9 take the colour from a pixel. Coordinates are 1 to w - 1 and 1 to h
        // - 1, because the program refuses 0 for --target-at.
        if (round % 3 == 0)
            st.targetAt = Point{1 + static_cast<int>(rng() % (w - 1)), 1 + static_cast<int>(rng() % (h - 1))};
        else
            st.target = Rgb{170, 50, 60};
        for (int k = 0; k < 3; ++k) {
            // Lows from -80 to 0 and highs from 0 to 80, so the window always contains the target
            // colour.
            st.low[k] = -static_cast<int>(rng() % 81);
            st.high[k] = static_cast<int>(rng() % 81);
        }
        st.minCount = static_cast<int>(rng() % 6);
        // Round 5 tests a very small maximum. Its minimum, drawn from 0 to 5, must not come out
        // above 3, since the program would then warn and the empty stderr expected below would
        // fail; keep this in mind when changing the seed or the draws.
        st.maxCount = round == 5 ? 3 : 20 + static_cast<int>(rng() % 400);
        if (round % 2) {
            // Points are random and unordered, so the outline may cross itself or repeat a point;
            // program and reference must still agree on what it encloses.
            const int n = kMinAreaPoints + static_cast<int>(rng() % 5);
            for (int k = 0; k < n; ++k)
                st.area.push_back(
                    {1 + static_cast<int>(rng() % (w - 1)), 1 + static_cast<int>(rng() % (h - 1))});
        }
        const Expected e = ExpectAuto(p, img, st);
        const std::vector<std::string> args = Concat({"auto"}, st.Args());
        const CliRun regions = RunCli(Concat(args, {p}));
        EXPECT_EQ(regions.exit, 0);
        EXPECT_EQ(regions.err, "");
        EXPECT_EQ(regions.out, kRegionsHeader + e.regionsTsv);
        // JSON output has no header line, so the records are compared as they are.
        EXPECT_EQ(RunCli(Concat(args, {"--format", "json", p})).out, e.regionsJson);
        EXPECT_EQ(RunCli(Concat(args, {"--table", "summary", p})).out, kSummaryHeader + e.summaryTsv);
        EXPECT_EQ(RunCli(Concat(args, {"--table", "summary", "--format", "json", p})).out, e.summaryJson);
    }
}

TEST_F(CliRecognition, ManualClicksSeeTheFillColourOfEarlierClicks)
{
    // A cell of (200, 30, 30); blue fill, narrow window: a second click on the painted cell
    // takes its window around blue, which no plane value matches, so only the seed is taken.
    Image img(20, 16, {250, 250, 250});
    img.FillRect(4, 4, 9, 8, {200, 30, 30});
    const std::string p = Write(img, "cell.bmp");
    const std::vector<std::string> common = {"manual", "--fill",   "0,0,255", "--low",   "-10,-10,-10",
                                             "--high", "10,10,10", "--min",   "0",       "--click",
                                             "5,5",    "--click",  "6,6",     "--table", "regions"};
    const CliRun run = RunCli(Concat(common, {p}));
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, "");
    // A manual region's position is the click, (5,5), not the cell's first pixel (4,4). The first
    // region keeps its 30 pixels although the second click takes one of them, and the second one's
    // grey is still 80, from the planes and not from the blue paint.
    EXPECT_EQ(run.out, kRegionsHeader + p + "\t1\t30\t80\t5\t5\t陽性\n" + p + "\t2\t1\t80\t6\t6\t陽性\n");
    // With the default minimum that one-pixel region is refused with the program's message.
    const CliRun refused = RunCli({"manual", "--fill", "0,0,255", "--low", "-10,-10,-10", "--high",
                                   "10,10,10", "--click", "5,5", "--click", "6,6", p});
    // A refused click is a message and not a failure of the image, so the status stays 0.
    EXPECT_EQ(refused.exit, 0);
    EXPECT_EQ(refused.err, p + ": click 6,6: " + kMaskZero + " (クリックした領域は 1 画素で、最小 (10) に足りません)\n");
    EXPECT_EQ(refused.out, kRegionsHeader + p + "\t1\t30\t80\t5\t5\t陽性\n");
}

TEST_F(CliRecognition, ManualMatchesTheEngineWithRejectedClicksReported)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int w = 10 + static_cast<int>(rng() % 60), h = 10 + static_cast<int>(rng() % 40);
        const Image img = Cells(rng, w, h);
        const std::string p = Write(img, Cat("m", std::to_string(round), ".bmp"));
        Settings st;
        for (int k = 0; k < 3; ++k) {
            st.low[k] = -static_cast<int>(rng() % 101);
            st.high[k] = static_cast<int>(rng() % 101);
        }
        // The minimum is at most 7 and the maximum at least 10, so the warning about crossed
        // limits cannot appear in stderr.
        st.minCount = static_cast<int>(rng() % 8);
        st.maxCount = 10 + static_cast<int>(rng() % 2000);
        st.fill =
            Rgb{static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
        // Odd rounds search the middle of the image: with w = 10 the columns go from 3 to 7.
        // Clicks are still made all over it, so some may fall outside the area.
        if (round % 2)
            st.area = {{w / 4 + 1, h / 4 + 1},
                       {3 * w / 4, h / 4 + 1},
                       {3 * w / 4, 3 * h / 4},
                       {w / 4 + 1, 3 * h / 4}};
        // Clicks anywhere on the image, its edges included, some on the same pixel (clicks
        // beyond it fail the image: ClicksOutsideTheImageFailIt).
        for (int k = 0; k < 14; ++k)
            st.clicks.push_back({static_cast<int>(rng() % w), static_cast<int>(rng() % h)});
        // A repeated click, and two on column 0 and row 0 that are sure to be refused, so that
        // each round has messages to compare.
        st.clicks.push_back(st.clicks.front());
        st.clicks.push_back({0, h / 2});
        st.clicks.push_back({w / 2, 0});

        const Expected e = ExpectManual(p, img, st);
        // Guards the comparison below: without a refused click, equal stderr would prove nothing.
        ASSERT_NE(e.err, "");
        std::vector<std::string> args = Concat({"manual"}, st.Args());
        args.insert(args.end(), {"--fill", std::to_string(st.fill.r) + "," + std::to_string(st.fill.g) + "," +
                                               std::to_string(st.fill.b)});
        // The order must be that of st.clicks, since each result depends on the clicks before it.
        for (const Point& c : st.clicks)
            args.insert(args.end(), {"--click", std::to_string(c.x) + "," + std::to_string(c.y)});
        const CliRun regions = RunCli(Concat(args, {p}));
        EXPECT_EQ(regions.exit, 0);
        EXPECT_EQ(regions.err, e.err);
        EXPECT_EQ(regions.out, kRegionsHeader + e.regionsTsv);
        const CliRun summary = RunCli(Concat(args, {"--table", "summary", "--format", "json", p}));
        EXPECT_EQ(summary.out, e.summaryJson);
        EXPECT_EQ(summary.err, e.err);
    }
}

TEST_F(CliRecognition, ManualStopsAtAThousandRegionsWithTheProgramsMessage)
{
    // 1001 clicks on one-pixel cells: the last one finds every slot held.
    Image img(130, 40, {250, 250, 250});
    // The default minimum of 10 would refuse the one-pixel dots.
    std::vector<std::string> args = {"manual", "--min", "1", "--table", "summary"};
    int clicks = 0;
    // Steps of 2 keep a background pixel between the dots, so that each is a region of its own. A
    // row holds 63 dots and 18 rows are available, room for 1134.
    for (int y = 2; y < 38 && clicks < 1001; y += 2)
        for (int x = 2; x < 128 && clicks < 1001; x += 2, ++clicks) {
            img.Set(x, y, {200, 30, 30});
            args.insert(args.end(), {"--click", std::to_string(x) + "," + std::to_string(y)});
        }
    ASSERT_EQ(clicks, 1001);
    const std::string p = Write(img, "dots.bmp");
    const CliRun run = RunCli(Concat(args, {p}));
    EXPECT_EQ(run.exit, 0);
    const auto err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_NE(err[0].find(p + ": click "), std::string::npos);
    EXPECT_NE(err[0].find("領域数が上限(1000)に達しました"), std::string::npos);
    const std::string line = Lines(run.out).at(1);
    // 1000 pixels and 1000 regions on 130 x 40 = 5200 pixels. Both ratios are 19.2307692, which
    // single precision prints as 19.230770.
    const std::string head = p + "\t130\t40\t1000\t1000\t5200\t19.230770\t19.230770\t";
    EXPECT_EQ(line.substr(0, head.size()), head);
}

TEST_F(CliRecognition, OptionsOutsideAnImageFailThatImageWithStatusTwo)
{
    Image small(10, 8, {250, 250, 250});
    small.FillRect(2, 2, 6, 5, {200, 30, 30});
    Image large(40, 30, {250, 250, 250});
    large.FillRect(20, 20, 26, 25, {200, 30, 30});
    const std::string ps = Write(small, "small.bmp");
    const std::string pl = Write(large, "large.bmp");

    // The image that fails stands between two good ones: the point is inside the large image's 7 x
    // 6 cell but beyond the small image. Both good records must still come out, in order.
    const CliRun at = RunCli({"auto", "--target-at", "22,22", pl, ps, pl});
    EXPECT_EQ(at.exit, 2);
    EXPECT_EQ(at.err, ps + ": --target-at: 22,22 is outside the image (0 < X < 10, 0 < Y < 8)\n");
    EXPECT_EQ(at.out, kRegionsHeader + pl + "\t1\t42\t80\t20\t20\t陽性\n" + pl + "\t1\t42\t80\t20\t20\t陽性\n");

    // 9 and 7 are the largest coordinates the 10 x 8 image allows, so this area is accepted.
    const CliRun area = RunCli({"auto", "--target", "200,30,30", "--area", "1,1 9,1 9,7 1,7", ps, pl});
    EXPECT_EQ(area.exit, 0);
    const CliRun outside = RunCli({"manual", "--click", "3,3", "--area", "1,1 12,1 9,7", ps});
    EXPECT_EQ(outside.exit, 2);
    // Area points are counted from 1 in the message.
    EXPECT_EQ(outside.err, ps + ": --area: point 2 (12,1) is outside the image (0 < X < 10, 0 < Y < 8)\n");
    EXPECT_EQ(outside.out, kRegionsHeader);
}

// A click beyond the image fails it as --target-at does, whatever the other clicks; one on
// column 0 or row 0 is the recognition's own refusal.
TEST_F(CliRecognition, ClicksOutsideTheImageFailIt)
{
    Image img(10, 8, {250, 250, 250});
    img.FillRect(2, 2, 6, 5, {200, 30, 30});
    const std::string p = Write(img, "small.bmp");
    // Unlike --target-at and --area, a click may have coordinate 0 here; the recognition then
    // refuses it with status 0.
    const std::string range = " is outside the image (0 <= X < 10, 0 <= Y < 8)\n";
    // The cell has 5 x 4 = 20 pixels, and its position is the click (3,3).
    const std::string cell = p + "\t1\t20\t80\t3\t3\t陽性\n";
    struct Case {
        std::vector<std::string> clicks;
        int exit;
        std::string err;
        std::string records;
    };
    // Status 2 goes with the header alone, even if another click was good. The cases with the
    // limits of a 32-bit int check that such values are parsed and reported unchanged.
    const std::vector<Case> cases = {
        {{"-1,3"}, 2, p + ": --click: -1,3" + range, ""},
        {{"3,-1"}, 2, p + ": --click: 3,-1" + range, ""},
        {{"10,3"}, 2, p + ": --click: 10,3" + range, ""},
        {{"3,8"}, 2, p + ": --click: 3,8" + range, ""},
        {{"-2147483648,-2147483648"}, 2, p + ": --click: -2147483648,-2147483648" + range, ""},
        {{"2147483647,3"}, 2, p + ": --click: 2147483647,3" + range, ""},
        // The first click beyond the image is named, and no click is made.
        {{"3,3", "12,3", "-4,-4"}, 2, p + ": --click: 12,3" + range, ""},
        {{"0,3"}, 0, p + ": click 0,3: " + kMaskZero + kOnTheEdge + "\n", ""},
        {{"3,0", "3,3"}, 0, p + ": click 3,0: " + kMaskZero + kOnTheEdge + "\n", cell},
        // The last column and row are on the image: the background from there.
        {{"3,3", "9,7"}, 0, "", cell + p + "\t2\t28\t250\t9\t7\t陽性\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"manual"};
        std::string shown;
        for (const std::string& click : c.clicks) {
            args.insert(args.end(), {"--click", click});
            shown += click + " ";
        }
        SCOPED_TRACE(shown);
        const CliRun run = RunCli(Concat(args, {p}));
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, kRegionsHeader + c.records);
    }
    // The same in the equals form.
    const CliRun equals = RunCli({"manual", "--click=-1,3", p});
    EXPECT_EQ(equals.exit, 2);
    EXPECT_EQ(equals.err, p + ": --click: -1,3" + range);
}

// A --min above --max is taken as the window takes it, with one warning line before the
// images' messages; the exit status stays what the images make it.
TEST_F(CliRecognition, MinAboveMaxWarnsOnceAndKeepsNoRegion)
{
    Image img(20, 16, {250, 250, 250});
    img.FillRect(4, 4, 9, 8, {200, 30, 30});
    const std::string p = Write(img, "cell.bmp");
    // Text under a .bmp name: the content decides, so the program reports an unknown format.
    const std::string bad = WriteText("not a bitmap", "bad.bmp");
    const std::string warning = "ostrana-cli: warning: --min 500 is greater than --max 100: no region can be kept\n";
    // An empty out marks the summary case, whose line holds a hash not worked out here; the number
    // of lines is checked instead.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
        std::string out;
    };
    // The first case passes the same image twice to show that the warning comes once per run. In
    // the case with the bad file, status 1 comes from that file and not from the warning. The last
    // case keeps a region of exactly 30 pixels with both limits at 30, so both limits are
    // inclusive.
    const std::vector<Case> cases = {
        {{"auto", "--target", "200,30,30", "--min", "500", "--max", "100", p, p}, 0, warning,
         kRegionsHeader},
        {{"auto", "--target", "200,30,30", "--max=100", "--min=500", "--table", "summary", p}, 0, warning,
         ""},
        {{"manual", "--click", "5,5", "--min", "500", "--max", "100", p}, 0,
         warning + p + ": click 5,5: " + kMaskZero + " (クリックした領域は 30 画素で、最小 (500) に足りません)\n",
         kRegionsHeader},
        {{"auto", "--target", "200,30,30", "--min", "500", "--max", "100", bad, p}, 1,
         warning + bad + ": bitmapハンドル取得に失敗しました (この形式の画像は読み込めません。)\n", kRegionsHeader},
        {{"auto", "--target", "200,30,30", "--min", "1", "--max", "0", p}, 0,
         "ostrana-cli: warning: --min 1 is greater than --max 0: no region can be kept\n", kRegionsHeader},
        // Equal limits are no reason to warn.
        {{"auto", "--target", "200,30,30", "--min", "30", "--max", "30", p}, 0, "",
         kRegionsHeader + p + "\t1\t30\t80\t4\t4\t陽性\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(run.err, c.err);
        if (c.out.empty())
            EXPECT_EQ(Lines(run.out).size(), 2u) << run.out; // the header and the image's line
        else
            EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(CliRecognition, JobsGiveTheSameOutputAsOneJob)
{
    std::mt19937 rng(5);
    std::vector<std::string> images;
    for (int i = 0; i < 24; ++i) {
        const std::string name = Cat("b", std::to_string(i), ".bmp");
        // The content starts with BM, as a bitmap does, so this file is reported as cut short and
        // not as an unknown format. It sits among good images to show that its message and the
        // other records keep their places.
        if (i == 7)
            images.push_back(WriteText("BM but not really", name));
        else
            images.push_back(Write(
                Cells(rng, 64 + static_cast<int>(rng() % 150), 52 + static_cast<int>(rng() % 90)), name));
    }
    for (const char* table : {"regions", "summary"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> args = Concat(
            {"auto", "--target", "170,50,60", "--min", "2", "--area", "3,3 60,5 40,50", "--table", table},
            images);
        // The run with one job is the reference. The option stands after the image names, which
        // the program accepts too.
        const CliRun serial = RunCli(Concat(args, {"--jobs", "1"}));
        EXPECT_EQ(serial.exit, 1);
        EXPECT_EQ(serial.err, images[7] + ": bitmapハンドル取得に失敗しました (ファイルが途中で切れています。)\n");
        // Makes sure there is real output to compare; the summary table alone has a header and 23
        // records.
        EXPECT_GT(Lines(serial.out).size(), 20u);
        // The empty list leaves --jobs out and so tests the program's default.
        for (const std::vector<std::string>& jobs :
             std::vector<std::vector<std::string>>{{"--jobs", "3"}, {"--jobs", "16"}, {}}) {
            const CliRun parallel = RunCli(Concat(args, jobs));
            EXPECT_EQ(parallel.exit, serial.exit);
            // Compared as entire text: records must follow the order of the arguments, whichever
            // image is finished first.
            EXPECT_EQ(parallel.out, serial.out);
            EXPECT_EQ(parallel.err, serial.err);
        }
    }
}
