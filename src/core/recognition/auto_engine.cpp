#include "core/recognition/auto_engine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/parallel.h"
#include "core/state/message_reporter.h"
#include "core/recognition/band_labels.h"
#include "core/recognition/gray_sum.h"
#include "core/recognition/primitives.h"
#include "core/recognition/queue_codec.h"
#include "res/strings.h"

namespace {

// Mask values during a run: -2 may not join, labels 0 and up, and an in-window pixel that no
// region holds yet is kFree - w, with w the whole part of its grey value or kGrayNeedsExact
// (AutoGrayWholeQuick, gray_sum.h), so that the fill sums the grey values as it goes without
// reading the planes again. Such pixels left when the search stops early become -1 at the end.
constexpr int kOutside = -2;
constexpr int kFree = -3;

bool IsFree(int v) { return v <= kFree; }

// The mask value of a pixel: free with its grey whole part inside the window, else outside.
// Without branches, so that the loop over the image is vectorised.
int MaskValue(const ColorWindow& w, int r, int g, int b)
{
    const int whole = AutoGrayWholeQuick(r, g, b);
    return w.Holds(r, g, b) ? kFree - whole : kOutside;
}
int MaskValue(bool held, int r, int g, int b)
{
    const int whole = AutoGrayWholeQuick(r, g, b);
    return held ? kFree - whole : kOutside;
}

// The buffers a run works on; a pumped command that replaces any of them ends the run.
struct Snapshot {
    const std::uint8_t* red;
    const std::uint8_t* green;
    const std::uint8_t* blue;
    const int* labels;
    int width;
    int height;
    bool loaded;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot TakeSnapshot(const AnalysisState& s)
{
    return {s.m_red.get(), s.m_green.get(), s.m_blue.get(), s.m_auto.labelMap.get(),
            s.m_width,     s.m_height,      s.m_imageLoaded};
}

// The last pump of a run that got through its final pass, and the run's outcome: abandoned
// when the buffers changed under it, cancelled when the user asked, else completed.
AutoOutcome ClosingPump(AnalysisState& state, AutoRunHost& host, const Snapshot& before)
{
    const bool cancel = host.PumpMessages();
    if (!(TakeSnapshot(state) == before)) {
        if (state.m_auto.labelMap.get() == before.labels)
            state.ResetResults();
        return AutoOutcome::Abandoned;
    }
    if (cancel) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }
    return AutoOutcome::Completed;
}

// The pumps of a run: the progress as the rows advance (40 to 40 + span, 79 at most), pending
// input, and whether the run is to stop, with the outcome then in `stopped`.
class RunPump {
public:
    using Clock = std::chrono::steady_clock;

    RunPump(AnalysisState& state, AutoRunHost& host, Clock::duration interval, int progress, int span = 40)
        : m_state(state), m_host(host), m_interval(interval), m_progress(progress), m_span(span),
          m_before(TakeSnapshot(state))
    {
        if (m_interval > Clock::duration::zero())
            m_last = Clock::now();
    }

    // The interval has passed since the last pump; never when the run pumps before every region.
    bool IntervalPassed() const
    {
        return m_interval > Clock::duration::zero() && Clock::now() - m_last >= m_interval;
    }
    // A pump is due before a region: always when the interval is zero.
    bool Due() const { return m_interval <= Clock::duration::zero() || Clock::now() - m_last >= m_interval; }
    int Progress() const { return m_progress; }

    bool operator()(int row)
    {
        const int p = 40 + static_cast<int>(static_cast<long long>(m_span) * row / m_before.height);
        if (p > m_progress) {
            m_progress = p;
            m_host.SetProgress(p);
        }
        const bool cancel = m_host.PumpMessages();
        if (m_interval > Clock::duration::zero())
            m_last = Clock::now();
        if (!(TakeSnapshot(m_state) == m_before)) {
            // Partial labels left in a map that is still the run's own are taken back.
            if (m_state.m_auto.labelMap.get() == m_before.labels && m_state.m_width == m_before.width &&
                m_state.m_height == m_before.height)
                m_state.ResetResults();
            stopped = AutoOutcome::Abandoned;
        } else if (cancel) {
            m_state.ResetResults();
            stopped = AutoOutcome::Cancelled;
        }
        return stopped.has_value();
    }

