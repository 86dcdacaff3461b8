#!/usr/bin/env python3
"""Writes GameHelloCases.inc: the 64-byte game hello for the values the
game tests use, packed here from the field layout (little-endian) with the
game keys of AuthMessageCases.inc (the account reply's)."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def key(name):
    text = open(os.path.join(HERE, 'AuthMessageCases.inc')).read()
    body = re.search(r'%s\[16\] = \{([^}]*)\}' % name, text).group(1)
    return bytes(int(x, 16) for x in body.split(','))


A, B, C, D, E = 0x0A0B0C0D, 7, 0x11223344, 0xCAFEF00D, 3
hello = struct.pack('<BBHIIIII', 0, 5, 12, 36882, 1, A, B, C) + key('kKey1') + key('kKey2') + struct.pack('<II', D, E)
assert len(hello) == 64

with open(os.path.join(HERE, 'GameHelloCases.inc'), 'w') as out:
    out.write('// Written by MakeGameHelloCases.py.\n')
    out.write('static const uint32_t kHelloA = %#x, kHelloB = %d, kHelloC = %#x, kHelloD = %#x, kHelloE = %d;\n'
              % (A, B, C, D, E))
    out.write('static const uint8_t kGameHello[64] = {%s};\n' % ', '.join('0x%02x' % b for b in hello))
