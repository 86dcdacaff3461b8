#!/usr/bin/env python3
# The world map view's yardstick: ImageMagick's convert composing 20 tiles
# of 512 x 512 (a full screen of detail tiles, 5 x 4) into one picture, the
# work the view's frame does by drawing them; best of three runs.
import os
import shutil
import subprocess
import time

if not shutil.which('convert'):
    print('world map view: convert not found, no comparison')
    raise SystemExit(0)
work = os.path.abspath('worldmap-bench')
os.makedirs(work, exist_ok=True)
tiles = []
for k in range(20):
    tile = os.path.join(work, 'tile%02d.png' % k)
    if not os.path.exists(tile):
        subprocess.run(['convert', '-size', '512x512', 'gradient:#%02x4040-#40%02x40' % (k * 8, k * 8), tile],
                       check=True)
    tiles.append(tile)
best = None
for _ in range(3):
    start = time.perf_counter()
    subprocess.run(['convert'] + tiles + ['+append', '-crop', '2560x512', '+repage', '-append',
                    os.path.join(work, 'composed.png')], check=True)
    best = min(best or 1e9, time.perf_counter() - start)
print('world map view yardstick: convert composes 20 tiles of 512 x 512 into one picture: %.1f per second' % (1 / best))
