#pragma once
#include <vector>

#include "platform/mdi_frame.h"

namespace res {
const platform::MenuDef& MainMenu();     // menu 128
const platform::MenuDef& DocumentMenu(); // menu 129
const std::vector<platform::AcceleratorDef>& Accelerators(); // accelerator table 128
const std::vector<platform::ToolButtonDef>& ToolBarButtons(); // toolbar 128
} // namespace res
