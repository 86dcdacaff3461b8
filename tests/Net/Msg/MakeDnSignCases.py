#!/usr/bin/env python3
"""A test signing key and a signed stand-in executable for DnUpdateTest.cpp:
    python3 tests/Net/Msg/MakeDnSignCases.py > tests/Net/Msg/DnSignCases.inc
The key comes from a fixed seed (it signs nothing but test data); the
signature is PKCS #1 v1.5 over SHA-256, computed here with Python's own
integers, in the trailer that the publisher's signing script writes."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'Net', 'Msg'))
from MakeDnPublisherKey import make_key, sign  # noqa: E402

rng = random.Random(2024)
n, e, d = make_key(1024, rng)
image = b'MZ' + bytes(rng.randrange(256) for _ in range(598))
signed = sign(n, d, image)


def emit(name, data):
    print('static const uint8_t %s[] = {' % name)
    for i in range(0, len(data), 16):
        print('    ' + ', '.join('0x%02x' % b for b in data[i:i + 16]) + ',')
    print('};')


print('// Written by MakeDnSignCases.py: do not edit.')
emit('kTestModulus', n.to_bytes(128, 'little'))
print('static const uint32_t kTestExponent = %d;' % e)
print('static const uint32_t kTestImageSize = %d;' % len(image))
emit('kTestSigned', signed)
