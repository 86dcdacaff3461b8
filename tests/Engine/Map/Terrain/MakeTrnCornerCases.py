#!/usr/bin/env python3
# Corner order bytes of cells from their four corner orders (NW, NE, SW,
# SE), by the terrain's fixed network of strict comparisons written out
# step by step. Every combination of orders 0 to 3 (ties included) and a
# few with large orders. Writes TrnCornerCases.inc.
import itertools
import os

OUT = 'TrnCornerCases.inc'


def corner_order(o):
    a, A = o[0], 0
    b, B = o[1], 1
    c, C = o[2], 2
    if b < a:
        a, A, b, B = b, B, a, A
    if c < a:
        a, A, c, C = c, C, a, A
    if o[3] < a:
        first, carry = 3, (a, A)
    else:
        first, carry = A, (o[3], 3)
    if c < b:
        b, B, c, C = c, C, b, B
    if carry[0] < b:
        second, carry = carry[1], (b, B)
    else:
        second = B
    if carry[0] < c:
        third, fourth = carry[1], C
    else:
        third, fourth = C, carry[1]
    return first | second << 2 | third << 4 | fourth << 6


def main():
    cases = list(itertools.product(range(4), repeat=4))
    cases += [(255, 0, 128, 7), (9, 200, 200, 9), (63, 62, 61, 60), (5, 1, 1, 0)]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), OUT)
    with open(path, 'w') as out:
        out.write('// Written by MakeTrnCornerCases.py: {NW, NE, SW, SE} orders and the byte.\n')
        out.write('static const struct { uint8_t orders[4]; uint8_t expected; } kCornerCases[] = {\n')
        for o in cases:
            out.write('    {{%d, %d, %d, %d}, 0x%02X},\n' % (o + (corner_order(o),)))
        out.write('};\n')


main()
