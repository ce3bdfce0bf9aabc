#pragma once

namespace platform {

// Starts every thread of Qt's global thread pool now and keeps them for the program's life.
// Qt's raster painting hands parts of large fills to that pool and waits for them; a thread
// the pool cannot start later (the address space taken by a large image) would leave the
// painting waiting for ever. Call once, after the QApplication is made.
void StartPaintThreads();

} // namespace platform
