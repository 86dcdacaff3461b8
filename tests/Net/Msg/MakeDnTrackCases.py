#!/usr/bin/env python3
"""Expected bar units, byte rates and polls of the download tracker for
DnTrackTest.cpp, from a model of its rules written here in Python:
    python3 tests/Net/Msg/MakeDnTrackCases.py > tests/Net/Msg/DnTrackCases.inc"""

UNITS = 4096
M32 = (1 << 32) - 1


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Tracker:
    def __init__(self, flags, base, now):
        self.flags, self.b = flags, base
        self.last_released, self.last_time, self.skipped, self.accounted, self.units = base[4], now, 0, 0, 0
        self.samples = [(0, 0)] * 8
        self.current, self.write, self.count = 7, 0, 0

    def units_at(self, p, now):
        cb, cs, done, dnd, rel, cre, tot, wait = p
        b = self.b
        if self.flags & 1 or wait:
            return self.units
        if cre == rel or self.units == UNITS:
            self.units = UNITS
            return UNITS
        nbytes = tot - b[6]
        files = (done - dnd) - (b[2] - b[3])
        g = 15360
        if files > 0:
            g = tdiv(nbytes - cb, files)
            if files < 32:
                g = ((g - 15360) * files + 15360 * 32) >> 5
        t = 1 if done != cre and cs else 0
        assert cre >= done + t
        r = (cre - done - t) * g + (131072 if done + t != cre else 0) + cs - cb
        allowed = ((now - self.last_time) & M32) // 10
        released = (rel - self.last_released) & M32
        if released > allowed:
            self.skipped += released - allowed
        self.last_released, self.last_time = rel, now
        a = cre - (self.skipped + b[4])
        c = UNITS if a <= 0 else tdiv((rel - self.skipped - b[4] + 1) * UNITS + a // 2, a)
        while self.units < UNITS - 1:
            step = tdiv(nbytes + r - self.accounted - self.units + UNITS - 2, UNITS - 1 - self.units)
            if nbytes - self.accounted < step or self.units >= c:
                break
            self.units += 1
            self.accounted += max(step, 0)
        return self.units

    def rate(self, nbytes, now):
        if nbytes > self.samples[self.current][0]:
            self.current = self.write
            self.write = (self.write + 1) & 7
            self.samples[self.current] = (nbytes, now)
            self.count = min(self.count + 1, 8)
        if self.count < 2:
            return 0
        T = D = k = 0
        i = self.write
        while i != self.current:
            f, s = self.samples[i], self.samples[(i + 1) & 7]
            if f[0]:
                T += s[1] - f[1]
                D += s[0] - f[0]
                k += 1
            i = (i + 1) & 7
        if not k:
            return 0
        since = now - self.samples[self.current][1]
        if since > 2 * T // k:
            T += since - 2 * T // k
        return 0 if not T else (T // 2 + D * 1000) // T

    def poll(self, state, p, now):
        units = self.units_at(p, now)
        percent = (units * 100) >> 12
        nbytes = (p[6] - self.b[6]) & M32
        rate = self.rate(nbytes, now)
        out_bytes = out_rate = 0
        phase, remaining = 0, -1
        if state in (2, 3):
            out_bytes, out_rate = nbytes, rate
            phase = 2 if p[5] != p[2] else 3 if p[5] != p[4] else 4 if units == UNITS else 0
            if not (self.flags & 1) and not p[7]:
                remaining = p[5] - p[4]
        elif state == 4:
            phase = 5
        key = (((units * 819200) & ~0x1FFFFFF) + phase * 0x400000 + out_bytes + out_rate + remaining) & M32
        return key, percent, units, phase, out_bytes, out_rate, remaining


def scenario(name, flags, base, steps):
    """steps: (now, state, progress)."""
    t = Tracker(flags, base, steps[0][0])
    print('{"%s", %d, %du, {%s}, {' % (name, flags, steps[0][0], ', '.join('%du' % v for v in base)))
    for now, state, p in steps[1:]:
        r = t.poll(state, p, now)
        print('    {%du, %d, {%s}, {%du, %du, %du, %du, %du, %du, %d}},' % (
            now, state, ', '.join('%du' % v for v in p), *r))
    print('}},')


print('// Written by MakeDnTrackCases.py: do not edit.')
base = (0, 0, 5, 5, 5, 5, 1000, 0)
# Ten files downloaded one after another, 20 KB each, a poll every 250 ms.
steps = [(1000, 2, base)]
done = 5
total = 1000
for i in range(1, 41):
    now = 1000 + i * 250
    file_index = i // 4
    within = (i % 4) * 5000
    done = 5 + min(file_index, 10)
    rel = done
    cur = within if file_index < 10 else 0
    size = 20000 if file_index < 10 else 0
    total = 1000 + min(file_index, 10) * 20000 + (within if file_index < 10 else 0)
    steps.append((now, 2, (cur, size, done, 5, rel, 15, total, 0)))
steps.append((1000 + 42 * 250, 3, (0, 0, 15, 5, 15, 15, total, 0)))
scenario('steady download', 0, base, steps)

# Fifty files found present within 5 ms: they count as skipped, and the bar
# moves by the bytes of the one real download.
base2 = (0, 0, 0, 0, 0, 0, 0, 0)
steps = [(500, 2, base2), (505, 2, (0, 0, 50, 50, 50, 60, 0, 0)), (755, 2, (4000, 40000, 50, 50, 50, 60, 4000, 0)),
         (1005, 2, (20000, 40000, 50, 50, 50, 60, 20000, 0)), (1255, 2, (0, 0, 51, 50, 51, 60, 40000, 0)),
         (3255, 2, (0, 0, 51, 50, 51, 60, 40000, 0)),  # a stall
         (3505, 2, (0, 0, 60, 59, 59, 60, 40000, 0)), (3755, 3, (0, 0, 60, 59, 59, 60, 40000, 0)),
         (4005, 3, (0, 0, 60, 59, 60, 60, 40000, 0))]
scenario('present files skipped', 0, base2, steps)

# Frozen: the bar keeps its units; waiting: so does an unfrozen one.
steps = [(0, 2, base2), (100, 2, (0, 0, 1, 0, 1, 4, 5000, 0)), (200, 4, (0, 0, 1, 0, 1, 4, 5000, 0)),
         (300, 1, (0, 0, 1, 0, 1, 4, 5000, 0))]
scenario('frozen', 1, base2, steps)
steps = [(0, 2, base2), (100, 2, (0, 0, 1, 0, 1, 4, 5000, 1)), (200, 2, (0, 0, 2, 0, 2, 4, 9000, 0))]
scenario('waiting', 0, base2, steps)
