#!/usr/bin/env python3
# Expected intensities of the terrain's light, worked out from the rule in
# single precision step by step (SingleFloat.py), with the runtime's
# table-based reciprocal square root estimate transcribed. Writes
# TrnIntensityCases.inc.
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'Support'))
from SingleFloat import f  # noqa: E402

OUT = 'TrnIntensityCases.inc'


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def from_bits(b):
    return struct.unpack('<f', struct.pack('<I', b & 0xffffffff))[0]


def float_bits(v):
    exponent = 127
    while v >= 2.0:
        v *= 0.5
        exponent += 1
    while v < 1.0:
        v *= 2.0
        exponent -= 1
    return (exponent << 23) + int((v - 1.0) * 8388608.0 + 0.5)


RSQRT = []
for i in range(256):
    x = (1.0 + ((i & 0x7F) + 0.5) / 128.0) * (1.0 if i & 0x80 else 0.5)
    RSQRT.append(float_bits(1.0 / math.sqrt(x)) - 0x3F000000)


def rsqrt_estimate(x):
    b = bits(x)
    return from_bits(RSQRT[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000)


def cross(a, b):
    return [f(f(a[1] * b[2]) - f(a[2] * b[1])),
            f(f(a[2] * b[0]) - f(a[0] * b[2])),
            f(f(a[0] * b[1]) - f(a[1] * b[0]))]


def normalise(v):
    s = rsqrt_estimate(f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2])))
    return [f(c * s) for c in v]


def round_even(x):
    return int(round(x))  # Python rounds half to even, as the runtime does


def intensity(h0, up, down, left, right, light):
    cl = [-96.0, 0.0, f(left - h0)]
    cu = [0.0, -96.0, f(up - h0)]
    rc = [-96.0, 0.0, f(h0 - right)]
    ru = [-96.0, -96.0, f(up - right)]
    cd = [0.0, 96.0, f(down - h0)]
    rd = [-96.0, 96.0, f(down - right)]
    faces = [cross(cl, cu), cross(rc, ru), cross(cd, cl), cross(rd, rc)]
    n = [0.0, 0.0, 0.0]
    for face in faces:
        face = normalise(face)
        n = [f(n[k] + face[k]) for k in range(3)]
    n = normalise(n)
    d = f(f(n[0] * light[0]) + f(n[2] * light[2]))
    d = min(max(d, 0.0), 1.0)
    o = f(1.0 - d)
    o2 = f(o * o)
    return round_even(f(f(1.0 - f(o2 * o2)) * 255.0))


def grid_intensity(h, width, height):
    # h[j][i]; neighbours outside the grid are the centre.
    out = [[0] * width for _ in range(height)]
    for j in range(height):
        for i in range(width):
            c = h[j][i]
            out[j][i] = intensity(c, h[j - 1][i] if j > 0 else c, h[j + 1][i] if j + 1 < height else c,
                                  h[j][i - 1] if i > 0 else c, h[j][i + 1] if i + 1 < width else c, LIGHT)
    return out


LIGHT = [f(0.6), 0.0, f(0.8)]


def main():
    rng = random.Random(90)
    lines = ['// Written by MakeTrnIntensityCases.py; do not edit.', '']
    single = [
        (-100, -100, -100, -100, -100, [0.0, 0.0, 1.0]),
        (-100, -100, -100, -100, -100, [1.0, 0.0, 0.0]),
        (0, 0, 0, 0, 0, [f(0.8660254), 0.0, 0.5]),
        (0, 0, 0, -200, 200, [0.6, 0.0, 0.8]),
        (0, 0, 0, 200, -200, [0.6, 0.0, 0.8]),
        (0, 0, 0, 500, -500, [1.0, 0.0, 0.0]),
        (10, -30, 45, 7, -12, [f(0.6), 0.0, f(0.8)]),
        (300, 250, 310, 290, 330, [f(0.2), 0.0, f(0.9797959)]),
    ]
    lines.append('static const struct { float h0, up, down, left, right; float light[3]; int expected; } '
                 'kIntensityCases[] = {')
    for h0, up, down, left, right, light in single:
        light = [f(c) for c in light]
        e = intensity(float(h0), float(up), float(down), float(left), float(right), light)
        lines.append('    {%d, %d, %d, %d, %d, {%r, %r, %r}, %d},' % (h0, up, down, left, right,
                                                                 light[0], light[1], light[2], e))
    lines.append('};')
    lines.append('')
    size = 64
    h = [[float(rng.randrange(-400, 400) if rng.random() < 0.7 else 0) for _ in range(size)] for _ in range(size)]
    whole = grid_intensity(h, size, size)
    lines.append('constexpr float kGridLight[3] = {%r, 0.0f, %r};' % (LIGHT[0], LIGHT[2]))
    lines.append('// Heights row by row, then intensities row by row.')
    lines.append('static const int16_t kGridHeights[64 * 64] = {')
    for j in range(size):
        lines.append('    ' + ', '.join('%d' % v for v in h[j]) + ',')
    lines.append('};')
    lines.append('static const uint8_t kGridIntensity[64 * 64] = {')
    for j in range(size):
        lines.append('    ' + ', '.join('%d' % v for v in whole[j]) + ',')
    lines.append('};')
    x0, y0, x1, y1 = 10, 20, 40, 45
    sub = grid_intensity([row[x0:x1] for row in h[y0:y1]], x1 - x0, y1 - y0)
    lines.append('constexpr uint32_t kRect[4] = {%d, %d, %d, %d};' % (x0, y0, x1, y1))
    lines.append('// The rectangle as a terrain of its own, row by row.')
    lines.append('static const uint8_t kRectAlone[%d] = {' % ((x1 - x0) * (y1 - y0)))
    for row in sub:
        lines.append('    ' + ', '.join('%d' % v for v in row) + ',')
    lines.append('};')
    with open(OUT, 'w') as out:
        out.write('\n'.join(lines) + '\n')


main()
