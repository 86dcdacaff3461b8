#!/usr/bin/env python3
"""The hash of the corners of a collision geoset: start with the count, then
for each corner h = z ^ (h << 4) ^ x ^ y over the raw bits of the floats,
kept to 32 bits."""
import struct


def bits(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def corner_hash(points):
    h = len(points)
    for x, y, z in points:
        h = (bits(z) ^ ((h << 4) & 0xFFFFFFFF) ^ bits(x) ^ bits(y)) & 0xFFFFFFFF
    return h


if __name__ == "__main__":
    print("%#010x" % corner_hash([(-90, -80, 5), (10, 120, 5), (110, -80, 5)]))
