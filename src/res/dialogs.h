#pragma once
#include "platform/dialog.h"

// Dialog templates: positions and sizes in dialog units.
namespace res {
const platform::DialogTemplate& AboutDialog(); // dialog 100
} // namespace res
