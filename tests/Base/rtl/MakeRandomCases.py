#!/usr/bin/env python3
# Writes RandomCases.inc: sequences of the two generators and values derived
# from them, worked out here from the generators' arithmetic. Run from this
# directory.
import struct

M32 = 0xffffffff
MODULUS = 0x7fffffff


def mwc(seed1, seed2, count):
    # Non-zero seeds only: the defaults for zero are the implementation's.
    s1, s2, out = seed1, seed2, []
    for _ in range(count):
        s2 = 36969 * (s2 & 0xffff) + (s2 >> 16)
        s1 = 18000 * (s1 & 0xffff) + (s1 >> 16)
        assert s1 and s2
        out.append(((s2 << 16) + s1) & M32)
    return out


def minstd_step(state):
    state = (48271 * state - (state // 44488) * MODULUS) & M32
    if state > 0x7fffffff:
        state = (state + 0x80000000) & M32
    assert state
    return state


def minstd(seed, count):
    out, state = [], seed
    for _ in range(count):
        state = minstd_step(state)
        out.append(state)
    return out


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


LARGEST_BELOW_ONE = struct.unpack('<f', struct.pack('<I', 0x3f7fffff))[0]


def minstd_float(state):
    # The state rounded to single precision, times 2^-31; the states that
    # round up to 2^31 give the largest float below 1 instead of 1.
    value = f32(float(state)) * 2.0 ** -31
    return LARGEST_BELOW_ONE if value >= 1.0 else value


def state_before(target):
    # The step is 48271 x state - q x (2^31 - 1) with q = state / 44488,
    # perhaps moved by 2^31 and taken modulo 2^32: try every q and move.
    for q in range(0, 0x100000000 // 44488 + 1):
        for offset in (0, -2 ** 31, 2 ** 32, 2 ** 32 - 2 ** 31):
            total = target + offset + q * MODULUS
            if total > 0 and total % 48271 == 0:
                state = total // 48271
                if state <= M32 and minstd_step(state) == target:
                    return state
    raise ValueError('no state steps to %#x' % target)


def hex_float(x):
    mantissa, exponent = x.hex()[2:].split('p')
    mantissa = mantissa.rstrip('0').rstrip('.')
    return '0x%sp%sf' % (mantissa, exponent)


lines = ['// Made by MakeRandomCases.py from the generators\' arithmetic; do not edit.',
         'static const struct { uint32_t seed1, seed2; uint32_t values[5]; } kMwcCases[] = {']
for seed1, seed2 in ((1, 2), (0x12345678, 0x9abcdef0)):
    lines.append('    {0x%x, 0x%x, {%s}},' % (seed1, seed2, ', '.join('0x%08x' % v for v in mwc(seed1, seed2, 5))))
lines.append('};')

lines.append('static const struct { uint32_t seed; uint32_t values[5]; } kMinStdCases[] = {')
for seed in (1, 0x7ffffffe, 123456789):
    lines.append('    {0x%x, {%s}},' % (seed, ', '.join('0x%08x' % v for v in minstd(seed, 5))))
lines.append('};')

# One step from the seed, then the float. The last states below 2^31 - 1
# round to 2^31 in single precision.
lines.append('static const struct { uint32_t seed; uint32_t state; float value; } kMinStdFloatCases[] = {')
float_seeds = [123456789, 1]
float_seeds += [state_before(s) for s in (0x7fffffbf, 0x7fffffc0, 0x7ffffffe)]
for seed in float_seeds:
    state = minstd_step(seed)
    lines.append('    {0x%08x, 0x%08x, %s},' % (seed, state, hex_float(minstd_float(state))))
lines.append('};')

# One step from the seed, then the integer in [a, b]; a width that wraps to
# 0 is the whole 32-bit range.
lines.append('static const struct { uint32_t seed, a, b, value; } kMinStdRangeCases[] = {')
for seed, a, b in ((123456789, 100, 110), (123456789, 5, 4), (123456789, 7, 7), (1, 0, 0xfffffffe)):
    state = minstd_step(seed)
    width = (b - a + 1) & M32
    value = (a + (state % width if width else state)) & M32
    lines.append('    {%u, 0x%x, 0x%x, 0x%x},' % (seed, a, b, value))
lines.append('};')

with open('RandomCases.inc', 'w', newline='\n') as f:
    f.write('\n'.join(lines) + '\n')
