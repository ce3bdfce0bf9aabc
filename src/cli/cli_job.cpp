#include "cli/cli_job.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/page_interfaces.h"
#include "core/state/pixel_surface.h"
#include "cli/cli_output.h"
#include "core/exchange/feature_measures.h"
#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/region_classes.h"
#include "core/exchange/region_import.h"
#include "core/exchange/roi_set.h"
#include "core/image/image_file.h"
#include "core/image/image_writer.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "core/results/overlay.h"
#include "core/results/row_ordered_hash.h"
#include "core/workflow/workflow.h"
#include "res/strings.h"

namespace cli {
namespace {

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

// The panels as the options set them: the operation panel's offsets and limits, both mode
// pages' fill colour.
class OptionsPanel final : public FunctionDlgOps, public ModePage1Ops, public ModePage2Ops {
public:
    explicit OptionsPanel(const Options& o) : m_options(o) {}

    void Install(AnalysisState& state)
    {
        state.m_pFunctionDlg = this;
        state.m_pModePage1 = this;
        state.m_pModePage2 = this;
    }

    bool IsAreaEntryOn() override { return false; }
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
    void ClearAreaEntry() override {}
    void ClearActivePageCheck() override {}
    void ShowPanel(bool) override {}
    bool IsStartOn() override { return true; }
    void ClearStart() override {}
    bool IsTargetPickOn() override { return false; }
    void ClearTargetPick() override {}
    void ShowTargetColor() override {}
    COLORREF GetFillColor() const override
    {
        return MakeColorRef(m_options.fill[0], m_options.fill[1], m_options.fill[2]);
    }

private:
    const Options& m_options;
};

// What a job shows. With an off-screen image the recognitions paint into it and a Mode 1 click
// takes its colour window around the colour painted there, as the program reads the colour
// shown. Without one nothing is painted, and the colour shown is worked out as the painting
// would have left it: a labelled pixel of either mode in that mode's fill colour, any other
// pixel as the planes hold it. Both give the same colours, so the same results.
class BufferDisplay final : public ImageDisplay {
public:
    BufferDisplay(const AnalysisState& state, COLORREF fill) : m_state(state), m_fill(fill) {}

    void AdoptImage(DecodedImage& image) override
    {
        m_bitmap = std::move(image.bitmap);
        m_width = image.width;
        m_height = image.height;
    }
    PixelSurface Surface() override
    {
        PixelSurface s;
        s.bits = m_bitmap.get();
        s.width = m_bitmap ? m_width : 0;
        s.height = m_bitmap ? m_height : 0;
        s.stride = m_width;
        return s;
    }
    bool ShownColor(int x, int y, COLORREF& color) override
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return false;
        if (m_bitmap) {
            color = Surface().GetPixel(x, y);
            return true;
        }
        if (!m_state.m_red || !m_state.m_green || !m_state.m_blue)
            return false;
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
        for (const RegionSet* set : {&m_state.m_manual, &m_state.m_auto}) {
            if (set->labelMap && set->labelMap[i] >= 0) {
                const int label = std::min(set->labelMap[i], set->Capacity() - 1);
                color = ClassDrawColor(m_state.m_classes, set->regionClass[static_cast<std::size_t>(label)], m_fill);
                return true;
            }
        }
        color = MakeColorRef(m_state.m_red[i] & 0xFF, m_state.m_green[i] & 0xFF, m_state.m_blue[i] & 0xFF);
        return true;
    }
    void Invalidate() override {}

private:
    const AnalysisState& m_state;
    COLORREF m_fill;
    std::unique_ptr<std::uint32_t[]> m_bitmap;
    int m_width = 0;
    int m_height = 0;
};

// Whether a job draws the painted image (and so needs the off-screen image): --overlay does.
bool DrawsImage(const Options& o) { return !o.overlayDir.empty(); }

// The buffers a job's command needs besides the planes.
image::DecodeOptions DecodeFor(const Options& o)
{
    image::DecodeOptions d = o.decode;
    d.offscreenImage = o.command != Command::Info && DrawsImage(o);
    d.manualLabels = o.command == Command::Manual;
    // A run's own map is made when it starts, unlabelled: one fill instead of the decoder's and
    // the run's.
    d.autoLabels = false;
    return d;
}

// Nobody cancels a run of the command line. The rows of the map the run makes final go to the
// map's hash, when the table has one, which so runs beside the end of the run.
class SilentProgress final : public RunProgress {
public:
    explicit SilentProgress(results::RowOrderedHash* mapHash) : m_mapHash(mapHash) {}
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
    void RowsFinal(const int* labels, int width, int height, int firstRow, int endRow) override
    {
        if (m_mapHash)
            m_mapHash->RowsFinal(labels, width, height, firstRow, endRow);
    }

private:
    results::RowOrderedHash* m_mapHash;
};

} // namespace

