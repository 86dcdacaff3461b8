#!/usr/bin/env python3
"""Category ids packed from names, written independently of the client:
lowercase letters count in base 23 with the shared digits listed below,
every other byte is a digit 0 of radix 1. Prints the table the category
test holds."""

# 'a'..'j' 0..9, 'k' shares 9, 'l'..'u' 10..19, 'v' shares 15 with 'q',
# 'w' 20, 'x' 21, 'y' 22, 'z' shares 21 with 'x'.
DIGITS = {c: i for i, c in enumerate("abcdefghij")}
DIGITS.update({c: 10 + i for i, c in enumerate("lmnopqrstu")})
DIGITS.update({"k": 9, "v": 15, "w": 20, "x": 21, "y": 22, "z": 21})


def pack(name):
    data = name.encode("ascii")[:7].ljust(7, b"\0")
    value, scale = 0, 1
    for b in data:
        c = chr(b)
        if c in DIGITS:
            value += DIGITS[c] * scale
            scale *= 23
    return (0x30000000 + value) & 0xFFFFFFFF


NAMES = ["a", "j", "k", "l", "u", "v", "w", "x", "y", "z", "A", "ab", "aB", "b1c",
         "music", "zzzzzzz", "qv", "xz", "jk"]

for n in NAMES:
    print('    {L"%s", 0x%08X},' % (n, pack(n)))
