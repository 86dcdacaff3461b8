#!/usr/bin/env python3
# Writes BigNumRandomCases.inc: limbs of BigNumRandom and the seed it leaves,
# worked out here from the generator's rule with the module's first-pass
# constant 0x9E3779B9. Run from this directory.

M32 = 0xffffffff
FIRST_PASS = 0x9E3779B9


def step(x):
    return ((x * 48271 + x // 44488) & M32) & 0x7fffffff


def big_random(bits, seed):
    seed = list(seed) or [0]
    w = (bits + 31) // 32
    out, s = [], 0
    for k in range(w):
        x = seed[s]
        if k == s:
            x ^= FIRST_PASS
        x = step(x)
        low = x & 0xffff
        x = step(x)
        out.append(((x & 0xffff) << 16) | low)
        seed[s] = x
        s = (s + 1) % len(seed)
    if bits % 32:
        out[-1] &= (1 << (bits % 32)) - 1
    while out and out[-1] == 0:
        out.pop()
    if s:
        seed = seed[s:] + seed[:s]
    return out, seed


def limbs(values):
    return '{%s}' % ', '.join('0x%08x' % v for v in values)


first, seed = big_random(512, [1, 2, 3, 4, 5])
second, seed2 = big_random(40, seed)
lines = ['// Made by MakeBigNumRandomCases.py from the generator\'s rule; do not edit.',
         '// A 512-bit draw from the seed limbs 1 to 5, then a 40-bit draw from the seed it left.',
         'static const uint32_t kRandomSeed[5] = {1, 2, 3, 4, 5};',
         'static const uint32_t kRandom512[%u] = %s;' % (len(first), limbs(first)),
         'static const uint32_t kRandomSeedAfter512[%u] = %s;' % (len(seed), limbs(seed)),
         'static const uint32_t kRandom40[%u] = %s;' % (len(second), limbs(second)),
         'static const uint32_t kRandomSeedAfter40[%u] = %s;' % (len(seed2), limbs(seed2))]

with open('BigNumRandomCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
