// Stand-ins for the TIFF, PNG and JPEG decoders until they are built: every such file is
// refused as of an unknown format. Removed when the library decoders land.
#include "core/image/decoders.h"

namespace image {

LoadResult DecodeTiff(int, DecodedImage&, const DecodeOptions&)
{
    return {LoadOutcome::NotBitmap, FailReason::UnknownFormat, {}};
}
LoadResult DecodePng(int, DecodedImage&, const DecodeOptions&)
{
    return {LoadOutcome::NotBitmap, FailReason::UnknownFormat, {}};
}
LoadResult DecodeJpeg(int, DecodedImage&, const DecodeOptions&)
{
    return {LoadOutcome::NotBitmap, FailReason::UnknownFormat, {}};
}
std::vector<PageInfo> ListTiffPages(int) { return {}; }
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedTiffSize(int, int) { return std::nullopt; }
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedPngSize(int) { return std::nullopt; }
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedJpegSize(int) { return std::nullopt; }

} // namespace image
