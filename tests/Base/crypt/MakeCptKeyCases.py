#!/usr/bin/env python3
# Writes CptKeyCases.inc: keys of consecutive bytes folded to 20 bytes by the
# fold rule, and those bytes after the key-mixing step (five little-endian
# words, ten rounds of rotations, XORs and additions with the step's four
# constants, then the words added back). Run from this directory.

M32 = 0xffffffff
MIX = [0x7A3C19E5, 0x2B8D64F1, 0xC5E0937B, 0x91F24D6A]


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & M32


def fold(key):
    out = [key[i % len(key)] for i in range(20)]
    for i in range(20, len(key)):
        out[i % 20] ^= key[i]
    return bytes(out)


def mix(data):
    w = [int.from_bytes(data[4 * i:4 * i + 4], 'little') for i in range(5)]
    v = list(w)
    for r in range(10):
        t = (rol(v[0], 5) + (v[1] ^ v[2] ^ v[3]) + v[4] + MIX[r & 3]) & M32
        v = [t, v[0], rol(v[1], 30), v[2], v[3]]
    return b''.join(((v[i] + w[i]) & M32).to_bytes(4, 'little') for i in range(5))


lines = ['// Made by MakeCptKeyCases.py from the fold rule and the mixing step; do not edit.',
         'static const struct { uint32_t first, length; const char* folded; const char* mixed; } kKeyFoldCases[] = {']
for first, length in ((1, 8), (0x40, 30), (0, 100), (0xf0, 20), (7, 1)):
    key = bytes((first + i) & 0xff for i in range(length))
    folded = fold(key)
    lines.append('    {0x%x, %u, "%s", "%s"},' % (first, length, folded.hex(), mix(folded).hex()))
lines.append('};')

with open('CptKeyCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
