// The English translation file, read as the text it is: a translation must keep what the program
// does with its text (printf conversions, the prompt/tool tip line break, the open dialog's filter
// fields, the menu mnemonic), or the shown text would be wrong however well it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the translation file as raw text, pairs each source with its translation by regular
// expression, and compares what the two contain. ReadMessages does the pairing and undoes the XML
// escapes, so Conversions and Count see plain characters. The first test applies these helpers to
// the real file; the second feeds them fixed strings, so a helper that finds nothing cannot pass
// unnoticed.
const char kTsFile[] = OSTRANA_TEST_DATA "/../../src/res/translations/ostrana_en.ts";

struct Message {
    std::string source;
    std::string translation;
    bool finished = false;
};

std::string Unescape(std::string s)
{
    // "&amp;" must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would turn it into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // The search resumes after the inserted text, so "&amp;amp;" becomes "&amp;" and is not
        // decoded a second time.
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + std::strlen(to)))
            s.replace(at, std::strlen(from), to);
    }
    return s;
}

std::vector<Message> ReadMessages(const std::string& text)
{
    std::vector<Message> messages;
    // [\s\S] lets a text span lines, which a dot would not, and the lazy *? stops at the nearest
    // closing tag that lets the rest match.
    const std::regex message(R"(<message>\s*<source>([\s\S]*?)</source>\s*<translation([^>]*)>([\s\S]*?)</translation>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), message); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        messages.push_back({Unescape(m[1]), Unescape(m[3]), m[2].str().find("unfinished") == std::string::npos});
    }
    return messages;
}

// Returns each conversion whole and in order, so "%5.2f" against "%5.1f" counts as a difference.
std::vector<std::string> Conversions(const std::string& s)
{
    std::vector<std::string> found;
    const std::regex conversion(R"(%[-+ #0]*[0-9]*(?:\.[0-9]+)?[diouxXcsfeEgG])");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

long Count(const std::string& s, char c) { return std::count(s.begin(), s.end(), c); }

TEST(TranslationsTest, EnglishKeepsWhatTheProgramReadsInEachText)
{
    std::ifstream in(kTsFile, std::ios::binary);
    ASSERT_TRUE(in) << kTsFile;
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<Message> messages = ReadMessages(text.str());
    // Without this, a pattern that matched nothing would leave the loop empty and the test
    // passing.
    ASSERT_FALSE(messages.empty());
    for (const Message& m : messages) {
        if (!m.finished)
            continue; // shown in Japanese until translated
        SCOPED_TRACE(m.source);
        EXPECT_FALSE(m.translation.empty());
        // Order matters as well as content, because printf takes its arguments by position.
        EXPECT_EQ(Conversions(m.translation), Conversions(m.source));
        EXPECT_EQ(Count(m.translation, '\n'), Count(m.source, '\n'));
        EXPECT_EQ(Count(m.translation, '|'), Count(m.source, '|'));
        EXPECT_EQ(Count(m.translation, '&'), Count(m.source, '&'));
    }
}

TEST(TranslationsTest, TheCheckSeesAConversionChangedOrLost)
{
    EXPECT_EQ(Conversions("ページ %d / %d"), (std::vector<std::string>{"%d", "%d"}));
    EXPECT_EQ(Conversions("%s には %d ページ"), (std::vector<std::string>{"%s", "%d"}));
    EXPECT_TRUE(Conversions("マスク割合(%)").empty());
    EXPECT_NE(Conversions("%d of %s"), Conversions("%s of %d"));
    const std::vector<Message> read = ReadMessages(
        "<message>\n  <source>a &amp; b</source>\n  <translation type=\"unfinished\"></translation>\n</message>"
        "<message><source>x</source><translation>&lt;y&gt;</translation></message>");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].source, "a & b");
    EXPECT_FALSE(read[0].finished);
    EXPECT_EQ(read[1].translation, "<y>");
    EXPECT_TRUE(read[1].finished);
}

} // namespace
