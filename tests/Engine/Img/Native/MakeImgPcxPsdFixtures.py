#!/usr/bin/env python3
"""Writes PCX, DCX and PSD files with netpbm and ImageMagick, and a C++
include that holds each file's bytes beside the RGBA pixels of the image
it was made from (page after page for DCX).

    MakeImgPcxPsdFixtures.py OUTPUT.inc WORK_DIR
"""
import os
import subprocess
import sys


def run(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, **kwargs).stdout


def rgba(path):
    return run(["convert", path, "-depth", "8", "rgba:-"])


def write_sources(work):
    """A 5 x 3 colour image (odd width), its grey and alpha forms, and the
    8 x 8, 4 x 4 and 2 x 2 levels of a DCX file."""
    def pam(name, w, h, pixel, depth):
        data = bytearray()
        for y in range(h):
            for x in range(w):
                data += bytes(pixel(x, y)[:depth])
        tuple_type = {1: b"GRAYSCALE", 3: b"RGB", 4: b"RGB_ALPHA"}[depth]
        header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n" % (w, h, depth,
                                                                                       tuple_type)
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(header + data)
        return path

    colour = lambda x, y: (x * 50, y * 100, (x * y * 30) & 255, 255 - x * 40 - y * 10)
    sources = {
        "rgb": pam("rgb.pam", 5, 3, colour, 3),
        "rgba": pam("rgba.pam", 5, 3, colour, 4),
        "grey": pam("grey.pam", 5, 3, lambda x, y: (x * 40 + y * 7,), 1),
    }
    for side in (8, 4, 2):
        sources["level%d" % side] = pam("level%d.pam" % side, side, side,
                                        lambda x, y, s=side: (x * 30 + s, y * 25, (x ^ y) * 16 + s), 3)
    return sources


def main():
    out, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    src = write_sources(work)
    ppm = os.path.join(work, "rgb.ppm")
    run(["convert", src["rgb"], ppm])
    pgm = os.path.join(work, "grey.pgm")
    run(["convert", src["grey"], pgm])

    fixtures = []  # (name, kind, path, width, height, [sources of pages])

    def tool(name, kind, args, source, stdout=False, pages=None):
        path = os.path.join(work, name)
        if stdout:
            with open(path, "wb") as f:
                f.write(run(args))
        else:
            run(args + [path])
        fixtures.append((name, kind, path, pages or [source]))

    tool("ppmtopcx-8bit.pcx", "pcx", ["ppmtopcx", "-8bit", ppm], src["rgb"], stdout=True)
    tool("ppmtopcx-24bit.pcx", "pcx", ["ppmtopcx", "-24bit", ppm], src["rgb"], stdout=True)
    tool("ppmtopcx-grey.pcx", "pcx", ["ppmtopcx", "-8bit", pgm], src["grey"], stdout=True)
    tool("magick.pcx", "pcx", ["convert", src["rgb"]], src["rgb"])
    tool("magick-palette.pcx", "pcx", ["convert", src["rgb"], "-type", "Palette"], src["rgb"])
    levels = [src["level8"], src["level4"], src["level2"]]
    for kind in ("TrueColor", "Palette"):
        tool("magick-%s.dcx" % kind, "dcx", ["convert"] + levels + ["-type", kind], None, pages=levels)
    for compress in ("None", "RLE"):
        for name in ("rgb", "rgba", "grey"):
            tool("magick-%s-%s.psd" % (name, compress), "psd",
                 ["convert", src[name], "-compress", compress], src[name])
        tool("magick-indexed-%s.psd" % compress, "psd",
             ["convert", src["rgb"], "-type", "Palette", "-compress", compress], src["rgb"])

    lines = ["// Written by MakeImgPcxPsdFixtures.py from netpbm's and ImageMagick's files.", ""]
    for i, (name, kind, path, pages) in enumerate(fixtures):
        data = open(path, "rb").read()
        pixels = b"".join(rgba(p) for p in pages)
        for label, blob in (("File", data), ("Rgba", pixels)):
            lines.append("static const uint8_t kFixture%s%d[] = {" % (label, i))
            for at in range(0, len(blob), 20):
                lines.append("    " + ", ".join("%d" % b for b in blob[at:at + 20]) + ",")
            lines.append("};")
    lines.append("static const ImgToolFixture kToolFixtures[] = {")
    for i, (name, kind, path, pages) in enumerate(fixtures):
        lines.append('    {"%s", "%s", kFixtureFile%d, sizeof(kFixtureFile%d), kFixtureRgba%d, '
                     'sizeof(kFixtureRgba%d)},' % (name, kind, i, i, i, i))
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
