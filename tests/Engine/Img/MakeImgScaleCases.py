#!/usr/bin/env python3
# Prints the expected results of ImgScaleTest's cubic cases, computed
# exactly with fractions from the filter's definition: weights -a/8 and
# 1/2 + a/8 per side, the image wrapping as a tile, opaque pixels (so colour
# is the plain weighted sum), each channel clamped to 0-255 and rounded to
# nearest with halves to even. Run it and paste the arrays into the test.
from fractions import Fraction
import random

def scale_half(src, w, h, a):
    outer = -a / 8
    inner = Fraction(1, 2) + a / 8
    taps = [outer, inner, inner, outer]
    out = []
    for y in range(h // 2):
        for x in range(w // 2):
            sums = [Fraction(0)] * 4
            for j in range(4):
                for i in range(4):
                    p = src[((2 * y + j - 1) % h) * w + (2 * x + i - 1) % w]
                    wt = taps[j] * taps[i]
                    for k in range(4):
                        sums[k] += wt * ((p >> (8 * k)) & 0xff)
            pixel = 0
            for k in range(4):
                v = min(max(sums[k], 0), 255)
                pixel |= round(v) << (8 * k)  # round() halves to even
            out.append(pixel)
    return out

def emit(name, src, w, h, a):
    print('// %s: %d x %d, a = %s' % (name, w, h, a))
    print('const uint32_t k%sSource[] = {%s};' % (name, ', '.join('0x%08x' % p for p in src)))
    print('const uint32_t k%sExpected[] = {%s};' % (name, ', '.join('0x%08x' % p for p in scale_half(src, w, h, a))))

rng = random.Random(36)
# Opaque random pixels, so every channel is the weighted sum itself.
src = [0xff000000 | rng.randrange(1 << 24) for _ in range(8 * 4)]
emit('Sharp', src, 8, 4, Fraction(1))
emit('Soft', src, 8, 4, Fraction(1, 2))
# Hard edges that overshoot both ways and must clamp.
edge = [0xffffffff if (x // 2) % 2 else 0xff000000 for y in range(4) for x in range(4)]
emit('Edges', edge, 4, 4, Fraction(1))
