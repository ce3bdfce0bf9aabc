// Replays one fuzz target's inputs as a normal test: its generated seeds and every input that
// once stopped it, kept under tests/data/fuzz/TARGET. The target stops the process on a
// failure, so a returning call is a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const fuzz::Bytes& input)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[std::max<std::size_t>(input.size(), 1)]);
    std::copy(input.begin(), input.end(), copy.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(copy.get(), input.size()), 0);
}

} // namespace

TEST(FuzzReplay, Seeds)
{
    const auto seeds = fuzz::Seeds(OSTRANA_FUZZ_TARGET, OSTRANA_TEST_DATA);
    ASSERT_FALSE(seeds.empty());
    for (const auto& s : seeds)
        Replay(s);
    Replay({});
}

TEST(FuzzReplay, KeptCases)
{
    const std::filesystem::path dir = std::filesystem::path(OSTRANA_TEST_DATA) / "fuzz" / OSTRANA_FUZZ_TARGET;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        GTEST_SKIP() << "no kept cases for " << OSTRANA_FUZZ_TARGET;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        std::ifstream f(e.path(), std::ios::binary);
        Replay(fuzz::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
}
