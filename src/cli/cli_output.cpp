/*
 * Picks the header that goes with a table or command and builds the info record; the header's
 * names and the values in both branches of the record follow one order, so a new field goes into
 * all three places.
 */
#include "cli/cli_output.h"

#include "core/results/measure_lines.h"

namespace cli {

std::string HeaderLine(Command command, Table table, Format format)
{
    if (command == Command::Info)
        return records::HeaderOf({"file", "width", "height", "rgb_fnv1a64", "page", "pages", "bits"}, format);
    if (table == Table::Measures)
        return records::MeasuresHeader(format);
    return table == Table::Summary ? records::SummaryHeader(format) : records::RegionHeader(format);
}

std::string InfoLine(std::string_view file, const InfoRecord& info, Format format)
{
    using records::AppendInt;
    std::string s;
    if (format != Format::Json) {
        const char sep = format == Format::Csv ? ',' : '\t';
        s += format == Format::Csv ? records::CsvField(file) : TsvField(file);
        s += sep;
        AppendInt(s, info.width);
        s += sep;
        AppendInt(s, info.height);
        s += sep;
        s += HexDigits(info.rgbHash);
        // The ints after the hash, in the order of the header's last three names.
        for (const int v : {info.page, info.pages, info.bits}) {
            s += sep;
            AppendInt(s, v);
        }
        s += '\n';
        return s;
    }
    s += "{\"file\":";
    s += JsonString(file);
    s += ",\"width\":";
    AppendInt(s, info.width);
    s += ",\"height\":";
    AppendInt(s, info.height);
    // Quoted, because many JSON readers hold numbers as doubles, which are exact only up to 2^53,
    // and a 64-bit hash would lose digits.
    s += ",\"rgb_fnv1a64\":\"";
    s += HexDigits(info.rgbHash);
    s += "\",\"page\":";
    AppendInt(s, info.page);
    s += ",\"pages\":";
    AppendInt(s, info.pages);
    s += ",\"bits\":";
    AppendInt(s, info.bits);
    s += "}\n";
    return s;
}

} // namespace cli
