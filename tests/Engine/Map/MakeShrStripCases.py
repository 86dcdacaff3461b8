#!/usr/bin/env python3
# Writes ShrStripCases.inc: the outer and shore vertex positions of shore
# strips, in single precision through numpy, for chains whose outer row
# folds over at sharp bends. Per point i the outer vertex lies at the point
# plus the normal times the width (6/7 of a 128-texel texture); the normal
# sums the left perpendiculars (-dy, dx) of the edges i - c .. i + c - 1
# (c = 1 for a closed chain of fewer than 8 points, else 2; an open chain
# skips edges past its ends) and is made unit length. Each quad's outer
# corners change places when the z component of
# (shore[i+1] - outer[i+1]) x (outer[i] - outer[i+1]) is 0 or more, quads
# taken in order over the vertices as they stand.
import os

import numpy as np

f32 = np.float32
WIDTH = f32(128) * f32(0.85714287)

CHAINS = [
    ('small closed square', True, [(0, 0), (100, 0), (100, 100), (0, 100)]),
    ('sharp open bend', False, [(0, 0), (200, 0), (0, 30), (200, 60)]),
]


def normal(points, closed, i):
    n = len(points)
    c = 1 if closed and n < 8 else 2
    s = np.zeros(2, dtype=f32)
    for j in range(i - c, i + c):
        a, b = j, j + 1
        if closed:
            a %= n
            b %= n
        elif a < 0 or b > n - 1:
            continue
        d = np.array(points[b], dtype=f32) - np.array(points[a], dtype=f32)
        s += np.array([-d[1], d[0]], dtype=f32)
    length = np.sqrt(np.dot(s.astype(np.float64), s.astype(np.float64)))
    return (s / f32(length)).astype(f32) if length > 0 else s


def strip(points, closed, height=10.0):
    n = len(points)
    zs = f32(height - 1)
    zo = f32(zs * f32(0.5))
    verts = []
    quads = []
    last = n - 1 if closed else n - 2

    def pair(i):
        p = np.array(points[i], dtype=f32)
        q = p + normal(points, closed, i) * WIDTH
        verts.append([q[0], q[1], zo])
        verts.append([p[0], p[1], zs])

    for i in range(last + 1):
        quads.append(len(verts))
        pair(i)
        if i == last:
            pair((i + 1) % n)
    for j in quads:
        oa, ob, sb = (np.array(verts[k], dtype=np.float64) for k in (j, j + 2, j + 3))
        z = np.cross(sb - ob, oa - ob)[2]
        if z >= 0:
            verts[j], verts[j + 2] = verts[j + 2], verts[j]
    return verts


def literal(v):
    text = '%.9g' % float(v)
    if '.' not in text and 'e' not in text:
        text += '.0'
    return text + 'f'


def main():
    lines = ['// Made by MakeShrStripCases.py: per chain, the vertices x, y in order.']
    for name, closed, points in CHAINS:
        verts = strip(points, closed)
        pts = ', '.join('{%s, %s}' % (literal(p[0]), literal(p[1])) for p in points)
        vs = ', '.join('{%s, %s}' % (literal(v[0]), literal(v[1])) for v in verts)
        lines.append('{"%s", %s, {%s}, {%s}},' % (name, 'true' if closed else 'false', pts, vs))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ShrStripCases.inc')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
