#pragma once
#include <QString>

namespace res {

// A table text (UTF-8, the program's Japanese) as the window program shows it: its translation
// in the language installed, or the text itself while no translation holds it.
QString Tr(const char* text);

} // namespace res
