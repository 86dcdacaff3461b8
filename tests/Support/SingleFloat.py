# Single-precision arithmetic for the case generators: Python's floats are
# doubles, so every step of a rule worked out here goes through f().
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def literal(x):
    # The shortest decimal that names the same single-precision value, as a
    # C++ float literal.
    for digits in range(1, 10):
        text = '%.*g' % (digits, x)
        if f(float(text)) == x:
            return text + ('' if '.' in text or 'e' in text else '.0') + 'f'
    raise ValueError(x)
