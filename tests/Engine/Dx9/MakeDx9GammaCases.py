#!/usr/bin/env python3
"""Writes Dx9GammaCases.inc: the gamma ramps the device sets for a few
values of the gamma setting (16.16 fixed point), each entry
floor(65535 * (i / 255) ** (65536 / setting)). Run from this folder:
    python3 MakeDx9GammaCases.py > Dx9GammaCases.inc
"""
import math

print("// Written by MakeDx9GammaCases.py.")
print("static const struct {")
print("    uint32_t setting;")
print("    uint16_t ramp[256];")
print("} kGammaCases[] = {")
for setting in (0x8000, 0x10000, 0x18000, 0x20000):
    exponent = 65536 / setting
    ramp = [math.floor(65535 * (i / 255) ** exponent) for i in range(256)]
    print("    {0x%x, {" % setting)
    for row in range(0, 256, 16):
        print("        " + ", ".join(str(v) for v in ramp[row:row + 16]) + ",")
    print("    }},")
print("};")
