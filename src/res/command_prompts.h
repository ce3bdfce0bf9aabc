#pragma once
#include <vector>

#include "platform/mdi_frame.h"

namespace res {

// The status-bar prompt of every menu command, recent files included ("prompt\ntip").
const std::vector<platform::ToolButtonDef>& CommandPrompts();

} // namespace res
