// The settings file reader: any bytes are either taken, with every value inside its range, or
// refused with an error that names a line of the text; what is taken, written out again, reads
// back as the same settings.
#include <string>
#include <string_view>

#include "core/state/settings_file.h"
#include "fuzz/fuzz_input.h"
#include "res/defaults.h"

namespace {

bool InRange(const settings::Rgb& v, int lo, int hi)
{
    for (const int c : v)
        if (c < lo || c > hi)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    settings::PanelSettings s = settings::StartValues();
    const settings::PanelSettings before = s;
    settings::Error error;
    if (!settings::ParseText(text, s, error)) {
        fuzz::Expect(error.kind != settings::ErrorKind::None);
        fuzz::Expect(s == before); // a refused file changes nothing
        fuzz::Expect(!settings::EnglishMessage(error).empty());
        return 0;
    }
    fuzz::Expect(InRange(s.low, res::defaults::kLowOffsetMin, res::defaults::kLowOffsetMax));
    fuzz::Expect(InRange(s.high, res::defaults::kHighOffsetMin, res::defaults::kHighOffsetMax));
    fuzz::Expect(s.maxCount >= 0 && s.minCount >= 0);
    fuzz::Expect(InRange(s.fillManual, 0, 255) && InRange(s.fillAuto, 0, 255) && InRange(s.target, 0, 255) &&
                 InRange(s.highlight, 0, 255));
    fuzz::Expect(static_cast<int>(s.area.size()) < kAreaPointCapacity);
    for (const Point& p : s.area)
        fuzz::Expect(p.x > 0 && p.y > 0);
    if (s.range16.kind == image::Range16Kind::Fixed)
        fuzz::Expect(0 <= s.range16.low && s.range16.low < s.range16.high && s.range16.high <= 65535);

    settings::PanelSettings again = settings::StartValues();
    settings::Error againError;
    fuzz::Expect(settings::ParseText(settings::WriteText(s), again, againError));
    fuzz::Expect(again == s);
    return 0;
}
