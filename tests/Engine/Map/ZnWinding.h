#pragma once
#include <cstddef>
#include <vector>

// The winding number of a closed outline {x0, y0, x1, y1, ..., x0, y0}
// about (x, y), counted in doubles apart from the zones' own inside test:
// non-zero inside.
inline int ZnTestWinding(const std::vector<float>& xy, double x, double y) {
    int w = 0;
    for (size_t i = 0; i + 3 < xy.size(); i += 2) {
        const double ax = xy[i], ay = xy[i + 1], bx = xy[i + 2], by = xy[i + 3];
        const double cross = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
        if (ay <= y && by > y && cross > 0)
            ++w;
        else if (ay > y && by <= y && cross < 0)
            --w;
    }
    return w;
}
