#include "cli/cli_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/pixel_surface.h"
#include "cli/cli_output.h"
#include "core/results/info_fields.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/manual_engine.h"
#include "core/recognition/primitives.h"
#include "core/recognition/search_area.h"
#include "res/strings.h"
#include "loader/bitmap_loader.h"

namespace cli {
namespace {

// The loader takes a QString. A file name that is not UTF-8 (say Shift-JIS names copied from
// an old Windows share) does not survive that round trip, so such a file is opened here and
// handed over through its descriptor.
class LoaderPath {
public:
    explicit LoaderPath(const std::string& path)
    {
        const QByteArray bytes = QByteArray::fromStdString(path);
        m_path = QFile::decodeName(bytes);
        if (QFile::encodeName(m_path) == bytes)
            return;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0)
            m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }
    ~LoaderPath()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoaderPath(const LoaderPath&) = delete;
    LoaderPath& operator=(const LoaderPath&) = delete;

    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

std::string PointText(Point p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

bool Inside(Point p, int width, int height)
{
    return p.x > 0 && p.x < width && p.y > 0 && p.y < height;
}

// The image-dependent ranges of the options; false with one line naming the option.
bool CheckAgainstImage(const Options& o, int width, int height, std::string& error)
{
    const std::string range = " is outside the image (0 < X < " + std::to_string(width) + ", 0 < Y < " +
                              std::to_string(height) + ")";
    if (o.targetAt && !Inside(*o.targetAt, width, height)) {
        error = "--target-at: " + PointText(*o.targetAt) + range;
        return false;
    }
    for (std::size_t i = 0; i < o.area.size(); ++i) {
        if (!Inside(o.area[i], width, height)) {
            error = "--area: point " + std::to_string(i + 1) + " (" + PointText(o.area[i]) + ")" + range;
            return false;
        }
    }
    // A click may lie on column 0 or row 0, where the recognition itself refuses it.
    for (const Point& c : o.clicks) {
        if (c.x < 0 || c.y < 0 || c.x >= width || c.y >= height) {
            error = "--click: " + PointText(c) + " is outside the image (0 <= X < " + std::to_string(width) +
                    ", 0 <= Y < " + std::to_string(height) + ")";
            return false;
        }
    }
    return true;
}

// The control points go into the store in the order given and the area is closed as the
// program closes it; the pixels inside are counted by the recognition's masking.
bool CloseArea(AnalysisState& state, const std::vector<Point>& points)
{
    state.ClearSearchArea();
    for (const Point& p : points)
        state.m_areaPoints[static_cast<std::size_t>(state.m_areaPointCount++)] = p;
    return CloseSearchAreaCore(state);
}

PixelSurface SurfaceOf(const DecodedImage& image)
{
    PixelSurface s;
    s.bits = image.bitmap.get();
    s.width = image.width;
    s.height = image.height;
    s.stride = image.width;
    return s;
}

// The information page's figures for the active mode's result set, computed by the page's own
// arithmetic.
SummaryRecord Summarise(const AnalysisState& state)
{
    const RegionSet& set = state.m_mode == MODE_AUTO ? state.m_auto : state.m_manual;
    SummaryRecord r;
    r.width = state.m_width;
    r.height = state.m_height;
    r.regions = set.count;
    info::ResultFields fields;
    info::ComputeResultFields(state, fields);
    r.maskPixels = fields.maskPixels;
    r.searchPixels = fields.searchPixels;
    r.maskRatio = fields.maskRatio;
    while (!r.maskRatio.empty() && r.maskRatio.back() == ' ')
        r.maskRatio.pop_back(); // the page writes a blank after it
    r.positiveRatio = fields.positiveRatio;
    r.labelMapHash = HashLabelMap(set.labelMap.get(), state.PixelCount());
    return r;
}

std::vector<RegionRecord> Regions(const AnalysisState& state)
{
    const RegionSet& set = state.m_mode == MODE_AUTO ? state.m_auto : state.m_manual;
    std::vector<RegionRecord> regions;
    regions.reserve(static_cast<std::size_t>(set.count));
    for (int i = 0; i < set.count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        regions.push_back({i + 1, set.pixelCount[s], set.meanGray[s], set.position[s].x, set.position[s].y});
    }
    return regions;
}

// The operation panel and the Mode 2 page as the options set them; nobody cancels.
class OptionsAutoHost final : public AutoRunHost {
public:
    explicit OptionsAutoHost(const Options& o) : m_options(o) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = m_options.low[0];
        lowG = m_options.low[1];
        lowB = m_options.low[2];
        highR = m_options.high[0];
        highG = m_options.high[1];
        highB = m_options.high[2];
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = m_options.maxCount;
        minCount = m_options.minCount;
    }
    COLORREF GetFillColor() override { return MakeColorRef(255, 0, 0); } // the page's start colour
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }

private:
    const Options& m_options;
};

bool RunAutomatic(AnalysisState& state, const Options& o, const PixelSurface& surface)
{
    OptionsAutoHost host(o);
    AutoEngine engine;
    return engine.Run(state, host, surface) == AutoOutcome::Completed;
}

// One Mode 1 click. The colour window is taken around the colour of the painted image at the
// click, as the program reads the colour shown there; the planes decide the mask.
void ClickManual(ManualEngine& engine, AnalysisState& state, const Options& o, Point click,
                 const PixelSurface& surface)
{
    std::optional<ColorWindow> window;
    if (Inside(click, state.m_width, state.m_height)) {
        const COLORREF shown = surface.GetPixel(click.x, click.y);
        window = MakeColorWindow(RedOf(shown), GreenOf(shown), BlueOf(shown), o.low[0], o.high[0], o.low[1],
                                 o.high[1], o.low[2], o.high[2]);
    }
    engine.Recognize(state, click.x, click.y, window ? &*window : nullptr, o.maxCount, o.minCount,
                     MakeColorRef(o.fill[0], o.fill[1], o.fill[2]), surface);
}

} // namespace

