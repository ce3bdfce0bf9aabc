/*
 * Takes a Mode 2 run from the image to numbered regions. PlanMask turns the options into a mask,
 * using the channel's bytes and, for an automatic method, their histogram. RunRegions then forms
 * the regions in one of three ways: the engine alone, the engine with a single stage on its formed
 * regions, or RunWithStages over the whole map. The channel's bytes and the search area's inside
 * are kept between calls and compared with the state before they are used again. Pumping messages
 * may change the state in mid-run, so planes and map are compared again before work on them goes
 * on.
 */
#include "core/pipeline/mode2_pipeline.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <numeric>
#include <optional>
#include <vector>

#include "core/pipeline/channel.h"
#include "core/recognition/primitives.h"
#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "core/state/parallel.h"
#include "res/strings.h"

namespace mode2 {
namespace {

AutoOutcome OutOfMemory()
{
    ReportMessage(res::kMsgMemoryAllocFailed, "");
    return AutoOutcome::NoMemory;
}

// Compares addresses and size, not pixels: planes rewritten in place look the same here, so the
// kept bytes must then be dropped with Forget.
bool SamePlanes(const AnalysisState& s, const std::uint8_t* const planes[3], int width, int height)
{
    return s.m_red.get() == planes[0] && s.m_green.get() == planes[1] && s.m_blue.get() == planes[2] &&
           s.m_width == width && s.m_height == height;
}

// The host of the engine's run that forms the regions before the stages: the panel's offsets,
// no limits (the run's own are kept for later), progress up to 40 and the pump as the run's.
class FormingHost : public AutoRunHost {
public:
    explicit FormingHost(AutoRunHost& host) : m_host(host) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        m_host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override
    {
        // The real limits are stored while the engine is told 0 .. INT_MAX, so that no region is
        // lost before the stages have seen it. The two fields hold them only once the engine has
        // asked.
        m_host.GetMaskPixelLimits(maxCount, minCount);
        maxC = INT_MAX;
        minC = 0;
    }
    COLORREF GetFillColor() override { return 0; }
    void SetProgress(int position) override
    {
        // Later positions of the engine's run are dropped, as the stages (41 .. 79) and the final
        // pass (80, 90) still have to report theirs.
        if (position <= 40)
            m_host.SetProgress(position);
    }
    bool PumpMessages() override { return m_host.PumpMessages(); }

