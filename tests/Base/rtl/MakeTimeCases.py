#!/usr/bin/env python3
# Writes TimeCases.inc: seconds since 2001-01-01 UTC and the file times (100 ns
# units since 1601-01-01 UTC) of chosen moments, from Python's datetime.
# Run from this directory.
from datetime import datetime

EPOCH_1601 = datetime(1601, 1, 1)
EPOCH_2001 = datetime(2001, 1, 1)


def seconds(since, moment):
    delta = moment - since
    return delta.days * 86400 + delta.seconds


lines = ['// Made by MakeTimeCases.py from Python\'s datetime; do not edit.',
         'static const struct { uint32_t seconds2001; uint64_t fileTime; } kFileTimeCases[] = {']
for moment in (datetime(2001, 1, 1), datetime(2001, 1, 2), datetime(2026, 1, 1), datetime(2137, 2, 7, 6, 28, 15)):
    lines.append('    {%u, %uull},  // %s UTC' % (seconds(EPOCH_2001, moment), seconds(EPOCH_1601, moment) * 10000000,
                                              moment.strftime('%Y-%m-%d %H:%M:%S')))
lines.append('};')

with open('TimeCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
