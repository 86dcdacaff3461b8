#!/usr/bin/env python3
# Writes CrcCases.inc: CRC-32 values from Python's zlib.crc32, which uses the
# same polynomial and chains the same way, over texts and over buffers made
# by the tests' pseudo-random generator. Run from this directory.
import zlib


def pseudo_random_bytes(seed, length):
    out = bytearray()
    for _ in range(length):
        seed = (seed * 1664525 + 1013904223) & 0xffffffff
        out.append(seed >> 24)
    return bytes(out)


texts = ['', 'a', 'abc', '123456789', 'The quick brown fox jumps over the lazy dog']
# Lengths around the eight-byte stride, around the 16- and 64-byte steps of
# the carry-less form, and larger buffers.
buffers = [(1, 1), (2, 7), (3, 8), (4, 9), (5, 63), (6, 1000), (7, 65537), (8, 1000003),
           (9, 128), (10, 4111)]

lines = ['// Made by MakeCrcCases.py from Python\'s zlib.crc32; do not edit.',
         'static const struct { const char* text; uint32_t crc; } kTexts[] = {']
for text in texts:
    lines.append('    {"%s", 0x%08X},' % (text, zlib.crc32(text.encode())))
lines.append('};')
# The CRC of the whole buffer, and of its last two thirds continued from an
# arbitrary earlier value 0x12345678.
lines.append('static const struct { uint32_t seed, length, crc, chainedFrom12345678; } kBuffers[] = {')
for seed, length in buffers:
    data = pseudo_random_bytes(seed, length)
    third = length // 3
    lines.append('    {%u, %u, 0x%08X, 0x%08X},' % (seed, length, zlib.crc32(data),
                                                   zlib.crc32(data[third:], 0x12345678)))
lines.append('};')

with open('CrcCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
