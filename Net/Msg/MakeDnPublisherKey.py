#!/usr/bin/env python3
"""Signing of the client executable that the self-update accepts.

The update is code from the network: the client starts a downloaded
executable only when its trailer holds an RSA signature (PKCS #1 v1.5,
SHA-256) by the publisher's key, whose public half is built into the client
(DnPublisherKey.inc). The trailer follows the image:

    signature (modulus size, big-endian) | u32 signature size | "VSIG"

Usage:
    MakeDnPublisherKey.py key PRIVATE.txt > Net/Msg/DnPublisherKey.inc
        makes a key pair: the private half goes to PRIVATE.txt (keep it
        out of the tree), the public half to the include file.
    MakeDnPublisherKey.py sign PRIVATE.txt Vt.exe
        appends the trailer to Vt.exe.
"""
import hashlib
import random
import struct
import sys

DIGEST_INFO = bytes.fromhex('3031300d060960864801650304020105000420')
MAGIC = b'VSIG'


def is_prime(n, rng):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(40):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def make_key(bits, rng):
    e = 65537
    while True:
        p = rng.getrandbits(bits // 2) | (3 << (bits // 2 - 2)) | 1
        q = rng.getrandbits(bits // 2) | (3 << (bits // 2 - 2)) | 1
        if p != q and is_prime(p, rng) and is_prime(q, rng):
            phi = (p - 1) * (q - 1)
            if phi % e:
                return p * q, e, pow(e, -1, phi)


def sign(n, d, image):
    k = (n.bit_length() + 7) // 8
    t = DIGEST_INFO + hashlib.sha256(image).digest()
    em = b'\x00\x01' + b'\xff' * (k - len(t) - 3) + b'\x00' + t
    s = pow(int.from_bytes(em, 'big'), d, n)
    sig = s.to_bytes(k, 'big')
    return image + sig + struct.pack('<I', k) + MAGIC


def c_words(n):
    """The modulus as little-endian bytes for the include file."""
    data = n.to_bytes((n.bit_length() + 7) // 8, 'little')
    return ', '.join('0x%02x' % b for b in data)


def main():
    if sys.argv[1] == 'key':
        n, e, d = make_key(2048, random.SystemRandom())
        with open(sys.argv[2], 'w') as f:
            f.write('%x\n%x\n%x\n' % (n, e, d))
        print('// Written by MakeDnPublisherKey.py: the publisher\'s public key.')
        print('static const uint8_t kPublisherModulus[] = {%s};' % c_words(n))
        print('static const uint32_t kPublisherExponent = %d;' % e)
    elif sys.argv[1] == 'sign':
        n, e, d = (int(line, 16) for line in open(sys.argv[2]))
        image = open(sys.argv[3], 'rb').read()
        open(sys.argv[3], 'wb').write(sign(n, d, image))


if __name__ == '__main__':
    main()
