#!/usr/bin/env python3
# Writes SpringCases.inc: runs of critically damped spring steps worked out
# here in single precision from the step rule (w = 2 / T, x = w dt,
# k = 1 / (1 + x + x^2 / 2 + x^3 / 6), c = v - g, t = (u + w c) dt,
# u' = (u - w t) k, v' = g + (c + t) k). Run from this directory.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402


def step(v, g, u, T, dt):
    w = f(2.0 / T)
    x = f(w * dt)
    xx = f(x * x)
    k = f(1.0 / f(f(f(1.0 + x) + f(xx / 2.0)) + f(f(xx * x) / 6.0)))
    c = f(v - g)
    t = f(f(u + f(w * c)) * dt)
    u = f(f(u - f(w * t)) * k)
    v = f(g + f(f(c + t) * k))
    return v, u


# (time, value, goal, velocity, dt, steps)
runs = [
    (1.0, 0.0, 1.0, 0.0, 1.0 / 60, 6),
    (0.25, 3.0, -2.0, 0.5, 0.05, 5),
    (2.0, -1.0, 4.0, -3.0, 0.5, 4),
    (0.1, 1.0, 0.0, 0.0, 2.0, 3),   # a long frame: the step stays damped
    (1.0, 0.5, 0.5, 0.0, 0.1, 2),   # at rest on the goal
]
lines = ['// Made by MakeSpringCases.py from the step rule in single precision; do not edit.',
         'static const struct { float time, value, goal, velocity, dt; uint32_t steps; float out[6][2]; } '
         'kSpringRuns[] = {']
for T, v0, g, u0, dt, n in runs:
    T, v, g, u, dt = f(T), f(v0), f(g), f(u0), f(dt)
    outs = []
    for _ in range(n):
        v, u = step(v, g, u, T, dt)
        outs.append('{%s, %s}' % (literal(v), literal(u)))
    lines.append('    {%s, %s, %s, %s, %s, %u, {%s}},' % (literal(T), literal(f(v0)), literal(g), literal(f(u0)),
                                                         literal(dt), n, ', '.join(outs)))
lines.append('};')

with open('SpringCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