    std::optional<AutoOutcome> stopped;

private:
    AnalysisState& m_state;
    AutoRunHost& m_host;
    Clock::duration m_interval;
    int m_progress;
    int m_span;
    Snapshot m_before;
    Clock::time_point m_last{};
};

AutoEngine::RowHook g_rowHook = nullptr;

void RowReached(AutoEngine::Phase phase, int row)
{
    if (g_rowHook) [[unlikely]]
        g_rowHook(phase, row);
}

AutoOutcome OutOfMemory()
{
    ReportMessage(res::kMsgMemoryAllocFailed, "");
    return AutoOutcome::NoMemory;
}

// --- the final pass on several cores ---

constexpr int kMaxBands = 16;
static_assert(kMaxBands <= parallel::kMaxParts);
constexpr int kRowsPerBand = 16; // fewer rows are not worth a thread
constexpr int kChunksPerThread = 4; // so that a thread held back leaves its share to the others
std::atomic<int> g_threads{0};   // 0: one per core

int ThreadCount()
{
    const int n = g_threads.load(std::memory_order_relaxed);
    return std::clamp(n > 0 ? n : parallel::Cores(), 1, kMaxBands);
}

// The threads of a run: those set, or the cores of this job (parallel::Cores, which a batch
// of images on several threads shares out) and a thread for every 2^17 pixels at most: below
// that, starting it costs more than it saves.
int RunThreads(std::size_t pixels)
{
    if (g_threads.load(std::memory_order_relaxed) > 0)
        return ThreadCount();
    return std::max(1, std::min(ThreadCount(), static_cast<int>(std::min<std::size_t>(pixels >> 17, kMaxBands))));
}

// A run of one value along a row, start .. end - 1, given its label by the row's table; false
// when that is no label (turned away, or left when the run stopped early).
bool TakeLabel(const int* table, int* row, std::size_t start, std::size_t end, int& value)
{
    const int label = table[value];
    if (label != value)
        std::fill(row + start, row + end, label);
    value = label;
    return label >= 0;
}

// The runs of one label along a row: each made final by the row's table when it has one
// (TakeLabel), painted into paint[0 .. paintWidth) (none when null) and handed to
// run(label, start, end).
template <class Run>
void ForEachLabelRun(int* row, int width, const int* table, std::uint32_t* paint, int paintWidth,
                     std::uint32_t fill, const Run& run)
{
    const std::size_t w = static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (;;) {
        x = FindFrom(row, x, w, [](int v) { return v >= 0; });
        if (x == w)
            return;
        int v = row[x];
        const std::size_t start = x;
        while (x < w && row[x] == v)
            ++x;
        if (table && !TakeLabel(table, row, start, x, v))
            continue;
        const std::size_t paintEnd = std::min(x, static_cast<std::size_t>(paintWidth));
        for (std::size_t px = start; px < paintEnd; ++px)
            paint[px] = fill;
        run(v, start, x);
    }
}

// Smaller images are labelled by the one fill queue unless the threads are set: starting the
// threads costs more than it saves there.
constexpr std::size_t kBandedMinPixels = std::size_t(1) << 18;


} // namespace

// Builds the mask in row order just ahead of the search (the seed scan and the fills' steps
// down ask for the rows they reach), so that a fill finds the rows it enters still in the
// cache instead of reading them back from memory.
class AutoMaskRows {
public:
    AutoMaskRows(const AnalysisState& state, int* mask, const ColorWindow& window,
             const ByteMask& bytes, const AreaInside* inside)
        : m_red(state.m_red.get()), m_green(state.m_green.get()), m_blue(state.m_blue.get()),
          m_mask(mask), m_width(state.m_width), m_height(state.m_height), m_window(window),
          m_bytes(bytes), m_inside(inside)
    {
    }

    int Built() const { return m_built; }
    void BuildTo(int row)
    {
        for (; m_built <= row; ++m_built)
            BuildRow(m_built);
    }
    void BuildAll() { BuildTo(m_height - 1); }

private:
    void BuildRow(int y)
    {
        RowReached(AutoEngine::Phase::Mask, y);
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        int* out = m_mask + start;
        const std::uint8_t* r = m_red + start;
        const std::uint8_t* g = m_green + start;
        const std::uint8_t* b = m_blue + start;
        // Locals, so that the stores cannot alias them and the loop is vectorised.
        const ColorWindow window = m_window;
        const ByteMask bytes = m_bytes;
        const int width = m_width;
        if (bytes.bytes) {
            const std::uint8_t* c = bytes.bytes + start;
            for (int x = 0; x < width; ++x)
                out[x] = MaskValue(bytes.Holds(c[x]), r[x], g[x], b[x]);
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = MaskValue(window, r[x], g[x], b[x]);
        }
        if (m_inside)
            for (int x = 0; x < width; ++x)
                if (!m_inside->Contains(x, y))
                    out[x] = kOutside;
    }

    const std::uint8_t* m_red;
    const std::uint8_t* m_green;
    const std::uint8_t* m_blue;
    int* m_mask;
    int m_width;
    int m_height;
    ColorWindow m_window;
    ByteMask m_bytes;
    const AreaInside* m_inside;
    int m_built = 0;
};

AutoEngine::AutoEngine() = default;

void AutoEngine::SetRowHook(RowHook hook) { g_rowHook = hook; }
void AutoEngine::SetThreads(int threads) { g_threads.store(std::max(0, threads), std::memory_order_relaxed); }
AutoEngine::~AutoEngine() = default;

void AutoEngine::ReleaseBuffers() { m_area.Clear(); }

AutoOutcome AutoEngine::Run(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                            const ByteMask& bytes)
{
    if (m_running)
        return AutoOutcome::Abandoned;
    m_running = true;
    m_lastBanded = false;
    AutoOutcome outcome;
    try {
        outcome = RunOnce(state, host, surface, bytes);
    } catch (...) {
        EndAfterFailure();
        throw;
    }
    m_running = false;
    return outcome;
}

