#!/usr/bin/env python3
"""Writes ImgBlendCases.inc: destination and source pixels with what each
blend into an uncompressed format must leave, computed here from the
blending rules alone (a 16-level table, the larger alpha, widening and
narrowing by bit depth)."""
import random

def table(level, v):
    if level < 8:
        return (v * level + 8) // 15
    return v - table(15 - level, v)

def level_of(a):
    return (a * 15 + 128) // 255

def w4(v): return 17 * v
def w5(v): return (v << 3) | (v >> 2)
def w6(v): return (v << 2) | (v >> 4)
def n4(v): return (v - v // 16 + 8) // 16
def n5(v): return (v - v // 32 + 4) // 8
def n6(v): return (v - v // 64 + 2) // 4

def channels(p): return (p >> 24) & 255, (p >> 16) & 255, (p >> 8) & 255, p & 255
def pack(a, r, g, b): return a << 24 | r << 16 | g << 8 | b

def colour(d, s):
    L = level_of(s[0])
    return tuple(table(L, s[i]) + table(15 - L, d[i]) for i in (1, 2, 3))

def pixel(dp, sp):
    d, s = channels(dp), channels(sp)
    return pack(max(d[0], s[0]), *colour(d, s))

def lum(p):
    _, r, g, b = channels(p)
    return (14443 * r + 46649 * g + 4701 * b) >> 16

def from4444(p): return pack(w4(p >> 12 & 15), w4(p >> 8 & 15), w4(p >> 4 & 15), w4(p & 15))
def to4444(p):
    a, r, g, b = channels(p)
    return n4(a) << 12 | n4(r) << 8 | n4(g) << 4 | n4(b)
def from555(p, alpha): return pack(alpha, w5(p >> 10 & 31), w5(p >> 5 & 31), w5(p & 31))
def to555(p):
    _, r, g, b = channels(p)
    return n5(r) << 10 | n5(g) << 5 | n5(b)
def from565(p): return pack(255, w5(p >> 11 & 31), w6(p >> 5 & 63), w5(p & 31))
def to565(p):
    _, r, g, b = channels(p)
    return n5(r) << 11 | n6(g) << 5 | n5(b)
def grey(a, v): return pack(a, v, v, v)
def to_al44(p): return n4(p >> 24) << 4 | n4(lum(p))
def to_al88(p): return lum(p) | (p >> 24) << 8

def rgb(p): return p & 0xffffff

# name, destination bytes, source bytes, rule(destination, source)
RULES = [
    ("A8888", "A8888", 4, 4, pixel),
    ("X8888", "X8888", 4, 4, pixel),
    ("X8888", "A8888", 4, 4, pixel),
    ("A4444", "A4444", 2, 2, lambda d, s: to4444(pixel(from4444(d), from4444(s)))),
    ("A4444", "A8888", 2, 4, lambda d, s: to4444(pixel(from4444(d), s))),
    ("A1555", "A1555", 2, 2, lambda d, s: s if s & 0x8000 else d),
    ("A1555", "A8888", 2, 4, lambda d, s: (lambda o: to555(o) | (0x8000 if o >> 24 >= 128 else 0))(
        pixel(from555(d, 255 if d & 0x8000 else 0), s))),
    ("R888", "A8888", 3, 4, lambda d, s: pack(0, *colour(channels(d), channels(s)))),
    ("R565", "A8888", 2, 4, lambda d, s: to565(pack(0, *colour(channels(from565(d)), channels(s))))),
    ("R555", "A8888", 2, 4, lambda d, s: to555(pack(0, *colour(channels(from555(d, 255)), channels(s))))),
    ("AL88", "AL88", 2, 2, lambda d, s: (table(level_of(s >> 8), s & 255) + table(15 - level_of(s >> 8), d & 255))
        | max(s >> 8, d >> 8) << 8),
    ("AL44", "AL44", 1, 1, lambda d, s: to_al44(pixel(grey(w4(d >> 4), w4(d & 15)), grey(w4(s >> 4), w4(s & 15))))),
    ("AL88", "A8888", 2, 4, lambda d, s: to_al88(pixel(grey(d >> 8, d & 255), s))),
    ("AL44", "A8888", 1, 4, lambda d, s: to_al44(pixel(grey(w4(d >> 4), w4(d & 15)), s))),
    ("AL8", "AL8", 1, 1, lambda d, s: table(level_of(s), s) + table(15 - level_of(s), d)),
    ("AL8", "A8888", 1, 4, lambda d, s: lum(pack(0, *colour(channels(grey(0, d)), channels(s))))),
    ("L8", "A8888", 1, 4, lambda d, s: lum(pack(0, *colour(channels(grey(0, d)), channels(s))))),
    ("A8", "A8", 1, 1, lambda d, s: max(d, s)),
    ("A8", "A8888", 1, 4, lambda d, s: max(d, s >> 24)),
]

def values(rng, size, count):
    top = (1 << (8 * size)) - 1
    fixed = [0, top, 0x80 << (8 * size - 8), 0x7f << (8 * size - 8)]
    return fixed + [rng.randint(0, top) for _ in range(count - len(fixed))]

def main():
    rng = random.Random(39)
    out = ["// Written by MakeImgBlendCases.py; do not edit.",
           "// {destination, source, destination bytes, source bytes, {{destination, source, result}...}}"]
    for dname, sname, db, sb, rule in RULES:
        ds, ss = values(rng, db, 24), values(rng, sb, 24)
        rows = []
        for d, s in zip(ds, ss):
            r = rule(d, s) & ((1 << (8 * db)) - 1)
            rows.append("{0x%x, 0x%x, 0x%x}" % (d, s, r))
        out.append("{%s, %s, %d, %d, {%s}}," % (dname, sname, db, sb, ", ".join(rows)))
    with open("ImgBlendCases.inc", "w") as f:
        f.write("\n".join(out) + "\n")

main()
