/*
 * Checks the text format that stores the panel's settings, in memory and on disk. WriteText and
 * ParseText have to be inverses for the values made by Changed, and StartValues supplies the base
 * that a parse then overwrites key by key. Refused input is checked for its kind, its line and
 * often its whole English message, and must leave the values passed in as they were. The file test
 * runs the same values through WriteFile and ReadFile and tries the size limit from both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/state/settings_file.h"

namespace {

// Settings moved well away from the start values, so that a key lost in writing or reading shows
// up as a difference. Several values sit on the ends of their ranges, such as the offsets -200, 0
// and 200.
settings::PanelSettings Changed()
{
    settings::PanelSettings s = settings::StartValues();
    s.low = {-200, -5, 0};
    s.high = {0, 17, 200};
    s.maxCount = 123456;
    s.minCount = 0;
    // Three points, the fewest an area may have.
    s.area = {{5, 6}, {70, 8}, {40, 55}};
    s.fillManual = {1, 2, 3};
    s.fillAuto = {250, 0, 255};
    s.target = {120, 40, 60};
    s.label = false;
    s.highlight = {9, 8, 7};
    s.range16 = {image::Range16Kind::Fixed, 100, 4000};
    s.mode2.split = mode2::Split::Intensity;
    s.mode2.splitDistance = 17;
    s.mode2.fillHoles = true;
    s.mode2.excludeEdges = true;
    // The names carry Japanese text, a hyphen and a space, and the colours cover both forms a
    // class can take: the fill colour and its own R,G,B.
    s.classes = {{"Ki-67 陽性", MakeColorRef(200, 10, 0)}, {"陰性", kFillClassColor}, {"x y", MakeColorRef(0, 0, 0)}};
    // Counted from zero here, while the file counts from one: this third class is written as
    // current = 3.
    s.currentClass = 2;
    return s;
}

TEST(SettingsFile, WrittenTextReadsBackToTheSameValues)
{
    for (const image::Range16 rule : {image::Range16{image::Range16Kind::Auto},
                                      image::Range16{image::Range16Kind::Full},
                                      image::Range16{image::Range16Kind::Fixed, 0, 65535}}) {
        settings::PanelSettings written = Changed();
        written.range16 = rule;
        // Reading into the start values means that what matches afterwards has come from the text.
        settings::PanelSettings read = settings::StartValues();
        settings::Error error;
        ASSERT_TRUE(settings::ParseText(settings::WriteText(written), read, error))
            << settings::EnglishMessage(error);
        EXPECT_EQ(read, written);
    }
    // No area written as an empty value, read as none.
    settings::PanelSettings none = Changed();
    none.area.clear();
    // This one starts with an area. A key left out keeps the value held, so the area comes back
    // empty only if the writer puts the key down with an empty value.
    settings::PanelSettings read = Changed();
    settings::Error error;
    ASSERT_TRUE(settings::ParseText(settings::WriteText(none), read, error));
    EXPECT_TRUE(read.area.empty());
}

TEST(SettingsFile, KeysLeftOutKeepTheirValuesAndBlanksCommentsAndLineEndsAreIgnored)
{
    settings::PanelSettings s = settings::StartValues();
    settings::Error error;
    // The text opens with a UTF-8 byte order mark, mixes both kinds of line end, has blanks around
    // names and numbers, and ends without a line end.
    ASSERT_TRUE(settings::ParseText("\xEF\xBB\xBF# hand made\r\n[ mode2 ]\r\n  target =  1, 2 ,3  \r\n\r\n"
                                    "; nothing else\n[operation]\narea=10,10 20,10 15,30",
                                    s, error))
        << settings::EnglishMessage(error);
    // Just the two keys given may differ from the start values.
    settings::PanelSettings expected = settings::StartValues();
    expected.target = {1, 2, 3};
    expected.area = {{10, 10}, {20, 10}, {15, 30}};
    EXPECT_EQ(s, expected);
}

TEST(SettingsFile, StartValuesAreThePanelsOwn)
{
    // These numbers matter beyond a new panel: a file that leaves a key out, read into the start
    // values, ends up with them.
    const settings::PanelSettings s = settings::StartValues();
    EXPECT_EQ(s.low, (settings::Rgb{-100, -100, -100}));
    EXPECT_EQ(s.high, (settings::Rgb{100, 100, 100}));
    EXPECT_EQ(s.maxCount, 10000);
    EXPECT_EQ(s.minCount, 10);
    EXPECT_EQ(s.fillManual, (settings::Rgb{255, 0, 0}));
    EXPECT_EQ(s.fillAuto, (settings::Rgb{255, 0, 0}));
    EXPECT_EQ(s.target, (settings::Rgb{0, 0, 0}));
    EXPECT_EQ(s.highlight, (settings::Rgb{0, 255, 0}));
    EXPECT_TRUE(s.label);
    EXPECT_TRUE(s.area.empty());
    EXPECT_EQ(s.range16.kind, image::Range16Kind::Auto);
    EXPECT_EQ(s.classes, DefaultCellClasses());
    EXPECT_EQ(s.currentClass, 0);
}

// The classes' keys: the list as written by hand, the current class checked against the list
// wherever the two keys stand, a shorter list alone taking its first class.
TEST(SettingsFile, ClassKeysReadTheListAndTheCurrentClass)
{
    // One text with the list and the class it must leave; current counts from zero, so current = 3
    // in the text is 2 here.
    struct Case {
        const char* text;
        std::vector<CellClass> classes;
        int current;
    };
    const Case cases[] = {
        {"[classes]\nlist = a:fill;  b b : 1, 2 ,3 ;c:0,0,0\ncurrent = 3",
         {{"a", kFillClassColor}, {"b b", MakeColorRef(1, 2, 3)}, {"c", MakeColorRef(0, 0, 0)}},
         2},
        {"[classes]\ncurrent = 2\nlist = 陽性:fill; 陰性:0,0,255; 不明:9,9,9", {{"陽性", kFillClassColor},
                                                                          {"陰性", MakeColorRef(0, 0, 255)},
                                                                          {"不明", MakeColorRef(9, 9, 9)}},
         1},
        {"[classes]\ncurrent = 2", DefaultCellClasses(), 1},
        {"[classes]\nlist = one:fill", {{"one", kFillClassColor}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        settings::PanelSettings s = settings::StartValues();
        // Not the first class, so that the last case shows the fallback: its list has one class
        // and no current key, and the index has to go back to 0.
        s.currentClass = 1;
        settings::Error error;
        ASSERT_TRUE(settings::ParseText(c.text, s, error)) << settings::EnglishMessage(error);
        EXPECT_EQ(s.classes, c.classes);
        EXPECT_EQ(s.currentClass, c.current);
    }
}

// A text that must be refused. The line counts from one and includes blank and comment lines; a
// null message means that the wording is not compared.
struct BadCase {
    const char* text;
    settings::ErrorKind kind;
    int line;
    const char* message; // EnglishMessage
};

TEST(SettingsFile, BadLinesAreRefusedNamingTheLineAndLeaveTheValuesAlone)
{
    using K = settings::ErrorKind;
    // Builds an area of 500 points, one more than allowed. X runs from 1 and Y is 1, so each point
    // is valid by itself and the number of them is the one thing wrong. The string must outlive
    // the table, which keeps a pointer into it.
    const std::string many = [] {
        std::string s = "[operation]\narea =";
        for (int i = 1; i <= 500; ++i) {
            s += ' ';
            s += std::to_string(i);
            s += ",1";
        }
        return s;
    }();
    const BadCase cases[] = {
        {"[operation]\nlow = -100,-100", K::BadValue, 2,
         "line 2: [operation] low: expected R,G,B with each offset -200 to 0, got \"-100,-100\""},
        {"[operation]\nlow = -100,-100,1", K::BadValue, 2, nullptr},
        {"[operation]\nhigh = 0,0,201", K::BadValue, 2,
         "line 2: [operation] high: expected R,G,B with each offset 0 to 200, got \"0,0,201\""},
        {"[operation]\n\nmax = -1", K::BadValue, 3, nullptr},
        {"[operation]\nmin = 1x", K::BadValue, 2, nullptr},
        {"[operation]\nmin = 99999999999", K::BadValue, 2, nullptr},
        {"[operation]\narea = 0,5", K::BadValue, 2, nullptr},
        {"[operation]\narea = 5,5,5", K::BadValue, 2, nullptr},
        // Two points enclose nothing: an area needs three.
        {"[operation]\narea = 5,5 9,9", K::BadValue, 2,
         "line 2: [operation] area: expected control points \"X,Y X,Y ...\" with X, Y above 0, 3 to 499 of "
         "them (empty: no search area), got \"5,5 9,9\""},
        {many.c_str(), K::BadValue, 2, nullptr},
        {"[mode1]\nfill = 256,0,0", K::BadValue, 2,
         "line 2: [mode1] fill: expected R,G,B with each value 0 to 255, got \"256,0,0\""},
        {"[list]\nlabel = yes", K::BadValue, 2, "line 2: [list] label: expected 0 or 1, got \"yes\""},
        {"[image]\nrange16 = 10,10", K::BadValue, 2, nullptr},
        {"[image]\nrange16 = 0,65536", K::BadValue, 2, nullptr},
        {"[image]\nrange16 = Auto", K::BadValue, 2, nullptr},
        // Pixel sizes whose areas or densities would be no number, and none at all.
        {"[image]\npixel_size = 0", K::BadValue, 2,
         "line 2: [image] pixel_size: expected micrometres a pixel, a number from 0.000001 to 1000000 (empty: the "
         "size the image file states), got \"0\""},
        {"[image]\npixel_size = inf", K::BadValue, 2, nullptr},
        {"[image]\npixel_size = 1e308", K::BadValue, 2, nullptr},
        {"[image]\npixel_size = 1e-308", K::BadValue, 2, nullptr},
        {"[image]\npixel_size = 1000000.5", K::BadValue, 2, nullptr},
        {"[image]\npixel_size = 0.0000009", K::BadValue, 2, nullptr},
        {"[image]\npixel_size = 0x10", K::BadValue, 2, nullptr},
        {"[mode2]\nmask = both", K::BadValue, 2, nullptr},
        {"[mode2]\nchannel = Grey", K::BadValue, 2, nullptr},
        {"[mode2]\nthreshold = 256", K::BadValue, 2, nullptr},
        {"[mode2]\nthreshold = 12.5", K::BadValue, 2, nullptr},
        {"[mode2]\nobjects = grey", K::BadValue, 2, nullptr},
        {"[mode2]\ncircularity = 0.9,0.1", K::BadValue, 2, nullptr},
        {"[mode2]\ncircularity = nan,1", K::BadValue, 2, nullptr},
        {"[mode2]\ncircularity = 0,1e308", K::BadValue, 2, nullptr},
        {"[mode2]\nsplit = watershed", K::BadValue, 2,
         "line 2: [mode2] split: expected none, shape or intensity, got \"watershed\""},
        {"[mode2]\nsplit_distance = 10001", K::BadValue, 2, nullptr},
        {"[mode2]\nsplit_distance = -1", K::BadValue, 2, nullptr},
        {"[mode2]\nfill_holes = 2", K::BadValue, 2, nullptr},
        {"[mode2]\nexclude_edges = yes", K::BadValue, 2, nullptr},
        {"[classes]\nlist = a:fill; a:1,1,1", K::BadValue, 2, nullptr},
        {"[classes]\nlist = a", K::BadValue, 2, nullptr},
        {"[classes]\nlist = :fill", K::BadValue, 2, nullptr},
        {"[classes]\nlist = a:fill;", K::BadValue, 2, nullptr},
        {"[classes]\nlist = a:256,0,0", K::BadValue, 2, nullptr},
        {"[classes]\nlist = a:b:fill", K::BadValue, 2, nullptr},
        {"[classes]\nlist = 1:fill;2:fill;3:fill;4:fill;5:fill;6:fill;7:fill;8:fill;9:fill;10:fill", K::BadValue, 2,
         "line 2: [classes] list: expected NAME:fill or NAME:R,G,B, 1 to 9 of them separated by ';', names "
         "distinct, without ':' or ';', got \"1:fill;2:fill;3:fill;4:fill;5:fill;6:fill;7:fill;8:fill;9:fill;10:fill\""},
        {"[classes]\ncurrent = 0", K::BadValue, 2, nullptr},
        // The list held has three classes; a fourth is none of them.
        {"[classes]\ncurrent = 4", K::BadValue, 2,
         "line 2: [classes] current: expected a whole number 1 to the number of classes listed, got \"4\""},
        {"[classes]\ncurrent = 3\n\nlist = a:fill; b:fill", K::BadValue, 2, nullptr},
        {"low = 0,0,0", K::KeyOutsideSection, 1, "line 1: low: key before any [section]"},
        {"[colours]\n", K::UnknownSection, 1,
         "line 1: [colours]: unknown section; expected operation, mode1, mode2, list, image or classes"},
        {"[mode1]\ntarget = 0,0,0", K::UnknownKey, 2, "line 2: [mode1] target: unknown key"},
        {"[mode2]\nfill = 1,1,1\nfill = 2,2,2", K::DuplicateKey, 3, "line 3: [mode2] fill: given twice"},
        {"[operation]\njust words", K::Malformed, 2,
         "line 2: expected [section], key = value or a comment, got \"just words\""},
        {"[operation\n", K::Malformed, 1, nullptr},
        {"[operation]\n= 5", K::Malformed, 2, nullptr},
        {"; ok\n[list]\nhighlight = 1,2,\xff", K::NotUtf8, 3, "line 3: not UTF-8 text"},
        {"; \xc0\xaf overlong\n", K::NotUtf8, 1, nullptr},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from changed values, so a parse that stored good lines before meeting the bad one
        // would be caught. In the duplicate row the first fill = 1,1,1 is valid, yet the fill
        // colour held must stay 250,0,255.
        settings::PanelSettings s = Changed();
        settings::Error error;
        EXPECT_FALSE(settings::ParseText(c.text, s, error));
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.line, c.line);
        if (c.message) {
            EXPECT_EQ(settings::EnglishMessage(error), c.message);
        }
        EXPECT_EQ(s, Changed());
    }
}

TEST(SettingsFile, FilesAreWrittenAndReadWhole)
{
    // A folder of its own under the system's temporary directory, removed with all its files at
    // the end.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ostrana_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "s.ini").string();
    settings::Error error;
    ASSERT_TRUE(settings::WriteFile(path, Changed(), error));
    settings::PanelSettings read = settings::StartValues();
    ASSERT_TRUE(settings::ReadFile(path, read, error)) << settings::EnglishMessage(error);
    EXPECT_EQ(read, Changed());

    // The values in read are not touched by this failure test; just the kind of error and its
    // wording count. Without a line to name, the message has no line prefix.
    EXPECT_FALSE(settings::ReadFile((dir / "missing.ini").string(), read, error));
    EXPECT_EQ(error.kind, settings::ErrorKind::CannotOpen);
    EXPECT_EQ(settings::EnglishMessage(error), "cannot be opened or read");
    // The parent folders do not exist and writing does not create them, so it reports an error.
    EXPECT_FALSE(settings::WriteFile((dir / "no" / "such" / "folder.ini").string(), Changed(), error));
    EXPECT_EQ(error.kind, settings::ErrorKind::CannotWrite);

    // A written file padded with comment lines up to the largest size a settings file may have
    // reads whole; one byte more is refused as too large, not as unreadable.
    const std::string text = settings::WriteText(Changed());
    // Runs once at exactly the limit and once a byte above it.
    for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
        std::string padded = text;
        // Each pass adds a comment line of up to 79 signs and its line end. The condition leaves
        // room for at least one sign and the line end: with 5 bytes left it adds 4 signs and a
        // line end and is done, with 1 byte left it stops and the resize below fills the gap.
        while (padded.size() + 2 <= settings::kMaxFileBytes) {
            padded.append(std::min<std::size_t>(79, settings::kMaxFileBytes - padded.size() - 1), '#');
            padded += '\n';
        }
        // Fills up with line ends, which read as blank lines. The text stays valid even with the
        // extra byte, so its size is the only ground for refusing it.
        padded.resize(settings::kMaxFileBytes + extra, '\n');
        ASSERT_EQ(padded.size(), settings::kMaxFileBytes + extra);
        const std::string big = (dir / "big.ini").string();
        // Binary mode, because text mode on Windows writes each line end as two bytes and the file
        // would pass the limit.
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(padded.data(), 1, padded.size(), f), padded.size());
        // Closing flushes the buffered bytes; before that the reader could see a shorter file.
        std::fclose(f);
        // Back to the start values, so that a match comes from this file and a refusal can be seen
        // to change nothing.
        read = settings::StartValues();
        const bool ok = settings::ReadFile(big, read, error);
        if (extra == 0) {
            ASSERT_TRUE(ok) << settings::EnglishMessage(error);
            EXPECT_EQ(read, Changed());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.kind, settings::ErrorKind::TooLarge);
            EXPECT_EQ(settings::EnglishMessage(error), "larger than 1 MiB: not a settings file");
            EXPECT_EQ(read, settings::StartValues()) << "a refused file changed the values";
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
