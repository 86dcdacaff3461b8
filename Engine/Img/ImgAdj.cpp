/*
 * Builds 3 by 4 affine colour matrices and applies them to texture pixels in place. The matrix
 * functions compose steps through ImgAdjMatrixConcat, each new step applied after those already
 * gathered. Rows give the blue, green and red outputs, and column 3 an offset in 0..255 units.
 * ImgAdjImage converts the matrix to 16.16 fixed point and walks the mip levels, handing each one
 * to the adjuster registered for the format. Adjusters are static objects that insert themselves
 * into a format-keyed hash when constructed and remove themselves when destroyed.
 */
#include "ImgAdj.h"
#include <bit>
#include <cmath>
#include "EdError.h"
#include "ImgBlt.h"
#include "ImgDxt.h"
#include "Log.h"

static const ImgPrecTables& P = ImgPrecTable;

void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix) {
    ASSERT(matrix);
    *matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
}

// Composes the two as affine maps: the linear parts multiply as S·A and S's offset is added in
// column 3, so a pixel goes through accumulated first, then through step.
void ImgAdjMatrixConcat(const ImgAdjMatrix* step, ImgAdjMatrix* accumulated) {
    ASSERT(step && accumulated);
    const auto& s = step->m;
    const auto& a = accumulated->m;
    ImgAdjMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = s[i][0] * a[0][j] + s[i][1] * a[1][j] + s[i][2] * a[2][j];
            out.m[i][j] = j == 3 ? sum + s[i][3] : sum;
        }
    }
    *accumulated = out;
}

static void Append(ImgAdjMatrix* matrix, const ImgAdjMatrix& step) {
    ImgAdjMatrixConcat(&step, matrix);
}

static ImgAdjMatrix Diagonal(float blue, float green, float red) {
    return {{{blue, 0, 0, 0}, {0, green, 0, 0}, {0, 0, red, 0}}};
}

void ImgAdjBrightnessContrast(ImgAdjMatrix* matrix, float brightness, float contrast) {
    ImgAdjChannelBrightness(matrix, brightness, brightness, brightness, contrast);
}

// Scales each channel by contrast about 128 and shifts it by 256 times its brightness. With
// brightness 0, the offset 128 * (1 - contrast) keeps 128 fixed (contrast 2 gives v -> 2v - 128);
// brightness 0.5 at contrast 1 adds 128.
void ImgAdjChannelBrightness(ImgAdjMatrix* matrix, float blue, float green, float red, float contrast) {
    ImgAdjMatrix step = Diagonal(contrast, contrast, contrast);
    const float brightness[3] = {blue, green, red};
    for (int i = 0; i < 3; ++i)
        step.m[i][3] = 128.0f * (2.0f * brightness[i] + 1.0f - contrast);
    Append(matrix, step);
}

void ImgAdjScale(ImgAdjMatrix* matrix, float blue, float green, float red) {
    Append(matrix, Diagonal(blue, green, red));
}

// The rotation that takes the grey axis onto the third row, and back. The
// constants are fixed to the bit so that every build turns colours alike.
static constexpr float kHalfRoot2 = std::bit_cast<float>(0x3f3504f7u);   // 0.707107
static constexpr float kHalfRoot2N = std::bit_cast<float>(0xbf3504f7u);  // -0.707107
static constexpr float kSixthN = std::bit_cast<float>(0xbed105e2u);      // -0.408248
static constexpr float kTwoSixths = std::bit_cast<float>(0x3f5105f3u);   // 0.816497
static constexpr float kThird = std::bit_cast<float>(0x3f13cd36u);       // 0.57735
static constexpr ImgAdjMatrix kToGrey = {{
    {kHalfRoot2, 0, kHalfRoot2N, 0},
    {kSixthN, kTwoSixths, kSixthN, 0},
    {kThird, kThird, kThird, 0},
}};
static constexpr ImgAdjMatrix kFromGrey = {{
    {kHalfRoot2, kSixthN, kThird, 0},
    {0, kTwoSixths, kThird, 0},
    {kHalfRoot2N, kSixthN, kThird, 0},
}};

// Rotates so that grey lies along the third row, turns and scales the other two components by hue
// (radians, through cosf and sinf) and saturation, scales the grey component by value, and rotates
// back. With saturation 0 and value 1, each channel becomes (b + g + r) / 3.
void ImgAdjHueSaturation(ImgAdjMatrix* matrix, float hue, float saturation, float value) {
    float c = saturation * cosf(hue);
    float s = saturation * sinf(hue);
    Append(matrix, kToGrey);
    Append(matrix, {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, value, 0}}});
    Append(matrix, kFromGrey);
}

