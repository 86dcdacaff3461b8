#pragma once
#include <cstdint>

// The 23 pixel formats of the image library. Multi-byte pixels are
// little-endian words with blue lowest ("ARGB 8888" is 0xAARRGGBB); block
// formats store 4 x 4 pixel blocks. Everything here is constant after
// start-up, so any thread may call.

using ImgFormat = uint32_t;
enum : ImgFormat {
    IMG_FORMAT_ARGB_8888,
    IMG_FORMAT_XRGB_8888,
    IMG_FORMAT_ARGB_4444,
    IMG_FORMAT_ARGB_1555,
    IMG_FORMAT_RGB_888,
    IMG_FORMAT_RGB_565,
    IMG_FORMAT_RGB_555,
    IMG_FORMAT_R_32F,
    IMG_FORMAT_AL_88,
    IMG_FORMAT_AL_44,
    IMG_FORMAT_AL_8,
    IMG_FORMAT_L_8,
    IMG_FORMAT_A_8,
    IMG_FORMAT_P_8,
    IMG_FORMAT_VU_88,
    IMG_FORMAT_DXT1,
    IMG_FORMAT_DXT2,
    IMG_FORMAT_DXT3,
    IMG_FORMAT_DXT4,
    IMG_FORMAT_DXT5,
    IMG_FORMAT_DXTA,
    IMG_FORMAT_DXTL,
    IMG_FORMAT_DXTN,
    IMG_FORMAT_COUNT,  // stands for no format
};

enum : uint32_t {
    IMG_FORMAT_FLAG_BLOCK = 0x001,       // stored in 4 x 4 blocks
    IMG_FORMAT_FLAG_RGB = 0x002,         // channels as the channel bits say
    IMG_FORMAT_FLAG_LUMINANCE = 0x004,   // luminance in the red slot
    IMG_FORMAT_FLAG_PALETTE = 0x008,     // indices into a 256-entry palette
    IMG_FORMAT_FLAG_COLOR = 0x010,
    IMG_FORMAT_FLAG_ALPHA = 0x020,
    IMG_FORMAT_FLAG_ALPHA_1BIT = 0x040,  // punch-through
    IMG_FORMAT_FLAG_ALPHA_FULL = 0x080,  // more than one bit
    IMG_FORMAT_FLAG_INTENSITY = 0x100,   // one channel: luminance or red float
    IMG_FORMAT_FLAG_NORMAL = 0x200,
    IMG_FORMAT_FLAG_VU = 0x400,          // two signed channels
};

// In pixels, for images, mip levels, areas and storage blocks.
struct ImgSize {
    uint32_t width;
    uint32_t height;
};

// Channel widths from the least significant bits up.
struct ImgChannelBits {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};

struct ImgChannelMasks {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t alpha;
};

// A format code of IMG_FORMAT_COUNT or more is a bug in the caller (assertion).
uint32_t ImgFormatFlags(ImgFormat format);
// For block formats the average over a block.
uint32_t ImgFormatBitsPerPixel(ImgFormat format);
// As the table has it: 8 for "XRGB 8888" (its unused byte), 1 for "P 8",
// 4 for "DXT4" and "DXT5"; file headers write these as they stand.
uint32_t ImgFormatAlphaBits(ImgFormat format);
// {4, 4} for block formats, else {1, 1}.
ImgSize ImgFormatBlockSize(ImgFormat format);
const wchar_t* ImgFormatName(ImgFormat format);
ImgChannelBits ImgFormatChannelBits(ImgFormat format);
// Masks from the channel bits; "AL 8" answers {0, 0, 0xff, 0xff} (its byte
// is both luminance and alpha) and "VU 88" {0, 0xff00, 0xff, 0} (U as red,
// V as green). Formats without channel bits and "R 32F" answer zeros.
ImgChannelMasks ImgFormatMasks(ImgFormat format);
// The first format in code order whose four masks all equal the given ones,
// among the luminance family when luminance is non-zero and the RGB family
// otherwise; IMG_FORMAT_COUNT when none has them.
ImgFormat ImgFormatFromMasks(const ImgChannelMasks& masks, uint32_t luminance);
// One pixel between two formats of the RGB or luminance family (anything
// else is an assertion). Absent channels read as 255; luminance made from
// colour is the plain average (R + G + B) / 3.
uint32_t ImgFormatConvertPixel(ImgFormat destination, ImgFormat source, uint32_t pixel);

// The channel-depth tables between 4, 5, 6 and 8 bits. Widening repeats the
// top bits: (v << (t - s)) | (v >> (2s - t)); narrowing rounds:
// (v - (v >> t) + 2^(s - t - 1)) >> (s - t). Widening then narrowing gives
// the value back. Indexed directly by the value.
struct ImgPrecTables {
    uint8_t from4to5[16], from4to6[16], from4to8[16];
    uint8_t from5to4[32], from5to6[32], from5to8[32];
    uint8_t from6to4[64], from6to5[64], from6to8[64];
    uint8_t from8to4[256], from8to5[256], from8to6[256];
};
extern const ImgPrecTables ImgPrecTable;

// The table from one depth (4, 5, 6 or 8) to another.
const uint8_t* ImgPrecRow(uint32_t fromBits, uint32_t toBits);

// Compares every entry with its formula (asserts on a mismatch). Runs once
// during static initialisation; callable again.
void ImgPrecCheck();
