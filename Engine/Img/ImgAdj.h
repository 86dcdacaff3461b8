#pragma once
#include <cstdint>
#include "Hash.h"
#include "ImgFmt.h"

// Colour changes of an image in place through one affine transform. A
// caller builds the transform from simple steps, each applied after those
// already in the matrix, then hands it to ImgAdjImage. Adjusters register
// per format at static initialisation; the registry is read-only afterwards,
// so any thread may adjust its own images. Alpha never changes, except in
// "AL 8", whose one byte is both luminance and alpha.

// Three rows of four: row 0 yields blue, row 1 green, row 2 red; the columns
// multiply blue, green and red of the source, the fourth is an offset in
// 8-bit units (out_blue = m[0][0] B + m[0][1] G + m[0][2] R + m[0][3]).
struct ImgAdjMatrix {
    float m[3][4];
};

void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix);
// accumulated := step applied after accumulated.
void ImgAdjMatrixConcat(const ImgAdjMatrix* step, ImgAdjMatrix* accumulated);
// Contrast c scales around mid-grey 128, brightness b adds 256 b: brightness
// 0 with contrast 1 changes nothing.
void ImgAdjBrightnessContrast(ImgAdjMatrix* matrix, float brightness, float contrast);
void ImgAdjChannelBrightness(ImgAdjMatrix* matrix, float blue, float green, float red, float contrast);
void ImgAdjScale(ImgAdjMatrix* matrix, float blue, float green, float red);
// Turns the colour about the grey axis by hue radians, scales its distance
// from the axis by saturation and its position along the axis by value.
void ImgAdjHueSaturation(ImgAdjMatrix* matrix, float hue, float saturation, float value);

// Adjusts count levels (not 0) of an image of level-0 size `size` in place,
// levels[0] the largest. The format comes from content: one without an
// adjuster ("R 32F", "A 8", "P 8", "VU 88", "DXTA", "DXTN") is logged and
// left as it is.
void ImgAdjImage(uint8_t* const* levels, ImgFormat format, ImgSize size, uint32_t count, const ImgAdjMatrix* matrix);

// The matrix as the adjusters use it: each coefficient times 65536,
// truncated toward zero. A channel is the sum of the products with the
// 8-bit inputs plus the offset, clamped to 0 to 0xffffff, bits 16 to 23.
struct ImgAdjFixed {
    int32_t m[3][4];
};

struct ImgAdjusterEntry {
    ImgFormat format;
    HashLink link;
};

// A registered adjuster: a statically allocated object that enters the
// registry when constructed and leaves it at process exit. Adjust works on
// one level: width x height pixels, or the blocks that cover them.
class ImgAdjuster : public ImgAdjusterEntry {
public:
    virtual void Adjust(void* level, ImgSize size, const ImgAdjFixed& matrix) const = 0;

    ImgAdjuster(const ImgAdjuster&) = delete;
    ImgAdjuster& operator=(const ImgAdjuster&) = delete;

protected:
    explicit ImgAdjuster(ImgFormat format);
    ~ImgAdjuster();
};

// Every adjuster in registration order, for diagnostics.
const Hash<ImgAdjusterEntry>* ImgAdjRegistry();
// The adjuster of this format, or null.
const ImgAdjuster* ImgAdjLookup(ImgFormat format);
