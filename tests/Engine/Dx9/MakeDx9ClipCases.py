#!/usr/bin/env python3
"""Expected clip planes and oblique projection of the executor's view test.

Row vectors (a point p becomes p x M), matrices row after row. Exact
fractions, printed as the float literals the test compares against.
"""
from fractions import Fraction as F


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def inverse(m):
    n = 4
    a = [[F(x) for x in row] + [F(int(r == c)) for c in range(n)] for r, row in enumerate(m)]
    for col in range(n):
        pivot = next(r for r in range(col, n) if a[r][col] != 0)
        a[col], a[pivot] = a[pivot], a[col]
        p = a[col][col]
        a[col] = [x / p for x in a[col]]
        for r in range(n):
            if r != col and a[r][col] != 0:
                f = a[r][col]
                a[r] = [x - f * y for x, y in zip(a[r], a[col])]
    return [row[n:] for row in a]


def transpose(m):
    return [list(col) for col in zip(*m)]


V = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [1, 2, 3, 1]]
P = [[2, 0, 0, 0], [0, 3, 0, 0], [0, 0, 1, 1], [0, 0, F(-1, 2), 0]]
plane = [0, 0, 1, -4]

VP = mul(V, P)
T = transpose(inverse(VP))
clip = [sum(plane[i] * T[i][j] for i in range(4)) for j in range(4)]
N = [[F(int(r == c)) for c in range(4)] for r in range(4)]
for r in range(4):
    N[r][2] = clip[r]
oblique = mul(P, N)


def show(name, values):
    print(name, ", ".join(f"{float(v)!r}f" for v in values))


show("clip plane:", clip)
show("oblique P transposed:", [x for row in transpose(oblique) for x in row])
show("V x oblique P transposed:", [x for row in transpose(mul(V, oblique)) for x in row])
