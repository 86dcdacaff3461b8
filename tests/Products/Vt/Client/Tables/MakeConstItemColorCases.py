#!/usr/bin/env python3
"""Expected results of dye mixing for ConstItemColorTest.cpp.

Runs the mixing rule with every floating-point step rounded to single
precision (as the client computes it) and prints the table rows: the input
tint entries, the mixed entry and its five tint parameters as float bits.
The HSL conversions use the single-precision values of the decimals
0.333333 and 0.666666 for the hue sectors, as the colour module does.
"""
import struct


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


THIRD = f(0.333333)
TWO_THIRDS = f(0.666666)
SIXTH = f(1.0 / 6.0)


def channel(p, q, t):
    if t < 0:
        t = f(t + 1)
    if t > 1:
        t = f(t - 1)
    if f(6 * t) < 1:
        v = f(p + f(f(f(q - p) * 6) * t))
    elif f(2 * t) < 1:
        v = q
    elif f(3 * t) < 2:
        v = f(p + f(f(f(q - p) * f(TWO_THIRDS - t)) * 6))
    else:
        v = p
    return min(max(v, 0.0), 1.0)


def hsl_to_rgb(h, s, l):
    if s == 0:
        return l, l, l
    q = f(l * f(1 + s)) if l < 0.5 else f(f(l + s) - f(l * s))
    p = f(f(2 * l) - q)
    return channel(p, q, f(h + THIRD)), channel(p, q, h), channel(p, q, f(h - THIRD))


def rgb_to_hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    l = f(f(mx + mn) * 0.5)
    d = f(mx - mn)
    if d == 0:
        return 0.0, 0.0, l
    s = f(d / f(f(2 - mx) - mn)) if l >= 0.5 else f(d / f(mx + mn))
    half = f(d * 0.5)
    dr = f(f(half + f(f(mx - r) * SIXTH)) / d)
    dg = f(f(half + f(f(mx - g) * SIXTH)) / d)
    db = f(f(half + f(f(mx - b) * SIXTH)) / d)
    if r == mx:
        h = f(db - dg)
    elif g == mx:
        h = f(f(THIRD + dr) - db)
    else:
        h = f(f(TWO_THIRDS + dg) - dr)
    if h < 0:
        h = f(h + 1)
    if h > 1:
        h = f(h - 1)
    return h, s, l


def to_byte(x):
    if not x > 0:
        return 0
    if x >= 255:
        return 255
    return min(max(round(x), 0), 255)  # round() rounds half to even


def mix(entries):
    n = len(entries)
    rgb = []
    for e in entries:
        s = min(f(e[3] / 64.0), 1.0)
        r, g, b = hsl_to_rgb(f(e[2] / 255.0), s, f(f(e[4] / 510.0) + 0.25))
        rgb.append([to_byte(f(c * 255)) for c in (r, g, b)])
    avg = [255 - sum(255 - c[k] for c in rgb) // n for k in range(3)]
    h, s, l = rgb_to_hsl(*(f(c / 255.0) for c in avg))
    return [
        sum(e[0] for e in entries) // n,
        min(10 + sum(e[1] for e in entries) // n, 255),
        to_byte(f(h * 255)),
        to_byte(f(f(s + f(0.1)) * 63.75)),
        to_byte(f(l * 255)),
    ]


def tint(e):
    pi = f(3.14159265)
    return [f((e[0] - 128) / 255.0), f(e[1] / 64.0), f(f(e[2] * pi) / 128.0), f(e[3] / 64.0), f(e[4] / 128.0)]


CASES = [
    [[128, 64, 0, 64, 128]],
    [[120, 40, 36, 48, 108]],
    [[200, 30, 170, 90, 200], [10, 250, 85, 20, 40]],
    [[128, 64, 0, 64, 128], [128, 64, 85, 64, 128], [128, 64, 170, 64, 128]],
    [[0, 255, 255, 255, 255], [255, 255, 12, 33, 0], [77, 1, 140, 64, 64], [130, 128, 220, 10, 250]],
]

for entries in CASES:
    m = mix(entries)
    t = tint(m)
    ins = ", ".join("{%s}" % ", ".join(str(v) for v in e) for e in entries)
    print("    {%d, {%s}, {%s}, {%s}}," % (len(entries), ins, ", ".join(map(str, m)),
                                          ", ".join("0x%08x" % bits(x) for x in t)))
