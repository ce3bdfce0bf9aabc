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
// A label map as a one-sample TIFF of unsigned integers (min-is-black, uncompressed): 0 for
// the background, k + 1 for the pixels labelled k in 0 .. count-1; 16 bits a sample for up to
// 65535 regions, 32 beyond. A known pixel size (micrometres, > 0) goes into the resolution in
// pixels per centimetre.
bool WriteLabelTiffFile(const std::string& path, const int* labels, int width, int height, int count,
                        double pixelWidthUm, double pixelHeightUm, std::string& error);

// Text (GeoJSON, tables) written the same way: beside the target, then put in its place.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error);

} // namespace image
