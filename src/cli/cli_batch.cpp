#include "cli/cli_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/cli_job.h"
#include "cli/cli_memory_need.h"
#include "core/state/parallel.h"
#include "cli/cli_output.h"
#include "cli/cli_output_guard.h"
#include "res/strings.h"

namespace cli {
namespace {

struct Slot {
    JobOutput output;
    bool done = false;
    bool outOfMemory = false; // the standard library ran out of memory: said when written
};

bool WriteAll(std::FILE* f, const std::string& s)
{
    return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

} // namespace

void ReportWriteError(std::FILE* err, int error)
{
    std::fputs("ostrana-cli: standard output: write error", err);
    if (error != 0) {
        std::fputs(": ", err);
        std::fputs(std::strerror(error), err);
    }
    std::fputs("\n", err);
}

bool FlushOrReport(std::FILE* out, std::FILE* err)
{
    if (std::fflush(out) == 0 && !std::ferror(out))
        return true;
    ReportWriteError(err, errno);
    return false;
}

int CoreCount() { return parallel::ProcessCores(); }

int RunBatch(const Options& o, std::FILE* out, std::FILE* err, std::uint64_t memoryBytes)
{
    const std::size_t count = o.images.size();
    std::size_t jobs = static_cast<std::size_t>(o.jobs > 0 ? o.jobs : CoreCount());
    jobs = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(count, 1));
    // The jobs share the cores: each image's decoding and run takes its part of them.
    parallel::SetJobsAtOnce(static_cast<int>(jobs));

    // The first failure's reason, said once at the end. Standard output closed by its reader
    // (`| head`): no record can be written any more, so the images not yet begun are not
    // processed.
    int writeError = 0;
    bool writeFailed = false;
    std::atomic<bool> stop{false};
    const auto write = [&](const std::string& text) {
        errno = 0;
        const bool ok = WriteAll(out, text) && std::fflush(out) == 0;
        if (!ok && !writeFailed)
            writeError = errno;
        if (!ok && errno == EPIPE)
            stop.store(true);
        writeFailed |= !ok;
    };
    write(HeaderLine(o.command, o.table, o.format));
    int status = kExitOk;
    std::vector<std::string> inputs = o.images;
    if (!o.settingsFile.empty())
        inputs.push_back(o.settingsFile);
    if (!o.regionsFrom.empty())
        inputs.push_back(o.regionsFrom);
    OutputGuard guard(inputs);
    // Each image's name as its messages write it.
    std::vector<std::string> shownNames(count);
    for (std::size_t i = 0; i < count; ++i)
        shownNames[i] = Printable(o.images[i]);

    std::vector<Slot> slots(count);
    // Each image's files besides its records (overlay, label image, ROIs, GeoJSON); an image
    // whose file an earlier one takes gets none and fails, so that none silently replaces
    // another.
    std::vector<ImageFiles> files(count);
    std::vector<ImageFiles> takenBy(count);
    for (int k = 0; k < kFileKinds; ++k) {
        const auto kind = static_cast<FileKind>(k);
        const std::string& dir = FolderOf(o, kind);
        if (dir.empty())
            continue;
        ::mkdir(dir.c_str(), 0777); // an existing folder is fine; other failures show at the write
        std::map<std::string, std::size_t> taken;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string file = FilePathOf(o, kind, o.images[i]);
            if (const auto [at, fresh] = taken.emplace(file, i); fresh)
                files[i][static_cast<std::size_t>(k)] = file;
            else
                takenBy[i][static_cast<std::size_t>(k)] = o.images[at->second];
        }
    }
    std::mutex mutex;
    std::condition_variable doneCv;
    MemoryGate gate(memoryBytes);
    std::atomic<std::size_t> next{0};

    const auto runOne = [&](std::size_t i) {
        std::uint64_t bytes = 0;
        if (jobs > 1) {
            try {
                bytes = EstimateImageBytes(o, o.images[i]);
            } catch (...) {
            }
        }
        gate.Enter(i, bytes); // every index passes the gate, or the later ones would wait forever
        try {
            if (!stop.load())
                RunImage(o, o.images[i], slots[i].output, files[i], &guard);
            for (int k = 0; k < kFileKinds && !stop.load(); ++k) {
                const std::string& other = takenBy[i][static_cast<std::size_t>(k)];
                if (other.empty())
                    continue;
                const auto kind = static_cast<FileKind>(k);
                slots[i].output.messages.text += shownNames[i] + ": " + InfoOf(kind).option + ": " +
                                                 Printable(FilePathOf(o, kind, o.images[i])) + " is already " +
                                                 InfoOf(kind).what + " of " + Printable(other) + "; not written\n";
                slots[i].output.status = std::max(slots[i].output.status, static_cast<int>(kExitFailed));
            }
        } catch (...) {
            // Out of memory inside the standard library: this image fails, the rest goes on.
            // It says only that (what it said so far may be cut short), and nothing may be
            // allocated here: the writer says it.
            slots[i].output.records.clear();
            slots[i].output.messages.text.clear();
            slots[i].outOfMemory = true;
            slots[i].output.status = kExitFailed;
        }
        gate.Leave(bytes);
        {
            const std::lock_guard lock(mutex);
            slots[i].done = true;
        }
        doneCv.notify_all();
    };
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            runOne(i);
    };
    // Each image's messages and records, in the order of the arguments, as soon as they are in.
    const auto emit = [&](std::size_t i) {
        {
            std::unique_lock lock(mutex);
            doneCv.wait(lock, [&] { return slots[i].done; });
        }
        JobOutput& r = slots[i].output;
        WriteAll(err, r.messages.text);
        if (slots[i].outOfMemory) {
            std::fputs(shownNames[i].c_str(), err);
            std::fputs(": ", err);
            std::fputs(res::kMsgMemoryAllocFailed, err);
            std::fputs("\n", err);
        }
        write(r.records);
        status = std::max(status, r.status);
        r = JobOutput{};
    };

    std::vector<std::thread> threads;
    if (jobs > 1) {
        threads.reserve(jobs);
        for (std::size_t t = 0; t < jobs; ++t) {
            try {
                threads.emplace_back(work);
            } catch (...) {
                break; // go on with the threads there are
            }
        }
    }
    if (threads.empty()) {
        for (std::size_t i = 0; i < count && !stop.load(); ++i) {
            runOne(i);
            emit(i);
        }
    } else {
        for (std::size_t i = 0; i < count && !stop.load(); ++i)
            emit(i);
    }
    // After a stop the jobs in work finish (their files complete, no part left behind) and the
    // rest pass without work.
    for (std::thread& t : threads)
        t.join();

    if (stop.load()) {
        std::fputs("ostrana-cli: standard output: broken pipe; the images not yet begun are not processed\n", err);
        status = std::max(status, static_cast<int>(kExitFailed));
    } else if (writeFailed || std::ferror(out)) {
        ReportWriteError(err, writeError);
        status = std::max(status, static_cast<int>(kExitFailed));
    }
    return status;
}

} // namespace cli
