#!/usr/bin/env python3
# Writes ImgMipCases.inc: the expected results of the mip filters and the
# resampler, computed here from their rules alone (exact integers for the
# filters, exact fractions for the resampler; Python's round() takes halves
# to even). The block cases give the sixteen texels each destination block
# is made of; the test encodes them with the block coder and compares
# blocks. Run: python3 MakeImgMipCases.py > ImgMipCases.inc
from fractions import Fraction
import random

rng = random.Random(38)

# ---- uncompressed formats: (bytes, rule, colour channels, alpha channel)
PLAIN, WEIGHTED, ONEBIT = 0, 1, 2
FORMATS = {
    0: (4, WEIGHTED, [(16, 0xff), (8, 0xff), (0, 0xff)], (24, 0xff)),   # ARGB 8888
    1: (4, WEIGHTED, [(16, 0xff), (8, 0xff), (0, 0xff)], (24, 0xff)),   # XRGB 8888
    2: (2, WEIGHTED, [(8, 15), (4, 15), (0, 15)], (12, 15)),            # ARGB 4444
    3: (2, ONEBIT, [(10, 31), (5, 31), (0, 31)], (15, 1)),              # ARGB 1555
    4: (3, PLAIN, [(16, 0xff), (8, 0xff), (0, 0xff)], None),            # RGB 888
    5: (2, PLAIN, [(11, 31), (5, 63), (0, 31)], None),                  # RGB 565
    6: (2, PLAIN, [(10, 31), (5, 31), (0, 31)], None),                  # RGB 555
    8: (2, WEIGHTED, [(0, 0xff)], (8, 0xff)),                           # AL 88
    9: (1, WEIGHTED, [(0, 15)], (4, 15)),                               # AL 44
    10: (1, PLAIN, [(0, 0xff)], None),                                  # AL 8
    11: (1, PLAIN, [(0, 0xff)], None),                                  # L 8
    12: (1, PLAIN, [(0, 0xff)], None),                                  # A 8
}

def get(p, ch):
    return (p >> ch[0]) & ch[1]

