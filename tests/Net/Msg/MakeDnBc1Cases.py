#!/usr/bin/env python3
"""Expected texels of BC1 blocks (0xAARRGGBB) for DnDlgTest.cpp:
    python3 tests/Net/Msg/MakeDnBc1Cases.py > tests/Net/Msg/DnBc1Cases.inc
Colours expand 5 and 6 bits by repeating their top bits; with the first end
colour above the second, indices 2 and 3 are (2a + b + 1) / 3 and
(a + 2b + 1) / 3; otherwise index 2 is (a + b + 1) / 2 and index 3 is
transparent (0)."""
import random


def expand(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)]


def pack(ch):
    return 0xFF000000 | ch[0] << 16 | ch[1] << 8 | ch[2]


def decode(c0, c1, bits):
    a, b = expand(c0), expand(c1)
    if c0 > c1:
        pal = [pack(a), pack(b), pack([(2 * x + y + 1) // 3 for x, y in zip(a, b)]),
               pack([(x + 2 * y + 1) // 3 for x, y in zip(a, b)])]
    else:
        pal = [pack(a), pack(b), pack([(x + y + 1) // 2 for x, y in zip(a, b)]), 0]
    return [pal[(bits >> (2 * i)) & 3] for i in range(16)]


rng = random.Random(24)
cases = [(0xF800, 0x001F, 0xE4E4E4E4), (0x001F, 0xF800, 0xE4E4E4E4), (0x7BEF, 0x7BEF, 0xFFFFFFFF),
         (0xFFFF, 0x0000, 0x1B1B1B1B), (0x0000, 0xFFFF, 0x1B1B1B1B)]
for _ in range(6):
    cases.append((rng.randrange(65536), rng.randrange(65536), rng.randrange(1 << 32)))
print('// Written by MakeDnBc1Cases.py: do not edit.')
for c0, c1, bits in cases:
    texels = decode(c0, c1, bits)
    print('{0x%04x, 0x%04x, 0x%08x, {%s}},' % (c0, c1, bits, ', '.join('0x%08x' % t for t in texels)))
