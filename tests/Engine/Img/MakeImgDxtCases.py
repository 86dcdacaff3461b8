#!/usr/bin/env python3
# Prints the golden blocks of ImgDxtTest: sixteen texels and the words the
# block encoder must give for them, from a plain implementation of its
# rules in Python (floats are doubles, as the encoder's line fit).
#
# Colour space: Y = 13992 R + 47053 G + 4748 B, Cb = 32897 B - 7540 R -
# 25356 G + 0x7fff80, Cr = 32897 R - 29881 G - 3015 B + 0x7fff80 (mod 2^32);
# back: the top 32 bits of 65536 (Y - 0xc98e60) + 103197 Cr and so on,
# clamped to 0..255. Distance: 2 |dY| + |dCb| + |dCr|. First endpoints:
# principal component of widest range (Y doubled), others fitted on a line,
# endpoint 0 rounded down to 565 and endpoint 1 up; then nudges of one unit
# per channel and endpoint while they improve; early exit below n << 19.
# Run it with its output redirected to ImgDxtCases.inc beside it.

M = 0xffffffff

def w5(v): return (v << 3) | (v >> 2)
def w6(v): return (v << 2) | (v >> 4)
def n5(v): return (v - v // 32 + 4) // 8
def n6(v): return (v - v // 64 + 2) // 4
def n4(v): return (v - v // 16 + 8) // 16

def ch(p, s): return (p >> s) & 0xff
def argb(a, r, g, b): return a << 24 | r << 16 | g << 8 | b

def ycc(p):
    r, g, b = ch(p, 16), ch(p, 8), ch(p, 0)
    return [(13992 * r + 47053 * g + 4748 * b) & M,
            (32897 * b - 7540 * r - 25356 * g + 0x7fff80) & M,
            (32897 * r - 29881 * g - 3015 * b + 0x7fff80) & M]

def from_ycc(c):
    y, cb, cr = c
    clamp = lambda v: max(0, min(255, v))
    r = (65536 * (y - 0xc98e60) + 103197 * cr) >> 32
    g = (65536 * (y + 0x53e840) - 12272 * cb - 30688 * cr) >> 32
    b = (65536 * (y - 0xed8650) + 121613 * cb) >> 32
    return clamp(r), clamp(g), clamp(b)

def dist(a, b):
    return abs(a[0] - b[0]) * 2 + abs(a[1] - b[1]) + abs(a[2] - b[2])

def palette(c0, c1, four):
    def widen(c): return (w5(c >> 11), w6((c >> 5) & 63), w5(c & 31))
    a, b = widen(c0), widen(c1)
    if four:
        m2 = tuple((2 * x + y + 1) // 3 for x, y in zip(a, b))
        m3 = tuple((x + 2 * y + 1) // 3 for x, y in zip(a, b))
    else:
        m2 = m3 = tuple((x + y + 1) // 2 for x, y in zip(a, b))
    return [a, b, m2, m3]

def fit_line(used, px, oy):
    n = len(used)
    sx = float(sum(u[px] for u in used))
    sy = float(sum(u[oy] for u in used))
    mx = sx / n
    num = 0.0
    den = 0.0
    for u in used:
        dx = u[px] - mx
        num += dx * u[oy]
        den += dx * dx
    if den < 1:
        return 0.0, sy / n
    slope = num / den
    if abs(slope) > 100:
        return 0.0, sy / n
    return slope, (sy - slope * sx) / n

def clamp_word(v):
    if v <= 0: return 0
    if v >= 4294967295.0: return 4294967295
    return int(v)

def order(e, four):
    if (e[0] < e[1]) == four:
        e[0], e[1] = e[1], e[0]

def encode_color(texels, threshold):
    usedk = [k for k in range(16) if texels[k] >= threshold << 24]
    n = len(usedk)
    if n == 0:
        t = texels[0]
        d = n5(ch(t, 16)) << 11 | n6(ch(t, 8)) << 5 | n5(ch(t, 0))
        return (d - 1, d) if d else (0, 1), 0xffffffff
    four = n == 16
    used = [ycc(texels[k]) for k in usedk]
    lo = [min(u[i] for u in used) for i in range(3)]
    hi = [max(u[i] for u in used) for i in range(3)]
    principal, widest = 0, -1
    for i in range(3):
        r = (hi[i] - lo[i]) * (2 if i == 0 else 1)
        if r > widest:
            principal, widest = i, r
    e0, e1 = list(lo), list(hi)
    e0[principal], e1[principal] = lo[principal], hi[principal]
    for i in range(3):
        if i == principal:
            continue
        slope, icpt = fit_line(used, principal, i)
        e0[i] = clamp_word(slope * lo[principal] + icpt)
        e1[i] = clamp_word(slope * hi[principal] + icpt)
    r, g, b = from_ycc(e0)
    a = (r * 31 // 255) << 11 | (g * 63 // 255) << 5 | (b * 31 // 255)
    r, g, b = from_ycc(e1)
    c = ((r * 31 + 254) // 255) << 11 | ((g * 63 + 254) // 255) << 5 | ((b * 31 + 254) // 255)
    if a == c:
        if c & 31 == 31: a -= 1
        else: c += 1
    cand = [a, c]
    order(cand, four)
    best, best_err, best_idx, best_sums = list(cand), M, 0, [0, 0, 0]
    s = 0
    while True:
        pal = palette(cand[0], cand[1], four)
        py = [ycc(argb(255, *p)) for p in pal]
        err, word, sums = 0, 0xffffffff, [0, 0, 0]
        for k, u in zip(usedk, used):
            ds = [dist(u, py[i]) for i in range(4 if four else 3)]
            pick = ds.index(min(ds))
            err += ds[pick]
            word = (word & ~(3 << (2 * k))) | pick << (2 * k)
            t = texels[k]
            p = pal[pick]  # (r, g, b)
            sums[0] += ch(t, 0) - p[2]
            sums[1] += ch(t, 8) - p[1]
            sums[2] += ch(t, 16) - p[0]
        if err < best_err:
            best, best_err, best_idx, best_sums = list(cand), err, word, sums
            if err < n << 19:
                break
            if s:
                s -= 1
        if s // 2 == 3:
            break
        unit, mask = [(1, 0x1f), (0x20, 0x7e0), (0x800, 0xf800)][s // 2]
        cand = list(best)
        e = cand[s % 2]
        f = (e & mask) + unit if best_sums[s // 2] > 0 else (e & mask) - unit
        cand[s % 2] = (e & ~mask & 0xffff) | (f & mask)
        order(cand, four)
        s += 1
    return tuple(best), best_idx

def encode_alpha4(texels):
    w = [0, 0]
    for k in range(16):
        w[k // 8] |= ((texels[k] >> 24) * 15 + 128) // 255 << (4 * (k % 8))
    return w

def alpha_values(e0, e1):
    v = [e0, e1]
    if e0 > e1:
        v += [((8 - i) * e0 + (i - 1) * e1 + 3) // 7 for i in range(2, 8)]
    else:
        v += [((6 - i) * e0 + (i - 1) * e1 + 2) // 5 for i in range(2, 6)] + [0, 255]
    return v

def encode_alpha8(texels):
    al = [t >> 24 for t in texels]
    mn, mx = min(al), max(al)
    lo = min([a for a in al if a > 0], default=255)
    hi = max([a for a in al if a < 255], default=0)
    bits = 0
    if hi > lo and 5 * (mx - mn) <= 7 * (hi - lo):
        a0, a1, r = mx, mn, mx - mn
        row = [1, 7, 6, 5, 4, 3, 2, 0]
        for k, a in enumerate(al):
            bits |= row[((a - mn + r // 14) * 7) // r] << (3 * k)
    else:
        a0 = min(lo, 254)
        a1 = max(hi, a0 + 1)
        r = a1 - a0
        row = [0, 2, 3, 4, 5, 1]
        for k, a in enumerate(al):
            i = 6 if a == 0 else 7 if a == 255 else row[((a - a0 + r // 10) * 5) // r]
            bits |= i << (3 * k)
    return [a0 | a1 << 8 | (bits & 0xffff) << 16, bits >> 16]

def decode_alpha(kind, part, texels):
    out = []
    for k, t in enumerate(texels):
        if kind == 2:
            a = 17 * ((part[k // 8] >> (4 * (k % 8))) & 15)
        else:
            bits = (part[0] >> 16) | part[1] << 16
            a = alpha_values(part[0] & 0xff, (part[0] >> 8) & 0xff)[(bits >> (3 * k)) & 7]
        out.append(t & 0xffffff | a << 24)
    return out

# alpha type: 1 none, 2 explicit, 3 interpolated; colour kind: 0 plain,
# 1 premultiplied, 2 intensity, 3 none.
def encode_block(texels, alpha, kind):
    texels = list(texels)
    words = []
    if kind == 2:
        texels = [t & 0xffffff | max(ch(t, 16), ch(t, 8), ch(t, 0)) << 24 for t in texels]
    if alpha == 2:
        words += encode_alpha4(texels)
    elif alpha == 3:
        words += encode_alpha8(texels)
    if kind == 3:
        return words
    if kind != 0:
        if alpha != 1:
            texels = decode_alpha(alpha, words, texels)
        shaped = []
        for t in texels:
            a = t >> 24
            cs = [ch(t, 16), ch(t, 8), ch(t, 0)]
            if kind == 1:
                shaped.append(argb(a, *[(c * a + 128) // 255 for c in cs]))
            elif a == 0:
                shaped.append(0)
            else:
                shaped.append(argb(a, *[min(255, (c * 255 + a // 2) // a) for c in cs]))
        texels = shaped
    (c0, c1), idx = encode_color(texels, 128 if alpha == 1 else 0)
    return words + [c0 | c1 << 16, idx]

# The blocks: a few kinds of content, each through several formats.
def lcg(seed):
    x = seed
    while True:
        x = (x * 1103515245 + 12345) & 0x7fffffff
        yield x >> 7

def blocks():
    out = []
    g = lcg(37)
    out.append(('gradient', [argb(255, 16 * (k % 4) + 20, 12 * (k // 4) + 40, 200 - 10 * k) for k in range(16)]))
    out.append(('diagonal', [argb(255, 30 * ((k % 4) + (k // 4)), 255 - 30 * ((k % 4) + (k // 4)), 90) for k in range(16)]))
    out.append(('noise', [argb(255, next(g) & 0xff, next(g) & 0xff, next(g) & 0xff) for _ in range(16)]))
    out.append(('noise alpha', [next(g) & 0xffffffff for _ in range(16)]))
    out.append(('two colours', [0xff2040c0 if (k * 7) % 5 < 2 else 0xffe0d010 for k in range(16)]))
    out.append(('alpha edge', [(0xff if k % 4 >= 2 else 0x00) << 24 | 0x80a0c0 for k in range(16)]))
    out.append(('soft edge', [((k % 4) * 80 + 10) << 24 | (0x402000 + 0x101010 * (k // 4)) for k in range(16)]))
    return out

FORMATS = [('DXT1', 1, 0), ('DXT2', 2, 1), ('DXT3', 2, 0), ('DXT4', 3, 1), ('DXT5', 3, 0), ('DXTA', 3, 3),
           ('DXTL', 3, 2)]

if __name__ == '__main__':
    print('// Made by MakeImgDxtCases.py: {name, texels, {DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL words}}.')
    for name, texels in blocks():
        print('    {"%s", {%s},' % (name, ', '.join('0x%08x' % t for t in texels)))
        rows = []
        for fname, alpha, kind in FORMATS:
            w = encode_block(texels, alpha, kind)
            rows.append('{%s}' % ', '.join('0x%08x' % x for x in w))
        print('     {%s}},' % ',\n      '.join(rows))
