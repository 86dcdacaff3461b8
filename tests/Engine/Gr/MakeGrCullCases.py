#!/usr/bin/python3
"""Writes GrCullCases.inc: random views looking down at the ground, each
with the cells that the ground footprint of its view volume touches in
every row. The footprint is the convex hull (seen from above) of the eye
and the four far corners; a row's cells run from the floor of the least x
to the ceiling of the greatest x of the hull clipped to the row's band.

The camera follows a left-handed look-at: z along the view, x = up cross z,
y = z cross x; far corner (x, y) of the rectangle lies at eye + x X + y Y +
far Z.

Run: /usr/bin/python3 MakeGrCullCases.py > GrCullCases.inc
"""
import math

import numpy as np

rng = np.random.default_rng(20261213)


def look_at(eye, target, up):
    z = target - eye
    z = z / np.linalg.norm(z)
    x = np.cross(up, z)
    x = x / np.linalg.norm(x)
    y = np.cross(z, x)
    return x, y, z


def hull(points):
    """Convex hull of 2-D points, counter-clockwise (monotone chain)."""
    pts = sorted(set(map(tuple, points)))
    if len(pts) < 3:
        return [np.array(p) for p in pts]

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return [np.array(p) for p in lower[:-1] + upper[:-1]]


def clip(poly, y0, y1):
    """The polygon's part with y0 <= y <= y1 (Sutherland-Hodgman)."""
    def side(poly, inside, cut):
        out = []
        for i in range(len(poly)):
            a, b = poly[i - 1], poly[i]
            ia, ib = inside(a), inside(b)
            if ib:
                if not ia:
                    out.append(cut(a, b))
                out.append(b)
            elif ia:
                out.append(cut(a, b))
        return out

    def cut_at(y):
        def f(a, b):
            t = (y - a[1]) / (b[1] - a[1])
            return a + t * (b - a)
        return f

    poly = side(poly, lambda p: p[1] >= y0, cut_at(y0))
    if poly:
        poly = side(poly, lambda p: p[1] <= y1, cut_at(y1))
    return poly


def f32(v):
    return float(np.float32(v))


def case():
    cell = f32(rng.choice([32.0, 64.0, 96.0, 192.0]))
    eye = np.array([rng.uniform(-2000, 2000), rng.uniform(-2000, 2000), rng.uniform(60, 900)])
    # From straight down to 35 degrees below the horizon, any heading.
    pitch = math.radians(rng.uniform(35, 90))
    heading = rng.uniform(0, 2 * math.pi)
    if pitch > math.radians(89.5):
        direction = np.array([0.0, 0.0, -1.0])
        up = np.array([math.cos(heading), math.sin(heading), 0.0])
    else:
        direction = np.array([math.cos(heading) * math.cos(pitch), math.sin(heading) * math.cos(pitch),
                              -math.sin(pitch)])
        up = np.array([0.0, 0.0, 1.0])
    eye = np.array([f32(v) for v in eye])
    target = np.array([f32(v) for v in eye + 100 * direction])
    up = np.array([f32(v) for v in up])
    up = up / np.linalg.norm(up)
    far = f32(rng.uniform(300, 3000))
    half_w = f32(far * rng.uniform(0.3, 1.2))
    half_h = f32(half_w * rng.uniform(0.5, 1.0))
    rect = [-half_w, -half_h, half_w, half_h]
    x, y, z = look_at(eye.astype(np.float64), target.astype(np.float64), up.astype(np.float64))
    corners = [(rect[0], rect[1]), (rect[2], rect[1]), (rect[2], rect[3]), (rect[0], rect[3])]
    points = [eye] + [eye + cx * x + cy * y + far * z for cx, cy in corners]
    ground = [p[:2] for p in points]
    poly = hull(ground)
    min_y = min(p[1] for p in ground)
    max_y = max(p[1] for p in ground)
    first = math.floor(min_y / cell) - 2
    end = math.ceil(max_y / cell) + 2
    rows = []
    for r in range(first, end):
        part = clip(poly, r * cell, (r + 1) * cell)
        if not part:
            rows.append((0, 0, 0))
            continue
        lo = min(p[0] for p in part)
        hi = max(p[0] for p in part)
        rows.append((1, math.floor(lo / cell), math.ceil(hi / cell)))
    return eye, target, up, rect, far, cell, first, end, rows


def main():
    cases = [case() for _ in range(40)]
    out = []
    out.append("// Written by MakeGrCullCases.py: random views looking down, and per row")
    out.append("// the cells that the ground footprint of the view volume touches.")
    out.append("struct CullRow {")
    out.append("    int32_t touched, first, last;  // columns first to last (exclusive)")
    out.append("};")
    out.append("struct CullCase {")
    out.append("    float eye[3], target[3], up[3], rect[4], far, cell;")
    out.append("    int32_t first, end;")
    out.append("    CullRow rows[256];")
    out.append("};")
    out.append("const CullCase kCullCases[] = {")
    for eye, target, up, rect, far, cell, first, end, rows in cases:
        assert end - first <= 256, end - first
        fl = lambda v: repr(f32(v)) + "f"
        out.append("    {{%s}, {%s}, {%s}, {%s}, %s, %s, %d, %d," % (
            ", ".join(fl(v) for v in eye), ", ".join(fl(v) for v in target), ", ".join(fl(v) for v in up),
            ", ".join(fl(v) for v in rect), fl(far), fl(cell), first, end))
        out.append("     {" + ", ".join("{%d, %d, %d}" % r for r in rows) + "}},")
    out.append("};")
    print("\n".join(out))


main()
