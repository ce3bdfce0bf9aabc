#pragma once
#include <string>

#include "core/state/colorref.h"
#include "core/state/pixel_surface.h"

class AnalysisState;

// The overlays of the image as the window shows them, drawn straight into a 32-bit image
// without any window code: the search area's control points and curve (the view draws them
// with these routines too, so window and ostrana-cli give the same pixels), and the region
// numbers in a small built-in digit font for ostrana-cli (the window draws its numbers in the
// system's sans face).
namespace overlay {

// The part of the target to draw into: left <= x < right, top <= y < bottom.
struct Clip {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
Clip WholeSurface(const PixelSurface& target);

// A one-pixel line from (x0, y0) to (x1, y1), both ends included: one pixel per step along the
// longer axis, the other coordinate rounded from the end with the smaller coordinate along that
// axis (halves toward that end), so a segment gives the same pixels in either direction.
void DrawLine(const PixelSurface& target, const Clip& clip, int x0, int y0, int x1, int y1, COLORREF color);
// A control point's mark: the pixels of the 2r x 2r box from (x - r, y - r) whose centres lie
// within r of (x, y).
void DrawPointMark(const PixelSurface& target, const Clip& clip, int x, int y, int radius, COLORREF color);
// Every control point's mark, then, once the area is closed, one segment per pair of curve
// samples (truncated toward zero), in the area colour.
void DrawSearchArea(const AnalysisState& state, const PixelSurface& target, const Clip& clip);

// The cell of a number: `digits` digits wide at the window's digit advance, a cell high.
int NumberBoxWidth(int digits);
int NumberBoxHeight();
// The number on an opaque box whose top-left corner is (x, y), as the window draws it.
void DrawNumber(const PixelSurface& target, const Clip& clip, int x, int y, int value);
// Every region of the active mode's set, numbered from 1 at its position.
void DrawRegionNumbers(const AnalysisState& state, const PixelSurface& target, const Clip& clip);

} // namespace overlay
