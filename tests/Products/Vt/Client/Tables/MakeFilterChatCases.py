#!/usr/bin/env python3
"""Prints the normalisation table of ConstFilterChatTest.cpp: runs of code
units {first, last, delta, space} over U+0001-U+FFFF, each unit becoming
unit + delta, or a space.

Fullwidth and halfwidth forms are resolved with Unicode's compatibility
decomposition (NFKC), katakana are turned into hiragana by their Unicode
character names, and the separators are the chat filter's ranges. The four
halfwidth marks without a hiragana of their own are the filter's choices."""

import unicodedata

SEPARATORS = [(0x20, 0x2F), (0x3A, 0x40), (0x5B, 0x60), (0x7B, 0xBF),
              (0x2010, 0x2670), (0x3000, 0x301F), (0xFF61, 0xFF65)]
MARKS = {0xFF70: 0x309C, 0xFF82: 0x3063, 0xFF9E: 0x309B, 0xFF9F: 0x309C}


def hiragana_of(c):
    name = unicodedata.name(chr(c), '')
    if not name.startswith('KATAKANA LETTER '):
        return None
    try:
        return ord(unicodedata.lookup('HIRAGANA LETTER ' + name[16:]))
    except KeyError:
        return None


def expected(c):
    if 0xFF01 <= c <= 0xFF5E:
        c = ord(unicodedata.normalize('NFKC', chr(c)))
    if chr(c).isascii():
        c = ord(chr(c).lower())
    if any(a <= c <= b for a, b in SEPARATORS):
        return None
    if c in MARKS:
        return MARKS[c]
    if 0xFF66 <= c <= 0xFF9F:
        return hiragana_of(ord(unicodedata.normalize('NFKC', chr(c))))
    if 0x30A1 <= c <= 0x30F6:
        return hiragana_of(c)
    return c


runs = []
for c in range(1, 0x10000):
    e = expected(c)
    key = ('space', 0) if e is None else ('delta', e - c)
    if runs and runs[-1][2] == key and runs[-1][1] == c - 1:
        runs[-1][1] = c
    else:
        runs.append([c, c, key])
for first, last, (kind, delta) in runs:
    print('    {0x%04X, 0x%04X, %d, %s},' % (first, last, delta, 'true' if kind == 'space' else 'false'))
