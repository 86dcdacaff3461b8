#!/usr/bin/env python3
"""Writes HandshakeCases.inc: the server double's test key and one recorded
handshake, recomputed from the rules the client follows so that both the
client and the double are checked against an outside implementation:

- the private exponent is BigNumRandom(512 bits) over the 20 seed bytes
  taken as a little-endian number (reimplemented below);
- message 0 is {0, 2 + n, A} with A = g^x mod p as little-endian 32-bit
  limbs; message 1 is {1, 22, M};
- the session key is M XOR the first 20 little-endian bytes of the shared
  secret (B^x mod p on the client, A^b mod p on the server: both agree);
- each direction's RC4 is keyed with the session key after the fixed
  key-mixing step (CptKeyMix), both starting from the same state.
"""
import sys

MASK32 = 0xFFFFFFFF
RANDOM_MIX = 0x9E3779B9
KEY_MIX = [0x7A3C19E5, 0x2B8D64F1, 0xC5E0937B, 0x91F24D6A]

# The servers' group: a 512-bit safe prime and generator 2.
P = 0xa24061f2468c600d9accb8466a97f35a6f7e2938c69368abf0caa2dd756f2a315e5d3552cdf75c6760d3c34a79c616546f38cce797913ab935d28003bbf6fa87
G = 2
# The double's private value (a test key, never a server's).
B_PRIVATE = 0x5a17c0ffee0ddba11cafef00d15ea5e0b57ac1e5deadbeef0123456789abcdef0fedcba98765432111223344556677889900aabbccddeeff1029384756abcdef

SEED = bytes(range(0x11, 0x11 + 20))
BODY = bytes((0xA0 + 7 * i) & 0xFF for i in range(20))
# Plain message bytes each side sends once the exchange is done: id 5
# {u32 0x01020304, wide string "hi"} from the client, id 6 {u16 0xBEEF}
# from the double.
CLIENT_PLAIN = bytes.fromhex('0500' '04030201' '0200' '68006900')
SERVER_PLAIN = bytes.fromhex('0600' 'efbe')


def limbs_of(n):
    out = []
    while n:
        out.append(n & MASK32)
        n >>= 32
    return out


def to_bytes(n):
    """BigNumToBytes: four little-endian bytes per limb, empty for zero."""
    return b''.join(l.to_bytes(4, 'little') for l in limbs_of(n))


def big_num_random(bits, seed_limbs):
    seed = list(seed_limbs) or [0]
    words = (bits + 31) // 32
    result = []
    s = 0
    for k in range(words):
        x = seed[s]
        if k == s:
            x ^= RANDOM_MIX
        x = ((x * 48271) + x // 44488) & MASK32 & 0x7FFFFFFF
        low = x & 0xFFFF
        x = ((x * 48271) + x // 44488) & MASK32 & 0x7FFFFFFF
        result.append((low | (x << 16)) & MASK32)
        seed[s] = x
        s = (s + 1) % len(seed)
    if bits % 32:
        result[-1] &= (1 << (bits % 32)) - 1
    return sum(l << (32 * i) for i, l in enumerate(result))


def rol(v, n):
    return ((v << n) | (v >> (32 - n))) & MASK32


def key_mix(key20):
    v = [int.from_bytes(key20[4 * i:4 * i + 4], 'little') for i in range(5)]
    w = list(v)
    for r in range(10):
        t = (rol(w[0], 5) + (w[1] ^ w[2] ^ w[3]) + w[4] + KEY_MIX[r % 4]) & MASK32
        w = [t, w[0], rol(w[1], 30), w[2], w[3]]
    return b''.join(((a + b) & MASK32).to_bytes(4, 'little') for a, b in zip(w, v))


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def first20(n):
    b = to_bytes(n)[:20]
    return b + bytes(20 - len(b))


server_public = pow(G, B_PRIVATE, P)
seed_number = int.from_bytes(SEED, 'little')
x = big_num_random(512, limbs_of(seed_number))
client_public = pow(G, x, P)
client_shared = pow(server_public, x, P)
server_shared = pow(client_public, B_PRIVATE, P)
assert client_shared == server_shared, 'the two sides disagree'

a_bytes = to_bytes(client_public)
assert len(a_bytes) <= 64
message0 = bytes([0, 2 + len(a_bytes)]) + a_bytes
message1 = bytes([1, 22]) + BODY
session = bytes(m ^ k for m, k in zip(BODY, first20(client_shared)))
mixed = key_mix(session)
# Both directions start from the same keyed state.
client_cipher = rc4(mixed, CLIENT_PLAIN)
server_cipher = rc4(mixed, SERVER_PLAIN)


def c_bytes(name, data):
    body = ', '.join('0x%02x' % b for b in data)
    return 'static const uint8_t %s[%d] = {%s};' % (name, len(data), body)


def blob(public):
    return (1).to_bytes(4, 'little') + G.to_bytes(4, 'little') + P.to_bytes(64, 'little') + public.to_bytes(64, 'little')


out = ['// Written by MakeHandshakeCases.py; do not edit.',
       c_bytes('kTestServerKeyBlob', blob(server_public)),
       c_bytes('kTestServerPrivate', B_PRIVATE.to_bytes(64, 'little')),
       c_bytes('kRecordedSeed', SEED),
       c_bytes('kRecordedBody', BODY),
       c_bytes('kRecordedMessage0', message0),
       c_bytes('kRecordedMessage1', message1),
       c_bytes('kRecordedSessionKey', session),
       c_bytes('kRecordedClientPlain', CLIENT_PLAIN),
       c_bytes('kRecordedClientCipher', client_cipher),
       c_bytes('kRecordedServerPlain', SERVER_PLAIN),
       c_bytes('kRecordedServerCipher', server_cipher)]
sys.stdout.write('\n'.join(out) + '\n')
