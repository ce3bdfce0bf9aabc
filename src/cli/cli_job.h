#pragma once
#include <cstdint>
#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_output_guard.h"

namespace cli {

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// What one image gives: its records for standard output, its messages for standard error.
struct JobOutput {
    std::string records;
    ImageMessages messages;
    int status = kExitOk;
};

// Loads one image into a fresh analysis state, runs the command on it and formats the result.
// Also writes the image's `files` that are named: the image with its overlays as PNG, the
// label image as TIFF, the outlines as an ImageJ RoiSet and as GeoJSON; each when `guard` (the
// run's; without one, a guard of this image alone) lets it.
void RunImage(const Options& options, const std::string& path, JobOutput& out, const ImageFiles& files = {},
              OutputGuard* guard = nullptr);

} // namespace cli
