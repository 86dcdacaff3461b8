#!/usr/bin/env python3
"""Prints the experience case table of CharDataTest.cpp.

Experience for level n: (300n + 1700)n up to level 21, 15000n - 147400 from
22 on, in exact integers; a level's amount that passes 32 bits is shown as
0xFFFFFFFF. The level of a total is found by bisection over the exact
amounts, independently of the client's square-root estimate."""

TOP = 0xFFFFFFFF


def exact(n):
    return (300 * n + 1700) * n if n <= 21 else 15000 * n - 147400


def level_of(x):
    low, high = 0, 1 << 20  # exact(high) > 2**32
    while high - low > 1:
        mid = (low + high) // 2
        if exact(mid) <= x:
            low = mid
        else:
            high = mid
    return low


totals = {0, 1, 1999, 2000, 4599, 4600, 5000, 167999, 168000, 182599, 182600, 197600,
          4294819895, 4294819896, 4294952599, 4294952600, TOP}
for n in list(range(0, 30)) + [1000, 286339, 286340]:
    e = exact(n)
    totals.update(v for v in (e - 1, e, e + 1) if 0 <= v <= TOP)
print("// total, level, start of level, start of next level")
for x in sorted(totals):
    n = level_of(x)
    print("    {%uu, %uu, %uu, %uu}," % (x, n, min(exact(n), TOP), min(exact(n + 1), TOP)))