namespace Img {

struct CBgr {
    uint32_t blue, green, red;
};

// 64-bit sums: a matrix with large coefficients clamps instead of wrapping.
inline uint32_t Channel(const int32_t* row, const CBgr& c) {
    // Coefficients are 16.16 fixed point and channels 0..255, and clamping to 0..0xffffff before
    // the shift keeps the result in 0..255. With an identity row of 65536, blue 200 gives 200 <<
    // 16 and comes back as 200.
    int64_t sum = int64_t(row[0]) * c.blue + int64_t(row[1]) * c.green + int64_t(row[2]) * c.red + row[3];
    if (sum < 0)
        sum = 0;
    if (sum > 0xffffff)
        sum = 0xffffff;
    return uint32_t(sum >> 16);
}

inline CBgr Apply(const ImgAdjFixed& f, const CBgr& c) {
    return {Channel(f.m[0], c), Channel(f.m[1], c), Channel(f.m[2], c)};
}

// The library's luminance rule, as the converters into luminance formats.
inline uint32_t Luminance(const CBgr& c) {
    return ImgPixelToL8(c.red << 16 | c.green << 8 | c.blue);
}

// Runs an even grey of level l through the matrix and reads back its luminance, the single value
// the one-channel formats store.
inline uint32_t Grey(const ImgAdjFixed& f, uint32_t l) {
    return Luminance(Apply(f, {l, l, l}));
}

// Counts 4 by 4 blocks, rounding partial ones up: 10 by 6 texels gives 3 * 2 = 6 blocks.
inline uint32_t BlockCount(ImgSize size) {
    return ((size.width + 3) / 4) * ((size.height + 3) / 4);
}

// A pixel format's adjuster: the pixel count of the level and one routine
// over its pixels.
using AdjustProc = void(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f);

void Argb8888(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, pixels += 4) {
        CBgr c = Apply(f, {pixels[0], pixels[1], pixels[2]});
        pixels[0] = uint8_t(c.blue);
        pixels[1] = uint8_t(c.green);
        pixels[2] = uint8_t(c.red);
    }
}

void Rgb888(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, pixels += 3) {
        CBgr c = Apply(f, {pixels[0], pixels[1], pixels[2]});
        pixels[0] = uint8_t(c.blue);
        pixels[1] = uint8_t(c.green);
        pixels[2] = uint8_t(c.red);
    }
}

// Sixteen-bit pixels: channel widths blue, green, red from bit 0 up; the
// bits above them are kept when keepTop, else written 0.
template <uint32_t B, uint32_t G, uint32_t R, bool keepTop>
void Packed16(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    // The wide tables expand each channel to 8 bits before the matrix, and the narrow ones reduce
    // the result back to the channel's width.
    const uint8_t* wideB = ImgPrecRow(B, 8);
    const uint8_t* wideG = ImgPrecRow(G, 8);
    const uint8_t* wideR = ImgPrecRow(R, 8);
    const uint8_t* narrowB = ImgPrecRow(8, B);
    const uint8_t* narrowG = ImgPrecRow(8, G);
    const uint8_t* narrowR = ImgPrecRow(8, R);
    // The bits above the colour channels: 0xF000 for 4-4-4, 0x8000 for 5-5-5, and none for 5-6-5.
    constexpr uint32_t top = 0xffffu & ~((1u << (B + G + R)) - 1);
    for (uint32_t i = 0; i < count; ++i, pixels += 2) {
        // Pixels are read and written low byte first.
        uint32_t p = pixels[0] | pixels[1] << 8;
        CBgr c = Apply(f, {wideB[p & ((1u << B) - 1)], wideG[(p >> B) & ((1u << G) - 1)],
                           wideR[(p >> (B + G)) & ((1u << R) - 1)]});
        uint32_t out = narrowB[c.blue] | narrowG[c.green] << B | narrowR[c.red] << (B + G);
        if (keepTop)
            out |= p & top;
        pixels[0] = uint8_t(out);
        pixels[1] = uint8_t(out >> 8);
    }
}

void Al88(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    // Only the first byte of each pair goes through the grey rule; the second is left as it was.
    for (uint32_t i = 0; i < count; ++i, pixels += 2)
        pixels[0] = uint8_t(Grey(f, pixels[0]));
}