def average(fmt, ps):
    nbytes, rule, colours, alpha = fmt
    n = len(ps)
    alphas = [get(p, alpha) if alpha else 0 for p in ps]
    out = 0
    if rule == PLAIN or len(set(alphas)) == 1:
        for ch in colours:
            out |= ((sum(get(p, ch) for p in ps) + n // 2) // n) << ch[0]
        if rule != PLAIN:
            out |= alphas[0] << alpha[0]
        return out
    if rule == WEIGHTED:
        s = sum(alphas)
        for ch in colours:
            out |= (sum(get(p, ch) * a for p, a in zip(ps, alphas)) // s) << ch[0]
        return out | (s // n) << alpha[0]
    opaque = [p for p, a in zip(ps, alphas) if a]
    if n == 2:
        return opaque[0]
    for ch in colours:
        out |= (sum(get(p, ch) for p in opaque) // len(opaque)) << ch[0]
    return out | (alpha[1] if len(opaque) >= 2 else 0) << alpha[0]

def random_pixel(fmt):
    nbytes, rule, colours, alpha = fmt
    p = rng.randrange(1 << (8 * nbytes))
    if alpha:
        # Few alpha values, so that squares with equal alphas come up.
        p &= ~(alpha[1] << alpha[0])
        p |= rng.choice([0, alpha[1], alpha[1], 1, alpha[1] // 2]) << alpha[0]
    return p

def reduce(fmt, src, w, h):
    dw, dh = max(w // 2, 1), max(h // 2, 1)
    out = []
    for y in range(dh):
        for x in range(dw):
            if w > 1 and h > 1:
                ps = [src[2*y*w + 2*x], src[2*y*w + 2*x + 1], src[(2*y+1)*w + 2*x], src[(2*y+1)*w + 2*x + 1]]
            elif w > 1:
                ps = [src[y*w + 2*x], src[y*w + 2*x + 1]]
            else:
                ps = [src[2*y*w + x], src[(2*y+1)*w + x]]
            out.append(average(fmt, ps))
    return out

def to_bytes(fmt, pixels):
    b = []
    for p in pixels:
        b += [(p >> (8 * k)) & 0xff for k in range(fmt[0])]
    return b

def hexes(values, width):
    return ', '.join(('0x%0' + str(width) + 'x') % v for v in values)

print('// Written by MakeImgMipCases.py; do not edit.')
print('struct ImgMipRgbCase { ImgFormat format; uint32_t width, height; std::vector<uint8_t> source, expected; };')
print('static const ImgMipRgbCase kImgMipRgbCases[] = {')
for code, fmt in FORMATS.items():
    for w, h in [(4, 4), (4, 1), (1, 4), (8, 2)]:
        src = [random_pixel(fmt) for _ in range(w * h)]
        print('    {%d, %d, %d, {%s}, {%s}},' % (code, w, h, hexes(to_bytes(fmt, src), 2),
                                              hexes(to_bytes(fmt, reduce(fmt, src, w, h)), 2)))
print('};')

# ---- block formats
DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL = 15, 16, 17, 18, 19, 20, 21
BLOCK_BYTES = {DXT1: 8, DXT2: 16, DXT3: 16, DXT4: 16, DXT5: 16, DXTA: 8, DXTL: 16}

def widen(v, bits):
    return (v << (8 - bits)) | (v >> (2 * bits - 8))

def colour_palette(c0, c1, one_bit):
    def rgb(c):
        return [widen(c >> 11, 5), widen((c >> 5) & 63, 6), widen(c & 31, 5)]
    e0, e1 = rgb(c0), rgb(c1)
    pal = [e0 + [255], e1 + [255]]
    if c0 > c1:
        pal.append([(2*a + b + 1) // 3 for a, b in zip(e0, e1)] + [255])
        pal.append([(a + 2*b + 1) // 3 for a, b in zip(e0, e1)] + [255])
    else:
        mid = [(a + b + 1) // 2 for a, b in zip(e0, e1)]
        pal.append(mid + [255])
        pal.append(mid + [0 if one_bit else 255])
    return pal

def alpha_palette(a0, a1):
    v = [a0, a1]
    if a0 > a1:
        v += [((7 - k) * a0 + k * a1 + 3) // 7 for k in range(1, 7)]
    else:
        v += [((5 - k) * a0 + k * a1 + 2) // 5 for k in range(1, 5)] + [0, 255]
    return v

def le(bs, off, n):
    return sum(bs[off + i] << (8 * i) for i in range(n))

def decode(fmt, bs):
    """Sixteen texels as [r, g, b, a]."""
    texels = [[0, 0, 0, 0] for _ in range(16)]
    if fmt != DXTA:
        off = 0 if fmt == DXT1 else 8
        c0, c1, idx = le(bs, off, 2), le(bs, off + 2, 2), le(bs, off + 4, 4)
        pal = colour_palette(c0, c1, fmt == DXT1)
        for k in range(16):
            texels[k] = list(pal[(idx >> (2 * k)) & 3])
    if fmt in (DXT2, DXT3):
        bits = le(bs, 0, 8)
        for k in range(16):
            texels[k][3] = ((bits >> (4 * k)) & 15) * 17
    elif fmt != DXT1:
        vals = alpha_palette(bs[0], bs[1])
        bits = le(bs, 2, 6)
        for k in range(16):
            texels[k][3] = vals[(bits >> (3 * k)) & 7]
    if fmt in (DXT2, DXT4):
        for t in texels:
            if t[3]:
                for c in range(3):
                    t[c] = min(255, t[c] * 255 // t[3])
    return texels

def filt(fmt, ts):
    n = len(ts)
    alphas = [t[3] for t in ts]
    if fmt == DXTA:
        return [0, 0, 0, (sum(alphas) + n // 2) // n]
    if fmt == DXTL or len(set(alphas)) == 1:
        return [(sum(t[c] for t in ts) + n // 2) // n for c in range(4)]
    if fmt == DXT1:
        opaque = [t for t in ts if t[3]]
        if n == 2:
            return list(opaque[0])
        return [sum(t[c] for t in opaque) // len(opaque) for c in range(3)] + [255 if len(opaque) >= 2 else 0]
    s = sum(alphas)
    return [sum(t[c] * t[3] for t in ts) // s for c in range(3)] + [s // n]

def random_block(fmt):
    n = BLOCK_BYTES[fmt]
    bs = [rng.randrange(256) for _ in range(n)]
    if fmt == DXT1 and rng.random() < 0.5:
        # Three-colour mode: c0 <= c1.
        c0, c1 = le(bs, 0, 2), le(bs, 2, 2)
        if c0 > c1:
            bs[0:4] = bs[2:4] + bs[0:2]
    if fmt in (DXT4, DXT5, DXTA, DXTL) and rng.random() < 0.4:
        if bs[0] > bs[1]:
            bs[0], bs[1] = bs[1], bs[0]
    if fmt in (DXT4, DXT5) and rng.random() < 0.2:
        bs[1] = bs[0]
    return bs

def reduce_blocks(fmt, blocks, w, h):
    """blocks: rows of decoded blocks of a w x h level; the destination
    blocks' texels, row by row, as the walk of the filter visits them."""
    dw, dh = max(w // 2, 1), max(h // 2, 1)
    out = []
    for y in range(0, dh, 4):
        for x in range(0, dw, 4):
            texels = [None] * 16
            last = None
            if w > 1 and h > 1:
                for by in range(2):
                    for bx in range(2):
                        if x + 2*bx < dw and y + 2*by < dh:
                            last = blocks[2*(y//4) + by][2*(x//4) + bx]
                        for j in range(2):
                            for i in range(2):
                                sq = [last[4*(2*j) + 2*i], last[4*(2*j) + 2*i + 1],
                                      last[4*(2*j+1) + 2*i], last[4*(2*j+1) + 2*i + 1]]
                                texels[4*(2*by + j) + 2*bx + i] = filt(fmt, sq)
            elif w > 1:
                for bx in range(2):
                    if x + 2*bx < dw:
                        last = blocks[y//4][2*(x//4) + bx]
                    for j in range(4):
                        for i in range(2):
                            texels[4*j + 2*bx + i] = filt(fmt, [last[4*j + 2*i], last[4*j + 2*i + 1]])
            else:
                for by in range(2):
                    if y + 2*by < dh:
                        last = blocks[2*(y//4) + by][x//4]
                    for j in range(2):
                        for i in range(4):
                            texels[4*(2*by + j) + i] = filt(fmt, [last[4*(2*j) + i], last[4*(2*j+1) + i]])
            out.append(texels)
    return out

def argb(t):
    return t[3] << 24 | t[0] << 16 | t[1] << 8 | t[2]

print('struct ImgMipDxtCase { ImgFormat format; uint32_t width, height; std::vector<uint8_t> source; '
      'std::vector<uint32_t> texels; };')
print('static const ImgMipDxtCase kImgMipDxtCases[] = {')
for fmt in (DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL):
    for w, h in [(4, 4), (8, 8), (16, 16), (4, 8), (8, 4), (1, 8), (8, 1), (16, 1), (1, 16), (2, 2), (32, 8)]:
        across, down = max(w // 4, 1), max(h // 4, 1)
        raw = [[random_block(fmt) for _ in range(across)] for _ in range(down)]
        decoded = [[decode(fmt, b) for b in row] for row in raw]
        texels = reduce_blocks(fmt, decoded, w, h)
        src = [v for row in raw for b in row for v in b]
        flat = [argb(t) for block in texels for t in block]
        print('    {%d, %d, %d, {%s}, {%s}},' % (fmt, w, h, hexes(src, 2), hexes(flat, 8)))
print('};')

def words_to_bytes(words):
    return [(w >> (8 * k)) & 0xff for w in words for k in range(4)]

def alpha8_part(a0, a1, indices):
    bits = sum(v << (3 * k) for k, v in enumerate(indices))
    return [a0 | a1 << 8 | (bits & 0xffff) << 16, bits >> 16]

def alpha4_part(nibbles):
    bits = sum(v << (4 * k) for k, v in enumerate(nibbles))
    return [bits & 0xffffffff, bits >> 32]

def color_part(c0, c1, indices):
    return [c0 | c1 << 16, sum(v << (2 * k) for k, v in enumerate(indices))]

# Blocks that show one rule each, 4 x 4 to 2 x 2 (the top-left square is
# texels 0, 1, 4 and 5).
def square(tl, tr, bl, br, rest=0):
    idx = [rest] * 16
    idx[0], idx[1], idx[4], idx[5] = tl, tr, bl, br
    return idx

NAMED = [
    # Three-colour mode, index 3 everywhere: transparent mid colour.
    ('Dxt1AllIndex3', DXT1, color_part(0x001f, 0xf800, [3] * 16)),
    # Red 99 and red 255 opaque beside two transparent texels.
    ('Dxt1TwoOpaque', DXT1, color_part(0x6000, 0xf800, square(0, 1, 3, 3))),
    # Alpha 136 (nibble 8) and red 66: 66 * 255 / 136 = 123.75, kept as 123;
    # the rest of the block alpha 0 with its colour as decoded.
    ('Dxt2Unpremultiply', DXT2, alpha4_part(square(8, 8, 8, 8)) + color_part(0x4000, 0x4000, [0] * 16)),
    # a0 = a1 = 200: indices 2 and 5 are 200, 6 is 0 and 7 is 255.
    ('Dxt5EqualEnds', DXT5, alpha8_part(200, 200, square(2, 6, 7, 5)) + color_part(0xffff, 0xffff, [0] * 16)),
    # Alphas 255, 255, 0, 0 averaged plainly, colours too.
    ('DxtlPlain', DXTL, alpha8_part(255, 0, square(0, 0, 1, 1)) + color_part(0xf800, 0x001f, square(0, 0, 1, 1))),
    ('DxtaAlphaOnly', DXTA, alpha8_part(255, 0, square(0, 0, 1, 1))),
]
print('struct ImgMipNamedCase { const char* name; ImgFormat format; std::vector<uint8_t> source; '
      'std::vector<uint32_t> texels; };')
print('static const ImgMipNamedCase kImgMipNamedCases[] = {')
for name, fmt, words in NAMED:
    src = words_to_bytes(words)
    texels = reduce_blocks(fmt, [[decode(fmt, src)]], 4, 4)
    print('    {"%s", %d, {%s}, {%s}},' % (name, fmt, hexes(src, 2), hexes([argb(t) for t in texels[0]], 8)))
print('};')

# ---- resampling
def weights(t, a):
    return [a * t * t * (2 - t) - a * t,
            ((2 - a) * t + (a - 3)) * t * t + 1,
            (((a - 2) * t + (3 - 2 * a)) * t + a) * t,
            a * t ** 3 - a * t * t]

def rounded(v):
    # The resampler works in floats: a value this near a half could round
    # either way there, so no case may hold one.
    assert abs(v - v.__floor__() - Fraction(1, 2)) > Fraction(1, 1000), 'a near tie: pick other data'
    return round(v)

def resample(src, w, h, dw, dh, a):
    out = []
    for i in range(dh):
        sy = (i + Fraction(1, 2)) * h / dh - Fraction(1, 2)
        y0 = sy.__floor__()
        wy = weights(sy - y0, a)
        for j in range(dw):
            sx = (j + Fraction(1, 2)) * w / dw - Fraction(1, 2)
            x0 = sx.__floor__()
            wx = weights(sx - x0, a)
            alpha = Fraction(0)
            plain = [Fraction(0)] * 3
            weighted = [Fraction(0)] * 3
            for r in range(4):
                for c in range(4):
                    p = src[((y0 - 1 + r) % h) * w + (x0 - 1 + c) % w]
                    wt = wy[r] * wx[c]
                    pa = p >> 24
                    alpha += wt * pa
                    for k in range(3):
                        ch = (p >> (8 * k)) & 0xff
                        plain[k] += wt * ch
                        weighted[k] += wt * pa * ch
            ca = min(max(alpha, 0), 255)
            ra = rounded(ca)
            pixel = ra << 24
            for k in range(3):
                v = plain[k] if ra in (0, 255) else weighted[k] / ca
                pixel |= rounded(min(max(v, 0), 255)) << (8 * k)
            out.append(pixel)
    return out

print('struct ImgResampleCase { uint32_t width, height, outWidth, outHeight; float a; '
      'std::vector<uint32_t> source, expected; };')
print('static const ImgResampleCase kImgResampleCases[] = {')
for (w, h, dw, dh, a, opaque) in [(3, 3, 5, 4, Fraction(1, 2), True), (6, 6, 3, 3, Fraction(1, 2), True),
                                  (4, 4, 3, 3, Fraction(1), True), (5, 3, 8, 7, Fraction(1, 2), False),
                                  (4, 6, 7, 5, Fraction(1, 4), False), (7, 5, 3, 9, Fraction(3, 4), True),
                                  (4, 2, 7, 3, Fraction(1), 'edges')]:
    if opaque == 'edges':
        # Stripes of black and white: the negative lobes overshoot both ways.
        src = [0xfff0f0f0 if (x // 2) % 2 else 0xff0a0a0a for y in range(h) for x in range(w)]
    elif opaque:
        src = [0xff000000 | rng.randrange(1 << 24) for _ in range(w * h)]
    else:
        src = [rng.choice([0, 255, 255, 128, rng.randrange(256)]) << 24 | rng.randrange(1 << 24)
               for _ in range(w * h)]
    print('    {%d, %d, %d, %d, %sf, {%s}, {%s}},' % (w, h, dw, dh, float(a), hexes(src, 8),
                                                     hexes(resample(src, w, h, dw, dh, a), 8)))
print('};')
