#pragma once
#include <cstdint>

// The cells of a grid on the ground plane (x, y) that the current view
// volume can touch: as one rectangle of cells (min column, min row, max
// column, max row; the maxima one past the last cell) and, when asked, one
// run of columns per row, as seen from above. A graphics device must exist.

// cellSize: x and y, both positive. rows: first and end of the rows that
// spans covers, entry r - first for row r; rows outside the rectangle get
// (0, 0). Without spans the row range must be empty and rect given. The
// result is rect (filled), or null when none was given.
int32_t* GrCullGrid(const float cellSize[2], const int32_t rows[2], int32_t (*spans)[2], int32_t rect[4]);