void RunImage(const Options& o, const std::string& path, JobOutput& out)
{
    MessageScope scope(out.messages, path + ": ");
    DecodedImage image;
    switch (ReadBitmapFile(LoaderPath(path).Path(), image)) {
    case LoadOutcome::Loaded:
        break;
    case LoadOutcome::NotBitmap:
        scope.Add(res::kMsgBitmapHandleFailed);
        out.status = kExitFailed;
        return;
    case LoadOutcome::NoMemory:
        scope.Add(res::kMsgMemoryAllocFailed);
        out.status = kExitFailed;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);

    if (o.command == Command::Info) {
        const InfoRecord info{image.width, image.height,
                              HashRgbPlanes(image.red.get(), image.green.get(), image.blue.get(), n)};
        out.records = InfoLine(path, info, o.format);
        return;
    }

    std::string error;
    if (!CheckAgainstImage(o, image.width, image.height, error)) {
        scope.Add(error);
        out.status = kExitUsage;
        return;
    }

    AnalysisState state;
    state.m_width = image.width;
    state.m_height = image.height;
    state.m_fileName = path.substr(path.find_last_of('/') + 1);
    state.m_red = std::move(image.red);
    state.m_green = std::move(image.green);
    state.m_blue = std::move(image.blue);
    state.m_manual.labelMap = std::move(image.manualLabels);
    state.m_auto.labelMap = std::move(image.autoLabels);
    state.m_imageLoaded = true;
    state.m_mode = o.command == Command::Auto ? MODE_AUTO : MODE_MANUAL;
    const PixelSurface surface = SurfaceOf(image);

    if (!o.area.empty() && !CloseArea(state, o.area)) {
        out.status = kExitFailed;
        return;
    }

    if (o.command == Command::Auto) {
        if (o.targetAt) {
            const std::size_t i =
                static_cast<std::size_t>(o.targetAt->y) * static_cast<std::size_t>(state.m_width) +
                static_cast<std::size_t>(o.targetAt->x);
            state.m_targetColor = {state.m_red[i], state.m_green[i], state.m_blue[i]};
        } else {
            state.m_targetColor = *o.target;
        }
        if (!RunAutomatic(state, o, surface))
            out.status = kExitFailed;
    } else {
        ManualEngine engine;
        for (const Point& click : o.clicks) {
            MessageScope clickScope(out.messages, path + ": click " + PointText(click) + ": ");
            ClickManual(engine, state, o, click, surface);
        }
    }
    // A run that ran short of memory depends on the machine: its results are not written.
    if (out.messages.memoryFailed)
        out.status = kExitFailed;
    if (out.status != kExitOk)
        return;

    if (o.table == Table::Summary)
        out.records = SummaryLine(path, Summarise(state), o.format);
    else
        out.records = RegionLines(path, Regions(state), o.format);
}

std::uint64_t EstimateImageBytes(const Options& o, const std::string& path)
{
    const LoaderPath loaderPath(path);
    const auto size = BitmapHeaderSize(loaderPath.Path());
    if (!size || size->first <= 0 || size->second <= 0)
        return 0;
    // The loaded image, a decoding copy, and for a run its mask and fill queue.
    const std::uint64_t perPixel = kBytesPerLoadedPixel + 4 + (o.command == Command::Info ? 0 : 12);
    return static_cast<std::uint64_t>(size->first) * static_cast<std::uint64_t>(size->second) * perPixel;
}

} // namespace cli