// The low nibble widens to 8 bits for the grey rule and narrows back; the high nibble is kept.
void Al44(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, ++pixels)
        *pixels = uint8_t((*pixels & 0xf0) | P.from8to4[Grey(f, P.from4to8[*pixels & 0x0f])]);
}

void Byte(uint8_t* pixels, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, ++pixels)
        *pixels = uint8_t(Grey(f, *pixels));
}

inline uint32_t Load32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A 5-6-5 endpoint with red in the top bits, widened to 8 bits per channel, adjusted and packed
// back.
inline uint32_t Endpoint(const ImgAdjFixed& f, uint32_t c) {
    CBgr out = Apply(f, {P.from5to8[c & 0x1f], P.from6to8[(c >> 5) & 0x3f], P.from5to8[c >> 11]});
    return P.from8to5[out.blue] | P.from8to6[out.green] << 5 | P.from8to5[out.red] << 11;
}

// One colour part (8 bytes). A "DXT1" block keeps its mode: four colours
// with the larger endpoint first, three with the smaller first. Colour
// parts under an alpha part always take the larger first.
void ColorPart(uint8_t* part, const ImgAdjFixed& f, bool dxt1) {
    uint32_t endpoints = Load32(part);
    uint32_t indices = Load32(part + 4);
    uint32_t c0 = endpoints & 0xffff, c1 = endpoints >> 16;
    // A DXT1 block whose first endpoint is not the larger is in three-colour mode, and its
    // endpoint order must still say so after adjustment.
    bool fourColor = !dxt1 || c0 > c1;
    uint32_t n0 = Endpoint(f, c0), n1 = Endpoint(f, c1);
    if (fourColor) {
        // Equal endpoints would read as three-colour mode in a DXT1 block, where index 3 is
        // transparent; pointing every texel at index 0 keeps the single colour.
        if (n0 == n1) {
            indices = 0;
        } else if (n0 < n1) {
            std::swap(n0, n1);
            // Swapping the endpoints reverses the four-colour palette, 0 with 1 and 2 with 3,
            // which flipping the low bit of every 2-bit index matches.
            indices ^= 0x55555555u;
        }
    } else if (n0 > n1) {
        // Indices 0 and 1 (high bit clear) exchange; 2 and 3 stay.
        std::swap(n0, n1);
        indices ^= ~(indices >> 1) & 0x55555555u;
    }
    Store32(part, n0 | n1 << 16);
    Store32(part + 4, indices);
}

// Whole blocks: count is the block count here.
void Dxt1(uint8_t* blocks, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, blocks += 8)
        ColorPart(blocks, f, true);
}

// In these formats the colour part is the second 8 bytes of each 16-byte block; the alpha part
// before it is left alone.
void Dxt2To5(uint8_t* blocks, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, blocks += 16)
        ColorPart(blocks + 8, f, false);
}

// Intensity blocks scale their colours by the alpha part, so only decoding
// shows the colours to adjust.
void Dxtl(uint8_t* blocks, uint32_t count, const ImgAdjFixed& f) {
    for (uint32_t i = 0; i < count; ++i, blocks += 16) {
        uint32_t words[4];
        for (int w = 0; w < 4; ++w)
            words[w] = Load32(blocks + 4 * w);
        uint32_t texels[16];
        // Decoding gives 16 ARGB texels. Each has its colour bytes adjusted and its alpha byte
        // kept, and then the block is encoded again into its 4 words.
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_INTENSITY);
        for (uint32_t& t : texels) {
            CBgr c = Apply(f, {t & 0xff, (t >> 8) & 0xff, (t >> 16) & 0xff});
            t = (t & 0xff000000u) | c.red << 16 | c.green << 8 | c.blue;
        }
        uint32_t written = 0;
        ImgDxtEncodeBlock(words, &written, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_INTENSITY);
        ASSERT(written == 4);
        for (int w = 0; w < 4; ++w)
            Store32(blocks + 4 * w, words[w]);
    }
}

class CAdjuster final : public ImgAdjuster {
public:
    CAdjuster(ImgFormat format, AdjustProc* proc) : ImgAdjuster(format), m_proc(proc) {}

