#!/usr/bin/env python3
# Writes CharCjkTable.inc, the ideograph flag table of CharCjkFlags, from
# the national character sets as Python's codecs map them. Run from this
# directory. Bits 0x02 and 0x20 are not produced here (see CharClass.cpp).
B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'

def encode(c, codec):
    try:
        return c.encode(codec)
    except UnicodeEncodeError:
        return None

table = []
for cp in range(0x4E00, 0x9FA6):
    c, v = chr(cp), 0
    e = encode(c, 'euc_kr')
    if e and len(e) == 2:
        v |= 0x01  # KS X 1001
    e = encode(c, 'euc_jp')
    if e and len(e) == 2:  # JIS X 0208 (three bytes would be JIS X 0212)
        if 0xB0 <= e[0] <= 0xCF:
            v |= 0x04  # level 1: rows 16-47
        elif 0xD0 <= e[0] <= 0xF4:
            v |= 0x08  # level 2: rows 48-84
    if cp == 0x4EDD:
        v |= 0x04
    e = encode(c, 'big5')
    if e and len(e) == 2 and 0xA440 <= (e[0] << 8 | e[1]) <= 0xC67E:
        v |= 0x10  # Big5 frequently used characters
    e = encode(c, 'gb2312')
    v |= 0x40 if e and len(e) == 2 else 0x80
    table.append(v)

def pack(v):  # six bits: 0x01, 0x04, 0x08, 0x10, 0x40, 0x80
    assert not v & 0x22
    return B64[(v & 1) | (v & 0x1C) >> 1 | (v & 0xC0) >> 2]

counts = {bit: sum(1 for v in table if v & bit) for bit in (1, 4, 8, 0x10, 0x40, 0x80)}
assert counts == {1: 4620, 4: 2966, 8: 3390, 0x10: 5401, 0x40: 6763, 0x80: 14139}, counts
text = ''.join(pack(v) for v in table)
with open('CharCjkTable.inc', 'w') as f:
    f.write('// Made by MakeCharCjkTable.py; do not edit. One character per code point\n')
    f.write('// U+4E00 to U+9FA5, six flag bits in base 64 (see kCjkPacked).\n')
    for i in range(0, len(text), 100):
        f.write('"%s"\n' % text[i:i + 100])