void RunImage(const Options& o, const std::string& path, JobOutput& out, const ImageFiles& files, OutputGuard* guard,
              const JobHooks* hooks)
{
    const std::string& overlayPath = files[static_cast<std::size_t>(FileKind::Overlay)];
    const std::string& labelsPath = files[static_cast<std::size_t>(FileKind::Labels)];
    const std::string& roisPath = files[static_cast<std::size_t>(FileKind::Rois)];
    const std::string& geojsonPath = files[static_cast<std::size_t>(FileKind::GeoJson)];
    MessageScope scope(out.messages, path + ": ");
    // Whether the output `file` of `option` may be written; if not, that is said and the image
    // fails.
    OutputGuard alone({path});
    const auto mayWrite = [&](const char* option, const std::string& file) {
        const std::string refusal = (guard ? *guard : alone).Claim(file);
        if (refusal.empty())
            return true;
        scope.Add(std::string(option) + ": " + file + " " + refusal);
        out.status = kExitFailed;
        return false;
    };
    // The pages of the file for info, listed before its planes take the memory: walking the
    // directories of a TIFF allocates too.
    const std::vector<image::PageInfo> pages =
        o.command == Command::Info ? image::ListPages(path) : std::vector<image::PageInfo>{};
    DecodedImage image;
    const image::LoadResult loaded = hooks && hooks->load ? hooks->load(DecodeFor(o), image)
                                                          : image::ReadImageFile(path, image, DecodeFor(o));
    // The library's words first: they came while the file was read. A read that ran short of
    // memory says only that, whatever the library said on the way.
    const std::size_t detailEnd = loaded.outcome == LoadOutcome::NoMemory ? 0 : loaded.detail.size();
    for (std::size_t at = 0; at < detailEnd;) {
        std::size_t end = loaded.detail.find('\n', at);
        if (end == std::string::npos)
            end = loaded.detail.size();
        if (end > at)
            scope.Add("warning: " + loaded.detail.substr(at, end - at));
        at = end + 1;
    }
    if (loaded.outcome != LoadOutcome::Loaded) {
        const std::string message =
            loaded.outcome == LoadOutcome::NoMemory ? res::kMsgMemoryAllocFailed : res::kMsgBitmapHandleFailed;
        const std::string reason = image::ReasonText(loaded.reason);
        // The memory message is its own reason.
        scope.Add(reason.empty() || reason == message ? message : message + " (" + reason + ")");
        out.status = kExitFailed;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (hooks && hooks->read && !hooks->read(image))
        return;

    if (o.command == Command::Info) {
        InfoRecord info{image.width, image.height,
                        HashRgbPlanes(image.red.get(), image.green.get(), image.blue.get(), n)};
        info.page = o.decode.page;
        info.pages = std::max(1, static_cast<int>(pages.size()));
        if (!pages.empty() && pages.back().unreadPagesFollow)
            scope.Add(std::string("warning: ") + res::kReasonPagePastLimit);
        if (o.decode.page <= static_cast<int>(pages.size()))
            info.bits = pages[static_cast<std::size_t>(o.decode.page - 1)].bitsPerSample;
        out.records = InfoLine(path, info, o.format);
        return;
    }

    std::string error;
    if (!CheckAgainstImage(o, image.width, image.height, error)) {
        scope.Add(error);
        out.status = kExitUsage;
        return;
    }

    // Where the run's own messages begin: a run that runs short of memory says only that.
    const std::size_t runMessagesAt = out.messages.text.size();
    AnalysisState state;
    OptionsPanel panel(o);
    panel.Install(state);
    BufferDisplay display(state, panel.GetFillColor());
    Workflow flow(state);
    flow.SetHistoryKept(false); // nothing is undone here
    // Ends (and stops reading the map) before the state and the workflow go.
    results::RowOrderedHash mapHash;
    // The summary is made for its table and for a hook that takes it.
    const bool summaryWanted = o.table == Table::Summary || (hooks && hooks->finished);
    const bool summaryOfRun = o.command == Command::Auto && summaryWanted;
    flow.SetDisplay(&display);
    state.m_mode = o.command == Command::Manual ? MODE_MANUAL : MODE_AUTO;
    state.m_pixelSizeSetting = o.pixelSize;
    flow.SetCellClasses(o.classes);
    flow.SetCurrentClass(o.currentClass);
    flow.ReplaceImage(std::move(image), path.substr(path.find_last_of('/') + 1));

    if (!o.area.empty()) {
        // The control points in the order given, closed as the program closes them.
        for (const Point& p : o.area)
            flow.AddAreaPoint(p.x, p.y);
        if (!flow.CloseSearchArea()) {
            out.status = kExitFailed;
            return;
        }
    }

    if (o.command == Command::Auto) {
        if (o.targetAt)
            flow.PickTargetColor(o.targetAt->x, o.targetAt->y);
        else if (o.target)
            state.m_targetColor = *o.target;
        state.m_mode2 = o.mode2;
        // The measures are taken in the run's final pass when a table or file shows them.
        state.m_measureRuns = o.table == Table::Measures || !geojsonPath.empty();
        SilentProgress progress(summaryOfRun ? &mapHash : nullptr);
        if (flow.RunAutomatic(progress) != AutoOutcome::Completed)
            out.status = kExitFailed;
    } else if (o.command == Command::Regions) {
        // Another tool's regions become the run's results, numbered as a run numbers them.
        exchange::ImportedRegions regions;
        std::string error;
        if (!exchange::ImportRegionFile(o.regionsFrom, state.m_width, state.m_height, state.m_red.get(),
                                        state.m_green.get(), state.m_blue.get(), regions, error)) {
            scope.Add("--from: " + Printable(o.regionsFrom) + ": " + error);
            out.status = kExitFailed;
            return;
        }
        if (!regions.note.empty())
            scope.Add("--from: " + Printable(o.regionsFrom) + ": " + regions.note);
        std::vector<CellClass> classes = state.m_classes;
        const std::vector<std::uint8_t> regionClasses =
            exchange::ResolveImportedClasses(regions, classes, state.m_currentClass);
        if (classes != state.m_classes)
            flow.SetCellClasses(classes);
        if (!flow.InstallAutoRegions(regions.labels.data(), regions.count, regions.pixelCount.data(),
                                     regions.position.data(), regions.meanGray.data(), regionClasses.data())) {
            if (!out.messages.memoryFailed)
                scope.Add(res::kMsgMemoryAllocFailed);
            out.status = kExitFailed;
        }
    } else {
        for (const Point& click : o.clicks) {
            MessageScope clickScope(out.messages, path + ": click " + PointText(click) + ": ");
            flow.RecognizeManual(click.x, click.y);
            if (out.messages.memoryFailed)
                break;
        }
    }
    // A run that ran short of memory depends on the machine: its results are not written, and
    // of its messages only the memory message is, as for an image that could not be loaded.
    if (out.messages.memoryFailed) {
        out.messages.text.resize(runMessagesAt);
        scope.Add(res::kMsgMemoryAllocFailed);
        out.status = kExitFailed;
    }
    if (out.status != kExitOk)
        return;

    const measures::PixelScale scale = measures::PixelScaleOf(state);
    std::optional<records::SummaryRecord> summary;
    if (summaryOfRun && &state.ActiveSet() == &state.m_auto && state.m_auto.labelMap)
        summary = records::SummaryOf(state, mapHash.Value(state.m_auto.labelMap.get(), state.m_width, state.m_height));
    else if (summaryWanted)
        summary = records::SummaryOf(state);
    if (o.table == Table::Summary)
        out.records = SummaryLine(path, *summary, o.format);
    else if (o.table == Table::Measures)
        out.records = records::MeasureLines(path, records::MeasuresOf(state), scale.Known() ? scale.Area() : 0,
                                            o.format);
    else
        out.records = RegionLines(path, records::RegionsOf(state), o.format);

    if (!labelsPath.empty()) {
        // A mode that labelled nothing may have no map: its image is all background.
        const RegionSet& set = state.ActiveSet();
        std::vector<int> none;
        const int* labels = set.labelMap.get();
        if (!labels) {
            none.assign(state.PixelCount(), -1);
            labels = none.data();
        }
        std::string error;
        if (mayWrite("--labels", labelsPath) &&
            !image::WriteLabelTiffFile(labelsPath, labels, state.m_width, state.m_height, set.count, scale.width,
                                       scale.height, error)) {
            scope.Add("--labels: " + error);
            out.status = kExitFailed;
        }
    }
    if (!roisPath.empty() || !geojsonPath.empty()) {
        // The outlines along the pixels' edges, for Fiji's ROI Manager and QuPath.
        const RegionSet& set = state.ActiveSet();
        std::vector<exchange::RegionOutline> outlines;
        if (set.labelMap)
            outlines = exchange::TraceOutlines(set.labelMap.get(), state.m_width, state.m_height, set.count);
        const exchange::RegionClassTags tags = exchange::ClassTagsOf(state, flow.ActiveFillColor());
        std::string error;
        if (!roisPath.empty() && mayWrite("--rois", roisPath) &&
            !exchange::WriteRoiSet(roisPath, outlines, error, tags.groups, tags.colors)) {
            scope.Add("--rois: " + Printable(roisPath) + ": " + error);
            out.status = kExitFailed;
        }
        if (!geojsonPath.empty() && mayWrite("--geojson", geojsonPath)) {
            const std::string text = exchange::GeoJsonOf(
                outlines, tags.names,
                exchange::MeasurementProperties(records::MeasuresOf(state), scale.Known() ? scale.Area() : 0),
                tags.colors);
            if (!image::WriteFileWhole(geojsonPath, text, error)) {
                scope.Add("--geojson: " + error);
                out.status = kExitFailed;
            }
        }
    }
    if (!overlayPath.empty()) {
        // The painted image is the job's own: the overlays go straight onto it, in the order
        // the window draws them (no row of the list is selected here, so no highlight).
        const PixelSurface surface = display.Surface();
        const overlay::Clip all = overlay::WholeSurface(surface);
        overlay::DrawRegionNumbers(state, surface, all);
        overlay::DrawSearchArea(state, surface, all);
        std::string error;
        if (mayWrite("--overlay", overlayPath) && !image::WritePngFile(overlayPath, surface, error)) {
            scope.Add("--overlay: " + error);
            out.status = kExitFailed;
        }
    }
    if (hooks && hooks->finished && out.status == kExitOk)
        hooks->finished(state, *summary);
}

} // namespace cli
