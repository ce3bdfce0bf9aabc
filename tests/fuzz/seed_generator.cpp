// Writes the seed corpus of every fuzz target: seed_generator TESTDATA OUTDIR writes
// OUTDIR/TARGET/seed-N for each target.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TESTDATA OUTDIR\n", argv[0]);
        return 2;
    }
    for (const std::string& target : fuzz::TargetNames()) {
        const std::filesystem::path dir = std::filesystem::path(argv[2]) / target;
        std::filesystem::create_directories(dir);
        const auto seeds = fuzz::Seeds(target, argv[1]);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream f(dir / ("seed-" + std::to_string(i)), std::ios::binary);
            f.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        }
    }
    return 0;
}
