#!/usr/bin/env python3
# Writes LocCases.inc: Stripped location codes and the values a bloat gives
# them, the value code in units of 0.99998474 and the angle code in units
# of 0.024543693 (pi / 128), each product taken in single precision.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402

VALUE_STEP = f(0.99998474)
ANGLE_STEP = f(0.024543693)

CASES = [(0, 0), (1, 1), (64, 2), (128, 32768), (255, 65535), (200, 40000), (3, 12345)]

lines = ['// Made by MakeLocCases.py: angle code, value code, angle, value.']
for angle_code, value_code in CASES:
    angle = f(f(angle_code) * ANGLE_STEP)
    value = f(f(value_code) * VALUE_STEP)
    lines.append('{%d, %d, %s, %s},' % (angle_code, value_code, literal(angle), literal(value)))
out = os.path.join(os.path.dirname(__file__), 'LocCases.inc')
with open(out, 'w') as fh:
    fh.write('\n'.join(lines) + '\n')
