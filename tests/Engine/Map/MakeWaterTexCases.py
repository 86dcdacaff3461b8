#!/usr/bin/env python3
"""Writes WaterTexCases.inc: texels of the water's generated textures,
computed here from their defining formulas in double precision."""
import math

def fresnel(level, i):
    w = max(256 >> level, 1)
    return math.floor(255 / (1 + i / w) ** 8)

def highlight(level, i, j):
    n = 256 >> level
    r = math.sqrt((i / n - 0.5) ** 2 + (j / n - 0.5) ** 2)
    v = (1 - r * 1.6666666) ** 8 * 255
    return math.floor(min(max(v, 0), 255))

def bump(level, i, j):
    n = 256 >> level
    k = 0.75 ** level
    d, c = i / n - 0.5, j / n - 0.5
    a1, a2, a3, a4 = (0.85 * c - d) * 150, (0.85 * d - c) * 80, (c + d) * 140, (c + d) * 55
    du = k * (24 * math.cos(a3) + 32 * math.cos(a2) + 24 * math.cos(a1) + 32 * math.cos(a4))
    dv = k * (24 * math.sin(a3) + 32 * math.sin(a2) + 24 * math.sin(a1) + 32 * math.sin(a4))
    return math.floor(du + 0.5), math.floor(dv + 0.5)

out = ["// Written by MakeWaterTexCases.py; do not edit."]
out.append("static const struct { uint32_t level, i, value; } kFresnelCases[] = {")
for level, i in [(0, 0), (0, 1), (0, 37), (0, 128), (0, 255), (1, 0), (1, 64), (1, 127), (3, 5), (8, 0)]:
    out.append(f"    {{{level}, {i}, {fresnel(level, i)}}},")
out.append("};")
out.append("static const struct { uint32_t level, i, j, value; } kHighlightCases[] = {")
for level, i, j in [(0, 128, 128), (0, 100, 128), (0, 128, 90), (0, 60, 200), (0, 0, 0), (0, 140, 150), (2, 32, 32), (2, 20, 40)]:
    out.append(f"    {{{level}, {i}, {j}, {highlight(level, i, j)}}},")
out.append("};")
out.append("static const struct { uint32_t level, i, j; int32_t du, dv; } kBumpCases[] = {")
for level, i, j in [(0, 0, 0), (0, 128, 128), (0, 17, 200), (0, 255, 3), (0, 90, 91), (1, 10, 100), (2, 33, 7), (5, 4, 2)]:
    du, dv = bump(level, i, j)
    out.append(f"    {{{level}, {i}, {j}, {du}, {dv}}},")
out.append("};")
open("WaterTexCases.inc", "w").write("\n".join(out) + "\n")
