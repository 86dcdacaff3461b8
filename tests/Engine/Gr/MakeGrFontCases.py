#!/usr/bin/env python3
# Writes GrFontCases.inc for the font tests: two small range files of
# run-length glyphs, and what a transcription of the font rules in Python
# makes of them and of the built-in block (thresholds, kerning profiles,
# measured lines). Run from this directory; needs only Python 3.
import re

GREY = [0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
        0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF]

# --- records ---


def decode(data, start):
    """(top, width, height, pixels, end) of the record at start."""
    pos = [start, False]

    def nib():
        i, high = pos
        v = data[i] >> 4 if high else data[i] & 15
        pos[:] = [i + 1, False] if high else [i, True]
        return v

    def small():
        n = nib()
        return n if n < 8 else (n & 7) + 8 * nib()

    def length():
        n = nib()
        total = n + 1
        while n == 15:
            n = nib()
            total += n
        return total

    top, width, height, mode = small(), small() + 1, small() + 1, nib()
    pixels, value, first = [], (0x00 if mode == 0 else 0xFF), True
    while len(pixels) < width * height:
        if mode == 1:
            g = nib()
            pixels += [GREY[g]] * (length() if g in (0, 15) else 1)
        else:
            if not first:
                value ^= 0xFF
            pixels += [value] * length()
        first = False
    assert len(pixels) == width * height
    return top, width, height, pixels, pos[0] + (1 if pos[1] else 0)


def encode(top, width, rows_of_levels):
    """A grey-mode record of grey level indices, rows top to bottom."""
    out = []

    def small(v):
        out.extend([v] if v < 8 else [8 | (v & 7), v >> 3])

    def run(n):
        n -= 1
        while n >= 15:
            out.append(15)
            n -= 15
        out.append(n)

    levels = [g for row in rows_of_levels for g in row]
    assert len(levels) == width * len(rows_of_levels)
    small(top)
    small(width - 1)
    small(len(rows_of_levels) - 1)
    out.append(1)
    i = 0
    while i < len(levels):
        g = levels[i]
        j = i + 1
        if g in (0, 15):
            while j < len(levels) and levels[j] == g:
                j += 1
        out.append(g)
        if g in (0, 15):
            run(j - i)
        i = j
    out += [0] * (len(out) & 1)
    return bytes(out[k] | out[k + 1] << 4 for k in range(0, len(out), 2))


def records(data):
    at, out = 0, []
    while at < len(data):
        top, w, h, pixels, end = decode(data, at)
        out.append((top, w, h, pixels))
        at = end
    return out


# --- the font rules ---

def is_letter(code):
    return 0x41 <= code <= 0x5A or 0x61 <= code <= 0x7A or 0xC0 <= code <= 0x17F


def percentile(c, lo, hi, p):
    assert lo <= hi
    total = sum(c[lo:hi + 1])
    if total == 0:
        return lo
    target = p * total // 100 if total < 42949672 else p * (total // 100)
    for v in range(lo, hi + 1):
        if target < c[v]:
            return v
        target -= c[v]
    return hi


def peak(c, lo, hi):
    best = lo
    for v in range(lo, hi + 1):
        if c[v] > c[best]:
            best = v
    return best


