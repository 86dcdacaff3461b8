#!/usr/bin/env python3
# Writes FrOnScreenTexture.inc: a 16 x 16 uncompressed 32-bit TGA file
# (image type 2, rows from the top) whose 8 x 8 texels from (4, 4) are
# blue and every other texel red, for the texture quad seen on the screen.
# Run from this directory.
import struct

SIZE = 16
header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
pixels = bytearray()
for y in range(SIZE):
    for x in range(SIZE):
        inside = 4 <= x < 12 and 4 <= y < 12
        # Blue, green, red, alpha.
        pixels += bytes((255, 0, 0, 255) if inside else (0, 0, 255, 255))
data = header + bytes(pixels)

lines = ['// Made by MakeFrOnScreenTexture.py; do not edit.',
         'static const uint8_t kFrOnScreenTexture[] = {']
for at in range(0, len(data), 16):
    lines.append('    ' + ' '.join('0x%02x,' % b for b in data[at:at + 16]))
lines.append('};')

with open('FrOnScreenTexture.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
