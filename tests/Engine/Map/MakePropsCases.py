#!/usr/bin/env python3
"""Writes PropsCases.inc: the placement of shipped prop records (up and
forward vectors from the three angle bytes, the scale from its byte),
worked out in double precision from the chunk's quantisers."""
import math

STEP = 2 * math.pi / 256


def placement(b0, b1, b2):
    a0, a1, a2 = b0 * STEP, b1 * STEP, b2 * STEP
    s0, c0 = math.sin(a0), math.cos(a0)
    s1, c1 = math.sin(a1), math.cos(a1)
    s2, c2 = math.sin(a2), math.cos(a2)
    forward = (s2 * c1 - s0 * s1 * c2, c0 * c2, -s1 * s2 - s0 * c1 * c2)
    up = (-c0 * s1, -s0, -c0 * c1)
    return up, forward


def scale(b):
    return 1 / 128 + b * (2 - 1 / 128) / 256


CASES = [(0, 0, 0, 128), (0, 0, 64, 0), (0, 0, 128, 255), (32, 0, 0, 64), (0, 32, 0, 1), (10, 200, 77, 200)]


def f(v):
    text = "%.9g" % v
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


with open("PropsCases.inc", "w") as out:
    out.write("// Made by MakePropsCases.py: angle bytes, scale byte, up, forward, scale.\n")
    for b0, b1, b2, s in CASES:
        up, fw = placement(b0, b1, b2)
        out.write("{{%d, %d, %d}, %d, {%s}, {%s}, %s},\n" % (
            b0, b1, b2, s, ", ".join(f(v) for v in up), ", ".join(f(v) for v in fw), f(scale(s))))
