#!/usr/bin/env python3
# Writes HashByteCases.inc: the byte hash of chosen keys, worked out here from
# the hash's rule and its 256-word table (four fixed words, then a murmur
# finaliser over a Weyl sequence). Run from this directory.

M32 = 0xffffffff


def table():
    m = [0x2eb3c21d, 0xa6f1d482, 0xbe24628f, 0x35699e30]
    for i in range(4, 256):
        x = (i * 0x9e3779b9 + 0x325d1eae) & M32
        x ^= x >> 16
        x = (x * 0x85ebca6b) & M32
        x ^= x >> 13
        x = (x * 0xc2b2ae35) & M32
        x ^= x >> 16
        m.append(x)
    return m


M = table()


def byte_hash(data):
    h = 0x325d1eae
    for b in data:
        h = (h + (M[h >> 24] ^ M[b] ^ (h >> 6))) & M32
    return h


def c_literal(data):
    out, hex_open = '', False
    for b in data:
        if 0x20 <= b < 0x7f and b not in (0x22, 0x5c):
            c = chr(b)
            if hex_open and c in '0123456789abcdefABCDEF':
                out += '" "'
            out += c
            hex_open = False
        else:
            out += '\\x%02x' % b
            hex_open = True
    return '"%s"' % out


keys = [b'', b'\x00', b'\x01\x02\x03', (0x12345678).to_bytes(4, 'little'), b'abcdefgh', bytes(range(256))[::-1]]
words = [0x12345678, 0, 0xffffffff]

lines = ['// Made by MakeHashByteCases.py from the byte hash\'s rule and table; do not edit.',
         'static const struct { const char* bytes; uint32_t size; uint32_t hash; } kHashByteCases[] = {']
for key in keys:
    lines.append('    {%s, %u, 0x%08x},' % (c_literal(key), len(key), byte_hash(key)))
lines.append('};')
lines.append('static const struct { uint32_t key; uint32_t hash; } kHashU32Cases[] = {')
for w in words:
    lines.append('    {0x%08x, 0x%08x},' % (w, byte_hash(w.to_bytes(4, 'little'))))
lines.append('};')

with open('HashByteCases.inc', 'w', newline='\n') as f:
    f.write('\n'.join(lines) + '\n')
