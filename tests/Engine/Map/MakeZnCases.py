#!/usr/bin/env python3
"""Expected figures for the zones tests, computed in 32-bit floats as the
client does (each step rounded to single precision through struct): model
view distances from a bounds record, and the altitudes of the Stripped
altitude codes."""
import math
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def view_distance(second, third):
    size = max(f(2 * f(second)), f(third))
    d = f(f(size * f(5.2083335)) * f(1.3032253))
    return min(d, 16000.0) if d > 3000 else 3000.0


for second, third in [(300, 100), (100, 500), (50, 100), (5000, 0)]:
    print(f"bounds {second} {third}: {view_distance(second, third)!r}")
for code in [0, 32768, 65535]:
    a = f(f(code * f(0.762939453125)) - 25000)
    print(f"altitude code {code}: {a!r} rounded {math.floor(f(a + 0.5))}")
