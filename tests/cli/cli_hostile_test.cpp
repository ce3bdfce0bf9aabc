// ostrana-cli on the hostile files of fixtures/hostile_files.h, all in one batch between two
// good images: each hostile file gets its record or its message (bitmapハンドル取得に失敗しました
// or メモリ確保に失敗しました, with library warnings before it at most), and the good images
// around them keep their records.
#include <fstream>
#include <map>

#include "cli_support.h"
#include "fixtures/hostile_files.h"
#include "res/strings.h"

using namespace clitest;

namespace {

class CliHostile : public CliTest {
protected:
    std::vector<std::string> WriteAll()
    {
        std::vector<fixtures::HostileFile> files = fixtures::HostileHeaders();
        const auto cut = fixtures::CutFiles();
        files.insert(files.end(), cut.begin(), cut.end());
        for (const fixtures::BombFile& bomb : fixtures::DecompressionBombs())
            files.push_back(bomb.file);
        for (const fixtures::CorruptJpeg& corrupt : fixtures::CorruptJpegs())
            files.push_back(corrupt.file);
        std::vector<std::string> paths;
        for (const auto& f : files) {
            paths.push_back(Path(f.name));
            std::ofstream out(paths.back(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        }
        return paths;
    }

    // Each file of the batch once: as a record on standard output or with its message on
    // standard error; the good image's record as when it is given alone.
    void ExpectEachReadOrRefused(const std::vector<std::string>& command)
    {
        const std::vector<std::string> hostile = WriteAll();
        Image img(30, 20, {220, 220, 200});
        img.FillRect(5, 5, 12, 12, {90, 30, 40});
        const std::string good = Write(img, "good.bmp");
        std::vector<std::string> args = command;
        args.push_back(good);
        args.insert(args.end(), hostile.begin(), hostile.end());
        args.push_back(good);
        std::vector<std::string> alone = command;
        alone.push_back(good);
        const CliRun single = RunCli(alone);
        ASSERT_EQ(single.exit, 0) << single.err;
        const std::string goodRecord = Lines(single.out).at(1);

        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exit, 1);
        const auto out = Lines(run.out);
        const auto err = Lines(run.err);
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.front(), Lines(single.out).front());
        EXPECT_EQ(out[1], goodRecord);
        EXPECT_EQ(out.back(), goodRecord);
        std::map<std::string, int> records, refusals;
        for (std::size_t i = 2; i + 1 < out.size(); ++i)
            ++records[out[i].substr(0, out[i].find('\t'))];
        for (const std::string& line : err) {
            const std::size_t colon = line.find(": ");
            ASSERT_NE(colon, std::string::npos) << line;
            const std::string file = line.substr(0, colon);
            const std::string text = line.substr(colon + 2);
            if (text.rfind("warning: ", 0) == 0)
                continue;
            const bool known = text.rfind(res::kMsgBitmapHandleFailed, 0) == 0 ||
                               text == res::kMsgMemoryAllocFailed + std::string(" (") + res::kReasonTooLarge + ")" ||
                               text == res::kMsgMemoryAllocFailed;
            EXPECT_TRUE(known) << line;
            ++refusals[file];
        }
        int read = 0;
        for (const std::string& path : hostile) {
            SCOPED_TRACE(path);
            EXPECT_EQ(records[path] + refusals[path], 1);
            read += records[path];
        }
        // Both kinds occur: some hostile files are still images.
        EXPECT_GT(read, 0);
        EXPECT_GT(refusals.size(), hostile.size() / 2);
    }
};

} // namespace

TEST_F(CliHostile, InfoReadsOrRefusesEachFile) { ExpectEachReadOrRefused({"info"}); }

TEST_F(CliHostile, AutoReadsOrRefusesEachFile)
{
    ExpectEachReadOrRefused({"auto", "--target", "90,30,40", "--table", "summary"});
}
