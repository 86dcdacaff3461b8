#!/usr/bin/env python3
# Writes ShrWaveCases.inc: the shore wave at a phase t in [0, 1), in double
# precision. Rising half: offset sin(t pi) 1.0625 - 1, alpha 0.4 (2t)^8 + 0.5;
# falling half: offset cos((t - 0.5) pi / 2) 1.0625 - 1, alpha
# cos((t - 0.5) pi) 0.9.
import math
import os

PHASES = [0.0, 0.125, 0.25, 0.375, 0.4999, 0.5, 0.625, 0.75, 0.875, 0.999]


def wave(t):
    if t < 0.5:
        return math.sin(t * math.pi) * 1.0625 - 1, 0.4 * (2 * t) ** 8 + 0.5
    return math.cos((t - 0.5) * math.pi / 2) * 1.0625 - 1, math.cos((t - 0.5) * math.pi) * 0.9


def main():
    lines = ['// Made by MakeShrWaveCases.py: phase, offset, alpha.']
    for t in PHASES:
        offset, alpha = wave(t)
        lines.append('{%r, %.9g, %.9g},' % (t, offset, alpha))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ShrWaveCases.inc')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
