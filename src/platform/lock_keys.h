#pragma once
#include "platform/handlers.h"

namespace platform {

// Reads the lock keys from the window system: the X server's named keyboard indicators when the
// application runs on the xcb platform, all off on any other (Wayland gives clients no such
// reading; offscreen has no keyboard).
LockKeys ReadWindowSystemLockKeys();

} // namespace platform
