#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "core/results/record_lines.h"

// The records ostrana-cli writes: TSV or CSV with a header line, or one JSON object per image
// per line; UTF-8, LF line ends. The region and summary records are the core's
// (core/results/record_lines.h), which the window program saves too; the info record is the
// command line's own.
namespace cli {

using records::Fnv1a64;
using records::HashLabelMap;
using records::HashRgbPlanes;
using records::HexDigits;
using records::JsonString;
using records::RegionLines;
using records::RegionRecord;
using records::SummaryLine;
using records::SummaryRecord;
using records::TsvField;
using records::ValidUtf8;

struct InfoRecord {
    int width = 0;
    int height = 0;
    std::uint64_t rgbHash = 0;
    int page = 1;  // the page read
    int pages = 1; // the pages of the file
    int bits = 8;  // bits per sample of the page as stored
};

// The header line (with its LF) for TSV and CSV output, empty for JSON.
std::string HeaderLine(Command command, Table table, Format format);
// The line (with its LF) of one image.
std::string InfoLine(std::string_view file, const InfoRecord& info, Format format);

} // namespace cli