    int maxCount = 0;
    int minCount = 0;

private:
    AutoRunHost& m_host;
};

// Relaxed order is enough, since the flag guards no other data.
std::atomic<bool> g_formedPath{true};

// The run's host as a stage sees it: a pumped command that replaced the image or the map (which
// the window layer refuses during a run) cancels the stage at that pump, so that it reads them
// no further; the run then says it was abandoned.
class StageHost final : public AutoRunHost {
public:
    explicit StageHost(AutoRunHost& host, const AnalysisState& state)
        : m_host(host), m_state(state), m_planes{state.m_red.get(), state.m_green.get(), state.m_blue.get()},
          m_width(state.m_width), m_height(state.m_height), m_map(state.m_auto.labelMap.get())
    {
    }
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        m_host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override { m_host.GetMaskPixelLimits(maxC, minC); }
    COLORREF GetFillColor() override { return m_host.GetFillColor(); }
    void SetProgress(int position) override { m_host.SetProgress(position); }
    bool PumpMessages() override
    {
        // The pump comes first and the comparison after it, because it is the pumped command that
        // may replace the planes or the map.
        const bool cancel = m_host.PumpMessages();
        return cancel || !SamePlanes(m_state, m_planes, m_width, m_height) || m_state.m_auto.labelMap.get() != m_map;
    }

private:
    AutoRunHost& m_host;
    const AnalysisState& m_state;
    const std::uint8_t* m_planes[3];
    int m_width;
    int m_height;
    const int* m_map;
};

// The one stage before the limits on the regions as the engine's bands form them.
class FormedStage : public formed::Stage {
public:
    FormedStage(RegionStage& stage, const AnalysisState& state, const MaskPlan& plan, AutoRunHost& host)
        : m_stage(stage), m_state(state), m_plan(plan), m_host(host)
    {
    }
    formed::StageOutcome Run(formed::Regions& regions, int minCount, int maxCount, formed::Pieces& out) override
    {
        FormedRegionMap map;
        map.regions = &regions;
        map.pieces = &out;
        map.red = m_state.m_red.get();
        map.green = m_state.m_green.get();
        map.blue = m_state.m_blue.get();
        map.channel = m_plan.bytes.bytes;
        map.minCount = minCount;
        map.maxCount = maxCount;
        // Lives for this call only, so a stage must not keep the host pointer beyond
        // BeforeLimitsFormed. It remembers the planes and map as they are now.
        StageHost host(m_host, m_state);
        map.host = &host;
        // A false return means memory and is reported ahead of a cancel; a cancelled stage returns
        // true and sets the flag.
        if (!m_stage.BeforeLimitsFormed(map))
            return formed::StageOutcome::NoMemory;
        return map.cancelled ? formed::StageOutcome::Cancelled : formed::StageOutcome::Done;
    }
    bool FillsHoles() const override { return m_stage.FillsHoles(); }

private:
    RegionStage& m_stage;
    const AnalysisState& m_state;
    const MaskPlan& m_plan;
    AutoRunHost& m_host;
};

} // namespace

void Pipeline::SetFormedPath(bool on) { g_formedPath.store(on, std::memory_order_relaxed); }

const std::uint8_t* Pipeline::ChannelBytes(const AnalysisState& state, Channel channel)
{
    // Null stands for a missing image as well as for short memory; Histogram and PlanMask look at
    // the state to tell the two apart.
    if (!state.m_imageLoaded || !state.m_red || !state.m_green || !state.m_blue || state.PixelCount() == 0)
        return nullptr;
    switch (channel) {
    case Channel::Red:
        return state.m_red.get();
    case Channel::Green:
        return state.m_green.get();
    case Channel::Blue:
        return state.m_blue.get();
    default:
        break;
    }
    // One computed channel is kept at a time. Asking for dab after grey may overwrite the same
    // buffer, so a pointer returned for grey must not be read after that.
    if (m_bytes && m_channel == channel && SamePlanes(state, m_planes, m_width, m_height))
        return m_bytes.get();
    const std::size_t pixels = state.PixelCount();
    // A buffer of the right size is used again. Otherwise the old one is released before the new
    // one is allocated, so that both are never held at once, and a failure leaves nothing kept.
    if (!m_bytes || m_size != pixels) {
        m_bytes.reset();
        m_size = 0;
        if (!(m_bytes = buffers::Allocate<std::uint8_t>(pixels)))
            return nullptr;
        m_size = pixels;
    }
    // Raised before the bytes are written, so that whoever compares generations sees that the
    // earlier contents are gone.
    ++m_generation;
    ComputeChannel(channel, state.m_red.get(), state.m_green.get(), state.m_blue.get(), m_bytes.get(), pixels);
    m_channel = channel;
    m_planes[0] = state.m_red.get();
    m_planes[1] = state.m_green.get();
    m_planes[2] = state.m_blue.get();
    m_width = state.m_width;
    m_height = state.m_height;
    return m_bytes.get();
}

const AreaInside* Pipeline::Inside(const AnalysisState& state, bool& noMemory)
{
    // A null result has two meanings, told apart by noMemory: false means there is no closed area
    // and all pixels count, true means the area could not be built.
    noMemory = false;
    if (!state.m_areaClosed)
        return nullptr;
    const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
    // Build runs only if the kept area does not describe this size and curve, so repeated calls on
    // an unchanged area cost just the comparison.
    if (!m_area.Describes(state.m_width, state.m_height, count, state.m_curveX.get(), state.m_curveY.get()) &&
        !m_area.Build(state.m_width, state.m_height, count, state.m_curveX.get(), state.m_curveY.get())) {
        noMemory = true;
        return nullptr;
    }
    return &m_area;
}

bool Pipeline::Histogram(const AnalysisState& state, Channel channel, mode2::Histogram& out)
{
    out = {};
    const std::uint8_t* bytes = ChannelBytes(state, channel);
    // No image is no failure: the histogram stays empty and the answer is true. With an image
    // present, null bytes give false.
    if (!bytes)
        return !state.m_imageLoaded || state.PixelCount() == 0;
    bool noMemory = false;
    const AreaInside* inside = Inside(state, noMemory);
    if (noMemory)
        return false;
    out = ChannelHistogram(bytes, state.m_width, state.m_height, inside);
    return true;
}

MaskRefusal Pipeline::PlanMask(const AnalysisState& state, const Options& options, MaskPlan& plan)
{
    plan = {};
    if (options.source == MaskSource::Window || !state.m_imageLoaded || state.PixelCount() == 0)
        return MaskRefusal::None;
    // A fixed value needs no histogram; a method needs pixels to take it from.
    mode2::Histogram histogram{};
    if (options.method != Method::Value) {
        if (!Histogram(state, options.channel, histogram))
            return MaskRefusal::NoMemory;
        // A sum of zero means that no pixel was counted, as with a closed area that holds none,
        // and a method would have nothing to work on.
        if (std::accumulate(histogram.begin(), histogram.end(), std::uint64_t(0)) == 0)
            return MaskRefusal::NoPixels;
    }
    // After Histogram this returns the bytes already at hand; for a fixed value it is the first
    // request.
    const std::uint8_t* bytes = ChannelBytes(state, options.channel);
    if (!bytes)
        return MaskRefusal::NoMemory;
    const std::optional<int> t = ThresholdOf(options.method, options.value, histogram);
    if (!t)
        return MaskRefusal::NoThreshold;
    const ByteRange range = ObjectBytes(options.objects, *t);
    // The plan borrows the bytes. They must outlive the run, so neither Forget nor a request for
    // another computed channel may come between planning and running.
    plan.bytes = ByteMask{bytes, range.lo, range.hi};
    plan.report = MaskReport{true, options.channel, options.method, *t};
    return MaskRefusal::None;
}

AutoOutcome Pipeline::RunRegions(AnalysisState& state, AutoEngine& engine, AutoRunHost& host,
                                 const PixelSurface& surface, const MaskPlan& plan, RegionStages& stages)
{
    // With several such stages this ends up as the last of them, but it is used only when there is
    // exactly one.
    RegionStage* formedStage = nullptr;
    int before = 0;
    for (const std::unique_ptr<RegionStage>& s : stages)
        if (s->WorksBeforeLimits()) {
            ++before;
            formedStage = s.get();
        }
    std::optional<AutoOutcome> formedOutcome;
    // An empty outcome means that the engine did not take this way, and the run falls through to
    // RunWithStages, since before is 1.
    if (before == 1 && formedStage->WorksOnFormedRegions() && g_formedPath.load(std::memory_order_relaxed)) {
        FormedStage adapter(*formedStage, state, plan, host);
        formedOutcome = engine.RunFormed(state, host, surface, plan.bytes, adapter);
    }
    // Without stages the run's own final pass measures the regions when measures are asked
    // for; a stage changes the regions after it, so they are measured when asked for.
    engine.GatherMeasures(state.m_measureRuns && stages.empty());
    const AutoOutcome outcome = formedOutcome ? *formedOutcome
                                : before      ? RunWithStages(state, engine, host, surface, plan, stages)
                                              : engine.Run(state, host, surface, plan.bytes);
    // Switched off whatever the outcome, so that the setting does not carry over to another run of
    // this engine.
    engine.GatherMeasures(false);
    // Every stage is called here, also one that worked before the limits, but only on completed
    // results; after a cancel or a failure there are no regions to rely on.
    if (outcome == AutoOutcome::Completed)
        for (const std::unique_ptr<RegionStage>& stage : stages)
            stage->AfterNumbering(state);
    return outcome;
}

// The regions formed in full by the fill (seeds in row-major order, the bounds 0, 0, width,
// height), the stages before the limits, then the limits, the 9999 stop, the numbering in the
// order of the regions' first pixels and the final pass: the same results as the engine's
// when no stage changes the regions.
AutoOutcome Pipeline::RunWithStages(AnalysisState& state, AutoEngine& engine, AutoRunHost& host,
                                    const PixelSurface& surface, const MaskPlan& plan, RegionStages& stages)
{
    RegionSet& set = state.m_auto;
    const std::size_t pixels = state.PixelCount();
    // Nothing to form: the count becomes 0 and the run still ends as Completed. AfterNumbering is
    // therefore called too, and a stage must be ready for a missing image or map.
    if (!state.m_imageLoaded || pixels == 0 || !state.m_red || !state.m_green || !state.m_blue || !set.labelMap) {
        int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
        host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
        host.SetProgress(10);
        set.count = 0;
        host.SetProgress(80);
        return AutoOutcome::Completed;
    }
    // Region numbers and sizes are ints, and a single region may take all the pixels.
    if (pixels > static_cast<std::size_t>(INT_MAX))
        return OutOfMemory();
    const int width = state.m_width;
    const int height = state.m_height;
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();
    const std::uint8_t* planes[3] = {red, green, blue};
    int* map = set.labelMap.get();

    bool noMemory = false;
    const AreaInside* inside = Inside(state, noMemory);
    if (noMemory)
        return OutOfMemory();

    // The regions by the engine's own run on the cores, without limits or painting: below 9999
    // regions that is all of them, numbered in seed order; else the fill goes on from the first
    // pixel the run left, as one fill from every seed in row-major order would.
    // The run writes every region's slots; those past the final count are given back after.
    const std::vector<Point> heldPosition = set.position;
    const std::vector<int> heldPixelCount = set.pixelCount;
    const std::vector<int> heldMeanGray = set.meanGray;
    FormingHost forming(host);
    const AutoOutcome formed = engine.Run(state, forming, PixelSurface{}, plan.bytes);
    if (formed != AutoOutcome::Completed)
        return formed;
    // The engine pumps messages during its run, so the pointers taken above may no longer be the
    // state's.
    if (!SamePlanes(state, planes, width, height) || set.labelMap.get() != map)
        return AutoOutcome::Abandoned;
    // Read only now, as the forming host learns the limits during the engine's run.
    const int maxCount = forming.maxCount;
    const int minCount = forming.minCount;
    host.SetProgress(40);

    RegionMap regions{map, set.count, width, height, red, green, blue, plan.bytes.bytes};
    regions.inside = inside;
    regions.minCount = minCount;
    regions.maxCount = maxCount;
    StageHost stageHost(host, state);
    regions.host = &stageHost;
    FillQueue queue;
    int sx = 0, sy = 0;
    // Only a run that reached the stop can have left mask pixels without a region; these still
    // hold -1.
    bool found = set.count >= kAutoCapacity - 1 && FindFirstValue(sx, sy, width, height, map, -1);
    // The queue's room is taken before the first fill. The state already holds the engine's
    // regions, so a failure has to clear them.
    if (found && !queue.Reserve(pixels)) {
        state.ResetResults();
        return OutOfMemory();
    }
    while (found) {
        // Numbers go on from the engine's count: after 9999 regions (0 .. 9998) the next is 9999,
        // then 10000. The fill replaces -1 by that number, so no pixel becomes a seed twice.
        FloodFillLabel(sx, sy, width, height, 0, 0, width, height, map, map, -1, regions.count, &queue);
        ++regions.count;
        // The search goes on from the last seed, since no pixel before it holds -1 any more.
        found = FindNextValue(sx, sy, width, height, map, -1, sx, sy);
    }
    // Given back before the stages, which may need the memory themselves.
    queue.Release();
    if (host.PumpMessages()) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }
    if (!SamePlanes(state, planes, width, height) || set.labelMap.get() != map)
        return AutoOutcome::Abandoned;
    for (const std::unique_ptr<RegionStage>& stage : stages)
        if (stage->WorksBeforeLimits() && !stage->BeforeLimits(regions)) {
            state.ResetResults();
            return OutOfMemory();
        }
    // A stage that pumps: the state may have changed under it.
    if (!SamePlanes(state, planes, width, height) || set.labelMap.get() != map) {
        // A map that is still the run's own holds unfinished numbers and is cleared; one that was
        // replaced is left alone.
        if (set.labelMap.get() == map)
            state.ResetResults();
        return AutoOutcome::Abandoned;
    }
    if (regions.cancelled) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }

    // The regions in the order of their first pixels.
    const std::size_t n = static_cast<std::size_t>(std::max(regions.count, 0));
    // The value pixels, one past the last index, means not seen yet. The pass runs in row-major
    // order, so the first sight of a number is its first pixel.
    std::vector<std::size_t> first(n, pixels);
    std::vector<int> size(n, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        const int v = map[i];
        if (v >= 0 && static_cast<std::size_t>(v) < n) {
            const std::size_t k = static_cast<std::size_t>(v);
            if (first[k] == pixels)
                first[k] = i;
            ++size[k];
        }
    }
    std::vector<int> order;
    for (std::size_t k = 0; k < n; ++k)
        if (size[k] > 0)
            order.push_back(static_cast<int>(k));
    // Stages may leave numbers out of order: if region 0 starts at pixel 40 and a piece numbered 5
    // at pixel 12, the piece comes first. Two regions cannot share a first pixel, so there are no
    // ties.
    std::sort(order.begin(), order.end(), [&first](int a, int b) {
        return first[static_cast<std::size_t>(a)] < first[static_cast<std::size_t>(b)];
    });
    // Regions outside the limits keep -2 and so look like pixels outside the mask.
    std::vector<int> label(n, -2);
    int kept = 0;
    for (const int k : order) {
        const std::size_t u = static_cast<std::size_t>(k);
        // Tested before the size, so once the stop is reached every later region gets -1, whatever
        // its size.
        if (kept == kAutoCapacity - 1) {
            label[u] = -1; // not reached: the run stops at 9999 regions
        } else if (size[u] >= minCount && size[u] <= maxCount) {
            // The row-major index gives the point back: index 1234 at width 500 is x 234, y 2.
            set.position[static_cast<std::size_t>(kept)] =
                Point{static_cast<int>(first[u] % static_cast<std::size_t>(width)),
                      static_cast<int>(first[u] / static_cast<std::size_t>(width))};
            label[u] = kept++;
        }
    }
    set.count = kept;
    host.SetProgress(80);

    const std::uint32_t fillPixel = PixelSurface::FromColorRef(host.GetFillColor());
    std::vector<std::int64_t> total(static_cast<std::size_t>(kept), 0);
    // Only the kept slots are cleared; the pass below counts their pixels anew from the final map.
    std::fill(set.pixelCount.begin(), set.pixelCount.begin() + kept, 0);
    // A surface of another size is not painted at all, but the regions are still numbered and
    // measured.
    const bool paint = surface.Valid() && surface.width == width && surface.height == height;
    for (int y = 0; y < height; ++y) {
        int* row = map + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t* out = paint ? surface.Row(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            const int v = row[x];
            // Old numbers become final ones in place, each pixel being read once before it is
            // written. Negative values and numbers from n up become -2.
            const int l = v >= 0 ? (static_cast<std::size_t>(v) < n ? label[static_cast<std::size_t>(v)] : -2) : -2;
            row[x] = l;
            if (l >= 0) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
                const std::size_t k = static_cast<std::size_t>(l);
                ++set.pixelCount[k];
                total[k] = AddAutoGray(total[k], red[i], green[i], blue[i]);
                if (out)
                    out[x] = fillPixel;
            }
        }
    }
    // The division drops the fraction: a total of 1001 over 4 pixels gives 250.
    for (std::size_t k = 0; k < static_cast<std::size_t>(kept); ++k)
        set.meanGray[k] = set.pixelCount[k] != 0 ? static_cast<int>(total[k] / set.pixelCount[k]) : 0;
    // The forming run may have filled more slots than are kept; those from kept on get back what
    // they held before the run.
    std::copy(heldPosition.begin() + kept, heldPosition.end(), set.position.begin() + kept);
    std::copy(heldPixelCount.begin() + kept, heldPixelCount.end(), set.pixelCount.begin() + kept);
    std::copy(heldMeanGray.begin() + kept, heldMeanGray.end(), set.meanGray.begin() + kept);
    host.SetProgress(90);
    const bool cancel = host.PumpMessages();
    // A replaced image or map is reported ahead of a cancel, so that ResetResults never clears a
    // map that is not this run's.
    if (!SamePlanes(state, planes, width, height) || set.labelMap.get() != map) {
        if (set.labelMap.get() == map)
            state.ResetResults();
        return AutoOutcome::Abandoned;
    }
    if (cancel) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }
    return AutoOutcome::Completed;
}

// Pointers from ChannelBytes to computed bytes end here, as do plans made from them. The kept
// channel needs no reset, because without a buffer nothing counts as kept.
void Pipeline::Forget()
{
    ++m_generation;
    m_bytes.reset();
    m_size = 0;
    m_planes[0] = m_planes[1] = m_planes[2] = nullptr;
    m_area.Clear();
}

std::string ReportText(const MaskReport& report)
{
    if (!report.threshold)
        return {};
    std::string text = std::string(ChannelName(report.channel)) + " " + std::to_string(report.value);
    // A fixed value shows the number alone, as in "grey 128"; a method adds its name in brackets.
    if (report.method != Method::Value)
        text += std::string(" (") + MethodName(report.method) + ")";
    return text;
}

} // namespace mode2
