#!/usr/bin/env python3
"""Prints the case tables of ConstTimeTest.cpp from the rules of the texts.

Clock: hours, minutes and seconds of a count of seconds, each with at least
two digits, the hours with all of theirs. Duration: the largest unit whose
length in seconds fits (a year is 365.2422 days and a month a twelfth of it,
both rounded to whole seconds), the count truncated."""

import datetime

UNITS = [(1, 1636), (60, 1637), (3600, 1638), (86400, 1639), (604800, 1640),
         (round(365.2422 * 86400 / 12), 1641), (round(365.2422 * 86400), 1642)]

print("// Clock")
for s in (0, 59, 60, 3599, 3600, 3661, 359999, 3599999, 3600000, 0xFFFFFFFF):
    h, rest = divmod(s, 3600)
    m, sec = divmod(rest, 60)
    print('    {%uu, %s, L"%02u", L"%02u"},' % (s, 'L"%02u"' % h if h else "nullptr", m, sec))

print("// Duration")
for s in (0, 59, 60, 3599, 3600, 86399, 86400, 604799, 604800, 2629743, 2629744,
          31556925, 31556926, 0xFFFFFFFF):
    length, text = [u for u in UNITS if u[0] <= s][-1] if s else UNITS[0]
    print("    {%uu, %uu, %u}," % (s, s // length, text))

print("// Date")
d = datetime.date(2026, 3, 15)
print("    weekday %u, day %u, month %u, year %u" % (d.isoweekday() % 7, d.day, d.month, d.year))