    void Adjust(void* level, ImgSize size, const ImgAdjFixed& matrix) const override {
        // Block formats are given their block count, the others their pixel count.
        bool block = ImgFormatFlags(format) & IMG_FORMAT_FLAG_BLOCK;
        uint32_t count = block ? BlockCount(size) : size.width * size.height;
        m_proc(static_cast<uint8_t*>(level), count, matrix);
    }

private:
    AdjustProc* m_proc;
};

// Built by the first adjuster that registers, and so destroyed after the
// last of them has left it.
struct CAdjRegistry {
    Hash<ImgAdjusterEntry> table;
    CAdjRegistry() { table.Init(HASH_OFFSET(ImgAdjusterEntry, link), 8, 1024); }
};

}  // namespace Img

static Hash<ImgAdjusterEntry>& Registry() {
    static Img::CAdjRegistry s_registry;
    return s_registry.table;
}

// Each adjuster registers itself under its format when constructed and leaves when destroyed, so
// the static table below fills the registry as its members are built.
ImgAdjuster::ImgAdjuster(ImgFormat format) : ImgAdjusterEntry{format, {}} {
    ASSERT(format < IMG_FORMAT_COUNT);
    Registry().Insert(this, format);
}

ImgAdjuster::~ImgAdjuster() {
    Registry().Remove(this);
}

const Hash<ImgAdjusterEntry>* ImgAdjRegistry() {
    return &Registry();
}

// Returns the registered adjuster whose format matches; ImgAdjImage treats a null result as a
// format without one.
const ImgAdjuster* ImgAdjLookup(ImgFormat format) {
    const ImgAdjusterEntry* entry =
        Registry().Find(format, [format](const ImgAdjusterEntry* e) { return e->format == format; });
    return static_cast<const ImgAdjuster*>(entry);
}

// Seventeen formats; "R 32F", "A 8", "P 8", "VU 88", "DXTA" and "DXTN" have
// no colour to adjust.
static Img::CAdjuster s_adjusters[] = {
    {IMG_FORMAT_ARGB_8888, Img::Argb8888},
    {IMG_FORMAT_XRGB_8888, Img::Argb8888},
    {IMG_FORMAT_ARGB_4444, Img::Packed16<4, 4, 4, true>},
    {IMG_FORMAT_ARGB_1555, Img::Packed16<5, 5, 5, true>},
    {IMG_FORMAT_RGB_888, Img::Rgb888},
    {IMG_FORMAT_RGB_565, Img::Packed16<5, 6, 5, false>},
    {IMG_FORMAT_RGB_555, Img::Packed16<5, 5, 5, false>},
    {IMG_FORMAT_AL_88, Img::Al88},
    {IMG_FORMAT_AL_44, Img::Al44},
    {IMG_FORMAT_AL_8, Img::Byte},
    {IMG_FORMAT_L_8, Img::Byte},
    {IMG_FORMAT_DXT1, Img::Dxt1},
    {IMG_FORMAT_DXT2, Img::Dxt2To5},
    {IMG_FORMAT_DXT3, Img::Dxt2To5},
    {IMG_FORMAT_DXT4, Img::Dxt2To5},
    {IMG_FORMAT_DXT5, Img::Dxt2To5},
    {IMG_FORMAT_DXTL, Img::Dxtl},
};

void ImgAdjImage(uint8_t* const* levels, ImgFormat format, ImgSize size, uint32_t count,
                 const ImgAdjMatrix* matrix) {
    ASSERT(levels && count && matrix);
    ASSERT(format < IMG_FORMAT_COUNT);
    // The format comes from the texture's file: one without colour to
    // adjust leaves the texture as it is.
    const ImgAdjuster* adjuster = ImgAdjLookup(format);
    if (!adjuster) {
        LogPrintfA(2, "ImgAdjImage(): format %u has no colour adjuster; image left unchanged", format);
        return;
    }
    // Coefficients become 16.16 fixed point, truncated toward zero: 0.5 becomes 32768, and an
    // offset of 128 becomes 8388608.
    ImgAdjFixed fixed;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            fixed.m[i][j] = int32_t(matrix->m[i][j] * 65536.0f);
    }
    for (uint32_t level = 0; level < count; ++level) {
        ASSERT(levels[level]);
        adjuster->Adjust(levels[level], size, fixed);
        // Each level halves the previous size, rounding down and never going below 1: 5 by 3 goes
        // to 2 by 1, then to 1 by 1.
        size.width = size.width > 1 ? size.width / 2 : 1;
        size.height = size.height > 1 ? size.height / 2 : 1;
    }
}
