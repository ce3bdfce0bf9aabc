#pragma once
#include <cstdint>
#include <cstdio>

#include "cli/cli_options.h"

namespace cli {

// The number of cores this process may run on.
int CoreCount();

// Runs the command over every image with up to options.jobs images at once (further limited
// so that the images in work fit `memoryBytes`; 0: no limit), writes the header and then each
// image's records and messages in the order of the arguments. Returns the exit status.
int RunBatch(const Options& options, std::FILE* out, std::FILE* err, std::uint64_t memoryBytes);

// "ostrana-cli: standard output: write error: REASON" on `err`, REASON the text of errno
// `error` (left out when 0).
void ReportWriteError(std::FILE* err, int error);
// Flushes `out`; false, with the write error said on `err`, when it or an earlier write to it
// failed (errno as that write left it).
bool FlushOrReport(std::FILE* out, std::FILE* err);

} // namespace cli
