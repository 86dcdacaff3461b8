#!/usr/bin/env python3
# Writes BigNumCases.inc: random big-number cases whose answers come from
# Python's own pow() and divmod(). Run from this directory; the seed is
# fixed so the file is reproducible.
import random

rng = random.Random(20261212)

def hexs(n):
    return '"%x"' % n

def rand_bits(bits, top=True):
    n = rng.getrandbits(bits)
    if top:
        n |= 1 << (bits - 1)
    return n

lines = ['// Made by MakeBigNumCases.py from Python\'s pow() and divmod(); do not edit.',
         '// Hexadecimal, most significant digit first.',
         'static const struct { const char* base; const char* exponent; const char* modulus; const char* result; } kModExpCases[] = {']
for bits in (512, 512, 640, 768, 1024, 1024, 1536, 2048, 2048):
    m = rand_bits(bits)
    if rng.random() < 0.3:
        m &= ~1  # even moduli too
    base = rand_bits(rng.choice((bits - 40, bits, bits + 64)))
    e = rand_bits(rng.choice((17, 160, bits)))
    lines.append('    {%s, %s, %s, %s},' % (hexs(base), hexs(e), hexs(m), hexs(pow(base, e, m))))
# Moduli whose top limb is all ones, the hardest case for the quotient estimate.
for bits in (512, 1024):
    m = rand_bits(bits) | (0xFFFFFFFF << (bits - 32))
    base = rand_bits(bits)
    e = rand_bits(bits)
    lines.append('    {%s, %s, %s, %s},' % (hexs(base), hexs(e), hexs(m), hexs(pow(base, e, m))))
lines.append('};')
lines.append('')
lines.append('static const struct { const char* dividend; const char* divisor; const char* quotient; const char* remainder; } kDivModCases[] = {')
for nbits, dbits in ((512, 256), (512, 512), (513, 512), (1024, 33), (1024, 32), (2048, 1024), (2048, 2047),
                     (4096, 2048), (4096, 1500), (700, 900), (2048, 64)):
    n = rand_bits(nbits)
    d = rand_bits(dbits)
    q, r = divmod(n, d)
    lines.append('    {%s, %s, %s, %s},' % (hexs(n), hexs(d), hexs(q), hexs(r)))
for nbits, dbits in ((1024, 512), (2048, 1024)):
    d = rand_bits(dbits) | (0xFFFFFFFF << (dbits - 32))
    n = (d << (nbits - dbits)) - 1  # quotient limbs all near 2^32 - 1
    q, r = divmod(n, d)
    lines.append('    {%s, %s, %s, %s},' % (hexs(n), hexs(d), hexs(q), hexs(r)))
lines.append('};')
open('BigNumCases.inc', 'w').write('\n'.join(lines) + '\n')