AutoOutcome AutoEngine::RunOnce(AnalysisState& state, AutoRunHost& host,
                                const PixelSurface& surface, const ByteMask& bytes)
{
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    const ColorWindow window =
        MakeColorWindow(state.m_targetColor[0], state.m_targetColor[1], state.m_targetColor[2],
                        lowR, highR, lowG, highG, lowB, highB);
    host.SetProgress(10);
    state.m_autoMeasures = {};

    RegionSet& set = state.m_auto;
    const std::size_t pixels = state.PixelCount();
    if (!state.m_imageLoaded || pixels == 0 || !state.m_red || !state.m_green || !state.m_blue ||
        !set.labelMap) {
        // No image: nothing is examined and the run ends without regions.
        set.count = 0;
        host.SetProgress(80);
        return AutoOutcome::Completed;
    }
    if (pixels > static_cast<std::size_t>(INT_MAX))
        return OutOfMemory();

    // The mask is built in m_auto.labelMap itself, so that no second whole-image array is
    // needed; it holds the final labels when the search ends. Only the fill queue is
    // allocated, once for the run, and the inside of a search curve, once per curve; both
    // before the map is touched. A run on several cores needs no queue unless it hands over.
    const int threads = RunThreads(pixels);
    const bool banded = threads > 1 && !g_rowHook && m_pumpInterval > std::chrono::steady_clock::duration::zero() &&
                        (g_threads.load(std::memory_order_relaxed) > 0 || pixels >= kBandedMinPixels);
    std::unique_ptr<std::uint32_t[]> queue;
    if (!banded && !(queue = buffers::Allocate<std::uint32_t>(pixels)))
        return OutOfMemory();
    if (state.m_areaClosed) {
        const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
        if (!m_area.Describes(state.m_width, state.m_height, count, state.m_curveX.get(),
                              state.m_curveY.get()) &&
            !m_area.Build(state.m_width, state.m_height, count, state.m_curveX.get(),
                          state.m_curveY.get()))
            return OutOfMemory();
    }
    int* mask = set.labelMap.get();
    AutoMaskRows rows(state, mask, window, bytes, state.m_areaClosed ? &m_area : nullptr);
    host.SetProgress(20);
    if (state.m_areaClosed)
        state.m_areaPixelCount = m_area.PixelCount();
    host.SetProgress(30);

    int maxCount = 0;
    int minCount = 0;
    host.GetMaskPixelLimits(maxCount, minCount);
    host.SetProgress(40);

    // On several cores the regions are found band by band (BandLabels); a run that pumps
    // before every region, a row hook, one thread, or an image of many tiny pieces take the
    // one fill queue.
    int labelCount = 0;
    int progress = 40;
    BandLabels bands;
    bool bandsFound = false;
    if (banded) {
        const BandLabels::Input input{state.m_red.get(), state.m_green.get(), state.m_blue.get(), mask,
                                      state.m_width,     state.m_height,      window,
                                      state.m_areaClosed ? &m_area : nullptr, bytes};
        const std::optional<AutoOutcome> searched =
            SearchBanded(state, host, bands, input, threads, maxCount, minCount, labelCount, progress);
        if (searched && *searched != AutoOutcome::Completed)
            return *searched;
        bandsFound = searched.has_value();
        m_lastBanded = bandsFound;
        if (!bandsFound)
            bands.Release();
    }
    if (!bandsFound) {
        if (!queue && !(queue = buffers::Allocate<std::uint32_t>(pixels))) {
            // The bands' partial work goes; nothing else was written.
            parallel::Fill(mask, pixels, -1);
            return OutOfMemory();
        }
        labelCount = 0;
        const AutoOutcome searched =
            PackedQueueCodec::Fits(state.m_width, state.m_height)
                ? Search(state, host, rows, mask, queue.get(), maxCount, minCount, PackedQueueCodec{},
                         labelCount, progress)
                : Search(state, host, rows, mask, queue.get(), maxCount, minCount,
                         IndexQueueCodec{state.m_width}, labelCount, progress);
        if (searched != AutoOutcome::Completed)
            return searched;
        rows.BuildAll(); // the rows after an early stop
    }
    queue.reset();
    set.count = labelCount;
    host.SetProgress(80);

    const COLORREF fill = host.GetFillColor();
    const Snapshot before = TakeSnapshot(state);
    m_finalRows = &host;
    const bool measure = m_gatherMeasures && labelCount > 0;
    m_measuring = measure;
    const std::uint32_t fillPixel = PixelSurface::FromColorRef(fill);
    if (bandsFound) {
        // The map holds each pixel's piece; the final pass writes the labels.
        Finish(state, mask, surface, fillPixel, labelCount, threads,
               [&bands](int y, int*) { return bands.RowLabels(y); });
    } else {
        // Free pixels not reached (the search stopped early) go back to -1.
        const bool stoppedEarly = m_stoppedEarly;
        const int width = state.m_width;
        Finish(state, mask, surface, fillPixel, labelCount, threads, [stoppedEarly, width](int, int* row) {
            if (stoppedEarly)
                for (int x = 0; x < width; ++x)
                    if (IsFree(row[x]))
                        row[x] = -1;
            return static_cast<const int*>(nullptr);
        });
    }
    m_finalRows = nullptr;
    m_measuring = false;
    if (measure && m_measures.Started()) {
        std::vector<measures::RegionMeasures> regions = m_measures.Finish();
        if (static_cast<int>(regions.size()) == labelCount)
            state.m_autoMeasures = {std::move(regions), mask, state.m_width, state.m_height};
    }
    host.SetProgress(90);
    // A cancel pressed after the last region's pump, while the run painted and measured, still
    // wins: one closing pump ends every run that got this far.
    return ClosingPump(state, host, before);
}

