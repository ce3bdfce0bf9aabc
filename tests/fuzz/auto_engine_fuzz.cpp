// Mode 2 against its literal twin: an image, a search area, the target colour, offsets,
// limits, fill colour and a cancel at a chosen pump, all from the input. Any difference in
// outcome, messages, pumps, result members or painted pixels stops the process.
#include <chrono>

#include "core/recognition/auto_engine.h"
#include "core/recognition/search_area.h"
#include "reference/literal_engines.h"
#include "fuzz/fuzz_input.h"

namespace {

class Host : public AutoRunHost {
public:
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    int maxCount = 10000, minCount = 0;
    COLORREF fill = 0;
    int cancelAtPump = 0; // 1-based; 0 never
    int pumps = 0;
    std::vector<int> progress;

    void GetToleranceOffsets(int& lr, int& hr, int& lg, int& hg, int& lb, int& hb) override
    {
        lr = lowR, hr = highR, lg = lowG, hg = highG, lb = lowB, hb = highB;
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override
    {
        maxC = maxCount;
        minC = minCount;
    }
    COLORREF GetFillColor() override { return fill; }
    void SetProgress(int p) override { progress.push_back(p); }
    bool PumpMessages() override { return ++pumps == cancelAtPump; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    fuzz::MessageLog log;
    const fuzz::Image image = fuzz::Image::From(in, 64);
    AnalysisState fast, literal;
    fuzz::Load(fast, image);
    fuzz::Load(literal, image);
    if (in.Flag()) {
        const auto points = fuzz::Points(in, image.width, image.height, 8);
        for (std::size_t i = 0; i < points.size(); ++i)
            fast.m_areaPoints[i] = literal.m_areaPoints[i] = points[i];
        fast.m_areaPointCount = literal.m_areaPointCount = static_cast<int>(points.size());
        fuzz::Expect(CloseSearchAreaCore(fast) == CloseSearchAreaCore(literal));
    }
    // Results held before the run, where it does not write.
    if (in.Flag())
        fast.m_manual.count = literal.m_manual.count = in.Range(0, 999);
    if (in.Flag()) {
        const std::size_t i = static_cast<std::size_t>(in.Range(0, image.width - 1)) +
                              static_cast<std::size_t>(in.Range(0, image.height - 1)) * image.width;
        fast.m_targetColor = literal.m_targetColor = {image.r[i], image.g[i], image.b[i]};
    } else {
        fast.m_targetColor = literal.m_targetColor = {in.Byte(), in.Byte(), in.Byte()};
    }
    Host settings;
    settings.lowR = -in.Range(0, 255), settings.highR = in.Range(0, 255);
    settings.lowG = -in.Range(0, 255), settings.highG = in.Range(0, 255);
    settings.lowB = -in.Range(0, 255), settings.highB = in.Range(0, 255);
    settings.maxCount = in.Flag() ? 10000 : in.Range(-1, 5000);
    settings.minCount = in.Flag() ? in.Range(-1, 3) : in.Range(-1, 5000);
    settings.fill = MakeColorRef(in.Byte(), in.Byte(), in.Byte());
    settings.cancelAtPump = in.Flag() ? in.Range(1, 40) : 0;
    // Band by band on 2 to 5 threads (images of 32 rows or more), pumping only before the first
    // region and at the end, so without a cancel; else the fill queue, pumping before every
    // region as the literal code does.
    const bool banded = in.Flag() && image.height >= 32;
    if (banded)
        settings.cancelAtPump = 0;

    fuzz::Surface fastShown(fast), literalShown(literal);
    Host fastHost = settings, literalHost = settings;
    AutoEngine engine;
    engine.SetPumpInterval(banded ? std::chrono::steady_clock::duration(std::chrono::hours(1))
                                  : std::chrono::steady_clock::duration::zero());
    AutoEngine::SetThreads(banded ? in.Range(2, 5) : 0);
    log.messages.clear();
    const AutoOutcome r = engine.Run(fast, fastHost, fastShown.view);
    AutoEngine::SetThreads(0);
    const auto fastMessages = log.messages;
    log.messages.clear();
    const AutoOutcome l = ref::RecognizeAutomatic(literal, literalHost, literalShown.view);
    fuzz::Expect(r == l);
    fuzz::Expect(fastMessages == log.messages);
    fuzz::Expect(banded || fastHost.pumps == literalHost.pumps);
    fuzz::ExpectSameResults(fast, literal);
    fuzz::Expect(fastShown.bits == literalShown.bits);
    // The engine's progress is the literal's plus steps between 40 and 80, never going back.
    std::vector<int> fixed;
    for (int v : fastHost.progress)
        if (v % 10 == 0 && (v <= 40 || v >= 80))
            fixed.push_back(v);
    fuzz::Expect(fixed == literalHost.progress);
    fuzz::Expect(std::is_sorted(fastHost.progress.begin(), fastHost.progress.end()));
    return 0;
}
