#!/usr/bin/env python3
# Writes ImgPrecTable.inc, the channel-depth tables of ImgPrecTable, in the
# member order of ImgPrecTables. Run from this directory.
DEPTHS = (4, 5, 6, 8)

def entry(v, s, t):
    if t > s:
        return (v << (t - s)) | (v >> (2 * s - t))
    return (v - (v >> t) + (1 << (s - t - 1))) >> (s - t)

lines = ['// Made by MakeImgPrecTable.py; do not edit.']
for s in DEPTHS:
    for t in DEPTHS:
        if s == t:
            continue
        values = [entry(v, s, t) for v in range(1 << s)]
        lines.append('// %d to %d' % (s, t))
        lines.append('{')
        for i in range(0, len(values), 16):
            lines.append('    ' + ', '.join('%d' % x for x in values[i:i + 16]) + ',')
        lines.append('},')
with open('ImgPrecTable.inc', 'w') as f:
    f.write('\n'.join(lines) + '\n')
