#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_output_guard.h"
#include "core/results/record_lines.h"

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
struct JobHooks;
void RunImage(const Options& options, const std::string& path, JobOutput& out, const ImageFiles& files = {},
              OutputGuard* guard = nullptr, const JobHooks* hooks = nullptr);

// What a caller other than the batch brings to a job and takes from it (the Python module):
// the image's planes instead of the file, the image as read, the state when the job is done
// with it (its buffers may be taken) and its summary record, whatever the table. Each is called
// on the job's thread.
struct JobHooks {
    // Fills the image as ReadImageFile would with these options, in place of reading `path`.
    std::function<image::LoadResult(const image::DecodeOptions&, DecodedImage&)> load;
    // The image as read; false ends the job there (nothing more is made of it).
    std::function<bool(const DecodedImage&)> read;
    std::function<void(AnalysisState&, const records::SummaryRecord&)> finished;
};

} // namespace cli
