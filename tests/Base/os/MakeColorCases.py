#!/usr/bin/env python3
# Writes ColorCases.inc: colour conversions worked out here from the
# conversion rule, every operation rounded to single precision as the rule
# asks (products and sums left to right). Run from this directory.
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


THIRD = f(0.333333)
TWO_THIRDS = f(0.666666)
SIXTH = f(1.0 / 6.0)


def add(*xs):
    total = xs[0]
    for x in xs[1:]:
        total = f(total + x)
    return total


def sub(a, b):
    return f(a - b)


def mul(*xs):
    product = xs[0]
    for x in xs[1:]:
        product = f(product * x)
    return product


def div(a, b):
    return f(a / b)


def rgb_to_hsl(r, g, b):
    r, g, b = f(r), f(g), f(b)
    hi, lo = max(r, g, b), min(r, g, b)
    lightness = mul(add(hi, lo), 0.5)
    d = sub(hi, lo)
    if d == 0:
        return 0.0, 0.0, lightness
    if lightness >= 0.5:
        saturation = div(d, sub(sub(2.0, hi), lo))
    else:
        saturation = div(d, add(hi, lo))

    def delta(c):
        return div(add(mul(d, 0.5), mul(sub(hi, c), SIXTH)), d)

    if r == hi:
        hue = sub(delta(b), delta(g))
    elif g == hi:
        hue = sub(add(THIRD, delta(r)), delta(b))
    else:
        hue = sub(add(TWO_THIRDS, delta(g)), delta(r))
    if hue < 0:
        hue = add(hue, 1.0)
    if hue > 1:
        hue = sub(hue, 1.0)
    return hue, saturation, lightness


def channel(p, q, t):
    if t < 0:
        t = add(t, 1.0)
    if t > 1:
        t = sub(t, 1.0)
    if mul(6.0, t) < 1:
        v = add(p, mul(sub(q, p), 6.0, t))
    elif mul(2.0, t) < 1:
        v = q
    elif mul(3.0, t) < 2:
        v = add(p, mul(sub(q, p), sub(TWO_THIRDS, t), 6.0))
    else:
        v = p
    return min(max(v, 0.0), 1.0)


def hsl_to_rgb(h, s, l):
    h, s, l = f(h), f(s), f(l)
    if s == 0:
        return l, l, l
    if l < 0.5:
        q = mul(l, add(1.0, s))
    else:
        q = sub(add(l, s), mul(l, s))
    p = sub(mul(2.0, l), q)
    return channel(p, q, add(h, THIRD)), channel(p, q, h), channel(p, q, sub(h, THIRD))


def literal(x):
    # The shortest decimal that names the same single-precision value.
    if x == int(x):
        return '%d' % x
    for digits in range(1, 10):
        text = '%.*g' % (digits, x)
        if f(float(text)) == x:
            return text + 'f'
    raise ValueError(x)


def source(x):
    return literal(f(x))


rgb = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (0.5, 0.5, 0.5), (0.2, 0.4, 0.8), (0.9, 0.3, 0.5), (0.1, 0.7, 0.3)]
hsl = [(0.333333, 1, 0.5), (0.6, 0.5, 0.4), (0.05, 0.8, 0.7), (0.9, 0.25, 0.3), (0.5, 0, 0.3)]

lines = ['// Made by MakeColorCases.py from the conversion rule in single precision; do not edit.',
         'static const struct { float r, g, b, h, s, l; } kRgbToHslCases[] = {']
for c in rgb:
    lines.append('    {%s},' % ', '.join([source(x) for x in c] + [literal(x) for x in rgb_to_hsl(*c)]))
lines.append('};')
lines.append('static const struct { float h, s, l, r, g, b; } kHslToRgbCases[] = {')
for c in hsl:
    lines.append('    {%s},' % ', '.join([source(x) for x in c] + [literal(x) for x in hsl_to_rgb(*c)]))
lines.append('};')

with open('ColorCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
