// _ostrana: the Python module's native part. Every count goes through ostrana-cli's own option
// parser and job (cli::ParseCommandLine, cli::RunImage), so the module takes the options, gives
// the records and says the messages exactly as the command line does.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_job.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "core/image/image_planes.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "core/results/record_lines.h"
#include "core/state/parallel.h"
#include "core/state/settings_file.h"
#include "res/strings.h"

namespace py = pybind11;

namespace {

// A failed image or a usage error: the text ostrana-cli writes to standard error (without
// its last line end) and its exit status.
struct Failure {
    std::string message;
    int status;
};

cli::Options Parse(const std::vector<std::string>& args)
{
    cli::Options options;
    std::string error;
    if (!cli::ParseCommandLine(args, options, error))
        throw Failure{"ostrana-cli: " + error, cli::kExitUsage};
    return options;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// What a count leaves for Python, taken on the job's thread without the GIL.
struct Taken {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> rgb; // read_image: H x W x 3
    std::unique_ptr<int[]> labels; // the active mode's label map, negative for no region
    std::string summary;  // the records as JSON lines
    std::string regions;
    std::string measures;
};

// The cores are shared out among the jobs that run at once, as ostrana-cli's batch shares them:
// the jobs this process's threads run now, or as many as share_cores said (a Dask worker: the
// tasks of every worker on its machine), whichever is more.
std::atomic<int> g_jobsRunning{0};
std::atomic<int> g_jobsShared{1};

void ShareOutCores()
{
    parallel::SetJobsAtOnce(std::max(g_jobsShared.load(), g_jobsRunning.load()));
}

void ShareCores(int jobs)
{
    g_jobsShared = std::max(1, jobs);
    ShareOutCores();
}

// One job under way for as long as it lives.
class RunningJob {
public:
    RunningJob()
    {
        ++g_jobsRunning;
        ShareOutCores();
    }
    ~RunningJob()
    {
        --g_jobsRunning;
        ShareOutCores();
    }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
};

// Runs one job of `args` (an ostrana-cli command line naming one image) on the file, or on
// `pixels` (H x W x 3, C order) when given; the records of the command's table, the messages.
py::dict Run(const std::vector<std::string>& args, const py::object& pixels, bool keepPlanes, const py::object& only)
{
    cli::Options options = Parse(args);
    // One image of a batch's command line: the batch's other images are other jobs.
    if (!only.is_none())
        options.images = {only.cast<std::string>()};
    if (options.images.size() != 1)
        throw Failure{"ostrana-cli: expected one IMAGE", cli::kExitUsage};
    // The batch names and checks the files of these options; a job here has no batch around it.
    for (int k = 0; k < cli::kFileKinds; ++k) {
        const auto kind = static_cast<cli::FileKind>(k);
        if (!cli::FolderOf(options, kind).empty())
            throw Failure{std::string("ostrana-cli: ") + cli::InfoOf(kind).option +
                              ": not available from Python; run ostrana-cli for the files",
                          cli::kExitUsage};
    }
    // The pixels as they lie when they are bytes; any other type converted to bytes first.
    py::array array;
    cli::JobHooks hooks;
    Taken taken;
    if (!pixels.is_none()) {
        array = py::array::ensure(pixels);
        if (array && !array.dtype().is(py::dtype::of<std::uint8_t>())) {
            // Another type is converted only when every value lies from 0 to 255 (a fraction
            // dropped): a cast would wrap -5 to 251 and make anything of a NaN, and count what
            // the array never held.
            const char kind = array.dtype().kind();
            if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
                throw py::value_error("image: expected an (H, W, 3) array of 0 .. 255");
            if (kind != 'b' && array.size() > 0) {
                const double low = array.attr("min")().cast<double>();
                const double high = array.attr("max")().cast<double>();
                if (!(low >= 0 && high <= 255)) // a NaN fails both
                    throw py::value_error("image: expected an (H, W, 3) array of 0 .. 255");
            }
            array = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>::ensure(pixels);
        }
        if (!array || array.ndim() != 3 || array.shape(2) != 3)
            throw py::value_error("image: expected an (H, W, 3) array of 0 .. 255");
        if (array.shape(0) < 1 || array.shape(1) < 1)
            throw py::value_error("image: expected at least one row and one column");
        if (array.shape(0) > INT_MAX || array.shape(1) > INT_MAX)
            throw py::value_error("image: expected at most " + std::to_string(INT_MAX) + " rows and columns");
        const int width = static_cast<int>(array.shape(1));
        const int height = static_cast<int>(array.shape(0));
        const auto* origin = static_cast<const std::uint8_t*>(array.data());
        const std::ptrdiff_t rowStep = array.strides(0), pixelStep = array.strides(1), sampleStep = array.strides(2);
        // The samples go from the array into the planes in one pass on all cores, as a decoder
        // stores a file's rows.
        hooks.load = [=](const image::DecodeOptions& d, DecodedImage& out) {
            image::LoadResult result;
            if (!image::FitsMachine(width, height)) {
                result.outcome = LoadOutcome::NoMemory;
                result.reason = image::FailReason::TooLarge;
                return result;
            }
            const image::BufferPlanScope plan({d.offscreenImage, d.manualLabels, d.autoLabels});
            if (!image::AllocateDecodedUnfilled(out, width, height)) {
                result.outcome = LoadOutcome::NoMemory;
                result.reason = image::FailReason::NoMemory;
                return result;
            }
            image::StoreImageRgb(out, origin, rowStep, pixelStep, sampleStep);
            result.outcome = LoadOutcome::Loaded;
            return result;
        };
    }
    if (keepPlanes) {
        hooks.read = [&](const DecodedImage& d) {
            taken.width = d.width;
            taken.height = d.height;
            const std::size_t n = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
            taken.rgb.reset(new (std::nothrow) std::uint8_t[3 * n]);
            if (!taken.rgb)
                return false;
            std::uint8_t* rgb = taken.rgb.get();
            parallel::ForChunks(n, std::size_t(1) << 20, [&](std::size_t first, std::size_t end) {
                for (std::size_t i = first; i < end; ++i) {
                    rgb[3 * i] = d.red[i];
                    rgb[3 * i + 1] = d.green[i];
                    rgb[3 * i + 2] = d.blue[i];
                }
            });
            return false; // read_image asks for the pixels alone
        };
    }
    hooks.finished = [&](AnalysisState& state, const records::SummaryRecord& summary) {
        taken.width = state.m_width;
        taken.height = state.m_height;
        const std::string& file = options.images[0];
        taken.summary = records::SummaryLine(file, summary, records::TableFormat::Json);
        taken.regions = records::RegionLines(file, records::RegionsOf(state), records::TableFormat::Json);
        // The measures cost as much as a run's labelling: made when their table is asked for.
        if (options.table == cli::Table::Measures) {
            const measures::PixelScale scale = measures::PixelScaleOf(state);
            taken.measures = records::MeasureLines(file, records::MeasuresOf(state),
                                                   scale.Known() ? scale.Area() : 0, records::TableFormat::Json);
        }
        // The job is done with its map: the array takes it over.
        RegionSet& set = state.ActiveSet();
        if (set.labelMap) {
            taken.labels = std::move(set.labelMap);
        } else { // a mode that labelled nothing may have no map
            const std::size_t n = state.PixelCount();
            taken.labels.reset(new int[n]);
            std::fill(taken.labels.get(), taken.labels.get() + n, -1);
        }
    };

    cli::JobOutput out;
    {
        py::gil_scoped_release unlocked;
        const RunningJob running;
        cli::RunImage(options, options.images[0], out, {}, nullptr, &hooks);
    }
    if (out.status != cli::kExitOk)
        throw Failure{Trimmed(out.messages.text), out.status};

    py::dict result;
    result["records"] = py::bytes(out.records);
    result["messages"] = Trimmed(out.messages.text);
    if (keepPlanes) {
        if (!taken.rgb)
            throw Failure{options.images[0] + ": " + res::kMsgMemoryAllocFailed, cli::kExitFailed};
        std::uint8_t* rgb = taken.rgb.release();
        py::capsule owner(rgb, [](void* p) { delete[] static_cast<std::uint8_t*>(p); });
        result["rgb"] = py::array_t<std::uint8_t>({taken.height, taken.width, 3}, rgb, owner);
    }
    if (taken.labels) {
        static_assert(sizeof(int) == sizeof(std::int32_t));
        int* labels = taken.labels.release();
        py::capsule owner(labels, [](void* p) { delete[] static_cast<int*>(p); });
        result["labels"] = py::array_t<std::int32_t>({taken.height, taken.width}, labels, owner);
        result["summary"] = taken.summary;
        result["regions"] = taken.regions;
        result["measures"] = taken.measures;
    }
    return result;
}

const char* CommandName(cli::Command c)
{
    switch (c) {
    case cli::Command::Auto:
        return "auto";
    case cli::Command::Manual:
        return "manual";
    case cli::Command::Info:
        return "info";
    case cli::Command::Version:
        return "version";
    default:
        return "help";
    }
}

// What ostrana-cli makes of a command line before it reads an image: the command, the images,
// the header line, the warning it gives first and the text of --help or --version.
py::dict Inspect(const std::vector<std::string>& args)
{
    const cli::Options options = Parse(args);
    py::dict d;
    d["command"] = CommandName(options.command);
    d["images"] = options.images;
    d["header"] = py::bytes(options.command == cli::Command::Help || options.command == cli::Command::Version
                                ? std::string()
                                : cli::HeaderLine(options.command, options.table, options.format));
    const std::string warning = cli::LimitsWarning(options);
    d["warning"] = warning.empty() ? std::string() : "ostrana-cli: warning: " + warning;
    d["text"] = options.command == cli::Command::Help      ? std::string(cli::HelpText())
                : options.command == cli::Command::Version ? std::string("ostrana-cli ") + res::kVersion + "\n"
                                                           : std::string();
    return d;
}

std::string SettingsText(const std::string& path)
{
    settings::PanelSettings s = settings::StartValues();
    settings::Error e;
    if (path.empty())
        return settings::WriteText(s);
    if (!settings::ReadFile(path, s, e))
        throw py::value_error("--settings: " + path + ": " + settings::EnglishMessage(e));
    return settings::WriteText(s);
}

void WriteSettings(const std::string& text, const std::string& path)
{
    settings::PanelSettings s = settings::StartValues();
    settings::Error e;
    if (!settings::ParseText(text, s, e))
        throw py::value_error(settings::EnglishMessage(e));
    if (!settings::WriteFile(path, s, e))
        throw py::value_error(path + ": " + settings::EnglishMessage(e));
}

// Large buffers from the heap and kept there after they are freed, as ostrana-cli keeps them
// for its batch: the next image reuses the pages instead of faulting in fresh ones. Off again,
// the allocator's defaults come back and the free memory goes back to the system.
void ReuseMemory(bool on)
{
    if (on) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    } else {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
}

} // namespace

PYBIND11_MODULE(_ostrana, m)
{
    m.doc() = "The native part of the ostrana module: ostrana-cli's jobs run in this process.";
    cli::InstallMessageRouting();
    static py::exception<Failure> failureType(m, "OstranaError", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const Failure& f) {
            py::tuple args = py::make_tuple(f.message, f.status);
            PyErr_SetObject(failureType.ptr(), args.ptr());
        }
    });
    m.attr("version") = res::kVersion;
    m.def("run", &Run, py::arg("args"), py::arg("pixels") = py::none(), py::arg("keep_planes") = false,
          py::arg("image") = py::none(), "Runs one ostrana-cli job: a dict of its records, messages and results.");
    m.def("inspect", &Inspect, py::arg("args"), "What ostrana-cli makes of a command line before any image.");
    m.def("settings_text", &SettingsText, py::arg("path") = std::string(),
          "The settings file's text as written back, or the start values' for no path.");
    m.def("write_settings", &WriteSettings, py::arg("text"), py::arg("path"));
    m.def("share_cores", &ShareCores, py::arg("jobs"),
          "Jobs that run at once on this process's cores (as ostrana-cli --jobs), each taking its part of them.");
    m.def("cores_per_job", &parallel::Cores, "The cores one job of this process takes.");
    m.def("reuse_memory", &ReuseMemory, py::arg("on") = true,
          "Large buffers kept in the process after they are freed, for the next image (as ostrana-cli's batch).");
}
