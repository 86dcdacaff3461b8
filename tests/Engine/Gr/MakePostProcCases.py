#!/usr/bin/env python3
# Writes PostProcCases.inc: scripts of post-processing calls and what every
# update must leave behind, worked out here from the manager's rules in
# single precision (springs: w = 2 / T, x = w dt, k = 1 / (1 + x + x^2 / 2
# + x^3 / 6); outputs default + (value - default) x master, the tint
# output moving by (value - output) x master; the master stepped twice
# while effects are on; flags cleared once the master is at most 1/512
# with its goal at most 0). Run from this directory.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from SingleFloat import f, literal  # noqa: E402

OFF = f(1.0 / 512)


def step(v, g, u, T, dt):
    w = f(2.0 / T)
    x = f(w * dt)
    xx = f(x * x)
    k = f(1.0 / f(f(f(1.0 + x) + f(xx / 2.0)) + f(f(xx * x) / 6.0)))
    c = f(v - g)
    t = f(f(u + f(w * c)) * dt)
    return f(g + f(f(c + t) * k)), f(f(u - f(w * t)) * k)


class Spring:
    def __init__(self, n):
        self.time, self.value, self.goal, self.velocity = 1.0, [0.0] * n, [0.0] * n, [0.0] * n

    def step(self, dt):
        for i in range(len(self.value)):
            self.value[i], self.velocity[i] = step(self.value[i], self.goal[i], self.velocity[i], self.time, dt)


def rgb(colour):
    return [f(f((colour >> s) & 0xFF) / f(255.0)) for s in (16, 8, 0)]


class Manager:
    def __init__(self):
        self.master = Spring(1)
        self.flags = 0
        self.bloom = Spring(1)
        self.bloom_default = 0.0
        self.alternate = 0
        self.bloom_out = 0.0
        self.distortion = Spring(3)
        self.phase = 0.0
        self.motion = Spring(2)
        self.motion_default = [0.0, 1.0]
        self.motion_out = [0.0, 1.0]
        self.grade = Spring(2)
        self.grade_default = [0.0, 1.0]
        self.grade_out = [0.0, 1.0]
        self.tint = Spring(3)
        self.tint_default = [1.0, 1.0, 1.0]
        self.tint_out = [1.0, 1.0, 1.0]
        self.mask = 0

    def reset(self):
        self.flags = self.alternate = 0
        self.master.goal[0] = self.master.value[0] = 0.0
        self.bloom_default = 0.0
        self.motion_default = [0.0, 1.0]
        self.grade_default = [0.0, 1.0]
        self.tint_default = [1.0, 1.0, 1.0]

    def fade_in(self, t):
        self.master.goal[0], self.master.time = 1.0, f(t)

    def fade_out(self, t):
        self.master.goal[0] = 0.0
        if t:
            self.master.time = f(t)
        else:
            self.master.value[0] = 0.0

    def set_bloom(self, a):
        if not self.flags & 1:
            self.bloom.value[0] = self.bloom_default
        self.bloom.goal[0] = f(a)
        self.flags |= 1

    def set_distortion(self, a, fr, p):
        if not self.flags & 2:
            self.distortion.value = [0.0, f(fr), f(p)]
            self.phase = 0.0
        self.distortion.goal = [f(a), f(fr), f(p)]
        self.flags |= 2

    def set_vector2(self, b, p):
        self.motion.goal = [f(b), f(p)]
        if not self.flags & 4:
            self.motion.value = list(self.motion.goal)
        self.flags |= 4

    def set_color(self, colour, amount, saturation):
        self.grade.goal = [f(amount), f(saturation)]
        self.tint.goal = rgb(colour)
        if not self.flags & 8:
            self.grade.value = list(self.grade.goal)
            self.tint.value = list(self.tint.goal)
        self.flags |= 8

    def set_bloom_default(self, mode, bloom):
        self.alternate, self.bloom_default = mode, f(bloom)

    def set_color_default(self, colour, amount, saturation):
        self.grade_default = [f(amount), f(saturation)]
        self.tint_default = rgb(colour)

    def update(self, dt):
        dt = f(dt)
        self.mask = 0
        self.master.step(dt)
        m = self.master.value[0]
        if m <= OFF and self.master.goal[0] <= 0:
            self.flags = 0
            self.bloom_out = self.bloom_default
            self.motion_out = list(self.motion_default)
            self.grade_out = list(self.grade_default)
            self.tint_out = list(self.tint_default)
        else:
            self.master.step(dt)
            m = self.master.value[0]
            blend = lambda d, v: f(d + f(f(v - d) * m))  # noqa: E731
            if self.flags & 2:
                self.distortion.step(dt)
                self.phase = f(self.phase + f(self.distortion.value[2] * dt))
            if self.flags & 1:
                self.bloom.step(dt)
                self.bloom_out = blend(self.bloom_default, self.bloom.value[0])
            else:
                self.bloom_out = self.bloom_default
            if self.flags & 4:
                self.motion.step(dt)
                self.motion_out = [blend(d, v) for d, v in zip(self.motion_default, self.motion.value)]
            else:
                self.motion_out = list(self.motion_default)
            if self.flags & 8:
                self.grade.step(dt)
                self.tint.step(dt)
                self.grade_out = [blend(d, v) for d, v in zip(self.grade_default, self.grade.value)]
                self.tint_out = [f(o + f(f(v - o) * m)) for o, v in zip(self.tint_out, self.tint.value)]
            else:
                self.grade_out = list(self.grade_default)
                self.tint_out = list(self.tint_default)
        if self.bloom_out > OFF:
            self.mask |= 1
        if self.motion_out[0] > OFF:
            self.mask |= 4
        if self.grade_out[0] > OFF or self.grade_out[1] < f(0.98):
            self.mask |= 8


