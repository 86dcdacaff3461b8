#!/usr/bin/env python3
# Writes GrCloudCases.inc: the particles that ball emitters spawn on a
# cloud's first update after srand(seed), worked out here from the C
# runtime's rand() (x 214013 + 2531011, bits 16 to 30) and the spawn rule,
# every operation rounded to single precision. The emitters sit at the
# origin with no speeds and the cloud has no force, so a particle stays
# where it spawned, aged by the time left in the frame. Run from this
# directory.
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


def ball(crt, radius):
    # A point in the ball by rejection (the shape minimum is 0).
    if radius == 0:
        return (0.0, 0.0, 0.0)
    while True:
        v = [uniform(crt, -radius, f(2 * radius)) for _ in range(3)]
        e = f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]))
        if e <= f(radius * radius):
            return tuple(v)


def spawn(crt, radius, mass, life):
    position = ball(crt, radius)
    uniform(crt, mass[0], f(mass[1] - mass[0]))
    lifetime = uniform(crt, life[0], f(life[1] - life[0]))
    rotation = crt.rand() & 15
    return position, lifetime, rotation


def update(crt, emitters, life, dt):
    """emitters: (radius, interval, mass) each, all enabled; spawned from
    the last to the first, accumulators starting at the interval."""
    out = []
    max_life = f(life[0] + f(life[1] - life[0]))
    for radius, interval, mass in reversed(emitters):
        acc = f(interval + dt)
        if acc > max_life:
            raise ValueError('long frames are not covered here')
        while acc >= interval:
            acc = f(acc - interval)
            position, lifetime, rotation = spawn(crt, radius, mass, life)
            out.append((position, acc, lifetime, rotation))
    return out


cases = [
    ('OneBall', 1234, [(2.0, f(0.1), (1.0, 3.0))], (10.0, 20.0), 0.25),
    ('TwoBallsLastFirst', 77, [(1.0, 1.0, (1.0, 1.0)), (5.0, 1.0, (1.0, 1.0))], (10.0, 20.0), 0.5),
]
lines = ['// Made by MakeGrCloudCases.py from the C runtime\'s rand() and the spawn rule; do not edit.']
for name, seed, emitters, life, dt in cases:
    particles = update(Crt(seed), emitters, life, f(dt))
    lines.append('static const GrCloudExpected kGrCloud%s[] = {' % name)
    for position, age, lifetime, rotation in particles:
        lines.append('    {{%s, %s, %s}, %s, %s, %u},' % (literal(position[0]), literal(position[1]),
                                                         literal(position[2]), literal(age), literal(lifetime),
                                                         rotation))
    lines.append('};')

with open('GrCloudCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