// Each row is first prepared: prepare(y, row) makes it final, or gives the table that turns
// its values into labels a run at a time (TakeLabel). Then its labelled pixels are painted and
// counted, a run of one label along a row at a time; regions whose mean needs the exact sum get it here,
// in row-major order. On several cores when the image has the rows for it (FinishBanded), else
// in one row-major pass.
template <class PrepareRow>
void AutoEngine::Finish(AnalysisState& state, int* labels, const PixelSurface& surface,
                        std::uint32_t fillPixel, int labelCount, int threads, const PrepareRow& prepare)
{
    // A row hook acts on the calling thread, row after row.
    const int bands = g_rowHook ? 1 : std::min(threads, state.m_height / kRowsPerBand);
    const measures::LabelImage image{labels,        state.m_red.get(), state.m_green.get(), state.m_blue.get(),
                                     state.m_width, state.m_height,    labelCount};
    // The measures, when asked for, come with the pass that is taken; without room for them
    // the pass is the same and measures nothing.
    if (bands > 1 && m_measuring)
        m_measures.Start(image, bands);
    if (!(bands > 1 && FinishBanded(state, labels, surface, fillPixel, labelCount, bands, prepare))) {
        if (m_measuring)
            m_measures.Start(image, 1);
        FinishSerial(state, labels, surface, fillPixel, labelCount, prepare);
    }
}

// Chunks of rows shared among the threads, each painting, counting and taking every label's
// extent into its thread's band of tallies; the counts are added up (integers, so in any order). The exact grey sums, whose truncated
// running total depends on the order, are then taken a region at a time over its extent in
// row-major order, which visits its pixels in the order of the one pass; the regions are
// shared among the threads. Should the extents together be much larger than the image (long
// thin regions), one row-major pass takes the sums instead. False, with nothing written, when
// the tallies cannot be allocated.
template <class PrepareRow>
bool AutoEngine::FinishBanded(AnalysisState& state, int* labels, const PixelSurface& surface,
                              std::uint32_t fillPixel, int labelCount, int bands, const PrepareRow& prepare)
{
    enum { kCount, kMinX, kMaxX, kMinY, kMaxY, kTallies };
    const std::size_t perBand = static_cast<std::size_t>(kTallies) * static_cast<std::size_t>(labelCount);
    auto tallies = buffers::Allocate<int>(perBand * static_cast<std::size_t>(bands));
    auto exactLabels = buffers::Allocate<int>(static_cast<std::size_t>(labelCount));
    if (!tallies || !exactLabels)
        return false;
    const int width = state.m_width;
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();
    auto tally = [&](int band, int kind) {
        return tallies.get() + static_cast<std::size_t>(band) * perBand +
               static_cast<std::size_t>(kind) * static_cast<std::size_t>(labelCount);
    };

    // A few chunks of rows for each thread, taken as the threads come free; each thread
    // tallies into its own band of tallies, made ready when it takes its first chunk.
    const int chunks = std::max(bands, std::min(state.m_height / kRowsPerBand, bands * kChunksPerThread));
    bool ready[parallel::kMaxParts] = {};
    auto makeReady = [&](int band) {
        ready[band] = true;
        std::fill_n(tally(band, kCount), labelCount, 0);
        std::fill_n(tally(band, kMinX), labelCount, INT_MAX);
        std::fill_n(tally(band, kMaxX), labelCount, -1);
        std::fill_n(tally(band, kMinY), labelCount, INT_MAX);
        std::fill_n(tally(band, kMaxY), labelCount, -1);
    };
    makeReady(0); // the sums end up there
    parallel::RunShared(chunks, bands, [&](int band, int chunk) {
        const int firstRow = static_cast<int>(static_cast<std::int64_t>(state.m_height) * chunk / chunks);
        const int endRow = static_cast<int>(static_cast<std::int64_t>(state.m_height) * (chunk + 1) / chunks);
        if (!ready[band])
            makeReady(band);
        measures::PassMeasures* pass = m_measuring && m_measures.Started() ? &m_measures : nullptr;
        if (pass)
            pass->BeginChunk(band, firstRow, endRow);
        int* count = tally(band, kCount);
        int* minX = tally(band, kMinX);
        int* maxX = tally(band, kMaxX);
        int* minY = tally(band, kMinY);
        int* maxY = tally(band, kMaxY);
        for (int y = firstRow; y < endRow; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            std::uint32_t* paintRow = (surface.Valid() && y < surface.height) ? surface.Row(y) : nullptr;
            const int paintWidth = paintRow ? std::min(surface.width, width) : 0;
            int* rowLabels = labels + row;
            ForEachLabelRun(rowLabels, width, prepare(y, rowLabels), paintRow, paintWidth, fillPixel,
                            [&](int v, std::size_t start, std::size_t end) {
                                count[v] += static_cast<int>(end - start);
                                minX[v] = std::min(minX[v], static_cast<int>(start));
                                maxX[v] = std::max(maxX[v], static_cast<int>(end) - 1);
                                minY[v] = std::min(minY[v], y);
                                maxY[v] = std::max(maxY[v], y);
                                if (pass)
                                    pass->AddRun(band, y, v, static_cast<int>(start), static_cast<int>(end));
                            });
            if (pass)
                pass->EndRow(band, y);
        }
        m_finalRows->RowsFinal(labels, width, state.m_height, firstRow, endRow);
    });

    // The bands' tallies into band 0's.
    int* count = tally(0, kCount);
    int* minX = tally(0, kMinX);
    int* maxX = tally(0, kMaxX);
    int* minY = tally(0, kMinY);
    int* maxY = tally(0, kMaxY);
    for (int band = 1; band < bands; ++band) {
        if (!ready[band])
            continue;
        const int* c = tally(band, kCount);
        const int* x0 = tally(band, kMinX);
        const int* x1 = tally(band, kMaxX);
        const int* y0 = tally(band, kMinY);
        const int* y1 = tally(band, kMaxY);
        for (int l = 0; l < labelCount; ++l) {
            count[l] += c[l];
            minX[l] = std::min(minX[l], x0[l]);
            maxX[l] = std::max(maxX[l], x1[l]);
            minY[l] = std::min(minY[l], y0[l]);
            maxY[l] = std::max(maxY[l], y1[l]);
        }
    }
    RegionSet& set = state.m_auto;
    int exactCount = 0;
    long long extentPixels = 0;
    for (int l = 0; l < labelCount; ++l) {
        set.pixelCount[l] += count[l];
        if (m_regionMean[l] >= 0) {
            set.meanGray[l] = m_regionMean[l];
        } else if (count[l] > 0) {
            exactLabels[static_cast<std::size_t>(exactCount++)] = l;
            extentPixels += static_cast<long long>(maxX[l] - minX[l] + 1) * (maxY[l] - minY[l] + 1);
        } else {
            set.meanGray[l] = 0;
        }
    }
    if (exactCount == 0)
        return true;

    std::int64_t* total = m_regionTotal.data();
    const long long pixels = static_cast<long long>(state.PixelCount());
    if (extentPixels <= 2 * pixels) {
        const int parts = std::min(exactCount, bands * kChunksPerThread);
        parallel::RunShared(parts, bands, [&](int, int part) {
            const int first = static_cast<int>(static_cast<std::int64_t>(exactCount) * part / parts);
            const int end = static_cast<int>(static_cast<std::int64_t>(exactCount) * (part + 1) / parts);
            for (int k = first; k < end; ++k) {
                const int l = exactLabels[static_cast<std::size_t>(k)];
                std::int64_t sum = 0;
                for (int y = minY[l]; y <= maxY[l]; ++y) {
                    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                    for (int x = minX[l]; x <= maxX[l]; ++x) {
                        const std::size_t i = row + static_cast<std::size_t>(x);
                        if (labels[i] == l)
                            sum = AddAutoGray(sum, red[i], green[i], blue[i]);
                    }
                }
                total[l] = sum;
            }
        });
    } else {
        for (int k = 0; k < exactCount; ++k)
            total[exactLabels[static_cast<std::size_t>(k)]] = 0;
        for (int y = 0; y < state.m_height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            const int* rowLabels = labels + row;
            for (int x = 0; x < width; ++x) {
                const int v = rowLabels[x];
                if (v >= 0 && m_regionMean[v] < 0)
                    total[v] = AddAutoGray(total[v], red[row + x], green[row + x], blue[row + x]);
            }
        }
    }
    for (int k = 0; k < exactCount; ++k) {
        const int l = exactLabels[static_cast<std::size_t>(k)];
        set.meanGray[l] = m_regionSize[l] != 0 ? static_cast<int>(total[l] / m_regionSize[l]) : 0;
    }
    return true;
}

