#!/usr/bin/env python3
"""Prints the word table of TextEncodeTest.cpp's NumberWords test.

A number is written big-endian in base 0x7F00: each digit d becomes the word
d + 0x100, and every word but the last also has 0x8000 set."""

BASE = 0x7F00


def words(value):
    digits = []
    while True:
        digits.append(value % BASE)
        value //= BASE
        if not value:
            break
    digits.reverse()
    return [d + 0x100 + (0x8000 if i + 1 < len(digits) else 0) for i, d in enumerate(digits)]


for value in (0, 32511, 32512, 1057030143, 1057030144, 0xFFFFFFFF, 70000, 100298):
    print("    {%uu, {%s}}," % (value, ", ".join("0x%04X" % w for w in words(value))))
