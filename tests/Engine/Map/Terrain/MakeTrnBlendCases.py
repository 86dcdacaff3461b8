#!/usr/bin/env python3
# Reference for the far terrain's block codec, written from its rules:
# channels stay at 5/6/5 bits, the four-colour palette is always read,
# texels are numbered n = 4x + y, the end points are the least and the
# greatest key 3R + 5G + B (ties: lowest n for the least, highest n for
# the greatest), the index is the high half of a signed 16 x 16 product
# with the mult and bias tables, and the stored block is always in
# four-colour mode. Also the light map's texels of a few cells, and the
# Park-Miller variant draws of a chunk. Writes TrnBlendCases.inc.
import os
import random

OUT = 'TrnBlendCases.inc'


def mult(r):
    return min(0x30000 // r, 0xFFFF) if r else 1


def bias(r):
    return 0x8000 // mult(r) if r else 0x8000


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def channels(c):
    return (c & 31, (c >> 5) & 63, c >> 11)  # blue, green, red


def palette(c0, c1):
    a, b = channels(c0), channels(c1)
    third = tuple((2 * x + y + 1) // 3 for x, y in zip(a, b))
    two_thirds = tuple((x + 2 * y + 1) // 3 for x, y in zip(a, b))
    return [a, b, third, two_thirds]


def decode(colour):
    """colour: 8 bytes. Returns {(x, y): (b, g, r)}."""
    c0 = colour[0] | colour[1] << 8
    c1 = colour[2] | colour[3] << 8
    idx = int.from_bytes(bytes(colour[4:8]), 'little')
    pal = palette(c0, c1)
    return {(x, y): pal[(idx >> (2 * (4 * y + x))) & 3] for y in range(4) for x in range(4)}


def alpha_of(block, x, y):
    byte = block[2 * y + x // 2]
    return (byte >> 4) & 15 if x & 1 else byte & 15


def encode(texels):
    order = [(n // 4, n % 4) for n in range(16)]  # n -> (x, y)
    key = {p: 3 * texels[p][2] + 5 * texels[p][1] + texels[p][0] for p in order}
    lo = order[0]
    hi = order[0]
    for p in order:
        if key[p] < key[lo]:
            lo = p
        if key[p] >= key[hi]:
            hi = p
    r = key[hi] - key[lo]
    if r >= 440:
        r = 0
    code = {0: 0, 1: 2, 2: 3, 3: 1}
    idx = 0
    for (x, y) in order:
        i = (s16(key[(x, y)] - key[lo] + bias(r)) * s16(mult(r))) >> 16
        i = max(i, 0)
        assert i <= 3
        idx |= code[i] << (2 * (4 * y + x))

    def pack(t):
        return t[2] << 11 | t[1] << 5 | t[0]
    c0, c1 = pack(texels[lo]), pack(texels[hi])
    if c0 < c1:
        c0, c1 = c1, c0
        idx ^= 0x55555555
    return list(c0.to_bytes(2, 'little') + c1.to_bytes(2, 'little') + idx.to_bytes(4, 'little'))


def blend(blocks):
    cur = decode(blocks[0][8:])
    for b in blocks[1:]:
        if all(v == 0 for v in b[:8]):
            continue
        new = decode(b[8:])
        for p in cur:
            a = alpha_of(b, *p) * 17
            cur[p] = tuple(((a * n + (255 - a) * o) * 258) >> 16 for n, o in zip(new[p], cur[p]))
    return encode(cur)


def opaque(b):
    return all(v == 0xFF for v in b[:8])


def clear(b):
    return all(v == 0 for v in b[:8])


def compose(bottom, middle, top):
    if opaque(top):
        return list(top[8:])
    if not clear(top):
        return blend([middle, top]) if opaque(middle) else blend([bottom, middle, top])
    if opaque(middle):
        return list(middle[8:])
    if not clear(middle):
        return blend([bottom, middle])
    return list(bottom[8:])


def downsample(blocks):
    quads = [decode(b) for b in blocks]  # NW, NE, SW, SE
    out = {}
    for y in range(4):
        for x in range(4):
            q = quads[(y // 2) * 2 + x // 2]
            sx, sy = 2 * (x % 2), 2 * (y % 2)
            pts = [q[(sx, sy)], q[(sx + 1, sy)], q[(sx, sy + 1)], q[(sx + 1, sy + 1)]]
            out[(x, y)] = tuple(sum(p[k] for p in pts) // 4 for k in range(3))
    return encode(out)


def alpha_kind(rng, kind):
    if kind == 'opaque':
        return [0xFF] * 8
    if kind == 'clear':
        return [0] * 8
    if kind == 'half':
        return [0x88] * 8
    a = [rng.randrange(256) for _ in range(8)]
    if all(v == 0 for v in a) or all(v == 0xFF for v in a):
        a[0] = 0x5A
    return a


def colour_block(rng):
    c = [rng.randrange(256) for _ in range(8)]
    return c


def hexes(v):
    return ', '.join('0x%02X' % b for b in v)


# ---- Light map -----------------------------------------------------------

def lcg_bits(seed):
    # The test fills the shadow image from the same generator.
    state = seed
    image = []
    for _ in range(272 * 34):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        byte = (state >> 16) & 0xFF
        image.append(byte & (byte >> 1) & (byte >> 3))  # sparse
    return image


def shadow_bit(image, X, Y):
    return (image[Y * 34 + X // 8] >> (7 - X % 8)) & 1


def intensity(x, y):
    # The test's terrain is 32 samples high: row 32 is its apron, which
    # repeats row 31.
    y = min(y, 31)
    return (x * 37 + y * 91 + x * y * 13) % 256


def cell_texels(image, ring, c, r):
    n = 8 >> ring
    nw, ne = intensity(c, r), intensity(c + 1, r)
    sw, se = intensity(c, r + 1), intensity(c + 1, r + 1)
    X, Y = 8 + 8 * c, 8 + 8 * r
    w = [1, 2, 1]
    out = []
    for j in range(n):
        for i in range(n):
            if i + j <= n:
                q = n * nw + i * (ne - nw) + j * (sw - nw)
            else:
                q = n * se + (n - i) * (sw - se) + (n - j) * (ne - se)
            v = (q + n // 2) // n
            if ring == 3:
                k = sum(shadow_bit(image, X + a, Y + b) for a in range(8) for b in range(8))
                v = v * (64 - k) // 64
            elif ring == 2:
                k = sum(shadow_bit(image, X + 4 * i + a, Y + 4 * j + b) for a in range(4) for b in range(4))
                v = v * (16 - k) // 16
            elif ring == 1:
                k = 0
                for dj in (-1, 0, 1):
                    for di in (-1, 0, 1):
                        bx, by = X + 2 * (i + di), Y + 2 * (j + dj)
                        bits = sum(shadow_bit(image, bx + a, by + b) for a in range(2) for b in range(2))
                        k += w[di + 1] * w[dj + 1] * bits
                assert k <= 64
                v = v * (64 - k) // 64
            else:
                k = 0
                for dj in (-1, 0, 1):
                    for di in (-1, 0, 1):
                        k += w[di + 1] * w[dj + 1] * shadow_bit(image, X + i + di, Y + j + dj)
                assert k <= 16
                v = v * (16 - k) // 16
            out.append(v)
    return out


def park_miller(seed):
    # The runtime's minimal-standard step: a 32-bit approximation of
    # 48271 x state mod (2^31 - 1), which parts from the true remainder
    # after a few steps; content depends on this one.
    state = seed
    while True:
        state = (48271 * state - (state // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if state > 0x7FFFFFFF:
            state = (state + 0x80000000) & 0xFFFFFFFF
        assert state
        yield state


def main():
    rng = random.Random(93)
    lines = ['// Written by MakeTrnBlendCases.py.', '']
    lines.append('// Bottom, middle and top DXT3 blocks and the composed DXT1 block.')
    lines.append('static const struct { uint8_t layers[3][16]; uint8_t expected[8]; } kComposeCases[] = {')
    kinds = ['opaque', 'clear', 'half', 'random']
    for top in kinds:
        for middle in kinds:
            for repeat in range(2):
                blocks = [alpha_kind(rng, 'random') + colour_block(rng),
                          alpha_kind(rng, middle) + colour_block(rng),
                          alpha_kind(rng, top) + colour_block(rng)]
                expected = compose(*blocks)
                lines.append('    {{{%s}, {%s}, {%s}}, {%s}},' % (hexes(blocks[0]), hexes(blocks[1]), hexes(blocks[2]),
                                                               hexes(expected)))
    lines.append('};')
    lines.append('')
    lines.append('// Four DXT1 blocks (NW, NE, SW, SE) and their 2 x 2 downsample.')
    lines.append('static const struct { uint8_t blocks[4][8]; uint8_t expected[8]; } kDownsampleCases[] = {')
    for case in range(24):
        blocks = [colour_block(rng) for _ in range(4)]
        if case % 3 == 0:
            # Close colours: key ranges below 7 and exact ties.
            base = rng.randrange(0x10000)
            for b in blocks:
                c = (base + rng.randrange(3)) & 0xFFFF
                b[0:4] = list(c.to_bytes(2, 'little') + base.to_bytes(2, 'little'))
        lines.append('    {{{%s}, {%s}, {%s}, {%s}}, {%s}},' % (hexes(blocks[0]), hexes(blocks[1]), hexes(blocks[2]),
                                                              hexes(blocks[3]), hexes(downsample(blocks))))
    lines.append('};')
    lines.append('')
    seed = 0x9393
    image = lcg_bits(seed)
    lines.append('// Light texels of cells {column, row} of chunk (0, 0) by ring, texels')
    lines.append('// row by row; intensity (x, y) = (37 x + 91 y + 13 x y) mod 256 and the')
    lines.append('// shadow image from the test\'s generator with seed 0x%X.' % seed)
    lines.append('constexpr uint32_t kLightSeed = 0x%X;' % seed)
    lines.append('static const struct { uint32_t ring, c, r; uint8_t texels[64]; } kLightCases[] = {')
    for ring in range(4):
        for (c, r) in [(0, 0), (31, 31), (5, 7), (16, 15), (20, 16)]:
            t = cell_texels(image, ring, c, r)
            lines.append('    {%d, %d, %d, {%s}},' % (ring, c, r, ', '.join(str(v) for v in t)))
    lines.append('};')
    lines.append('')
    draws = park_miller(1 << 16)  # chunk (1, 0)
    low = ''.join(str(next(draws) & 3) for _ in range(1024))
    lines.append('// Low two bits of the first 1024 draws of chunk (1, 0)\'s generator.')
    lines.append('static const char kChunkDraws[] =')
    for k in range(0, 1024, 64):
        lines.append('    "%s"' % low[k:k + 64])
    lines.append('    ;')
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), OUT), 'w') as f:
        f.write('\n'.join(lines) + '\n')


main()
