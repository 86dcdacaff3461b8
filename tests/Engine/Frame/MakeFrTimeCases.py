#!/usr/bin/env python3
# Writes FrTimeCases.inc: smoothed time steps worked out here from the
# smoothing rule, every operation rounded to single precision. The average
# starts at 0.03 and the carry at 0. Run from this directory.
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def literal(x):
    # The shortest decimal that names the same single-precision value.
    for digits in range(1, 10):
        text = '%.*g' % (digits, x)
        if f(float(text)) == x:
            return text + 'f'
    raise ValueError(x)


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
