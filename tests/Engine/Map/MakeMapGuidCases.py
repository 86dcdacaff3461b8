#!/usr/bin/env python3
# Writes MapGuidCases.inc: map GUIDs after the name is mixed in, worked out
# here from the string hash's definition (the case-folded wide hash) and the
# mixing rule: h1 = hash(name without its first character),
# h = hash(name) ^ (h1 << 1), each GUID word ^= h. Run from this directory.

T = [0x92b9a528, 0x25d4fc88, 0xedcbefb8, 0x51063a80, 0x91341c61, 0x0261229d, 0x726f48ed, 0xce1c088c,
     0x76253eb5, 0x31e3a0de, 0xa2aad215, 0xca7d6d27, 0xa5f98970, 0x0541c365, 0x3c14ff04, 0x5056af4f]
M32 = 0xffffffff


def hash_no_case(text):
    h, a, r = 0xe2c15c9d, 0x2170a28a, 0x325d1eae
    for ch in text:
        c = ord(ch)
        if ord('a') <= c <= ord('z'):
            c -= 32
        h = ((h << 3) ^ c) & M32
        a = (a + T[h & 15]) & M32
        r = r ^ ((a + h) & M32)
    return r


GUID = [0x11111111, 0x22222222, 0x33333333, 0x44444444]
names = ['Maps\\First.map', 'Maps\\second.map', 'x']

lines = ['// Made by MakeMapGuidCases.py; do not edit.',
         'static const uint32_t kMapGuidStored[4] = {%s};' % ', '.join('0x%08x' % w for w in GUID),
         'static const struct { const wchar_t* name; uint32_t guid[4]; } kMapGuidCases[] = {']
for name in names:
    h1 = hash_no_case(name[1:])
    h = hash_no_case(name) ^ ((h1 << 1) & M32)
    words = ', '.join('0x%08x' % (w ^ h) for w in GUID)
    lines.append('    {L"%s", {%s}},' % (name.replace('\\', '\\\\'), words))
lines.append('};')
open('MapGuidCases.inc', 'w', newline='\n').write('\n'.join(lines) + '\n')
