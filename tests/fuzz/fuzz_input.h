#pragma once
// What the fuzz targets share: the input read as a stream of choices (past its end every read
// gives 0, so a short input is still a whole case), images in an analysis state as the image
// view loads them, and the comparison that stops the process at the first difference.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/message_reporter.h"
#include "core/state/pixel_surface.h"

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | Byte();
        return v;
    }
    // lo .. hi, both included.
    int Range(int lo, int hi)
    {
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
        const std::uint32_t raw = span <= 256 ? Byte() : (span <= 65536 ? (Byte() << 8 | Byte()) : Word());
        return static_cast<int>(lo + static_cast<std::int64_t>(raw % span));
    }
    bool Flag() { return Byte() & 1; }
    std::size_t Left() const { return m_size - m_pos; }
    const std::uint8_t* Rest() const { return m_data + m_pos; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Stops the process so that the fuzzer keeps the input (and a replay fails).
[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Expect(bool ok)
{
    if (!ok)
        Fail();
}

// An image of a few colours chosen from the input: a palette of up to 6 colours and a palette
// index per pixel, so that regions of every size appear.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<int> r, g, b;

    static Image From(Input& in, int maxSide)
    {
        Image im;
        im.width = in.Range(1, maxSide);
        im.height = in.Range(1, maxSide);
        const int colours = in.Range(1, 6);
        int pr[6], pg[6], pb[6];
        for (int k = 0; k < colours; ++k) {
            pr[k] = in.Byte();
            pg[k] = in.Byte();
            pb[k] = in.Byte();
        }
        const std::size_t n = static_cast<std::size_t>(im.width) * im.height;
        im.r.resize(n);
        im.g.resize(n);
        im.b.resize(n);
        // Runs of one colour: a byte gives the colour and the length of the run.
        std::size_t i = 0;
        while (i < n) {
            const std::uint8_t v = in.Byte();
            const int c = (v & 7) % colours;
            std::size_t run = 1 + (v >> 3);
            if (in.Left() == 0)
                run = n - i;
            for (; run > 0 && i < n; --run, ++i) {
                im.r[i] = pr[c];
                im.g[i] = pg[c];
                im.b[i] = pb[c];
            }
        }
        return im;
    }
};

// The planes and two label maps of -1, as the image view installs them.
inline void Load(AnalysisState& s, const Image& im)
{
    s.ReleaseResults();
    s.m_width = im.width;
    s.m_height = im.height;
    const std::size_t n = im.r.size();
    s.m_red.reset(new std::uint8_t[n]);
    s.m_green.reset(new std::uint8_t[n]);
    s.m_blue.reset(new std::uint8_t[n]);
    s.m_manual.labelMap.reset(new int[n]);
    s.m_auto.labelMap.reset(new int[n]);
    for (std::size_t i = 0; i < n; ++i) {
        s.m_red[i] = static_cast<std::uint8_t>(im.r[i]);
        s.m_green[i] = static_cast<std::uint8_t>(im.g[i]);
        s.m_blue[i] = static_cast<std::uint8_t>(im.b[i]);
        s.m_manual.labelMap[i] = -1;
        s.m_auto.labelMap[i] = -1;
    }
    s.m_imageLoaded = true;
}

// The view's off-screen image holding the unpainted planes.
struct Surface {
    std::vector<std::uint32_t> bits;
    PixelSurface view;
    explicit Surface(const AnalysisState& s)
        : bits(s.PixelCount()), view{bits.data(), s.m_width, s.m_height, s.m_width}
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = PixelSurface::FromColorRef(MakeColorRef(s.m_red[i], s.m_green[i], s.m_blue[i]));
    }
};

inline void ExpectSameSet(const RegionSet& a, const RegionSet& b, std::size_t pixels)
{
    Expect((a.labelMap == nullptr) == (b.labelMap == nullptr));
    if (a.labelMap)
        Expect(std::equal(a.labelMap.get(), a.labelMap.get() + pixels, b.labelMap.get()));
    Expect(a.count == b.count);
    Expect(a.selected == b.selected);
    Expect(a.pixelCount == b.pixelCount);
    Expect(a.meanGray == b.meanGray);
    for (int i = 0; i < a.Capacity(); ++i)
        Expect(a.position[i].x == b.position[i].x && a.position[i].y == b.position[i].y);
}

inline void ExpectSameResults(const AnalysisState& a, const AnalysisState& b)
{
    Expect(a.PixelCount() == b.PixelCount());
    ExpectSameSet(a.m_manual, b.m_manual, a.PixelCount());
    ExpectSameSet(a.m_auto, b.m_auto, a.PixelCount());
    Expect(a.m_areaPixelCount == b.m_areaPixelCount);
}

// Control points chosen from the input, anywhere on the image, as the view takes them.
inline std::vector<Point> Points(Input& in, int width, int height, int maxPoints)
{
    std::vector<Point> points(static_cast<std::size_t>(in.Range(0, maxPoints)));
    for (Point& p : points) {
        p.x = in.Range(0, width - 1);
        p.y = in.Range(0, height - 1);
    }
    return points;
}

// Messages as they are reported, to compare the two sides.
class MessageLog : public MessageReporter {
public:
    MessageLog() { SetMessageReporter(this); }
    ~MessageLog() override { SetMessageReporter(nullptr); }
    void Report(std::string_view text, std::string_view caption) override
    {
        messages.emplace_back(std::string(text) + '\x01' + std::string(caption));
    }
    std::vector<std::string> messages;
};

} // namespace fuzz
