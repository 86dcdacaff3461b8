#!/usr/bin/env python3
"""Flips small images with netpbm's pamflip, the yardstick of the flip tests.

Usage: MakeImgFlipFixtures.py OUTPUT.inc WORK_DIRECTORY

Each case is an image of 8-, 16-, 24- or 32-bit pixels (PGM of maxval 255
or 65535, PPM, PAM with alpha) filled from a fixed seed; pamflip -lr, -tb
and -r180 mirror it left to right, top to bottom and both. The output
holds the input's pixel bytes and the three results as pamflip wrote them.
"""
import os
import random
import subprocess
import sys

# (bits per pixel, width, height)
CASES = [(8, 3, 2), (8, 3, 3), (8, 7, 5), (16, 5, 3), (16, 4, 4), (24, 6, 4), (24, 3, 5), (32, 5, 6), (32, 1, 4),
         (32, 4, 1)]


def header(bits, width, height):
    if bits == 8:
        return b"P5\n%d %d\n255\n" % (width, height)
    if bits == 16:
        return b"P5\n%d %d\n65535\n" % (width, height)
    if bits == 24:
        return b"P6\n%d %d\n255\n" % (width, height)
    return b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)


def pixels_of(data):
    """The raster of a PGM, PPM or PAM file."""
    if data.startswith(b"P7"):
        end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
        return data[end:]
    fields, at = [], 2
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return data[at + 1:]


def c_bytes(data):
    return "{" + ", ".join(str(b) for b in data) + "}"


def main():
    output, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rng = random.Random(160)
    lines = ["// Written by MakeImgFlipFixtures.py: pixels and pamflip's results.",
             "static const ImgFlipFixture kImgFlipFixtures[] = {"]
    for n, (bits, width, height) in enumerate(CASES):
        raster = bytes(rng.randrange(256) for _ in range(width * height * bits // 8))
        path = os.path.join(work, "flip%d.pnm" % n)
        with open(path, "wb") as f:
            f.write(header(bits, width, height) + raster)
        results = []
        for option in ("-lr", "-tb", "-r180"):
            flipped = subprocess.run(["pamflip", option, path], check=True, stdout=subprocess.PIPE).stdout
            result = pixels_of(flipped)
            assert len(result) == len(raster), (option, len(result), len(raster))
            results.append(result)
        lines.append("    {%d, %d, %d, %s, %s, %s, %s}," % (bits, width, height, c_bytes(raster),
                                                          *(c_bytes(r) for r in results)))
    lines.append("};")
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
