#!/usr/bin/env python3
# Writes FrTimeCases.inc: smoothed time steps worked out here from the
# smoothing rule, every operation rounded to single precision. The average
# starts at 0.03 and the carry at 0. Run from this directory.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402


steps = [16, 17, 33, 300, 20, 20, 20, 0, 250, 5]
average, carry = f(0.03), 0.0
lines = ['// Made by MakeFrTimeCases.py from the smoothing rule in single precision; do not edit.',
         'static const struct { uint32_t ms; float smoothed; } kFrTimeSteps[] = {']
for ms in steps:
    raw = f(f(float(ms)) * f(0.001))
    if raw >= 0.25:
        smoothed = f(raw + carry)
        carry = 0.0
    else:
        average = f(average + f(f(raw - average) * 0.125))
        smoothed = f(f(carry * 0.125) + average)
        carry = f(f(carry + raw) - smoothed)
    lines.append('    {%u, %s},' % (ms, literal(smoothed)))
lines.append('};')

with open('FrTimeCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
