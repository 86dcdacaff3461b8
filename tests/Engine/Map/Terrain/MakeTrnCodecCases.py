#!/usr/bin/env python3
# Expected values of the terrain codec tests, worked out from the rules
# independently of the client's code: the height codec's inverse block
# transform and the light map's block encoder. Writes TrnCodecCases.inc.
import random

OUT = 'TrnCodecCases.inc'


def inv(a, b, d1, d2):
    return [a - b - d1, a - b + d1, a + b - d2, a + b + d2]


def block_samples(c):
    t = [[0] * 4 for _ in range(4)]
    for i in range(4):
        col = inv(c[i], c[4 + i], c[8 + i], c[12 + i])
        for r in range(4):
            t[r][i] = col[r]
    return [inv(*t[r]) for r in range(4)]


def light_block(src, colour):
    lo, hi = min(src), max(src)
    t = 0 if hi == lo else 0x70000 // (hi - lo)
    codes = 0
    table = [0, 2, 3, 4, 5, 6, 7, 1]
    for k, v in enumerate(src):
        q = (0x8000 + (v - lo) * t) >> 16
        codes |= table[q] << (3 * k)
    out = [255 - lo, 255 - hi] + [(codes >> (8 * k)) & 255 for k in range(6)]
    out += [(colour >> (8 * k)) & 255 for k in range(4)] + [0, 0, 0, 0]
    half = []
    for r in range(2):
        for c in range(2):
            s = [src[(2 * r + dr) * 4 + 2 * c + dc] for dr in (0, 1) for dc in (0, 1)]
            half.append(sum(s) // 4)
    return out, half


def main():
    rng = random.Random(1234)
    lines = ['// Written by MakeTrnCodecCases.py; do not edit.', '']
    blocks = [[100, 3, -2, 5, 1, -4, 0, 2, 7, -1, 1, 0, -3, 2, 0, 4],
              [-250, 300, -200, 11, 9, -8, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1]]
    lines.append('static const struct { int32_t c[16]; int32_t samples[16]; } kInverseCases[] = {')
    for c in blocks:
        s = [v for row in block_samples(c) for v in row]
        lines.append('    {{%s}, {%s}},' % (', '.join(map(str, c)), ', '.join(map(str, s))))
    lines.append('};')
    lines.append('')
    sources = [[rng.randrange(256) for _ in range(16)] for _ in range(6)]
    sources.append([77] * 16)
    sources.append([0, 255] * 8)
    sources.append([10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25])
    lines.append('static const struct { uint8_t src[16]; uint32_t colour; uint8_t block[16]; uint8_t half[4]; } '
                 'kLightBlockCases[] = {')
    for src in sources:
        colour = rng.randrange(1 << 32)
        out, half = light_block(src, colour)
        lines.append('    {{%s}, 0x%08xu, {%s}, {%s}},' % (', '.join(map(str, src)), colour,
                                                     ', '.join(map(str, out)), ', '.join(map(str, half))))
    lines.append('};')
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')


main()
