#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AnalysisState;

// The result records both programs write: the region table and the summary of one image, as
// TSV or CSV with a header line, or one JSON object per image per line; UTF-8, LF line ends.
// ostrana-cli prints them, the window program saves them, so a file saved in the window and the
// command line's output for the same image and settings hold the same lines.
namespace records {

enum class TableFormat { Tsv, Json, Csv };

// 64-bit FNV-1a.
class Fnv1a64 {
public:
    void Add(const unsigned char* bytes, std::size_t n)
    {
        std::uint64_t h = m_hash;
        for (std::size_t i = 0; i < n; ++i) {
            h ^= bytes[i];
            h *= 0x100000001b3ull;
        }
        m_hash = h;
    }
    void AddByte(unsigned char b)
    {
        m_hash ^= b;
        m_hash *= 0x100000001b3ull;
    }
    std::uint64_t Value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
};

// The label map as 32-bit little-endian two's-complement integers, row-major.
std::uint64_t HashLabelMap(const int* labels, std::size_t n);
// The planes as the bytes R, G, B of each pixel, row-major.
std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, std::size_t n);
// 16 lowercase hex digits.
std::string HexDigits(std::uint64_t value);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, so the output stays UTF-8.
std::string ValidUtf8(std::string_view text);
// A TSV field: TAB, LF, CR and backslash written as \t, \n, \r and \\.
std::string TsvField(std::string_view text);
// An RFC 4180 field: in double quotes, with its quotes doubled, when it holds a comma, a quote,
// CR or LF; as is otherwise.
std::string CsvField(std::string_view text);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// Joins header names (plain ASCII words) with the format's separator, LF-ended; empty for JSON.
std::string HeaderOf(const std::vector<const char*>& names, TableFormat format);

struct RegionRecord {
    int label = 0; // as the list shows it, from 1
    int pixels = 0;
    int meanGray = 0;
    int x = 0;
    int y = 0;
    std::string className;
};

// What the information page shows at the end of a run: its texts, in decimal.
struct SummaryRecord {
    int width = 0;
    int height = 0;
    int regions = 0;
    std::string maskPixels;
    std::string searchPixels;
    std::string maskRatio; // without the page's trailing blank
    std::string positiveRatio;
    std::uint64_t labelMapHash = 0;
    // With a known pixel size: the regions' mean area in square micrometres (empty without
    // regions) and the regions per square millimetre of the searched pixels; else empty.
    std::string meanAreaUm2;
    std::string cellsPerMm2;
    // The threshold of a threshold run and its channel's name; empty for the colour window
    // and for Mode 1.
    std::string channel;
    std::string threshold;
    // Each class's name and its regions, in the list's order; the first class's share.
    std::vector<std::pair<std::string, long long>> classCounts;
    std::string positiveClassRatio;
};

// The header lines (with their LF) of the two tables; empty for JSON.
std::string RegionHeader(TableFormat format);
std::string SummaryHeader(TableFormat format);
// The lines (each with its LF) of one image.
std::string RegionLines(std::string_view file, const std::vector<RegionRecord>& regions, TableFormat format);
std::string SummaryLine(std::string_view file, const SummaryRecord& s, TableFormat format);

// The records of the active mode's result set, from the state as the pages show it.
std::vector<RegionRecord> RegionsOf(const AnalysisState& state);
SummaryRecord SummaryOf(const AnalysisState& state);
// The same with the active set's label-map hash already taken (RowOrderedHash).
SummaryRecord SummaryOf(const AnalysisState& state, std::uint64_t labelMapHash);

// Appends a whole number in decimal.
void AppendInt(std::string& s, long long v);

} // namespace records
