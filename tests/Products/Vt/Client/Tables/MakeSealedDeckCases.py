#!/usr/bin/env python3
"""Writes SealedDeckCases.inc for ConstSealedDeckTest.cpp.

The deck rule run from the list sizes alone: for each seed, deck size and
profession it gives the positions of the drawn skills in the profession's
lists, so that the test stays right whatever skills the lists hold. Main
positions index the forced lists followed by the main list; elite positions
index the elite list. The generator is the minimal-standard step with the
client's 32-bit arithmetic (a negative Schrage result is raised by 2^31).
"""
import os

ORDER = [7, 5, 4, 6, 3, 1, 2, 10, 8, 9]
MAIN = {1: 102, 2: 102, 3: 104, 4: 100, 5: 101, 6: 107, 7: 69, 8: 65, 9: 68, 10: 67}
ELITE = {1: 36, 2: 35, 3: 35, 4: 34, 5: 32, 6: 35, 7: 24, 8: 25, 9: 15, 10: 15}
FORCED = {4: [5], 7: [9, 5], 8: [19]}
ALWAYS = {1: 1, 2: 2, 3: 0, 4: 1, 5: 1, 6: 1, 7: 1, 8: 0, 9: 1, 10: 1}
NORMALS20 = [17, 19, 16, 20, 20, 20, 17, 16, 17, 17]
ELITES20 = [3, 4, 4, 5, 5, 5, 3, 4, 3, 3]
DEFAULT_SEED = 0x2545F491


class MinStd:
    def __init__(self, seed):
        self.state = seed or DEFAULT_SEED

    def next(self):
        s = self.state
        s = (48271 * s - (s // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if s > 0x7FFFFFFF:
            s = (s + 0x80000000) & 0xFFFFFFFF
        self.state = s or DEFAULT_SEED
        return self.state


def normals(k, p):
    return NORMALS20[p - 1] if k == 20 else k - k // 4


def elites(k, p):
    return ELITES20[p - 1] if k == 20 else k // 4


def pick(seed, forced, length, n):
    g = MinStd(seed)
    out, pool, offset = [], [], 0
    for f in forced:
        c = g.next() % f
        out.append(offset + c)
        n -= 1
        pool += [offset + i for i in range(f) if i != c]
        offset += f
    pool += [offset + i for i in range(length)]
    while n > 0 and pool:
        out.append(pool.pop(g.next() % len(pool)))
        n -= 1
    return out


def deck(seed, k, p):
    g = MinStd(seed)
    seeds = [g.next() for _ in range(20)]
    j = ORDER.index(p)
    main = pick(seeds[j], FORCED.get(p, []), MAIN[p], normals(k, p) - ALWAYS[p])
    elite = pick(seeds[10 + j], [], ELITE[p], elites(k, p))
    return main, elite


rows = []
for seed in (1, 12345, 0x7FFFFFFE, 0xDEADBEEF):
    for k in (20, 12, 40):
        for p in range(1, 11):
            main, elite = deck(seed, k, p)
            rows.append("    {0x%08x, %d, %d, %d, {%s}, %d, {%s}}," % (
                seed, k, p, len(main), ", ".join(map(str, main)), len(elite), ", ".join(map(str, elite))))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "SealedDeckCases.inc")
with open(path, "w") as f:
    f.write("// Written by MakeSealedDeckCases.py: {seed, k, profession, main count, main positions,\n")
    f.write("// elite count, elite positions}.\n")
    f.write("\n".join(rows) + "\n")
