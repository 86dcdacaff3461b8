#!/usr/bin/env python3
# Writes GrFrameTimeCases.inc: the two frame-time graph values of a run of
# frames, worked out here from the smoothing rule with every operation
# rounded to single precision. The frame time is given in 100-ns units; the
# first value is it x 0.0001 (ms), the smoothing takes it x 1e-7 (seconds)
# and the second value is the result x 1000. The average starts at 0.03 and
# the residual at 0. Run from this directory.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402


steps = [160000, 170000, 330000, 5000000, 200000, 200000, 2500000, 0, 90000]
average, residual = f(0.03), 0.0
lines = ['// Made by MakeGrFrameTimeCases.py from the smoothing rule in single precision; do not edit.',
         'static const struct { uint32_t elapsed; float raw; float smoothed; } kGrFrameTimes[] = {']
for elapsed in steps:
    e = f(float(elapsed))
    raw = f(e * f(0.0001))
    x = f(e * f(1e-7))
    if x >= 0.25:
        result = f(residual + x)
        residual = 0.0
    else:
        average = f(average + f(f(x - average) * 0.125))
        result = f(f(residual * 0.125) + average)
        residual = f(residual + f(x - result))
    lines.append('    {%u, %s, %s},' % (elapsed, literal(raw), literal(f(result * 1000.0))))
lines.append('};')

with open('GrFrameTimeCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