class Font:
    def __init__(self, line_height, flags, tones, ranges):
        # ranges: list of (first code, records)
        self.lh, self.flags = line_height, flags
        self.t0, self.t1, self.u0, self.u1 = tones
        self.spacing = self.space = 0
        self.ranges = ranges
        self.analyse()

    def analyse(self):
        f = self.flags
        if f & 0x0F:
            if f & 0x04:
                self.u0 = 255
            if f & 0x02:
                self.t1 = 0
            if f & 0x08:
                self.u1 = 0
            for first, recs in self.ranges:
                c = [0] * 256
                for _, _, _, pixels in recs:
                    for v in pixels:
                        c[v] += 1
                if f & 0x04:
                    p = percentile(c, 1, 254, 50)
                    self.u0 = min(self.u0, peak(c, p, 254))
                lo = self.u0 - 1 if self.u0 > 1 else self.u0
                hi = self.u0 + 1 if self.u0 < 255 else self.u0
                if f & 0x01:
                    self.t0 = 0
                if f & 0x02:
                    self.t1 = max(self.t1, percentile(c, 1, lo, 90))
                if f & 0x08:
                    self.u1 = max(self.u1, percentile(c, hi, 255, 95))
        self.threshold = (self.t0 + self.t1) // 2
        self.t1 = max(self.t1, self.t0)
        self.u1 = max(self.u1, self.u0)
        self.glyphs = {}
        for first, recs in self.ranges:
            for i, (top, w, h, pixels) in enumerate(recs):
                code = first + i
                if is_letter(code):
                    spans = [None] * 4
                    for row in range(h):
                        band = min(3, (top + row) * 4 // self.lh)
                        for col in range(w):
                            if pixels[row * w + col] >= self.threshold:
                                s = spans[band]
                                spans[band] = (col, col) if s is None else (min(s[0], col), max(s[1], col))
                    left = [s[0] if s else 0 for s in spans]
                    width = [s[1] - s[0] + 1 if s else 0 for s in spans]
                    self.glyphs[code] = (left, width, 1)
                else:
                    self.glyphs[code] = ([0] * 4, [w] * 4, 0)
        if f & 0x10:
            self.spacing = (self.lh + 23) // 24
        if f & 0x20:
            self.space = (self.lh + 3) // 4

    def measure(self, text, limit, flags):
        spacing = self.spacing + (1 if flags & 1 else 0)
        extra = 1 if flags & 1 else 0
        pen, edge = 0, [0] * 4
        is_open, width, count, marker = 1, 0, 0, False

        def blank(a):
            nonlocal pen, edge
            pen = max([pen] + edge) + a
            edge = [pen] * 4
            return pen - a

        def place(profile, gap, was_open):
            nonlocal pen
            left, wid, has = profile
            if not has and not was_open:
                pen = max(pen, edge[0]) + gap
                return pen
            r = 0
            for k in range(4):
                if wid[k]:
                    cand = edge[k] - left[k] if left[k] <= edge[k] else edge[k]
                    pen = max(pen, cand)
                    r = max(r, left[k] + wid[k])
            pen += gap
            for k in range(4):
                if edge[k] >= r // 3:
                    pen = max(pen, edge[k] - r // 3)
            return pen

        def advance(profile, a):
            nonlocal pen, edge
            left, wid, has = profile
            pen += a
            if has:
                edge = [max(pen + (left[k] + wid[k] if wid[k] else 0), edge[k] + a) for k in range(4)]
                return max([pen] + edge)
            v = max(pen + wid[0], edge[0] + a)
            edge = [v] * 4
            return v

        for ch in text:
            code = ord(ch)
            if flags & 0x02:
                if code == 0x5F and not marker:
                    marker = True
                    count += 1
                    continue
                marker = False
            g = self.glyphs.get(code) if code != 32 else None
            if g:
                gap = spacing if g[2] and not is_open else 0
                place(g, gap, is_open)
                right = advance(g, spacing if g[2] else extra)
                is_open = g[2]
            else:
                right = blank(self.space) + self.space
                is_open = 1
            if right > limit:
                break
            width = right
            count += 1
        return width, count


# --- cases ---

text = open('../../../Engine/Font/FntRleBuiltin.inc').read()
builtin = bytes(int(h, 16) for h in re.findall(r'0x([0-9A-F]{2})', text.split('{', 1)[1]))
font = Font(21, 0x30, (0, 255, 255, 255), [(33, records(builtin))])
out = ['// Generated by MakeGrFontCases.py.', '']
out.append('// Built-in font (analysis flags 0x30): threshold, spacing, space width.')
out.append('static const uint32_t kBuiltinTones[3] = {%d, %d, %d};' % (font.threshold, font.spacing, font.space))
out.append('// {left[4], width[4], has profile} of codes 33 to 126.')
out.append('static const struct { uint32_t left[4], width[4], has; } kBuiltinProfiles[] = {')
for code in range(33, 127):
    left, width, has = font.glyphs[code]
    out.append('    {{%s}, {%s}, %d},  // %r' % (', '.join(map(str, left)), ', '.join(map(str, width)), has, chr(code)))
out.append('};')

LINES = [('Hello, World!', 0), ('AVATAR', 0), ('Tokyo Ty', 0), ('T.o', 0), ('AB', 0), ('A_B', 0), ('A_B', 2),
         ('A__B', 2), ('_A', 2), ('bold text', 1), ('x y  z', 0), ('!', 0), (' ', 0), ('!\u00e9?', 0),
         ('Wavy jQuery {braces} ~', 0), ('fit within forty pixels', 0)]
out.append('// {text, layout flags, width in pixels, code units counted} without a limit.')
out.append('static const struct { const wchar_t* text; uint32_t flags, width, count; } kBuiltinLines[] = {')
for s, flags in LINES:
    w, n = font.measure(s, 0xFFFFFFFF, flags)
    out.append('    {L"%s", 0x%X, %d, %d},' % (s.replace('\u00e9', '\\u00e9'), flags, w, n))
out.append('};')
out.append('// The last line cut at 40 pixels: width and count.')
w, n = font.measure(LINES[-1][0], 40, 0)
out.append('static const uint32_t kBuiltinFit40[2] = {%d, %d};' % (w, n))
out.append('')

# Two range files for a font of line height 12: eight letters from 0x100
# with grey ink (one reaching below the cell), and four from 'A'.
state = 12345


def rand(n):
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return (state >> 8) % n


def glyph(top, w, h):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = rand(10)
            row.append(0 if r < 3 else 15 if r < 6 else 1 + rand(14))
        rows.append(row)
    rows[0][0] = 15
    return encode(top, w, rows)


shapes_a = [(1, 5, 8), (0, 9, 12), (3, 4, 4), (2, 7, 9), (9, 6, 5), (4, 3, 6), (0, 1, 1), (5, 8, 3)]
shapes_b = [(2, 6, 9), (1, 8, 10), (6, 3, 3), (0, 10, 12)]
range_a = b''.join(glyph(*s) for s in shapes_a)
range_b = b''.join(glyph(*s) for s in shapes_b)
for name, data in (('kRangeA', range_a), ('kRangeB', range_b)):
    out.append('static const uint8_t %s[] = {' % name)
    for i in range(0, len(data), 16):
        out.append('    ' + ', '.join('0x%02X' % b for b in data[i:i + 16]) + ',')
    out.append('};')

fonts = {
    'kAnalysedA': Font(12, 0xFFFFFFFF, (0, 0, 0, 0), [(0x100, records(range_a))]),
    'kAnalysedAB': Font(12, 0xFFFFFFFF, (0, 0, 0, 0), [(0x100, records(range_a)), (0x41, records(range_b))]),
    # The second range not loaded: an empty histogram.
    'kAnalysedAMissingB': Font(12, 0xFFFFFFFF, (0, 0, 0, 0), [(0x100, records(range_a)), (0x41, [])]),
    'kPlainAB': Font(12, 0x30, (0, 255, 255, 255), [(0x100, records(range_a)), (0x41, records(range_b))]),
}
out.append('// Fonts of line height 12 on the ranges: tones t0, t1, u0, u1, profile')
out.append('// threshold, spacing, space width, then the profiles of 0x100-0x107 and A-D.')
out.append('struct RangeFontCase { uint32_t tones[7]; uint32_t left[12][4], width[12][4], has[12]; };')
for name, f in fonts.items():
    codes = list(range(0x100, 0x108)) + list(range(0x41, 0x45))
    profiles = [f.glyphs.get(c, ([0] * 4, [0] * 4, 0)) for c in codes]
    out.append('static const RangeFontCase %s = {{%s},' % (name, ', '.join(map(str, (
        f.t0, f.t1, f.u0, f.u1, f.threshold, f.spacing, f.space)))))
    out.append('    {%s},' % ', '.join('{%s}' % ', '.join(map(str, p[0])) for p in profiles))
    out.append('    {%s},' % ', '.join('{%s}' % ', '.join(map(str, p[1])) for p in profiles))
    out.append('    {%s}};' % ', '.join(str(p[2]) for p in profiles))
w, n = fonts['kPlainAB'].measure('\u0100\u0101\u0104 AB\u0107C\u0103D', 0xFFFFFFFF, 0)
out.append('// The plain font over both ranges measures this line: width, count.')
out.append('static const wchar_t kRangeLine[] = L"\\u0100\\u0101\\u0104 AB\\u0107C\\u0103D";')
out.append('static const uint32_t kRangeLineMeasure[2] = {%d, %d};' % (w, n))
open('GrFontCases.inc', 'w').write('\n'.join(out) + '\n')
