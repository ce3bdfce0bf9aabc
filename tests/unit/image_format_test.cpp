// Which decoder a file goes to, from its first bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/image/decoders.h"

namespace {

using image::Format;

// Pairs the opening bytes of a file with the format they must select. BMP is known from two bytes,
// while PNG needs all eight, so a file cut to seven is Unknown.
TEST(SniffFormat, TellsTheFormatsApartByTheirSignatures)
{
    struct Case {
        const char* what;
        std::string bytes;
        Format format;
    };
    // Signatures with zero bytes inside are built with an explicit length: from the bare literal,
    // std::string would stop at the first zero and keep three bytes of "II\x2A\x00" instead of
    // four.
    const Case cases[] = {
        {"BMP", std::string("BM\x36\x00\x00\x00", 6), Format::Bmp},
        {"BMP signature alone", "BM", Format::Bmp},
        {"TIFF, little-endian", std::string("II\x2A\x00\x08\x00\x00\x00", 8), Format::Tiff},
        {"TIFF, big-endian", std::string("MM\x00\x2A\x00\x00\x00\x08", 8), Format::Tiff},
        {"BigTIFF", std::string("II\x2B\x00\x08\x00\x00\x00", 8), Format::Tiff},
        {"TIFF with the wrong byte order mark", std::string("IM\x2A\x00", 4), Format::Unknown},
        {"TIFF, version in the wrong byte", std::string("II\x00\x2A", 4), Format::Unknown},
        {"PNG", std::string("\x89PNG\r\n\x1A\n", 8), Format::Png},
        {"PNG cut to 7 bytes", std::string("\x89PNG\r\n\x1A", 7), Format::Unknown},
        {"PNG with a damaged line end", std::string("\x89PNG\n\n\x1A\n", 8), Format::Unknown},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4), Format::Jpeg},
        {"JPEG start of image alone", std::string("\xFF\xD8", 2), Format::Unknown},
        {"bm in lower case", "bm", Format::Unknown},
        {"one byte", "B", Format::Unknown},
        {"nothing", "", Format::Unknown},
        {"text", "hello, world", Format::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length goes along with the pointer, so the cut rows and the empty one test what
        // happens when fewer bytes exist than a signature needs.
        EXPECT_EQ(image::SniffFormat(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.format);
    }
}

} // namespace