# Call codes of the scripts, as the test replays them.
CALLS = ['Reset', 'FadeIn', 'FadeOut', 'SetBloom', 'SetDistortion', 'SetVector2', 'SetColor', 'SetBloomDefault',
         'SetColorDefault', 'Update']

SCRIPTS = {
    # Everything on, then dropped at once: the master's velocity survives
    # the drop, so the first update after it still leaves a small weight.
    'AllEffectsThenDrop': [
        ('FadeIn', 0.5), ('SetBloomDefault', 0, 0.25), ('SetBloom', 2.0), ('SetColor', 0xFF4080C0, 0.5, 0.3),
        ('SetVector2', 0.6, 1.2), ('SetDistortion', 0.1, 3.0, 2.0),
        ('Update', 0.1), ('Update', 0.1), ('SetBloom', 0.5), ('SetColor', 0xFF102030, 0.2, 0.9), ('Update', 0.05),
        ('Update', 0.2), ('FadeOut', 0.0), ('Update', 0.1), ('Update', 0.1), ('Update', 0.1), ('Update', 0.1),
    ],
    # Only the environment's ambient values: nothing to draw.
    'AmbientDefaults': [
        ('SetBloomDefault', 0, 0.0), ('SetColorDefault', 0xFFFFFFFF, 0.0, 1.0), ('Update', 0.016),
        ('FadeIn', 1.0), ('Update', 0.016),
    ],
    # Saturation just under 0.98 still grades; ambient bloom alone blooms.
    'NearlyFullSaturation': [
        ('FadeIn', 0.2), ('SetColor', 0xFF808080, 0.0, 0.97), ('Update', 0.5), ('Update', 0.5),
        ('SetColorDefault', 0xFF000000, 0.0, 0.99), ('SetBloomDefault', 1, 0.01), ('Update', 0.5),
    ],
    # A slow fade-out, then a reset: flags clear once the weight is gone,
    # and the next setter seeds its value again.
    'SlowFadeOutAndReseed': [
        ('FadeIn', 0.1), ('SetBloomDefault', 0, 0.3), ('SetBloom', 1.0), ('SetVector2', 0.4, 1.0),
        ('Update', 0.1), ('Update', 0.1), ('FadeOut', 0.05), ('Update', 0.2), ('Update', 0.2), ('Update', 0.2),
        ('Reset',), ('FadeIn', 1.0), ('SetBloom', 0.8), ('Update', 0.1),
    ],
}


def fl(x):
    return literal(f(x))


def main():
    lines = ['// Made by MakePostProcCases.py from the manager\'s rules in single precision; do not edit.']
    lines.append('enum PostProcCall : uint32_t { ' + ', '.join('kCall%s' % c for c in CALLS) + ' };')
    lines.append('struct PostProcStep { PostProcCall call; uint32_t colour; float a, b, c; };')
    lines.append('struct PostProcExpect { float master; uint32_t flags, mask; float bloom, distortion[3], phase, '
                 'motion[2], grade[2], tint[3]; };')
    for name, script in SCRIPTS.items():
        m = Manager()
        steps, expects = [], []
        for call in script:
            kind, args = call[0], list(call[1:])
            colour = 0
            if kind in ('SetColor', 'SetColorDefault'):
                colour = args.pop(0)
            if kind == 'SetBloomDefault':
                colour = args.pop(0)  # the mode travels in the word field
            floats = (args + [0.0, 0.0, 0.0])[:3]
            steps.append('{kCall%s, 0x%08X, %s, %s, %s}' % (kind, colour, fl(floats[0]), fl(floats[1]),
                                                            fl(floats[2])))
            if kind == 'Reset':
                m.reset()
            elif kind == 'FadeIn':
                m.fade_in(floats[0])
            elif kind == 'FadeOut':
                m.fade_out(floats[0])
            elif kind == 'SetBloom':
                m.set_bloom(floats[0])
            elif kind == 'SetDistortion':
                m.set_distortion(*floats)
            elif kind == 'SetVector2':
                m.set_vector2(floats[0], floats[1])
            elif kind == 'SetColor':
                m.set_color(colour, floats[0], floats[1])
            elif kind == 'SetBloomDefault':
                m.set_bloom_default(colour, floats[0])
            elif kind == 'SetColorDefault':
                m.set_color_default(colour, floats[0], floats[1])
            elif kind == 'Update':
                m.update(floats[0])
                expects.append('{%s, %u, %u, %s, {%s}, %s, {%s}, {%s}, {%s}}' % (
                    fl(m.master.value[0]), m.flags, m.mask, fl(m.bloom_out),
                    ', '.join(fl(x) for x in m.distortion.value), fl(m.phase),
                    ', '.join(fl(x) for x in m.motion_out), ', '.join(fl(x) for x in m.grade_out),
                    ', '.join(fl(x) for x in m.tint_out)))
        lines.append('static const PostProcStep k%sSteps[] = {' % name)
        lines += ['    %s,' % s for s in steps]
        lines.append('};')
        lines.append('static const PostProcExpect k%sExpects[] = {' % name)
        lines += ['    %s,' % e for e in expects]
        lines.append('};')
    with open('PostProcCases.inc', 'w', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')


main()
