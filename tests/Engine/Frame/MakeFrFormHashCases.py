#!/usr/bin/env python3
"""Finds names that the string hash (A-Z folded, seed 844963502) gives one
value, for the form store's collision tests, and writes them as a C++
include. The hash is written out here from its definition, apart from the
client's code: h = (h << 3) ^ c; a += mix[h & 15]; r ^= a + h."""

MIX = [0x92b9a528, 0x25d4fc88, 0xedcbefb8, 0x51063a80, 0x91341c61, 0x0261229d, 0x726f48ed, 0xce1c088c,
       0x76253eb5, 0x31e3a0de, 0xa2aad215, 0xca7d6d27, 0xa5f98970, 0x0541c365, 0x3c14ff04, 0x5056af4f]
M = 0xffffffff


def hash_no_case(text):
    h, a, r = 0xe2c15c9d, 0x2170a28a, 0x325d1eae
    for ch in text:
        c = ord(ch)
        if ord('a') <= c <= ord('z'):
            c -= 0x20
        h = ((h << 3) ^ c) & M
        a = (a + MIX[h & 15]) & M
        r ^= (a + h) & M
    return r


def find_pairs(prefix, wanted):
    seen = {}
    pairs = []
    n = 0
    while len(pairs) < wanted:
        name = "%s%d" % (prefix, n)
        n += 1
        value = hash_no_case(name)
        if value in seen:
            pairs.append((seen[value], name, value))
        else:
            seen[value] = name
    return pairs


def main():
    # Two pairs: one for section names, one for key names of one section.
    forms = find_pairs("Form", 1)[0]
    keys = find_pairs("Ctl", 1)[0]
    out = ["// Written by MakeFrFormHashCases.py: distinct names with one hash.",
           "static const struct { const wchar_t* a; const wchar_t* b; uint32_t hash; } kFormCollision = "
           "{L\"%s\", L\"%s\", 0x%08x};" % forms,
           "static const struct { const wchar_t* a; const wchar_t* b; uint32_t hash; } kKeyCollision = "
           "{L\"%s\", L\"%s\", 0x%08x};" % keys,
           "// The hash of two names, to show that this is the client's hash.",
           "static const uint32_t kHashOfEmpty = 0x%08x;" % hash_no_case(""),
           "static const uint32_t kHashOfDialog = 0x%08x;  // \"Dialog\", any case" % hash_no_case("Dialog"),
           ""]
    with open("FrFormHashCases.inc", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
