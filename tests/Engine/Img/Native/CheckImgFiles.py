#!/usr/bin/env python3
"""Decodes the files that the image tests wrote with ImageMagick or netpbm.

Usage: CheckImgFiles.py DIRECTORY

Each ImgFileOut-TOOL-KIND-LABEL.EXT has a .src beside it holding the
pixels it was written from ({u32 format, width, height}, level 0's bytes,
a palette for "P 8"). Those are decoded here by the pixel formats' own
definitions and compared with what the tool reads: exactly where the file
holds 8-bit channels, within 1 where the tool widens fewer bits by scaling
and where block colours are interpolated (rounding differs).
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile

WIDEN = {4: lambda v: v * 17, 5: lambda v: (v << 3) | (v >> 2), 6: lambda v: (v << 2) | (v >> 4)}


def packed(word, fields):
    """fields: (shift, bits) for R, G, B, A; bits 0 is an absent channel."""
    out = []
    for shift, bits in fields:
        if bits == 0:
            out.append(255)
        else:
            v = (word >> shift) & ((1 << bits) - 1)
            out.append(v if bits == 8 else 255 * v if bits == 1 else WIDEN[bits](v))
    return out


def color565(c):
    return [WIDEN[5](c >> 11), WIDEN[6]((c >> 5) & 63), WIDEN[5](c & 31)]


def dxt_colours(c0, c1, four):
    a, b = color565(c0), color565(c1)
    if four:
        return [a + [255], b + [255], [(2 * x + y + 1) // 3 for x, y in zip(a, b)] + [255],
                [(x + 2 * y + 1) // 3 for x, y in zip(a, b)] + [255]]
    return [a + [255], b + [255], [(x + y) // 2 for x, y in zip(a, b)] + [255], [0, 0, 0, 0]]


def decode_dxt(fmt, data, width, height):
    block = 8 if fmt == 15 else 16
    out = [None] * (width * height)
    bw = (width + 3) // 4
    for index in range(bw * ((height + 3) // 4)):
        b = data[index * block:(index + 1) * block]
        colour = b[block - 8:]
        c0, c1, bits = struct.unpack("<HHI", colour)
        palette = dxt_colours(c0, c1, fmt != 15 or c0 > c1)
        alphas = None
        if fmt == 17:
            word = int.from_bytes(b[:8], "little")
            alphas = [((word >> (4 * k)) & 15) * 17 for k in range(16)]
        elif fmt == 19:
            a0, a1 = b[0], b[1]
            codes = int.from_bytes(b[2:8], "little")
            if a0 > a1:
                table = [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
            else:
                table = [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]
            alphas = [table[(codes >> (3 * k)) & 7] for k in range(16)]
        for k in range(16):
            x, y = (index % bw) * 4 + k % 4, (index // bw) * 4 + k // 4
            if x < width and y < height:
                p = list(palette[(bits >> (2 * k)) & 3])
                if alphas:
                    p[3] = alphas[k]
                out[y * width + x] = p
    return out


def decode_source(path):
    raw = open(path, "rb").read()
    fmt, width, height = struct.unpack("<III", raw[:12])
    data = raw[12:]
    if fmt in (15, 17, 19):
        return width, height, fmt, decode_dxt(fmt, data, width, height), None
    sizes = {0: 4, 1: 4, 2: 2, 3: 2, 4: 3, 5: 2, 6: 2, 11: 1, 13: 1}
    n = sizes[fmt]
    fields = {
        0: [(16, 8), (8, 8), (0, 8), (24, 8)], 1: [(16, 8), (8, 8), (0, 8), (0, 0)],
        2: [(8, 4), (4, 4), (0, 4), (12, 4)], 3: [(10, 5), (5, 5), (0, 5), (15, 1)],
        4: [(16, 8), (8, 8), (0, 8), (0, 0)], 5: [(11, 5), (5, 6), (0, 5), (0, 0)],
        6: [(10, 5), (5, 5), (0, 5), (0, 0)],
    }
    palette = None
    if fmt == 13:
        palette = struct.unpack("<256I", data[width * height:width * height + 1024])
    pixels = []
    for k in range(width * height):
        word = int.from_bytes(data[k * n:(k + 1) * n], "little")
        if fmt == 11:
            pixels.append([word, word, word, 255])
        elif fmt == 13:
            pixels.append(packed(palette[word], fields[0]))
        else:
            pixels.append(packed(word, fields[fmt]))
    return width, height, fmt, pixels, palette


def parse_pnm(data):
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    channels = {b"P5": 1, b"P6": 3}[fields[0]]
    # tgatoppm gives 5-bit files a maximum of 31; scaled to 8 bits here.
    samples = [(v * 255 + maxval // 2) // maxval for v in data[i:i + width * height * channels]]
    if channels == 1:
        return width, height, [[s, s, s] for s in samples]
    return width, height, [list(samples[k * 3:k * 3 + 3]) for k in range(width * height)]


def tool_pixels(tool, path, want_alpha):
    """(width, height, pixels as [R, G, B] or [R, G, B, A])."""
    if tool == "magick":
        info = subprocess.run(["identify", "-format", "%w %h\n", path], check=True, stdout=subprocess.PIPE)
        width, height = map(int, info.stdout.split(b"\n")[0].split())
        args = ["convert", path]
        if path.endswith(".tga"):
            args.append("-auto-orient")
        data = subprocess.run(args + ["-depth", "8", "rgba:-"], check=True, stdout=subprocess.PIPE).stdout
        return width, height, [list(data[k * 4:k * 4 + 4]) for k in range(width * height)]
    reader = "tgatoppm" if path.endswith(".tga") else "bmptopnm"
    with tempfile.TemporaryDirectory() as tmp:
        args = [reader]
        alpha_file = os.path.join(tmp, "alpha.pgm")
        if want_alpha:
            args.append("-alphaout=" + alpha_file)
        out = subprocess.run(args + [path], check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        width, height, pixels = parse_pnm(out)
        if want_alpha:
            _, _, alpha = parse_pnm(open(alpha_file, "rb").read())
            pixels = [p + [a[0]] for p, a in zip(pixels, alpha)]
        return width, height, pixels


def main():
    directory = sys.argv[1]
    sources = sorted(glob.glob(os.path.join(directory, "ImgFileOut-*.src")))
    if not sources:
        print("no files to check: the image tests did not run")
        return 1
    failures = 0
    for source in sources:
        stem = source[:-4]
        written = [p for p in glob.glob(stem + ".*") if not p.endswith(".src")]
        assert len(written) == 1, written
        path = written[0]
        tool = os.path.basename(stem).split("-")[1]
        width, height, fmt, expected, palette = decode_source(source)
        # netpbm's TGA reader gives the alpha of 32-bit pixels and palette
        # entries through its own option (none for 16-bit pixels); its
        # bitmap reader gives none.
        translucent = palette is not None and any(e >> 24 != 255 for e in palette)
        want_alpha = tool == "magick" or (path.endswith(".tga") and (fmt == 0 or translucent))
        try:
            tw, th, theirs = tool_pixels(tool, path, want_alpha)
        except subprocess.CalledProcessError as e:
            print("FAIL %s: %s refused it (%s)" % (path, tool, e))
            failures += 1
            continue
        tolerance = 0 if fmt in (0, 1, 4, 11, 13) else 1
        worst = -1 if (tw, th) != (width, height) else 0
        for k in range(min(len(theirs), len(expected))):
            e, t = expected[k], theirs[k]
            channels = 4 if want_alpha else 3
            if fmt == 15 and e[3] == 0:
                channels, start = 4, 3
            else:
                start = 0
            for c in range(start, channels):
                worst = max(worst, abs(e[c] - t[c]))
        ok = 0 <= worst <= tolerance
        print("%s %s: %s, largest difference %d" % ("ok  " if ok else "FAIL", os.path.basename(path), tool, worst))
        failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
