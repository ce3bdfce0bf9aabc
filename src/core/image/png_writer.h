#pragma once
#include <string>

#include "core/state/pixel_surface.h"

namespace image {

// Writes the surface as an 8-bit RGB PNG. False with one line in `error` (no line end) when
// the file cannot be made or written; a file cut short is removed.
bool WritePngFile(const std::string& path, const PixelSurface& surface, std::string& error);

} // namespace image
