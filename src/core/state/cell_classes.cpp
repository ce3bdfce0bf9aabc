/*
 * Supplies the starting class list and turns a class index into the colour to draw with.
 */
#include "core/state/cell_classes.h"

std::vector<CellClass> DefaultCellClasses()
{
    return {{"陽性", kFillClassColor}, {"陰性", MakeColorRef(0, 0, 255)}};
}

COLORREF ClassDrawColor(const std::vector<CellClass>& classes, int cls, COLORREF fill)
{
    if (cls < 0 || static_cast<std::size_t>(cls) >= classes.size())
        cls = 0;
    // Tests for an empty list first, since index 0 is out of range there.
    if (classes.empty() || classes[static_cast<std::size_t>(cls)].color == kFillClassColor)
        return fill;
    return classes[static_cast<std::size_t>(cls)].color;
}
