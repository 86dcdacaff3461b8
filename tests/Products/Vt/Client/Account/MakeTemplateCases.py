#!/usr/bin/env python3
"""Prints the template code vectors of AcctTemplateTest.cpp.

Packs the fields of each template least significant bit first, as the code
is defined, and spells the stream six bits a character (bit 0 of each
character's value first) in the Base64 alphabet. The worked example of the
code's definition comes first as a check of this script.
"""
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def pack(fields):
    bits = []
    for width, value in fields:
        assert value < (1 << width)
        bits += [(value >> i) & 1 for i in range(width)]
    data = bytes(sum(b << i for i, b in enumerate(bits[k:k + 8])) for k in range(0, len(bits), 8))
    return len(bits), data


def text(data):
    bits = [(byte >> i) & 1 for byte in data for i in range(8)]
    return "".join(ALPHABET[sum(b << i for i, b in enumerate(bits[k:k + 6]))] for k in range(0, len(bits), 6))


def skill(primary, secondary, attribs, skills):
    p = 0 if max(primary, secondary, 1).bit_length() < 5 else (max(primary, secondary, 1).bit_length() - 3) // 2
    la = max([a for a, _ in attribs] + [1]).bit_length()
    a = 0 if la < 5 else la - 4
    ls = max(skills + [1]).bit_length()
    s = 0 if ls < 9 else ls - 8
    fields = [(4, 14), (4, 0), (2, p), (2 * p + 4, primary), (2 * p + 4, secondary), (4, len(attribs)), (4, a)]
    for i, r in attribs:
        fields += [(a + 4, i), (4, r)]
    fields += [(4, s)] + [(s + 8, x) for x in skills]
    return pack(fields)


def equip(items):
    fields = [(4, 15), (4, 0), (4, 9), (4, 9), (3, len(items))]
    for slot, code, mods, dye in items:
        fields += [(3, slot), (9, code), (2, len(mods)), (4, dye)] + [(9, m) for m in mods]
    return pack(fields)


cases = [
    ("worked example", skill(1, 0, [(17, 12)], [0] * 8)),
    ("wide skill ids", skill(3, 7, [(13, 3), (15, 10), (29, 2)], [0, 1200, 3421, 5, 0, 0, 77, 2048])),
    ("equipment", equip([(2, 100, [5, 389], 3), (0, 339, [], 0), (7, 1, [7], 13)])),
]
for name, (nbits, data) in cases:
    print("%s: %d bits" % (name, nbits))
    print("  bytes: " + ", ".join("0x%02x" % b for b in data))
    print("  text:  " + text(data))
