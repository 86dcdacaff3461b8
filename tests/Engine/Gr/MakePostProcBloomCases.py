#!/usr/bin/python3
# Writes PostProcBloomCases.inc: the screen that the bloom chain makes of a
# white square on black, modelled with numpy the way Direct3D 9 samples:
# a pass's pixel (X, Y) gets the quad's (u, v) = (X / width, Y / height) of
# its destination, a texture coordinate s reads texel s x size - 0.5
# (bilinear: the two nearest, clamped at the edges), and every target keeps
# 8 bits per channel. The chain:
#   downsample to a quarter: four bilinear taps at (u, v) + (1|3, 1|3) / source
#     size, averaged, times their luminance (0.2125 r + 0.7154 g + 0.0721 b);
#   four blurs, along u, v, u, v: taps at the texel centre + (-2.24766,
#     -0.444672, 1.33924, 3) texels, weights 0.147914, 0.487427, 0.328026,
#     0.0366328;
#   composite: scene (point, at the texel centre) + blurred (bilinear at
#     (u, v) + 1/8 of a screen pixel) x (bloom x 0.98 + 0.008).
# Run from this directory.
import numpy as np

WIDTH, HEIGHT = 64, 48
SQUARE = (24, 16, 40, 32)  # x0, y0, x1, y1 in pixels
BLOOM = 1.0
LUMA = np.array([0.2125, 0.7154, 0.0721])
TAPS = [(-2.24766, 0.147914), (-0.444672, 0.487427), (1.33924, 0.328026), (3.0, 0.0366328)]


def store(image):
    return np.round(np.clip(image, 0.0, 1.0) * 255.0) / 255.0


def bilinear(image, s, t):
    """image[y, x, c] read at texture coordinates s (x) and t (y), arrays."""
    h, w = image.shape[:2]
    x = s * w - 0.5
    y = t * h - 0.5
    x0 = np.floor(x).astype(int)
    y0 = np.floor(y).astype(int)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]

    def at(yy, xx):
        return image[np.clip(yy, 0, h - 1), np.clip(xx, 0, w - 1)]
    top = at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx
    bottom = at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def point(image, s, t):
    h, w = image.shape[:2]
    x = np.clip(np.floor(s * w).astype(int), 0, w - 1)
    y = np.clip(np.floor(t * h).astype(int), 0, h - 1)
    return image[y, x]


def grid(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(float)
    return x / w, y / h


def main():
    scene = np.zeros((HEIGHT, WIDTH, 3))
    x0, y0, x1, y1 = SQUARE
    scene[y0:y1, x0:x1] = 1.0
    qw, qh = WIDTH // 4, HEIGHT // 4
    u, v = grid(qw, qh)
    a = sum(bilinear(scene, u + i / WIDTH, v + j / HEIGHT) for i in (1, 3) for j in (1, 3)) / 4
    quarter = store(a * (a @ LUMA)[..., None])
    for axis in (0, 1, 0, 1):
        u, v = grid(qw, qh)
        cu, cv = u + 0.5 / qw, v + 0.5 / qh
        out = 0
        for offset, weight in TAPS:
            if axis == 0:
                out = out + bilinear(quarter, cu + offset / qw, cv) * weight
            else:
                out = out + bilinear(quarter, cu, cv + offset / qh) * weight
        quarter = store(out)
    u, v = grid(WIDTH, HEIGHT)
    amount = min(BLOOM * 0.98 + 0.008, 1.0)
    screen = store(point(scene, u + 0.5 / WIDTH, v + 0.5 / HEIGHT) +
                   bilinear(quarter, u + 0.125 / WIDTH, v + 0.125 / HEIGHT) * amount)
    grey = np.round(screen[..., 0] * 255).astype(int)
    lines = ['// Made by MakePostProcBloomCases.py (numpy model of the bloom chain); do not edit.',
             'constexpr uint32_t kBloomWidth = %u, kBloomHeight = %u;' % (WIDTH, HEIGHT),
             'constexpr uint32_t kBloomSquare[4] = {%u, %u, %u, %u};' % SQUARE,
             'static const uint8_t kBloomExpected[%u][%u] = {' % (HEIGHT, WIDTH)]
    for row in grey:
        lines.append('    {' + ', '.join(str(g) for g in row) + '},')
    lines.append('};')
    with open('PostProcBloomCases.inc', 'w', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')


main()
