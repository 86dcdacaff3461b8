#pragma once

// Rectangles as {x0, y0, x1, y1} with x0 <= x1 and y0 <= y1; anything else
// is a bug in the caller (assertion).

// 1 when the rect is taller than it is wide.
int RectIsTallerThanWide(const float rect[4]);
