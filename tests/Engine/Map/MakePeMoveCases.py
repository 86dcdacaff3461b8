#!/usr/bin/env python3
"""Moves into the slanted edge of PeTest's one-cell mesh, worked out apart
from the adapter: the contact on the move's line, cut to integers and put
back one unit when the cut lands beyond the edge; then the slide of what is
left of the move along the edge, rounded and put back likewise. Picks moves
where a put-back is needed and the slide meets nothing more. Writes
PeMoveCases.inc."""

import math

# The cell, anticlockwise: a square of 1000 with two corners cut, so that
# two edges slant: from (1000, 300) to (0, 1000), and from (0, 300) to
# (300, 0), beyond which a cut towards zero lands.
CELL = [(300, 0), (1000, 0), (1000, 300), (0, 1000), (0, 300)]
EDGES = [(1000, 300, 0, 1000), (0, 300, 300, 0)]


def side(px, py, e):
    x0, y0, x1, y1 = e
    s = (px - x0) * (y1 - y0) - (x1 - x0) * (py - y0)
    return (s > 0) - (s < 0)


def inside(px, py):
    for i in range(len(CELL)):
        a, b = CELL[i], CELL[(i + 1) % len(CELL)]
        if side(px, py, (a[0], a[1], b[0], b[1])) > 0:
            return False
    return True


def nudge(e, x, y):
    x0, y0, x1, y1 = e
    ex, ey = x1 - x0, y1 - y0
    if abs(ex) < abs(ey):
        x += 1 if ey <= 0 else -1
    else:
        y += -1 if ex < 0 else 1
    return x, y


def rnd(v):  # to nearest, halves away from zero
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def crosses_other_edge(px, py, tx, ty, edge):
    for i in range(len(CELL)):
        a, b = CELL[i], CELL[(i + 1) % len(CELL)]
        e = (a[0], a[1], b[0], b[1])
        if e == edge:
            continue
        if side(px, py, e) <= 0 and side(tx, ty, e) > 0:
            return True
    return False


def move(sx, sy, dx, dy, EDGE):
    """Records of the slide form, and whether each put-back was needed."""
    if not inside(sx, sy):
        return None
    tx, ty = rnd(sx + dx), rnd(sy + dy)
    if side(tx, ty, EDGE) <= 0 or crosses_other_edge(sx, sy, tx, ty, EDGE):
        return None
    x0, y0, x1, y1 = EDGE
    ddx, ddy = tx - sx, ty - sy
    ex, ey = x1 - x0, y1 - y0
    den = ddx * ey - ddy * ex
    t = ((x0 - sx) * ey - (y0 - sy) * ex) / den
    if not (0 <= t <= 1):
        return None
    cx, cy = int(sx + t * ddx), int(sy + t * ddy)
    contact_nudged = side(cx, cy, EDGE) > 0
    if contact_nudged:
        cx, cy = nudge(EDGE, cx, cy)
    if not inside(cx, cy):
        return None
    rx, ry = tx - cx, ty - cy
    g = (ex * rx + ey * ry) / (ex * ex + ey * ey)
    mx, my = g * ex, g * ey
    gx, gy = rnd(cx + mx), rnd(cy + my)
    slide_nudged = side(gx, gy, EDGE) > 0
    if slide_nudged:
        gx, gy = nudge(EDGE, gx, gy)
    if not inside(gx, gy) or crosses_other_edge(cx, cy, gx, gy, EDGE):
        return None
    return (cx, cy), (gx, gy), contact_nudged, slide_nudged


def main():
    picked = []
    want = {(True, False): 2, (False, True): 2, (True, True): 2}
    # Up into the first edge, down into the second.
    for edge, ys, dys in ((EDGES[0], range(320, 560, 41), range(300, 1300, 29)),
                          (EDGES[1], range(320, 700, 41), range(-1300, -300, 29))):
        for sx in range(100, 900, 37):
            for sy in ys:
                for dx in range(-200, 201, 13):
                    for dy in dys:
                        r = move(sx, sy, dx, dy, edge)
                        if not r:
                            continue
                        key = (r[2], r[3])
                        if want.get(key, 0) > 0:
                            want[key] -= 1
                            picked.append((sx, sy, dx, dy) + r)
    with open("PeMoveCases.inc", "w") as out:
        out.write("// Written by MakePeMoveCases.py: start, move, contact, slide end.\n")
        for sx, sy, dx, dy, c, g, cn, sn in picked:
            out.write("{%d, %d, %d, %d, %d, %d, %d, %d},  // put back: contact %d, slide %d\n"
                      % (sx, sy, dx, dy, c[0], c[1], g[0], g[1], cn, sn))


if __name__ == "__main__":
    main()
