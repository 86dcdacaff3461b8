#!/usr/bin/env python3
"""Writes DnImages.inc: the download windows' logo and background tiles as
image records (width, height, data size, BC1 blocks stored as they are,
data size again). Run by hand after changing the drawing below:
    python3 Net/Msg/MakeDnImages.py > Net/Msg/DnImages.inc
"""
import math
import struct


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def block_two_tone(mask, colour):
    """Three-colour block: index 0 the colour, index 3 transparent."""
    c = rgb565(*colour)
    bits = 0
    for i, on in enumerate(mask):
        bits |= (0 if on else 3) << (2 * i)
    # c0 <= c1 selects the three-colour mode with index 3 transparent.
    return struct.pack('<HHI', c, c, bits)


def block_four(c0, c1, indices):
    a, b = rgb565(*c0), rgb565(*c1)
    if a <= b:  # keep the four-colour mode
        a, b = max(a, b) , min(a, b)
        if a == b:
            b = a - 1 if a else 0
            a = max(a, 1)
        indices = [{0: 1, 1: 0, 2: 3, 3: 2}[i] for i in indices]
    bits = 0
    for i, k in enumerate(indices):
        bits |= k << (2 * i)
    return struct.pack('<HHI', a, b, bits)


def record(width, height, blocks):
    data = b''.join(blocks)
    return struct.pack('<III', width, height, len(data)) + data + struct.pack('<I', len(data))


def logo():
    # A gold "V" emblem in a ring, on transparent texels.
    w, h = 160, 112
    cx, cy = w / 2, h / 2
    blocks = []
    for by in range(h // 4):
        for bx in range(w // 4):
            mask = []
            for i in range(16):
                x = bx * 4 + i % 4 + 0.5
                y = by * 4 + i // 4 + 0.5
                r = math.hypot((x - cx) * 0.75, y - cy)
                ring = 44 <= r <= 52
                # The V: two strokes from the top corners to the bottom middle.
                t = (y - 18) / 70
                left = cx - 34 * (1 - t)
                right = cx + 34 * (1 - t)
                stroke = 0 <= t <= 1 and (abs(x - left) < 9 or abs(x - right) < 9)
                mask.append(ring or stroke)
            shade = 255 - by * 2
            blocks.append(block_two_tone(mask, (shade, int(shade * 0.8), 60)))
    return record(w, h, blocks)


def tile(tint):
    # A soft diagonal weave for the error window's panel.
    w = h = 32
    blocks = []
    for by in range(h // 4):
        for bx in range(w // 4):
            idx = [((bx * 4 + i % 4) + (by * 4 + i // 4)) // 3 % 4 for i in range(16)]
            base = 150 + 10 * ((bx + by) % 2)
            blocks.append(block_four((base, base, base + tint), (base - 40, base - 40, base - 40 + tint), idx))
    return record(w, h, blocks)


def emit(name, data):
    print('static const uint8_t %s[] = {' % name)
    for i in range(0, len(data), 16):
        print('    ' + ', '.join('0x%02x' % b for b in data[i:i + 16]) + ',')
    print('};')


print('// Written by MakeDnImages.py: do not edit.')
emit('kLogoRecord', logo())
emit('kBackgroundRecord', tile(0))
emit('kBackgroundRecordAlt', tile(30))
