// ostrana-cli: the counting of Ostrana from the command line, for batches and scripts.
#include <malloc.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_job.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "core/state/memory.h"
#include "res/strings.h"

namespace {

// Maps the main thread's stack down to this depth at start-up. The stack grows on demand into
// the address space, and when a limit on that space (ulimit -v) has been taken by the heap, a
// growing stack is a crash where an allocation would have failed and been reported. One touch
// of the deepest byte grows the stack's mapping over the whole depth (the kernel extends it to
// any address below it); the pages above it are faulted in only when the stack reaches them.
[[gnu::noinline]] void ReserveStack()
{
    constexpr std::size_t kBytes = 512 * 1024;
    volatile unsigned char depth[kBytes];
    depth[0] = 0;
    (void)depth[0];
}

} // namespace

int main(int argc, char** argv)
{
    ReserveStack();
    // A reader that goes away (`| head -1`) makes a write fail with EPIPE, which the batch
    // reports and stops at, instead of killing the process in the middle of its files.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        cli::Options options;
        std::string error;
        if (!cli::ParseCommandLine(args, options, error)) {
            std::fprintf(stderr, "ostrana-cli: %s\n", error.c_str());
            return cli::kExitUsage;
        }
        errno = 0; // what a failed write of the help or version sets
        switch (options.command) {
        case cli::Command::Help:
            std::fputs(cli::HelpText(), stdout);
            return cli::FlushOrReport(stdout, stderr) ? cli::kExitOk : cli::kExitFailed;
        case cli::Command::Version:
            std::printf("ostrana-cli %s\n", res::kVersion);
            return cli::FlushOrReport(stdout, stderr) ? cli::kExitOk : cli::kExitFailed;
        default:
            break;
        }
        if (const std::string warning = cli::LimitsWarning(options); !warning.empty())
            std::fprintf(stderr, "ostrana-cli: warning: %s\n", warning.c_str());
        // Large buffers from the heap, kept there after they are freed: the next image of a
        // batch reuses the pages instead of faulting in fresh ones.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
        cli::InstallMessageRouting();
        return cli::RunBatch(options, stdout, stderr, memory::AvailableMemoryBytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ostrana-cli: %s\n", e.what());
    } catch (...) {
        std::fputs("ostrana-cli: unexpected failure\n", stderr);
    }
    return cli::kExitFailed;
}
