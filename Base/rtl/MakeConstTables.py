#!/usr/bin/env python3
"""Writes ConstTables.inc, the compiled-in effect, download-list, costume,
composite, text fix-up and music-state tables:
    python3 Base/rtl/MakeConstTables.py > Base/rtl/ConstTables.inc

The rows are content data that comes with the game's content. Until the
content's own rows are supplied, this script fills every table with
deterministic stand-in rows of the right shape: the lookups, their bounds
and the download lists' sizes and order are what the client relies on.
Values that the content fixes already (the streak rows, the composite
sheet sizes, formats and class map) are the real ones.
"""
import random

rng = random.Random(1115)
out = []


def emit(decl, rows, per_line=8):
    out.append(decl + ' = {')
    line = []
    for r in rows:
        line.append(r)
        if len(line) == per_line:
            out.append('    ' + ', '.join(line) + ',')
            line = []
    if line:
        out.append('    ' + ', '.join(line) + ',')
    out.append('};')


# Reserved ids of the archive and the file client: never content.
RESERVED = {1, 2, 10, 4096, 4097, 4102}


def content_ids(count, low, high, exclude=()):
    ids = set()
    while len(ids) < count:
        v = rng.randrange(low, high)
        if v not in RESERVED and v not in exclude:
            ids.add(v)
    return sorted(ids)


# Effects: {id, model file id, alternate file id (0 none), parameters}.
effects = []
for i in range(2077):
    model = 0 if i == 0 else 120000 + i * 3
    alternate = model + 1 if i and i % 5 == 0 else 0
    params = (100 << 24 | i) if i < 64 else rng.randrange(1 << 24)
    effects.append('{%du, %du, %du, 0x%08xu}' % (i, model, alternate, params))
emit('static const ConstEffect::CEffect kEffects[2077]', effects, 2)

bangs = ['{%du, %du, %du, %du}' % (i, 130000 + i * 3, 130001 + i * 3, 130002 + i * 3) for i in range(8)]
emit('static const ConstNpcBang::CBang kBangs[8]', bangs, 2)

auras = ['{%du, %du, 0x%08xu}' % (i, 0 if i == 0 else 131000 + i, rng.randrange(1 << 32)) for i in range(44)]
emit('static const ConstAura::CAura kAuras[44]', auras, 2)

glows = []
for i in range(11):
    r, g, b = (rng.randrange(256) for _ in range(3))
    glows.append('{%du, {%d, %d, %d, 255}}' % (i, r, g, b))
emit('static const ConstGlow::CGlow kGlows[11]', glows, 2)

streaks = [(0, 0.0, 0, 0, 0, 0, 0), (128, 0.1, 0, 0, 156, 100, 32), (128, 0.1, 0, 0, 156, 100, 64),
           (128, 0.3, 0, 19, 0, 246, 128), (128, 0.3, 0, 6, 50, 10, 128), (128, 0.2, 9192, 35, 10, 30, 192),
           (128, 0.2, 9192, 0, 0, 0, 192), (128, 0.2, 85014, 91, 4, 249, 192), (128, 0.2, 85014, 39, 98, 0, 192),
           (128, 1.5, 9192, 136, 136, 136, 200), (128, 0.5, 0, 46, 20, 125, 100), (128, 1.0, 9192, 254, 120, 120, 128)]
emit('static const ConstStreak::CStreak kStreaks[12]',
     ['{%du, %.1ff, %du, %d, %d, %d, %d}' % s for s in streaks], 2)

# Download lists: ascending file ids; the smaller lists are drawn from the
# start-up list.
start = content_ids(4711, 5000, 400000, exclude={379783})
set1 = sorted(rng.sample(start, 3649))
set2 = sorted(rng.sample(set1, 109))
for name, ids in (('kManifest0', start), ('kManifest1', set1), ('kManifest2', set2)):
    emit('static const uint32_t %s[%d]' % (name, len(ids)), ['%du' % v for v in ids], 10)
pairs = ['{%du, %du}' % (i, 140000 + i) for i in range(64)]
emit('static const uint32_t kManifestPairs[64][2]', pairs, 8)

# Costumes: 23 records of 10 rows {four pieces}, then one row of zeros
# that the last record's row 10 reads.
costume_rows = []
for rec in range(23):
    for row in range(10):
        base = 150000 + rec * 100 + row * 4
        costume_rows.append('{%du, %du, %du, %du}' % (base, base + 1, base + 2, base + 3))
costume_rows.append('{0u, 0u, 0u, 0u}')
emit('static const uint32_t kCostumeRows[231][4]', costume_rows, 2)
emit('static const uint32_t kCostumeAuras[23]', ['%du' % (44 if i % 4 else i // 4) for i in range(23)], 12)
items = []
for rec in range(59):
    items.extend('%du' % (160000 + rec * 20 + col) for col in range(10))
items.append('0u')
emit('static const uint32_t kItemWords[591]', items, 10)
emit('static const uint32_t kItemAuras[59]', ['%du' % (44 if i % 3 else i % 44) for i in range(59)], 12)

# Composites: the class map and sheet formats are fixed; the regions are
# stand-ins, whole multiples of 128 inside each sheet.
emit('static const uint32_t kCompositeComponents[20]',
     ['%du' % v for v in (8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1)], 10)
emit('static const uint32_t kCompositeFormats[6]', ['%du' % v for v in (15, 19, 19, 23, 23, 23)], 6)
sheets = [(512, 256), (512, 512), (256, 128), (0, 0), (0, 0), (0, 0)]
rects, starts = [], []
for profession in range(11):
    for sex in range(2):
        for sheet in range(6):
            row = []
            w, h = sheets[sheet]
            for component in range(8):
                row.append(len(rects))
                if w and (profession + sex + component + sheet) % 3 != 0:
                    cells = [(x, y) for x in range(0, w, 128) for y in range(0, h, 128)]
                    for x, y in rng.sample(cells, min(len(cells), 1 + component % 2)):
                        rects.append('{%du, %du, %du, %du}' % (x, y, x + 128, y + 128))
            row.append(len(rects))
            starts.append('{' + ', '.join('%du' % v for v in row) + '}')
emit('static const ConstComposite::CRect kCompositeRects[%d]' % len(rects), rects, 4)
emit('static const uint16_t kCompositeStarts[132][9]', starts, 1)

# Text fix-ups: {language (18 any), word, key, position (2 any)}, by key.
fixups = []
for i in range(59):
    key = 0x100 + (i // 2) * 7
    language = 18 if i % 5 == 0 else i % 11
    position = 2 if i % 4 == 0 else i % 2
    fixups.append((key, language, 0x2000 + i, position))
fixups.sort()
emit('static const ConstTextFixup::CRow kFixups[59]',
     ['{%du, 0x%04xu, 0x%xu, %du}' % (lang, word, key, pos) for key, lang, word, pos in fixups], 2)

# Music states: {music state, parameter} by id, handed to the sound
# scripts. Stand-ins: the four states of the scripts in turn, the id as the
# parameter.
emit('const ConstMusicState::CRow kConstMusicStates[23]',
     ['{%d, %d}' % (i % 4, i) for i in range(23)], 8)

print('// Written by MakeConstTables.py: do not edit.')
print('\n'.join(out))