// The same in one row-major pass on the calling thread.
template <class PrepareRow>
void AutoEngine::FinishSerial(AnalysisState& state, int* labels, const PixelSurface& surface,
                              std::uint32_t fillPixel, int labelCount, const PrepareRow& prepare)
{
    RegionSet& set = state.m_auto;
    int* pixelCount = set.pixelCount.data();
    std::int64_t* total = m_regionTotal.data();
    for (int l = 0; l < labelCount; ++l)
        total[l] = 0;
    const int width = state.m_width;
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();
    int saidFinal = 0; // the rows before it said final
    measures::PassMeasures* pass = m_measuring && m_measures.Started() ? &m_measures : nullptr;
    if (pass)
        pass->BeginChunk(0, 0, state.m_height);
    for (int y = 0; y < state.m_height; ++y) {
        RowReached(Phase::Finish, y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t* paintRow = (surface.Valid() && y < surface.height) ? surface.Row(y) : nullptr;
        const int paintWidth = paintRow ? std::min(surface.width, width) : 0;
        int* rowLabels = labels + row;
        ForEachLabelRun(rowLabels, width, prepare(y, rowLabels), paintRow, paintWidth, fillPixel,
                        [&](int v, std::size_t start, std::size_t end) {
                            pixelCount[v] += static_cast<int>(end - start);
                            if (m_regionMean[v] < 0) {
                                std::int64_t sum = total[v];
                                for (std::size_t px = start; px < end; ++px)
                                    sum = AddAutoGray(sum, red[row + px], green[row + px], blue[row + px]);
                                total[v] = sum;
                            }
                            if (pass)
                                pass->AddRun(0, y, v, static_cast<int>(start), static_cast<int>(end));
                        });
        if (pass)
            pass->EndRow(0, y);
        if (y + 1 - saidFinal >= kRowsPerBand || y + 1 == state.m_height) {
            m_finalRows->RowsFinal(labels, width, state.m_height, saidFinal, y + 1);
            saidFinal = y + 1;
        }
    }
    for (int l = 0; l < labelCount; ++l) {
        if (m_regionMean[l] >= 0)
            set.meanGray[l] = m_regionMean[l];
        else
            set.meanGray[l] =
                m_regionSize[l] != 0 ? static_cast<int>(total[l] / m_regionSize[l]) : 0;
    }
}

template <class Codec>
AutoOutcome AutoEngine::Search(AnalysisState& state, AutoRunHost& host, AutoMaskRows& rows,
                               int* mask, std::uint32_t* queue, int maxCount, int minCount,
                               Codec codec, int& labelCount, int progressFloor)
{
    const int width = state.m_width;
    const int height = state.m_height;
    const std::size_t pixels = state.PixelCount();
    const std::ptrdiff_t stride = width;
    RegionSet& set = state.m_auto;
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();

    RunPump pump(state, host, m_pumpInterval, progressFloor);
    int label = 0;
    long long attempts = 0;
    const long long attemptLimit = static_cast<long long>(pixels);
    // Always before the first region's fill; then once the interval has passed.
    bool firstFill = true;

    // Every pixel before the last seed has left the free state for good, so the scan resumes
    // there, building the rows as it reaches them. Long stretches without a seed pump too, once
    // the interval has passed, so that a cancel is not kept waiting by an empty part of the image.
    auto nextSeed = [&](std::size_t from) {
        while (from < pixels) {
            const int row = static_cast<int>(from / static_cast<std::size_t>(width));
            rows.BuildTo(row);
            const std::size_t rowEnd = (static_cast<std::size_t>(row) + 1) * width;
            const std::size_t found = FindFrom(mask, from, rowEnd, IsFree);
            if (found < rowEnd)
                return found;
            from = rowEnd;
            if (pump.IntervalPassed() && pump(row))
                return pixels;
        }
        return pixels;
    };
    std::size_t seed = nextSeed(0);
    while (seed < pixels) {
        if (attempts >= attemptLimit)
            break;
        const int seedY = static_cast<int>(seed / static_cast<std::size_t>(width));
        const int seedX = static_cast<int>(seed - static_cast<std::size_t>(seedY) * width);

        if ((firstFill || pump.Due()) && pump(seedY))
            return *pump.stopped;
        firstFill = false;

        // The fill with the bounds 0, 0, width, height: row 0 is entered only by steps right,
        // column 0 only by steps down or up within it. The grey whole parts are summed on the
        // way; an exact-sum pixel sets bit 8 of `exact`.
        long long graySum = 0;
        int exact = 0;
        auto join = [&](std::ptrdiff_t i, int px, int py, std::size_t& tail) {
            int whole = kFree - mask[i];
            if (whole == kGrayNeedsExact) // undecided in integers
                whole = AutoGrayWhole(red[i], green[i], blue[i]);
            graySum += whole & 0xFF;
            exact |= whole;
            mask[i] = label;
            queue[tail++] = codec.Encode(px, py);
        };
        std::size_t tail = 0;
        join(static_cast<std::ptrdiff_t>(seed), seedX, seedY, tail);
        for (std::size_t head = 0; head < tail; ++head) {
            int px = 0;
            int py = 0;
            codec.Decode(queue[head], px, py);
            const std::ptrdiff_t pi = static_cast<std::ptrdiff_t>(py) * stride + px;
            if (py - 1 > 0 && IsFree(mask[pi - stride]))
                join(pi - stride, px, py - 1, tail);
            if (px + 1 < width && IsFree(mask[pi + 1]))
                join(pi + 1, px + 1, py, tail);
            if (py + 1 < height) {
                if (py + 1 >= rows.Built())
                    rows.BuildTo(py + 1);
                if (IsFree(mask[pi + stride]))
                    join(pi + stride, px, py + 1, tail);
            }
            if (px - 1 > 0 && IsFree(mask[pi - 1]))
                join(pi - 1, px - 1, py, tail);
        }

        const long long n = static_cast<long long>(tail);
        if (n >= minCount && n <= maxCount) {
            set.position[label] = {seedX, seedY};
            m_regionSize[label] = static_cast<int>(n);
            m_regionMean[label] = ((exact & kGrayNeedsExact) || graySum > kQuickGrayTotalLimit)
                                      ? -1
                                      : static_cast<int>(graySum / n);
            ++label;
        } else {
            for (std::size_t k = 0; k < tail; ++k) {
                int px = 0;
                int py = 0;
                codec.Decode(queue[k], px, py);
                mask[static_cast<std::ptrdiff_t>(py) * stride + px] = kOutside;
            }
        }
        ++attempts;
        if (label == kAutoCapacity - 1)
            break;
        seed = nextSeed(seed + 1);
        if (pump.stopped)
            return *pump.stopped;
    }
    if (pump.stopped)
        return *pump.stopped;
    labelCount = label;
    m_stoppedEarly = seed < pixels;
    return AutoOutcome::Completed;
}

// The regions band by band on `threads` threads (BandLabels), pumping before the first and
// then between slabs of rows once the interval has passed. No value: the bands could not be
// made (memory, or an image of many tiny pieces); the map then holds partial work, which the
// fill queue, building its mask row by row, replaces.
std::optional<AutoOutcome> AutoEngine::SearchBanded(AnalysisState& state, AutoRunHost& host, BandLabels& bands,
                                                    const BandLabels::Input& input, int threads, int maxCount,
                                                    int minCount, int& labelCount, int& progress)
{
    if (!bands.Plan(input, threads))
        return std::nullopt;
    auto regions = buffers::Allocate<BandLabels::Region>(kAutoCapacity);
    if (!regions)
        return std::nullopt;
    RunPump pump(state, host, m_pumpInterval, progress);
    if (pump(0))
        return pump.stopped;
    for (int slab = 0; slab < bands.SlabCount(); ++slab) {
        if (!bands.LabelSlab(slab)) {
            progress = pump.Progress();
            return std::nullopt;
        }
        if (pump.Due() && pump(bands.SlabEnd(slab) - 1))
            return pump.stopped;
    }
    int kept = 0;
    bool stoppedEarly = false;
    progress = pump.Progress();
    if (!bands.FormRegions(minCount, maxCount, kAutoCapacity, regions.get(), kept, stoppedEarly))
        return std::nullopt;
    RegionSet& set = state.m_auto;
    for (int l = 0; l < kept; ++l) {
        const BandLabels::Region& r = regions[static_cast<std::size_t>(l)];
        set.position[static_cast<std::size_t>(l)] = {r.seedX, r.seedY};
        m_regionSize[static_cast<std::size_t>(l)] = r.size;
        m_regionMean[static_cast<std::size_t>(l)] =
            ((r.exact & kGrayNeedsExact) || r.graySum > kQuickGrayTotalLimit) ? -1 : static_cast<int>(r.graySum / r.size);
    }
    labelCount = kept;
    m_stoppedEarly = stoppedEarly;
    return AutoOutcome::Completed;
}

std::optional<AutoOutcome> AutoEngine::RunFormed(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                                                 const ByteMask& bytes, formed::Stage& stage)
{
    if (m_running)
        return AutoOutcome::Abandoned;
    m_running = true;
    m_lastBanded = false;
    std::optional<AutoOutcome> outcome;
    try {
        outcome = RunFormedOnce(state, host, surface, bytes, stage);
    } catch (...) {
        EndAfterFailure();
        throw;
    }
    m_running = false;
    return outcome;
}

// RunOnce's way up to the bands' units, then every region formed and its box taken from its
// pieces', the stage, the numbering of its pieces and the final pass with one table for all
// rows: a band's pieces at the band's offset, the stage's pieces after all of them, so that a
// row's table (the band's offset into it) turns both into labels.
std::optional<AutoOutcome> AutoEngine::RunFormedOnce(AnalysisState& state, AutoRunHost& host,
                                                     const PixelSurface& surface, const ByteMask& bytes,
                                                     formed::Stage& stage)
{
    RegionSet& set = state.m_auto;
    const std::size_t pixels = state.PixelCount();
    // Codes of pieces lie after the bands' numbers, below twice the pixels.
    if (!state.m_imageLoaded || pixels == 0 || !state.m_red || !state.m_green || !state.m_blue || !set.labelMap ||
        pixels > static_cast<std::size_t>(INT_MAX / 2))
        return std::nullopt;
    const int threads = RunThreads(pixels);
    const bool banded = threads > 1 && !g_rowHook && m_pumpInterval > std::chrono::steady_clock::duration::zero() &&
                        (g_threads.load(std::memory_order_relaxed) > 0 || pixels >= kBandedMinPixels);
    if (!banded)
        return std::nullopt;

    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    const ColorWindow window =
        MakeColorWindow(state.m_targetColor[0], state.m_targetColor[1], state.m_targetColor[2],
                        lowR, highR, lowG, highG, lowB, highB);
    host.SetProgress(10);
    if (state.m_areaClosed) {
        const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
        if (!m_area.Describes(state.m_width, state.m_height, count, state.m_curveX.get(), state.m_curveY.get()) &&
            !m_area.Build(state.m_width, state.m_height, count, state.m_curveX.get(), state.m_curveY.get()))
            return OutOfMemory();
    }
    int* mask = set.labelMap.get();
    const int width = state.m_width;
    const int height = state.m_height;
    host.SetProgress(20);
    if (state.m_areaClosed)
        state.m_areaPixelCount = m_area.PixelCount();
    host.SetProgress(30);
    int maxCount = 0;
    int minCount = 0;
    host.GetMaskPixelLimits(maxCount, minCount);
    host.SetProgress(40);

    BandLabels bands;
    const BandLabels::Input input{state.m_red.get(), state.m_green.get(), state.m_blue.get(), mask, width, height,
                                  window, state.m_areaClosed ? &m_area : nullptr, bytes, stage.FillsHoles()};
    if (!bands.Plan(input, threads))
        return std::nullopt;
    // The stages report 41 .. 79 after the labelling, so the labelling's rows keep the bar at 40.
    RunPump pump(state, host, m_pumpInterval, 40, 0);
    if (pump(0))
        return pump.stopped;
    for (int slab = 0; slab < bands.SlabCount(); ++slab) {
        if (!bands.LabelSlab(slab))
            return std::nullopt;
        if (pump.Due() && pump(bands.SlabEnd(slab) - 1))
            return pump.stopped;
    }
    const Snapshot before = TakeSnapshot(state);
    auto found = buffers::Allocate<BandLabels::Region>(bands.PieceCount() + 1);
    int regionCount = 0;
    bool stoppedEarly = false;
    if (!found || !bands.FormRegions(0, INT_MAX, INT_MAX, found.get(), regionCount, stoppedEarly))
        return std::nullopt;
    m_lastBanded = true;

    const std::size_t codeBase = bands.PieceNumbers();
    formed::Regions regions;
    formed::Pieces out;
    formed::StageOutcome staged = formed::StageOutcome::Done;
    try {
        regions.map = mask;
        regions.width = width;
        regions.height = height;
        regions.inside = state.m_areaClosed ? &m_area : nullptr;
        regions.red = state.m_red.get();
        regions.green = state.m_green.get();
        regions.blue = state.m_blue.get();
        std::vector<int> boxes(6 * static_cast<std::size_t>(regionCount));
        bands.RegionBoxes(regionCount, boxes.data());
        regions.regions.resize(static_cast<std::size_t>(regionCount));
        for (std::size_t r = 0; r < regions.regions.size(); ++r) {
            const BandLabels::Region& f = found[r];
            const int* b = boxes.data() + 6 * r;
            regions.regions[r] = {f.seedY * width + f.seedX, f.size, b[0], b[1], b[2], b[3], b[4],
                                  input.countLinks ? b[5] : -1};
        }
        regions.rowRegion.resize(static_cast<std::size_t>(height));
        regions.rowBound.resize(static_cast<std::size_t>(height));
        regions.rowCode.resize(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            regions.rowRegion[static_cast<std::size_t>(y)] = bands.RowLabels(y);
            regions.rowBound[static_cast<std::size_t>(y)] = bands.RowBound(y);
            regions.rowCode[static_cast<std::size_t>(y)] = static_cast<int>(codeBase - bands.RowOffset(y));
        }
        staged = stage.Run(regions, minCount, maxCount, out);
    } catch (const std::bad_alloc&) {
        staged = formed::StageOutcome::NoMemory;
    }
    if (!(TakeSnapshot(state) == before)) {
        if (state.m_auto.labelMap.get() == before.labels)
            state.ResetResults();
        return AutoOutcome::Abandoned;
    }
    if (staged == formed::StageOutcome::Cancelled) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }
    const std::size_t pieceCount = out.pieces.size();
    std::unique_ptr<int[]> table;
    if (staged == formed::StageOutcome::NoMemory || out.regionPiece.size() != regions.regions.size() ||
        codeBase + pieceCount > static_cast<std::size_t>(INT_MAX) ||
        !(table = buffers::Allocate<int>(codeBase + pieceCount))) {
        state.ResetResults();
        return OutOfMemory();
    }

    // The pieces in the order of their first pixels: those kept numbered up to the stop.
    std::vector<std::pair<int, int>> order;
    std::vector<int> label;
    std::vector<int> regionValue;
    try {
        order.reserve(pieceCount);
        for (std::size_t p = 0; p < pieceCount; ++p)
            if (out.pieces[p].size > 0)
                order.emplace_back(out.pieces[p].first, static_cast<int>(p));
        label.assign(pieceCount, kOutside);
        regionValue.resize(regions.regions.size());
    } catch (const std::bad_alloc&) {
        state.ResetResults();
        return OutOfMemory();
    }
    std::sort(order.begin(), order.end());
    int kept = 0;
    for (const auto& [first, p] : order) {
        const formed::Piece& piece = out.pieces[static_cast<std::size_t>(p)];
        if (!piece.kept)
            continue;
        if (kept == kAutoCapacity - 1) {
            label[static_cast<std::size_t>(p)] = -1; // not reached: the run stops at 9999 regions
            continue;
        }
        const std::size_t l = static_cast<std::size_t>(kept);
        set.position[l] = {first % width, first / width};
        set.pixelCount[l] = 0;
        m_regionSize[l] = piece.size;
        std::int64_t gray = piece.gray;
        int bits = piece.grayBits;
        if (piece.wholeRegion >= 0) {
            const BandLabels::Region& r = found[static_cast<std::size_t>(piece.wholeRegion)];
            gray += r.graySum;
            bits |= r.exact;
        }
        m_regionMean[l] = (bits & kGrayNeedsExact) || gray > kQuickGrayTotalLimit ? -1 : static_cast<int>(gray / piece.size);
        label[static_cast<std::size_t>(p)] = kept++;
    }
    for (std::size_t r = 0; r < regionValue.size(); ++r) {
        const int p = out.regionPiece[r];
        regionValue[r] = p >= 0 && static_cast<std::size_t>(p) < pieceCount ? label[static_cast<std::size_t>(p)] : kOutside;
    }
    bands.PieceTable(regionValue.data(), table.get());
    std::copy(label.begin(), label.end(), table.get() + codeBase);
    found.reset();
    set.count = kept;
    host.SetProgress(80);

    const std::uint32_t fillPixel = PixelSurface::FromColorRef(host.GetFillColor());
    m_finalRows = &host;
    const int* rows = table.get();
    Finish(state, mask, surface, fillPixel, kept, threads,
           [&bands, rows](int y, int*) { return rows + bands.RowOffset(y); });
    m_finalRows = nullptr;
    host.SetProgress(90);
    return ClosingPump(state, host, before);
}
