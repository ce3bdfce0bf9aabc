// ostrana-cli's command line: the input split into arguments at NUL bytes. The parser either
// accepts, with values inside their ranges, or refuses with one line that has no line end.
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "fuzz/fuzz_input.h"

// Builds the argument list in one pass, parses it once and checks the result on whichever branch
// the parser takes; a failed check traps, so the fuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One argument is open from the start, so back() is valid at the first byte. The bytes a, NUL,
    // NUL, b give "a", "" and "b".
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    // Without this, empty input would give one empty argument and never an empty list. A lone NUL
    // gives two empty arguments, which stay.
    if (args.size() == 1 && args[0].empty())
        args.clear();
    cli::Options options;
    std::string error;
    if (cli::ParseCommandLine(args, options, error)) {
        for (const int v : options.low)
            fuzz::Expect(v >= res::defaults::kLowOffsetMin && v <= res::defaults::kLowOffsetMax);
        for (const int v : options.high)
            fuzz::Expect(v >= res::defaults::kHighOffsetMin && v <= res::defaults::kHighOffsetMax);
        for (const int v : options.fill)
            fuzz::Expect(v >= 0 && v <= 255);
        if (options.target)
            for (const int v : *options.target)
                fuzz::Expect(v >= 0 && v <= 255);
        fuzz::Expect(static_cast<int>(options.area.size()) <= cli::kMaxAreaPoints);
        fuzz::Expect(options.jobs >= 0 && options.minCount >= 0 && options.maxCount >= 0);
        fuzz::Expect(options.decode.page >= 1);
        // Bounds are checked for Fixed only, and low must be strictly below high: 0 and 65535
        // pass, 5 and 5 trap.
        if (options.decode.range16.kind == image::Range16Kind::Fixed)
            fuzz::Expect(options.decode.range16.low >= 0 && options.decode.range16.low < options.decode.range16.high &&
                         options.decode.range16.high <= 65535);
        (void)cli::LimitsWarning(options);
    } else {
        fuzz::Expect(!error.empty());
        fuzz::Expect(error.find('\n') == std::string::npos);
    }
    return 0;
}
