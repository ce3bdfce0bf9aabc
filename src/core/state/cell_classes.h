#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/state/colorref.h"

// The classes of cells a region may be of: the first is what every recognition gives unless
// another is current. The keys 1 .. 9 choose among them, so there are at most nine.
constexpr int kMaxClasses = 9;

// A class colour that is no colour of its own: the regions of the class are drawn in the fill
// colour of the mode page they were recognised with (the first class's default, so results
// without classes look as they always have).
constexpr COLORREF kFillClassColor = 0xFF000000u;

struct CellClass {
    std::string name; // UTF-8, not empty
    COLORREF color = kFillClassColor;
    friend bool operator==(const CellClass&, const CellClass&) = default;
};

// 陽性 drawn in the fill colour, 陰性 in blue.
std::vector<CellClass> DefaultCellClasses();

// The colour a region of `cls` is drawn in, with `fill` the mode's fill colour; a class out of
// the list is drawn as the first.
COLORREF ClassDrawColor(const std::vector<CellClass>& classes, int cls, COLORREF fill);
