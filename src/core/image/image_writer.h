#pragma once
#include <string>

#include "core/state/pixel_surface.h"

// Writers of a 32-bit image as 8-bit RGB files. Each writes a file beside the target and puts it
// in the target's place only once it is whole, so a failed write leaves an earlier file as it
// was. False with one line in `error` (no line end) when the file cannot be made or written.
namespace image {

bool WritePngFile(const std::string& path, const PixelSurface& surface, std::string& error);
// Uncompressed, one strip per row group, as libtiff lays it out.
bool WriteTiffFile(const std::string& path, const PixelSurface& surface, std::string& error);

} // namespace image
