#!/usr/bin/env python3
# Prints the ImageMagick cases of ImgAdjTest: chains of colour steps, an
# opaque 8 x 4 image and what ImageMagick's -color-matrix makes of it.
# The matrix is built here in doubles from the steps' definitions: rows
# yield blue, green, red and columns take blue, green, red and an offset
# in 8-bit units. ImageMagick's 6 x 6 form orders rows and columns R, G, B,
# K, A, offset, so both are reversed, K and A keep their value, and the
# offset is given as a fraction of the channel range. ImageMagick rounds
# where the adjuster truncates, so the test allows 1 per channel.
# Run it with its output redirected to ImgAdjMagickCases.inc beside it.
import math
import random
import struct
import subprocess
import tempfile
import os

def f32(bits): return struct.unpack('<f', struct.pack('<I', bits))[0]

H, HN, S6N, S26, T = f32(0x3f3504f7), f32(0xbf3504f7), f32(0xbed105e2), f32(0x3f5105f3), f32(0x3f13cd36)
TO_GREY = [[H, 0, HN, 0], [S6N, S26, S6N, 0], [T, T, T, 0]]
FROM_GREY = [[H, S6N, T, 0], [0, S26, T, 0], [HN, S6N, T, 0]]

def then(step, acc):
    out = []
    for i in range(3):
        row = [sum(step[i][k] * acc[k][j] for k in range(3)) for j in range(4)]
        row[3] += step[i][3]
        out.append(row)
    return out

def identity(): return [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0]]

def apply(steps):
    m = identity()
    for op, a, b, c, d in steps:
        if op == 0:    # brightness a, contrast b
            s = [[b, 0, 0, 128 * (2 * a + 1 - b)], [0, b, 0, 128 * (2 * a + 1 - b)], [0, 0, b, 128 * (2 * a + 1 - b)]]
            m = then(s, m)
        elif op == 1:  # brightness of blue a, green b, red c, contrast d
            s = [[d, 0, 0, 128 * (2 * a + 1 - d)], [0, d, 0, 128 * (2 * b + 1 - d)], [0, 0, d, 128 * (2 * c + 1 - d)]]
            m = then(s, m)
        elif op == 2:  # scale blue a, green b, red c
            m = then([[a, 0, 0, 0], [0, b, 0, 0], [0, 0, c, 0]], m)
        else:          # hue a, saturation b, value c
            co, si = b * math.cos(a), b * math.sin(a)
            m = then(TO_GREY, m)
            m = then([[co, si, 0, 0], [-si, co, 0, 0], [0, 0, c, 0]], m)
            m = then(FROM_GREY, m)
    return m

def magick(m, rgb, w, h):
    rows = []
    for out in (2, 1, 0):  # R, G, B rows; columns R, G, B
        r = m[out]
        rows.append([r[2], r[1], r[0], 0, 0, r[3] / 255])
    rows += [[0, 0, 0, 1, 0, 0], [0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1]]
    text = ' '.join('%.9g' % v for row in rows for v in row)
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, 'in.rgb'), os.path.join(d, 'out.rgb')
        open(src, 'wb').write(bytes(rgb))
        subprocess.run(['convert', '-size', '%dx%d' % (w, h), '-depth', '8', 'rgb:' + src,
                        '-color-matrix', text, '-depth', '8', 'rgb:' + dst], check=True)
        return list(open(dst, 'rb').read())

CHAINS = [
    ('brighter, more contrast', [(0, 0.2, 1.3, 0, 0)]),
    ('darker, less contrast', [(0, -0.15, 0.6, 0, 0)]),
    ('hue 1 rad, saturation 0.7', [(3, 1.0, 0.7, 1.0, 0)]),
    ('hue -2 rad, saturation 1.4, value 0.9, then brightness', [(3, -2.0, 1.4, 0.9, 0), (0, 0.1, 1.1, 0, 0)]),
    ('grey', [(3, 0.0, 0.0, 1.0, 0)]),
    ('contrast, then hue half a turn', [(0, 0.05, 0.8, 0, 0), (3, math.pi, 1.0, 1.0, 0)]),
    ('channel brightness, scale, hue', [(1, 0.1, -0.1, 0.05, 1.2), (2, 0.9, 1.1, 0.8, 0), (3, 0.5, 1.2, 1.0, 0)]),
]

def literal(v):
    text = '%.9g' % v
    return text + ('f' if '.' in text or 'e' in text else '.0f')

W, H4 = 8, 4
rng = random.Random(43)
print('// Made by MakeImgAdjMagickCases.py: {name, steps {op, a, b, c, d}, "RGB 888" in (B, G, R), out}.')
for name, steps in CHAINS:
    pixels = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(W * H4)]
    rgb = [v for p in pixels for v in p]
    out = magick(apply(steps), rgb, W, H4)
    bgr_in = [v for i in range(W * H4) for v in (rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i])]
    bgr_out = [v for i in range(W * H4) for v in (out[3 * i + 2], out[3 * i + 1], out[3 * i])]
    step_text = ', '.join('{%d, %s}' % (s[0], ', '.join(literal(v) for v in s[1:])) for s in steps)
    print('    {"%s", {%s}, %d,' % (name, step_text, len(steps)))
    print('     {%s},' % ', '.join(str(v) for v in bgr_in))
    print('     {%s}},' % ', '.join(str(v) for v in bgr_out))
