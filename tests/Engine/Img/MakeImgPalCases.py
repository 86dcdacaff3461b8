#!/usr/bin/env python3
# Prints the CRC-32 of the palette lookups that ImgPalTest builds, from a
# plain implementation of the grid rules: 15 x 15 x 15 cells where cell k of
# a channel covers 16k to 16k + 31; entries of alpha 128 or more enter every
# cell covering their colour (new entries in front); empty cells, from the
# last to the first, take the entry nearest their centre 16k + 16 (highest
# index on a tie); each RGB 565 colour, widened, is matched within its
# nearest cell (lowest index on a tie); the last byte is the lowest alpha's
# index. A palette without any entry of alpha 128 or more lets every entry
# stand for colours. Run it and paste the values into the test.
import zlib

def palette(kind):
    p = []
    for i in range(256):
        x = (i * 2654435761) & 0xffffffff
        colour = x >> 8
        if kind == 'mixed':
            alpha = 0x40 if i % 7 == 3 else 0xff
        elif kind == 'sparse':
            alpha = 0xff if i % 16 == 5 else 0x10 + i % 64
        else:  # 'faint'
            alpha = 0x7f - i % 100
        p.append(alpha << 24 | colour)
    return p

def channel(c, k):  # k: 0 red, 1 green, 2 blue
    return (c >> (16 - 8 * k)) & 0xff

def dist(c, rgb):
    return sum((channel(c, k) - rgb[k]) ** 2 for k in range(3))

def build(p):
    side = 15
    cells = [[] for _ in range(side ** 3)]
    idx = lambda r, g, b: (r * side + g) * side + b
    candidates = [i for i in range(256) if p[i] >> 24 >= 128] or list(range(256))
    for i in range(256):
        if p[i] >> 24 < 128:
            continue
        ranges = []
        for k in range(3):
            v = channel(p[i], k)
            ranges.append(range(max(v // 16 - 1, 0), min(v // 16, side - 1) + 1))
        for r in ranges[0]:
            for g in ranges[1]:
                for b in ranges[2]:
                    cells[idx(r, g, b)].insert(0, i)
    for cell in range(side ** 3 - 1, -1, -1):
        if cells[cell]:
            continue
        centre = (16 * (cell // 225) + 16, 16 * (cell // 15 % 15) + 16, 16 * (cell % 15) + 16)
        best = max(candidates, key=lambda i: (-dist(p[i], centre), i))
        cells[cell].append(best)
    w5 = lambda v: (v << 3) | (v >> 2)
    w6 = lambda v: (v << 2) | (v >> 4)
    def near(v):
        k = (v + 8) // 16
        if v > 7:
            k -= 1
        if v > 247:
            k -= 1
        return k
    out = bytearray(65537)
    for key in range(65536):
        rgb = (w5(key >> 11), w6((key >> 5) & 63), w5(key & 31))
        entries = cells[idx(near(rgb[0]), near(rgb[1]), near(rgb[2]))]
        out[key] = min(entries, key=lambda i: (dist(p[i], rgb), i))
    out[65536] = min(range(256), key=lambda i: (p[i] >> 24, i))
    return bytes(out)

for kind in ('mixed', 'sparse', 'faint'):
    lookup = build(palette(kind))
    print('%s: crc 0x%08x, transparent %d, key 0x1234 -> %d' % (kind, zlib.crc32(lookup), lookup[65536], lookup[0x1234]))
