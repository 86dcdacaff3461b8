#!/usr/bin/env python3
"""Writes LoginCases.inc: credential digests and proofs computed with
Python's hashlib from the rule the client follows (password as UTF-16LE, at
most 100 units, then the account name with A-Z lowered, at most 63 units;
the proof over the two little-endian words and the digest)."""
import hashlib
import struct
import sys


def digest(account, password):
    lowered = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in account[:63])
    data = password[:100].encode('utf-16-le') + lowered.encode('utf-16-le')
    return hashlib.sha1(data).hexdigest()


def proof(nonce, server, credential_hex):
    return hashlib.sha1(struct.pack('<II', nonce, server) + bytes.fromhex(credential_hex)).hexdigest()


DIGESTS = [
    ('MyName', 'secret'),
    ('myname', 'Secret'),
    ('', ''),
    ('Player', 'p' * 120),
    ('Q' * 70, 'pw'),
    ('\u00c4BC', '\u65e5\u672c'),
]
PROOFS = [(0x11223344, 0xAABBCCDD, 0), (0, 0xFFFFFFFF, 1)]


def c_wide(text):
    # A hexadecimal escape ends only at a non-hex digit: the literal is
    # closed and reopened after each one.
    return 'L"' + ''.join('\\x%04x" L"' % ord(c) if ord(c) > 126 else c for c in text) + '"'


out = ['// Written by MakeLoginCases.py; do not edit.']
out.append('static const struct { const wchar_t* account; const wchar_t* password; const char* digest; } kDigestCases[] = {')
for account, password in DIGESTS:
    out.append('    {%s, %s, "%s"},' % (c_wide(account), c_wide(password), digest(account, password)))
out.append('};')
out.append('static const struct { uint32_t nonce, server, digestCase; const char* proof; } kProofCases[] = {')
for nonce, server, index in PROOFS:
    out.append('    {0x%08X, 0x%08X, %d, "%s"},' % (nonce, server, index, proof(nonce, server, digest(*DIGESTS[index]))))
out.append('};')
sys.stdout.write('\n'.join(out) + '\n')
