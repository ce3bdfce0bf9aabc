// Decoding TIFF, PNG and JPEG of 4096 x 4096 into the planes (our decoders: planes, label maps
// and off-screen image) against each library's own plain decode into one buffer of its own
// (on one thread, where our TIFF decoder takes a thread a core), and the TIFF decoder on one
// thread against all.
//
// The files are written once into <temp>/ostrana_formats_bench and kept.
#include <benchmark/benchmark.h>

#include <cstdio> // before jpeglib.h

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/image/decoders.h"
#include "core/image/image_planes.h"

namespace {

// The writers and the decode loops share this side, and the PNG branch of BM_LibraryPlain sizes
// its buffer by it rather than by the file's header. File names don't carry it, so after a change
// the kept files must be deleted.
constexpr int kSide = 4096;

std::string Folder()
{
    const auto folder = std::filesystem::temp_directory_path() / "ostrana_formats_bench";
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Stained cells on a bright background with a little noise, 8 or 16 bits a sample.
std::vector<std::uint16_t> Row(int y, int bits)
{
    std::vector<std::uint16_t> row(static_cast<std::size_t>(kSide) * 3);
    // The seed depends on the row number alone, so any row can be made on its own and comes out
    // the same in each writer. The arithmetic is unsigned and wraps by design.
    std::uint32_t seed = static_cast<std::uint32_t>(y) * 2654435761u + 17;
    for (int x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Blocks of 24 x 24 pixels whose column and row numbers add up to a multiple of 7 are
        // cells. In rows 0 to 23 these are x 0 to 23, 168 to 191 and so on; in rows 24 to 47 the
        // first is x 144 to 167, as 6 + 1 = 7, which gives diagonal bands.
        const bool cell = ((x / 24 + y / 24) % 7) == 0;
        const int base[3] = {cell ? 160 : 225, cell ? 60 : 228, cell ? 150 : 235};
        for (int c = 0; c < 3; ++c) {
            // Each channel takes its own three bits of the seed: 26 to 28, 23 to 25, 20 to 22. The
            // noise is 0 to 7, so the largest value is 235 + 7 = 242 and still fits 8 bits.
            const int v = base[c] + static_cast<int>((seed >> (26 - 3 * c)) & 7);
            // At 16 bits, v * 257 repeats the byte in both halves and the extra noise adds up to
            // 255. The top is 242 * 257 + 255 = 62449, below 65536, so the cast loses nothing.
            row[static_cast<std::size_t>(x) * 3 + c] =
                static_cast<std::uint16_t>(bits == 16 ? v * 257 + static_cast<int>(seed >> 20 & 255) : v);
        }
    }
    return row;
}

// The values travel as benchmark arguments and are cast back. Kinds counts from 0 to
// JpegProgressive, so that one has to stay last and the values without gaps.
enum class Kind { TiffNone, TiffLzw, TiffDeflate16, Png8, Png16, Jpeg, JpegProgressive };

// The name serves both as the file name in Folder and as the label of the run, so it must differ
// for each kind.
const char* Name(Kind k)
{
    switch (k) {
    case Kind::TiffNone:
        return "tiff_none.tif";
    case Kind::TiffLzw:
        return "tiff_lzw.tif";
    case Kind::TiffDeflate16:
        return "tiff_deflate16.tif";
    case Kind::Png8:
        return "png8.png";
    case Kind::Png16:
        return "png16.png";
    case Kind::Jpeg:
        return "baseline.jpg";
    default:
        return "progressive.jpg";
    }
}

void WriteTiff(const std::string& path, std::uint16_t compression, int bits)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Strips are compressed independently of one another, which is what lets them be decoded in
    // parallel. 4096 / 16 gives 256 strips.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // The horizontal predictor stores differences between neighbouring pixels and belongs to the
    // LZW and deflate codecs; uncompressed data has no use for the tag.
    if (compression != COMPRESSION_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kSide) * 3 * (bits / 8));
    for (int y = 0; y < kSide; ++y) {
        const std::vector<std::uint16_t> row = Row(y, bits);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // libtiff takes 16-bit samples in the machine's own byte order, so they are stored as
            // they are, unlike in WritePng.
            if (bits == 16)
                reinterpret_cast<std::uint16_t*>(bytes.data())[i] = row[i];
            else
                bytes[i] = static_cast<std::uint8_t>(row[i]);
        }
        // Rows go in from top to bottom because a compressed strip can only be written in
        // sequence.
        TIFFWriteScanline(tif, bytes.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing also flushes the last strip and writes the directory, without which the file can't
    // be read.
    TIFFClose(tif);
}

void WritePng(const std::string& path, int bits)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kSide) * 3 * (bits / 8));
    for (int y = 0; y < kSide; ++y) {
        const std::vector<std::uint16_t> row = Row(y, bits);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // PNG keeps 16-bit samples with the high byte first on any machine, so the bytes are
            // split by hand: 0xE1F0 is stored as E1, F0.
            if (bits == 16) {
                bytes[2 * i] = static_cast<std::uint8_t>(row[i] >> 8);
                bytes[2 * i + 1] = static_cast<std::uint8_t>(row[i]);
            } else {
                bytes[i] = static_cast<std::uint8_t>(row[i]);
            }
        }
        png_write_row(png, bytes.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::string& path, bool progressive)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so the input fields are set first, and quality
    // and progression come after or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> bytes(static_cast<std::size_t>(kSide) * 3);
    // jpeg_write_scanlines advances next_scanline, which is thus both the loop counter and the
    // number of the row to make.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::vector<std::uint16_t> row = Row(static_cast<int>(cinfo.next_scanline), 8);
        for (std::size_t i = 0; i < row.size(); ++i)
            bytes[i] = static_cast<JSAMPLE>(row[i]);
        JSAMPROW rows[1] = {bytes.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

std::string BenchFile(Kind k)
{
    const std::string path = Folder() + "/" + Name(k);
    // Existence is the only test: a change to Row or to a writer's settings takes effect only once
    // the old file is deleted.
    if (std::filesystem::exists(path))
        return path;
    switch (k) {
    case Kind::TiffNone:
        WriteTiff(path, COMPRESSION_NONE, 8);
        break;
    case Kind::TiffLzw:
        WriteTiff(path, COMPRESSION_LZW, 8);
        break;
    case Kind::TiffDeflate16:
        WriteTiff(path, COMPRESSION_ADOBE_DEFLATE, 16);
        break;
    case Kind::Png8:
        WritePng(path, 8);
        break;
    case Kind::Png16:
        WritePng(path, 16);
        break;
    case Kind::Jpeg:
        WriteJpeg(path, false);
        break;
    case Kind::JpegProgressive:
        WriteJpeg(path, true);
        break;
    }
    return path;
}

bool IsTiff(Kind k)
{
    return k == Kind::TiffNone || k == Kind::TiffLzw || k == Kind::TiffDeflate16;
}
bool IsPng(Kind k)
{
    return k == Kind::Png8 || k == Kind::Png16;
}

void BM_IntoPlanes(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    // The file is made before the loop, so writing it isn't timed.
    const std::string path = BenchFile(kind);
    state.SetLabel(Name(kind));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // A fresh image each time puts the making and freeing of its buffers into the measured
        // time, as BM_LibraryPlain does with its own buffer.
        DecodedImage d;
        const image::LoadResult r = IsTiff(kind)  ? image::DecodeTiff(fd, d, {})
                                    : IsPng(kind) ? image::DecodePng(fd, d, {})
                                                  : image::DecodeJpeg(fd, d, {});
        ::close(fd);
        if (r.reason != image::FailReason::None)
            state.SkipWithError(r.detail.c_str());
        benchmark::DoNotOptimize(d.bitmap.get());
    }
    // Items are pixels, 16 777 216 an iteration, so rates compare across formats and sample
    // depths.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The library alone: the whole image into one buffer of its own, in its own sample format.
void BM_LibraryPlain(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const std::string path = BenchFile(kind);
    state.SetLabel(Name(kind));
    for (auto _ : state) {
        if (IsTiff(kind)) {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            const tmsize_t strip = TIFFStripSize(tif);
            const std::uint32_t strips = TIFFNumberOfStrips(tif);
            // A plain new[] leaves the bytes unset, so no time goes into clearing them. For 8-bit
            // files a strip is 16 * 12288 = 196608 bytes, and 256 of them make the whole image.
            std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[static_cast<std::size_t>(strip) * strips]);
            for (std::uint32_t s = 0; s < strips; ++s)
                TIFFReadEncodedStrip(tif, s, image.get() + static_cast<std::size_t>(strip) * s, strip);
            TIFFClose(tif);
            benchmark::DoNotOptimize(image.get());
        } else if (IsPng(kind)) {
            FILE* file = std::fopen(path.c_str(), "rb");
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            png_init_io(png, file);
            png_read_info(png, info);
            const std::size_t rowBytes = png_get_rowbytes(png, info);
            std::unique_ptr<png_byte[]> image(new png_byte[rowBytes * kSide]);
            // png_read_image wants a pointer for each row; these all point into the one buffer,
            // one row length apart.
            std::vector<png_bytep> rows(kSide);
            for (int y = 0; y < kSide; ++y)
                rows[y] = image.get() + rowBytes * y;
            png_read_image(png, rows.data());
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            benchmark::DoNotOptimize(image.get());
        } else {
            FILE* file = std::fopen(path.c_str(), "rb");
            jpeg_decompress_struct cinfo{};
            jpeg_error_mgr errors{};
            cinfo.err = jpeg_std_error(&errors);
            jpeg_create_decompress(&cinfo);
            jpeg_stdio_src(&cinfo, file);
            jpeg_read_header(&cinfo, TRUE);
            jpeg_start_decompress(&cinfo);
            // The output size and component count are settled by jpeg_start_decompress, so the
            // buffer can't be sized earlier.
            const std::size_t rowBytes =
                static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
            std::unique_ptr<JSAMPLE[]> image(new JSAMPLE[rowBytes * cinfo.output_height]);
            // jpeg_read_scanlines advances output_scanline, which also gives the place of the next
            // row in the buffer.
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = image.get() + rowBytes * cinfo.output_scanline;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
            std::fclose(file);
            benchmark::DoNotOptimize(image.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// What any decoder into the planes pays besides decoding: the six buffers made (label maps
// filled) and every row stored.
void BM_PlanesOnly(benchmark::State& state)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kSide) * 3);
    // One row is converted before the loop and stored for every y, so neither making nor
    // converting the pattern is timed.
    const std::vector<std::uint16_t> pattern = Row(7, 8);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(pattern[i]);
    for (auto _ : state) {
        DecodedImage d;
        image::AllocateDecoded(d, kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            image::StoreRowRgb(d, y, row.data());
        benchmark::DoNotOptimize(d.bitmap.get());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlanesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One multi-strip TIFF (RGB, 8 bits, 256 strips of 16 rows) decoded into the planes on one
// thread against as many as the decoder takes (threads 0: its default, a part a core).
void BM_TiffThreads(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const std::string path = BenchFile(kind);
    const int threads = static_cast<int>(state.range(1));
    state.SetLabel(Name(kind));
    // The setting outlives this function, so it is made before the loop and put back after it.
    image::SetTiffDecoderThreads(threads);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        DecodedImage d;
        const image::LoadResult r = image::DecodeTiff(fd, d, {});
        ::close(fd);
        if (r.reason != image::FailReason::None)
            state.SkipWithError(r.detail.c_str());
        benchmark::DoNotOptimize(d.bitmap.get());
    }
    // Back to the default, or a run with one thread would slow the TIFF kinds of BM_IntoPlanes,
    // which is registered later.
    image::SetTiffDecoderThreads(0);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// Four runs: each of the two kinds with 1 thread and with 0. Wall time is used because the CPU
// time reported by default is that of the main thread and would leave out work done on others.
BENCHMARK(BM_TiffThreads)
    ->ArgsProduct({{static_cast<int>(Kind::TiffNone), static_cast<int>(Kind::TiffLzw)}, {1, 0}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Kinds(benchmark::internal::Benchmark* b)
{
    for (int k = 0; k <= static_cast<int>(Kind::JpegProgressive); ++k)
        b->Arg(k);
    b->ArgName("kind")->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Both take the same list of kinds, so each decoder run has a library run with the same label to
// set it against.
BENCHMARK(BM_IntoPlanes)->Apply(Kinds);
BENCHMARK(BM_LibraryPlain)->Apply(Kinds);

} // namespace

BENCHMARK_MAIN();
