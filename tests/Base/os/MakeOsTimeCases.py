#!/usr/bin/env python3
# Writes OsTimeCases.inc: file times (100 ns units since 1601-01-01 UTC)
# worked out here from Python's datetime differences. Run from this
# directory.
from datetime import datetime, timedelta

EPOCH = datetime(1601, 1, 1)


def file_time(moment):
    delta = moment - EPOCH
    return (delta.days * 86400 + delta.seconds) * 10000000 + delta.microseconds * 10


def day_minutes(packed):
    # High 16 bits: days since 1900-01-01; low 16 bits: minutes.
    return datetime(1900, 1, 1) + timedelta(days=packed >> 16, minutes=packed & 0xffff)


lines = ['// Made by MakeOsTimeCases.py from Python\'s datetime; do not edit.',
         'static const struct { uint32_t packed; uint64_t fileTime; } kDayMinutesCases[] = {']
for packed in (0, 0x00010001, 0xFFFFFFFF):
    lines.append('    {0x%08X, %uull},  // %s' % (packed, file_time(day_minutes(packed)),
                                               day_minutes(packed).strftime('%Y-%m-%d %H:%M')))
lines.append('};')
# OsDate fields in order: year, month, day, day of week (Sunday 0), hour,
# minute, second.
lines.append('static const struct { OsDate date; uint64_t fileTime; } kDateCases[] = {')
for moment in (datetime(2000, 1, 1), datetime(2026, 12, 12, 15, 45, 30), datetime(1900, 1, 1)):
    weekday = (moment.weekday() + 1) % 7
    lines.append('    {{%u, %u, %u, %u, %u, %u, %u}, %uull},' % (
        moment.year, moment.month, moment.day, weekday, moment.hour, moment.minute, moment.second,
        file_time(moment)))
lines.append('};')

with open('OsTimeCases.inc', 'w', newline='\n') as out:
    out.write('\n'.join(lines) + '\n')
