#!/usr/bin/env python3
# Cairo on the score graph's per-frame work (ScoreBench.cpp): four team
# lines of 512 points each, 3 pixels wide, stroked into an ARGB image
# surface of the graph's size after clearing it. Debian has no Windows
# build of Cairo, so this side runs on the host; libcairo is called through
# ctypes, and the 2,000 calls of a frame are counted in its figure, which
# is therefore an upper bound on Cairo's own cost.
import ctypes
import ctypes.util
import time

name = ctypes.util.find_library('cairo')
if not name:
    print('Cairo: libcairo not found, no comparison')
    raise SystemExit(0)
lib = ctypes.CDLL(name)
lib.cairo_version_string.restype = ctypes.c_char_p
lib.cairo_image_surface_create.restype = ctypes.c_void_p
lib.cairo_create.restype = ctypes.c_void_p
lib.cairo_create.argtypes = [ctypes.c_void_p]
for f in ('cairo_destroy', 'cairo_surface_destroy', 'cairo_stroke', 'cairo_paint', 'cairo_new_path',
          'cairo_surface_flush'):
    getattr(lib, f).argtypes = [ctypes.c_void_p]
for f in ('cairo_move_to', 'cairo_line_to'):
    getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
lib.cairo_set_line_width.argtypes = [ctypes.c_void_p, ctypes.c_double]
lib.cairo_set_source_rgba.argtypes = [ctypes.c_void_p] + [ctypes.c_double] * 4
print('Cairo (%s, host build, native)' % lib.cairo_version_string().decode())

W, H, TEAMS, POINTS = 512, 256, 4, 512
surface = lib.cairo_image_surface_create(0, W, H)
cr = lib.cairo_create(surface)
lib.cairo_set_line_width(cr, 3.0)
step = 32.0 / 15
lines = []
for team in range(TEAMS):
    lines.append([(i * step, 12 + ((i * (team + 3)) % 256) * (H - 12) / 255.0) for i in range(POINTS)])


def frame():
    lib.cairo_set_source_rgba(cr, 0, 0, 0, 0.75)
    lib.cairo_paint(cr)
    for team, points in enumerate(lines):
        lib.cairo_set_source_rgba(cr, 0.2 * team, 0.5, 1.0 - 0.2 * team, 0.75)
        lib.cairo_new_path(cr)
        x, y = points[0]
        lib.cairo_move_to(cr, x, y)
        for x, y in points[1:]:
            lib.cairo_line_to(cr, x, y)
        lib.cairo_stroke(cr)
    lib.cairo_surface_flush(surface)


n = 1
while True:
    start = time.perf_counter()
    for _ in range(n):
        frame()
    seconds = time.perf_counter() - start
    if seconds >= 0.25:
        print('  %-44s %14.0f ops/s' % ('Cairo, 4 polylines of 512 points, 512 x 256', n / seconds))
        break
    n *= 2
lib.cairo_destroy(cr)
lib.cairo_surface_destroy(surface)
