#!/usr/bin/env python3
"""Reads the image files that the image tests wrote with outside tools and
compares their pixels with the images they were written from.

    CheckImgWrittenFiles.py DIR

DIR/ImgWrittenFiles.txt lists "name kind width height levels"; each file
has its source pixels (red, green, blue, alpha; every level) in name.rgba.
PCX files go through netpbm's pcxtoppm and ImageMagick, DCX pages and PSD
files through ImageMagick, raw files through ImageMagick's bgra:, bgr: and
gray: readers; ImgJpegWritten.jpg through libjpeg-turbo's djpeg, compared
with ImgJpegSource.ppm by netpbm's pnmpsnr.
"""
import os
import re
import subprocess
import sys

# JPEG at quality 95 of a smooth picture stays well above this.
MIN_PSNR_DB = 30.0


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def ppm_pixels(data):
    """The RGB bytes of a binary PPM."""
    fields, at = [], 2
    assert data[:2] == b"P6", "not a PPM"
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    return fields[0], fields[1], data[at + 1:]


def rgb_of(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def main():
    folder = sys.argv[1]
    failures = []

    def check(label, got, want):
        if got != want:
            failures.append("%s: %d bytes differ from the %d expected" % (label, len(got), len(want)))

    with open(os.path.join(folder, "ImgWrittenFiles.txt")) as listing:
        entries = [line.split() for line in listing if line.strip()]
    for name, kind, width, height, levels in entries:
        width, height, levels = int(width), int(height), int(levels)
        path = os.path.join(folder, name)
        want = open(path + ".rgba", "rb").read()
        if kind == "pcx":
            w, h, pixels = ppm_pixels(run(["pcxtoppm", path]))
            check(name + " (pcxtoppm)", (w, h, pixels), (width, height, rgb_of(want)))
            check(name + " (ImageMagick)", run(["convert", path, "-depth", "8", "rgba:-"]), want)
        elif kind == "dcx":
            at = 0
            for k in range(levels):
                w, h = max(width >> k, 1), max(height >> k, 1)
                page = run(["convert", "%s[%d]" % (path, k), "-depth", "8", "rgba:-"])
                check("%s page %d" % (name, k), page, want[at:at + 4 * w * h])
                at += 4 * w * h
            check(name + " pages", at, len(want))
        elif kind == "psd":
            check(name, run(["convert", path + "[0]", "-depth", "8", "rgb:-"]), rgb_of(want))
        else:
            got = run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "%s:%s" % (kind, path),
                       "-depth", "8", "rgba:-"])
            check(name, got, want)
        print("checked", name)

    jpeg = os.path.join(folder, "ImgJpegWritten.jpg")
    source = os.path.join(folder, "ImgJpegSource.ppm")
    decoded = os.path.join(folder, "ImgJpegDecoded.ppm")
    with open(decoded, "wb") as f:
        f.write(run(["djpeg", "-pnm", jpeg]))
    size = ppm_pixels(open(decoded, "rb").read())[:2]
    check("JPEG size", size, ppm_pixels(open(source, "rb").read())[:2])
    report = subprocess.run(["pnmpsnr", "-rgb", source, decoded], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            check=True).stdout.decode()
    values = [float(v) for v in re.findall(r"([0-9.]+)\s*dB", report)]
    if not values or min(values) < MIN_PSNR_DB:
        failures.append("JPEG far from its source: " + report.strip())
    print("JPEG", size, report.strip())

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
