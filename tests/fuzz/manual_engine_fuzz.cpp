// Mode 1 against its literal twin: an image, a search area, then clicks (on the image, its
// border and beyond), windows, limits, fill colours and undos, all chosen by the input. Any
// difference in outcome, messages, result members or painted pixels stops the process.
#include "core/recognition/manual_engine.h"
#include "core/recognition/search_area.h"
#include "reference/literal_engines.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    fuzz::MessageLog log;
    const fuzz::Image image = fuzz::Image::From(in, 48);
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
    fuzz::Surface fastShown(fast), literalShown(literal);
    ManualEngine engine;
    const int steps = in.Range(1, 24);
    for (int step = 0; step < steps; ++step) {
        if (fast.m_manual.count > 0 && in.Range(0, 5) == 0) {
            engine.UndoLast(fast, fastShown.view);
            ref::UndoLastManual(literal, literalShown.view);
        } else {
            const int x = in.Range(-1, image.width);
            const int y = in.Range(-1, image.height);
            ColorWindow window{};
            // The view refuses the border and beyond; otherwise the window lies around the
            // colour shown, or is any six bounds.
            const bool haveWindow = x > 0 && y > 0 && x < image.width && y < image.height;
            if (haveWindow) {
                if (in.Flag()) {
                    window = {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
                } else {
                    const COLORREF c = fastShown.view.GetPixel(x, y);
                    const int low = -in.Range(0, 255), high = in.Range(0, 255);
                    window = MakeColorWindow(RedOf(c), GreenOf(c), BlueOf(c), low, high, low, high, low, high);
                }
            }
            const int maxCount = in.Flag() ? 10000 : in.Range(-1, 3000);
            const int minCount = in.Flag() ? 0 : in.Range(-1, 3000);
            const COLORREF fill = MakeColorRef(in.Byte(), in.Byte(), in.Byte());
            log.messages.clear();
            const ManualResult r = engine.Recognize(fast, x, y, haveWindow ? &window : nullptr, maxCount,
                                                    minCount, fill, fastShown.view);
            const auto fastMessages = log.messages;
            log.messages.clear();
            const ManualOutcome l = ref::RecognizeManual(literal, x, y, haveWindow ? &window : nullptr,
                                                         maxCount, minCount, fill, literalShown.view);
            fuzz::Expect(r.outcome == l);
            fuzz::Expect(fastMessages == log.messages);
        }
        fuzz::ExpectSameResults(fast, literal);
        fuzz::Expect(fastShown.bits == literalShown.bits);
    }
    return 0;
}
