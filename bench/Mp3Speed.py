#!/usr/bin/env python3
# The MP3 decoder beside Debian's mpg123 on the same files: three minutes of
# 44.1 kHz stereo made by sox, encoded by lame at 128 and 320 kbit/s; our
# scalar and SSE paths (VtBench's Mp3Decode under Wine) against
# `mpg123 -t` (decoding without output), best of three runs each.
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_EXEC = os.path.join(HERE, '..', 'scripts', 'wine-exec')
BENCH = os.path.abspath('VtBench.exe')

for tool in ('sox', 'lame', 'mpg123'):
    if not shutil.which(tool):
        print('MP3: %s not found, no comparison' % tool)
        raise SystemExit(0)
if not os.path.exists(BENCH):
    print('MP3: VtBench.exe not in the current folder, no comparison')
    raise SystemExit(0)

work = os.path.abspath('mp3-bench')
os.makedirs(work, exist_ok=True)
wav = os.path.join(work, 'music.wav')
if not os.path.exists(wav):
    # Chords, a sweep and noise bursts: enough variety for long and short
    # blocks and a busy bit reservoir.
    subprocess.run(['sox', '-n', '-r', '44100', '-c', '2', '-b', '16', wav, 'synth', '180',
                    'sine', '220', 'sine', '277', 'sine', '330', 'sine', '100-8000', 'pinknoise',
                    'remix', '1,2,5v0.3', '3,4,5v0.3', 'tremolo', '3', '60', 'norm', '-3'],
                   check=True, stderr=subprocess.DEVNULL)
files = []
for rate in (128, 320):
    mp3 = os.path.join(work, 'music%d.mp3' % rate)
    if not os.path.exists(mp3):
        subprocess.run(['lame', '--quiet', '-t', '--cbr', '-b', str(rate), wav, mp3], check=True)
    files.append((rate, mp3))


def mpg123_seconds(path):
    best = 1e30
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(['mpg123', '-q', '-t', path], check=True, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


env = dict(os.environ)
env['VT_MP3_BENCH'] = ';'.join('Z:' + path.replace('/', '\\') for _, path in files)
out = subprocess.run([WINE_EXEC, BENCH, 'Mp3Decode'], env=env, capture_output=True, text=True).stdout
ours = {}
for line in out.splitlines():
    m = re.match(r'\s*mp3 (\w+) (\S+) ([\d.]+) s (\d+) samples', line)
    if m:
        ours[(m.group(1), m.group(2).replace('\\', '/').split('/')[-1])] = float(m.group(3))

audio = 180.0
print('MP3 decoding, %d s of 44.1 kHz stereo (mpg123 -t: host build, native; ours: under Wine)' % audio)
for rate, path in files:
    theirs = mpg123_seconds(path)
    name = os.path.basename(path)
    print('  %3d kbit/s  mpg123 -t %7.3f s (%6.0fx real time)' % (rate, theirs, audio / theirs))
    for variant in ('scalar', 'sse'):
        seconds = ours.get((variant, name))
        if seconds:
            print('  %3d kbit/s  %-9s %7.3f s (%6.0fx real time), %.2f x mpg123\'s time'
                  % (rate, variant, seconds, audio / seconds, seconds / theirs))
        else:
            print('  %3d kbit/s  %-9s no figure' % (rate, variant))
