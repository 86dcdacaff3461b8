#!/usr/bin/env python3
"""Writes MdlImpostorQuadCases.inc: the impostor quad's corners for a few
bounds boxes, worked out in double precision from the picture camera's
look-at (camera at (D * 0.9659258, 0, -205.4) aiming at (0, 0, -76), up -z):
each box corner is taken into camera space, projected onto the plane at the
farthest corner's depth, and the quad spans the projected extents scaled
back to the distance D * 0.9659258."""
import math
import sys

CASES = [  # a, b, c, impostor distance
    (36.0, 72.0, 0.0, 400.0),
    (100.0, 0.0, 20.0, 900.0),
    (50.0, 300.0, 0.0, 1250.0),
]


def sub(p, q):
    return [p[i] - q[i] for i in range(3)]


def dot(p, q):
    return sum(p[i] * q[i] for i in range(3))


def cross(p, q):
    return [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]]


def unit(p):
    n = math.sqrt(dot(p, p))
    return [x / n for x in p]


def quad(a, b, c, d):
    eye = [d * 0.9659258, 0.0, -205.4]
    f = unit(sub([0.0, 0.0, -76.0], eye))
    s = unit(cross([0.0, 0.0, -1.0], f))
    u = unit(cross(f, s))
    corners = []
    for x in (-a, a):
        for y in (-a, a):
            for z in (-c, -b):
                q = sub([x, y, z], eye)
                corners.append((dot(s, q), dot(u, q), dot(f, q)))
    depth = max(p[2] for p in corners)
    xs = [p[0] * depth / p[2] for p in corners]
    ys = [p[1] * depth / p[2] for p in corners]
    k = d * 0.9659258 / depth
    x0, x1 = k * min(xs), k * max(xs)
    t = (k * max(ys) - k * min(ys)) / 2
    h = (-c - b) / 2
    return depth, [(x0, h - t, 1, 1), (x1, h - t, 0, 1), (x0, h + t, 1, 0), (x1, h + t, 0, 0)]


def main():
    out = ["// Written by MakeImpostorQuadCases.py: {a, b, c, distance, depth, {x, z, u, v} x 4}."]
    for a, b, c, d in CASES:
        depth, vs = quad(a, b, c, d)
        corners = ", ".join("{%.6ff, %.6ff, %.1ff, %.1ff}" % v for v in vs)
        out.append("{%.1ff, %.1ff, %.1ff, %.1ff, %.6ff, {%s}}," % (a, b, c, d, depth, corners))
    text = "\n".join(out) + "\n"
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


main()
