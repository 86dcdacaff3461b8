#!/usr/bin/env python3
# Writes GrLightningCases.inc: the bolts that one lightning update fires
# after srand(seed), worked out here from the C runtime's rand() (x 214013
# + 2531011, bits 16 to 30) and the firing and jag rules, every operation
# rounded to single precision. Sources and targets are points (ball shapes
# of radius 0 draw no random numbers). Run from this directory.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402


class Crt:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def uniform(crt, lo, span):
    return f(lo + f(f(span * float(crt.rand())) / 32767.0))


def jag(crt, segments, amplitude):
    points = [[0.0, 0.0] for _ in range(segments + 2)]

    def fill(i, j):
        if j - i < 2:
            return
        m = i + (j - i) // 2
        g = f(float(j - i) / float(segments))
        second = uniform(crt, -1.0, 2.0)
        first = uniform(crt, -1.0, 2.0)
        points[m][0] = f(f(0.5 * f(points[i][0] + points[j][0])) + f(f(amplitude * g) * first))
        points[m][1] = f(f(0.5 * f(points[i][1] + points[j][1])) + f(f(amplitude * g) * second))
        fill(i, m)
        fill(m, j)

    fill(0, segments + 1)
    phase = f(float(crt.rand()) / 32767.0)
    return points, phase


SEED, PERIOD, MASK, TARGETS = 2024, f(0.3), 0b101, 3
LIFE, SEGMENTS, AMPLITUDE, DT = (f(1.0), f(2.0)), 3, f(0.5), f(1.0)

crt = Crt(SEED)
phase = uniform(crt, 0.0, PERIOD)  # when the source is added
phase = f(phase + DT)
bolts = []
while phase > PERIOD:
    phase = f(phase - PERIOD)
    candidates = [t for t in range(TARGETS) if MASK & (1 << t)]
    target = candidates[crt.rand() % len(candidates)]
    lifetime = uniform(crt, LIFE[0], f(LIFE[1] - LIFE[0]))
    points, bolt_phase = jag(crt, SEGMENTS, AMPLITUDE)
    bolts.append((target, lifetime, points, bolt_phase))

lines = ['// Made by MakeGrLightningCases.py from the C runtime\'s rand() and the firing rules; do not edit.',
         'static const uint32_t kGrLightningSeed = %u;' % SEED,
         'static const float kGrLightningPhaseLeft = %s;' % literal(phase),
         'static const GrLightningExpected kGrLightningBolts[] = {']
for target, lifetime, points, bolt_phase in bolts:
    flat = ', '.join('{%s, %s}' % (literal(p[0]), literal(p[1])) for p in points)
    lines.append('    {%u, %s, {%s}, %s},' % (target, literal(lifetime), flat, literal(bolt_phase)))
lines.append('};')

with open('GrLightningCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
