#!/usr/bin/env python3
"""Image files written by ImageMagick and netpbm, for the image readers.

Usage: MakeImgFileFixtures.py OUTPUT.inc WORKDIR

Each fixture is made from a small source image by the outside tool and
decoded again by that tool's own reader; the include holds the file and
the tool's pixels (R, G, B, A bytes, top row first), which ours must match.
"""
import os
import subprocess
import sys

DDS, TGA, BMP = 0, 1, 2
# Format codes of the image library.
ARGB_8888, RGB_888, P_8, DXT1, DXT5 = 0, 4, 13, 15, 19


def pattern(width, height, alpha, colours=None):
    """RGBA bytes, top row first; with colours, a few colours in runs."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            if colours:
                c = colours[(x // 3 + y * 3) % len(colours)]
                out += bytes(c) + b"\xff"
            else:
                out += bytes(((x * 37 + y * 11) % 256, (x * 5 + y * 53 + 17) % 256, (x * y * 7 + 90) % 256,
                              ((x + y) * 29 + 40) % 256 if alpha else 255))
    return bytes(out)


def write_pam(path, width, height, rgba):
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        f.write(rgba)


def write_ppm(path, width, height, rgba):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(bytes(b for i, b in enumerate(rgba) if i % 4 != 3))


def parse_pnm(data):
    """(width, height, channels, samples) of a binary PGM or PPM."""
    fields = []
    i = 0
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
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    assert maxval == 255, maxval
    channels = {b"P5": 1, b"P6": 3}[magic]
    return width, height, channels, data[i:i + width * height * channels]


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, **kw).stdout


def magick_pixels(path):
    return run(["convert", path, "-depth", "8", "rgba:-"])


def netpbm_pixels(reader, path, alpha_file=None):
    args = [reader]
    if alpha_file:
        args.append("-alphaout=" + alpha_file)
    width, height, channels, samples = parse_pnm(run(args + [path], stderr=subprocess.DEVNULL))
    alpha = None
    if alpha_file:
        alpha = parse_pnm(open(alpha_file, "rb").read())[3]
    out = bytearray()
    for k in range(width * height):
        rgb = samples[k * 3:k * 3 + 3] if channels == 3 else samples[k:k + 1] * 3
        out += rgb + bytes([alpha[k] if alpha else 255])
    return bytes(out)


def main():
    output, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)

    def path(name):
        return os.path.join(work, name)

    # More than 16 colours, or ImageMagick writes 4-bit bitmaps.
    few = [((i * 67) % 256, (i * 151 + 30) % 256, (i * 29 + 200) % 256) for i in range(20)]
    sources = {
        "alpha.pam": (13, 7, pattern(13, 7, True)),
        "opaque.ppm": (13, 7, pattern(13, 7, False)),
        "few.ppm": (13, 7, pattern(13, 7, False, few)),
        "block-alpha.pam": (16, 8, pattern(16, 8, True)),
        "block-opaque.ppm": (16, 8, pattern(16, 8, False)),
    }
    for name, (w, h, rgba) in sources.items():
        (write_pam if name.endswith(".pam") else write_ppm)(path(name), w, h, rgba)

    def magick(out, source, *options):
        run(["convert", path(source)] + list(options) + [out])
        return out

    def dds(name, source, compression, mipmaps):
        return magick(path(name), source, "-define", "dds:compression=" + compression, "-define",
                      "dds:mipmaps=%d" % mipmaps)

    # (name, kind, format, levels, width, height, tolerance, file, pixels)
    fixtures = []

    def add(name, kind, fmt, levels, source, tolerance, file, pixels):
        w, h, _ = sources[source]
        fixtures.append((name, kind, fmt, levels, w, h, tolerance, open(file, "rb").read(), pixels))

    # ImageMagick decodes block colours a little differently from us (see
    # the image tests), hence the tolerance of 1 on block formats.
    f = dds("im-dxt1.dds", "block-opaque.ppm", "dxt1", 2)
    add("ImageMagick DXT1, 3 levels", DDS, DXT1, 3, "block-opaque.ppm", 1, f, magick_pixels(f))
    f = dds("im-dxt5.dds", "block-alpha.pam", "dxt5", 1)
    add("ImageMagick DXT5, 2 levels", DDS, DXT5, 2, "block-alpha.pam", 1, f, magick_pixels(f))
    f = dds("im-dxt5-opaque.dds", "block-opaque.ppm", "dxt5", 0)
    add("ImageMagick DXT5 of an opaque image (DXT1)", DDS, DXT1, 1, "block-opaque.ppm", 1, f, magick_pixels(f))
    f = dds("im-none-alpha.dds", "alpha.pam", "none", 0)
    add("ImageMagick 32 bits", DDS, ARGB_8888, 1, "alpha.pam", 0, f, magick_pixels(f))
    # Mip levels only for sides that are powers of two.
    f = dds("im-none-opaque.dds", "block-opaque.ppm", "none", 3)
    add("ImageMagick 24 bits, 4 levels", DDS, RGB_888, 4, "block-opaque.ppm", 0, f, magick_pixels(f))
    f = dds("im-none-opaque-1.dds", "opaque.ppm", "none", 0)
    add("ImageMagick 24 bits", DDS, RGB_888, 1, "opaque.ppm", 0, f, magick_pixels(f))

    f = magick(path("im-rle.tga"), "alpha.pam", "-orient", "TopLeft", "-compress", "RLE")
    add("ImageMagick TGA run-length", TGA, ARGB_8888, 1, "alpha.pam", 0, f, magick_pixels(f))
    f = magick(path("im-raw.tga"), "opaque.ppm", "-orient", "TopLeft", "-compress", "None")
    add("ImageMagick TGA raw", TGA, RGB_888, 1, "opaque.ppm", 0, f, magick_pixels(f))
    for name, fmt, source, options in [
        ("pamtotga-mapped.tga", P_8, "few.ppm", []),
        ("pamtotga-mapped-raw.tga", P_8, "few.ppm", ["-norle"]),
        ("pamtotga-rgb.tga", RGB_888, "opaque.ppm", ["-rgb"]),
        ("pamtotga-named.tga", RGB_888, "opaque.ppm", ["-rgb", "-norle", "-name=fixture"]),
        ("pamtotga-alpha.tga", ARGB_8888, "alpha.pam", []),
    ]:
        with open(path(name), "wb") as out:
            subprocess.run(["pamtotga"] + options + [path(source)], check=True, stdout=out, stderr=subprocess.DEVNULL)
        alpha = path(name + ".alpha.pgm") if fmt == ARGB_8888 else None
        add("pamtotga " + " ".join(options + [source]), TGA, fmt, 1, source, 0, path(name),
            netpbm_pixels("tgatoppm", path(name), alpha))
    # From standard input it writes no image ID.
    with open(path("pamtotga-stdin.tga"), "wb") as out, open(path("few.ppm"), "rb") as src:
        subprocess.run(["pamtotga"], stdin=src, stdout=out, check=True, stderr=subprocess.DEVNULL)
    assert open(path("pamtotga-stdin.tga"), "rb").read()[0] == 0
    add("pamtotga from standard input", TGA, P_8, 1, "few.ppm", 0, path("pamtotga-stdin.tga"),
        netpbm_pixels("tgatoppm", path("pamtotga-stdin.tga")))

    for name, fmt, source, options in [
        ("im-24.bmp", RGB_888, "opaque.ppm", []),
        ("im-rle8.bmp", P_8, "few.ppm", ["-type", "Palette", "-compress", "RLE"]),
        ("im-8.bmp", P_8, "few.ppm", ["-type", "Palette", "-compress", "None"]),
    ]:
        f = path(name)
        run(["convert", path(source)] + options + ["BMP3:" + f])
        add("ImageMagick BMP3 " + " ".join(options), BMP, fmt, 1, source, 0, f, magick_pixels(f))
    f = magick(path("im-alpha.bmp"), "alpha.pam")
    add("ImageMagick BMP with alpha mask", BMP, ARGB_8888, 1, "alpha.pam", 0, f, magick_pixels(f))
    for name, fmt, source, bpp in [("ppmtobmp-8.bmp", P_8, "few.ppm", 8), ("ppmtobmp-24.bmp", RGB_888, "opaque.ppm", 24)]:
        with open(path(name), "wb") as out, open(path(source), "rb") as src:
            subprocess.run(["ppmtobmp", "-bpp=%d" % bpp], stdin=src, stdout=out, check=True, stderr=subprocess.DEVNULL)
        add("ppmtobmp -bpp=%d" % bpp, BMP, fmt, 1, source, 0, path(name), netpbm_pixels("bmptopnm", path(name)))

    def array(data):
        lines = []
        for i in range(0, len(data), 24):
            lines.append("    " + ", ".join("%d" % b for b in data[i:i + 24]) + ",")
        return "\n".join(lines)

    with open(output, "w") as out:
        out.write("// Generated by MakeImgFileFixtures.py from ImageMagick and netpbm output.\n")
        for i, fx in enumerate(fixtures):
            out.write("static const uint8_t kImgFileFixture%d[] = {\n%s\n};\n" % (i, array(fx[7])))
            out.write("static const uint8_t kImgFileFixturePixels%d[] = {\n%s\n};\n" % (i, array(fx[8])))
        out.write("static const ImgFileFixture kImgFileFixtures[] = {\n")
        for i, (name, kind, fmt, levels, w, h, tol, data, pixels) in enumerate(fixtures):
            assert len(pixels) == w * h * 4, name
            out.write('    {"%s", %d, %d, %d, {%d, %d}, %d, kImgFileFixture%d, %d, kImgFileFixturePixels%d},\n' %
                      (name, kind, fmt, levels, w, h, tol, i, len(data), i))
        out.write("};\n")


if __name__ == "__main__":
    main()
