#!/usr/bin/env python3
# Writes StrHashCases.inc: the string hash of chosen texts, worked out here
# from the hash's definition (three words and the 16-word mixing table).
# Run from this directory.

T = [0x92b9a528, 0x25d4fc88, 0xedcbefb8, 0x51063a80, 0x91341c61, 0x0261229d, 0x726f48ed, 0xce1c088c,
     0x76253eb5, 0x31e3a0de, 0xa2aad215, 0xca7d6d27, 0xa5f98970, 0x0541c365, 0x3c14ff04, 0x5056af4f]
M32 = 0xffffffff


def string_hash(units):
    h, a, r = 0xe2c15c9d, 0x2170a28a, 0x325d1eae
    for c in units:
        if c == 0:
            break
        h = ((h << 3) ^ c) & M32
        a = (a + T[h & 15]) & M32
        r = r ^ ((a + h) & M32)
    return r


def narrow_units(data, n=None):
    # Bytes sign-extended to 32 bits.
    units = [b - 256 & M32 if b >= 0x80 else b for b in data]
    return units if n is None else units[:n]


def wide_units(text, upper=False):
    units = [ord(c) for c in text]
    if upper:
        units = [u - 32 if ord('a') <= u <= ord('z') else u for u in units]
    return units


def c_literal(data, prefix=''):
    # Escapes end a string piece when a hex digit follows, so that the
    # compiler does not read it into the escape.
    out, hex_open = '', False
    for ch in data:
        code = ch if isinstance(ch, int) else ord(ch)
        if 0x20 <= code < 0x7f and code not in (0x22, 0x5c):
            c = chr(code)
            if hex_open and c in '0123456789abcdefABCDEF':
                out += '" %s"' % prefix
            out += c
            hex_open = False
        else:
            out += ('\\x%02x' % code) if prefix == '' else ('\\x%04x' % code)
            hex_open = True
    return '%s"%s"' % (prefix, out)


narrow = [(b'', None), (b'abc', None), (b'\x80', None), (b'a\xffz', None), (b'Hello, World', None),
          (b'abc', 2)]
wide = ['abc', 'Hello, World', '\u20ac\u00e9x', '\uffff']
no_case = ['abc', 'hello, World']

lines = ['// Made by MakeStrHashCases.py from the hash\'s definition; do not edit.',
         'static const struct { const char* text; uint32_t n; uint32_t hash; } kStrHashACases[] = {']
for data, n in narrow:
    lines.append('    {%s, %s, 0x%08x},' % (c_literal(data), 'kStrUnbounded' if n is None else n,
                                         string_hash(narrow_units(data, n))))
lines.append('};')
lines.append('static const struct { const wchar_t* text; uint32_t hash; } kStrHashWCases[] = {')
for text in wide:
    lines.append('    {%s, 0x%08x},' % (c_literal(text, 'L'), string_hash(wide_units(text))))
lines.append('};')
lines.append('static const struct { const wchar_t* text; uint32_t hash; } kStrHashNoCaseWCases[] = {')
for text in no_case:
    lines.append('    {%s, 0x%08x},' % (c_literal(text, 'L'), string_hash(wide_units(text, upper=True))))
lines.append('};')

with open('StrHashCases.inc', 'w', newline='\n') as f:
    f.write('\n'.join(lines) + '\n')
