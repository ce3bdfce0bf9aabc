#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fixture images and a runner that calls the built ostrana-cli as a script would.
namespace clitest {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Image {
    Image(int width, int height, Rgb background = {});
    int width;
    int height;
    std::vector<int> red;
    std::vector<int> green;
    std::vector<int> blue;

    void Set(int x, int y, Rgb c);
    void FillRect(int x0, int y0, int x1, int y1, Rgb c); // inclusive corners
    Rgb At(int x, int y) const;
};

// An uncompressed 24-bit bottom-up BMP, written byte by byte.
bool WriteBmp(const Image& image, const std::string& path);

struct CliRun {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs ostrana-cli with the arguments (argv[1..]) and collects its outputs and exit status.
CliRun RunCli(const std::vector<std::string>& args);
// The same with standard output sent to a file of the caller's choice (out stays empty).
CliRun RunCliTo(const std::vector<std::string>& args, const std::string& stdoutPath);
// The same started by another program that then starts ostrana-cli (prefix[0] is its full
// path; e.g. /usr/bin/prlimit --as=N).
CliRun RunCliUnder(const std::vector<std::string>& prefix, const std::vector<std::string>& args);

// The lines of a text, each without its LF; a text without a final LF gets a last line "<no LF>".
std::vector<std::string> Lines(const std::string& text);

// Joins text pieces (a + chain of "literal" + temporary trips a false -Wrestrict of g++ 12).
template <class... Parts> std::string Cat(const Parts&... parts)
{
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

std::uint64_t Fnv1a64(const std::vector<unsigned char>& bytes);
std::string Hex16(std::uint64_t v);

// A fresh temporary folder per test.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Writes the image as name into the folder and returns its path.
    std::string Write(const Image& image, const std::string& name);
    std::string WriteText(const std::string& text, const std::string& name);

private:
    std::string m_dir;
};

} // namespace clitest
