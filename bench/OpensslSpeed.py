#!/usr/bin/env python3
# OpenSSL's library on the same operations as CptBench.cpp, for comparison
# in the same run: SHA-1, SHA-256 and RC4 over 1 MB buffers and a 512-bit
# modular exponentiation. Calls libcrypto directly through ctypes; the call
# overhead is small beside a 1 MB hash or a 512-bit exponentiation.
import ctypes
import ctypes.util
import os
import random
import subprocess
import sys
import time

PLAIN = os.environ.get('VT_OPENSSL_PLAIN') == '1'

name = ctypes.util.find_library('crypto')
if not name:
    print('OpenSSL: libcrypto not found, no comparison')
    raise SystemExit(0)
lib = ctypes.CDLL(name)
version = lib.OpenSSL_version
version.restype = ctypes.c_char_p
print('OpenSSL (%s, host build, native%s)' % (version(0).decode(), ', without SHA instructions' if PLAIN else ''))

SIZE = 1 << 20
data = ctypes.create_string_buffer(bytes((i * 131 + (i >> 9)) & 255 for i in range(SIZE)), SIZE)
out = ctypes.create_string_buffer(SIZE)
digest = ctypes.create_string_buffer(64)


def run(label, bytes_per_op, body):
    n = 1
    while True:
        start = time.perf_counter()
        body(n)
        seconds = time.perf_counter() - start
        if seconds >= 0.25:
            per_second = n / seconds
            if bytes_per_op:
                print('  %-44s %14.0f ops/s %10.1f MB/s' % (label, per_second, per_second * bytes_per_op / 1e6))
            else:
                print('  %-44s %14.0f ops/s' % (label, per_second))
            return
        n *= 2


def loop(fn, *args):
    def body(n):
        for _ in range(n):
            fn(*args)
    return body


run('SHA-1, 1 MB buffers' + (', plain code' if PLAIN else ''), SIZE, loop(lib.SHA1, data, ctypes.c_size_t(SIZE), digest))
run('SHA-256, 1 MB buffers' + (', plain code' if PLAIN else ''), SIZE, loop(lib.SHA256, data, ctypes.c_size_t(SIZE), digest))
if PLAIN:
    raise SystemExit(0)
# OpenSSL's code without the processor's SHA instructions (bit 29 of the
# extended feature word masked), in a second process: the mask is read
# when the library loads.
env = dict(os.environ, OPENSSL_ia32cap=':~0x20000000', VT_OPENSSL_PLAIN='1')
sys.stdout.flush()
subprocess.run([sys.executable, __file__], env=env, check=False)
key = ctypes.create_string_buffer(1024)  # RC4_KEY is 258 words at most
lib.RC4_set_key(key, 16, b'0123456789abcdef')
run('RC4, 1 MB buffers', SIZE, loop(lib.RC4, key, ctypes.c_size_t(SIZE), data, out))

lib.BN_new.restype = ctypes.c_void_p
lib.BN_CTX_new.restype = ctypes.c_void_p
lib.BN_bin2bn.restype = ctypes.c_void_p
lib.BN_bin2bn.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
lib.BN_mod_exp.argtypes = [ctypes.c_void_p] * 5
rng = random.Random(1)
def number(odd=False):
    v = rng.getrandbits(512) | (1 << 511) | (1 if odd else 0)
    return lib.BN_bin2bn(v.to_bytes(64, 'big'), 64, None)
base, exponent, modulus = number(), number(), number(True)
result, bnctx = lib.BN_new(), lib.BN_CTX_new()
run('BN_mod_exp, 512-bit operands', 0, loop(lib.BN_mod_exp, result, base, exponent, modulus, bnctx))
