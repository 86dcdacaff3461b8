#include "ImgFlip.h"
#include "EdError.h"
#include "ImgBlt.h"
#include "Log.h"
#include "Mem.h"
#include <cstring>

namespace Img {

// Built by the first flipper that registers, and so destroyed after the
// last of them has left it.
struct CFlipRegistry {
    Hash<ImgFlipperEntry> table;
    CFlipRegistry() { table.Init(HASH_OFFSET(ImgFlipperEntry, link), 8, 1024); }
};

// Sixteen fields of `bits` bits each, one per texel (row r, column c at
// field 4 r + c), packed little-endian from byte `offset` of a block.
struct CFieldRun {
    uint32_t offset;
    uint32_t bits;  // 0: no such run
};

// The runs that a flip permutes in a block of each kind; the endpoints
// around them never change.
static constexpr CFieldRun kKindFields[4][2] = {
    {{4, 2}, {0, 0}},   // "DXT1": colour indices
    {{0, 4}, {12, 2}},  // "DXT2", "DXT3": explicit alphas, colour indices
    {{2, 3}, {12, 2}},  // "DXT4", "DXT5", "DXTL": alpha indices, colour indices
    {{2, 3}, {0, 0}},   // "DXTA": alpha indices
};
static constexpr uint32_t kKindBlockBytes[4] = {8, 16, 16, 8};

// Moves the field of each texel (i, j) inside the valid w x h corner to
// (flip Y ? h - 1 - i : i, flip X ? w - 1 - j : j); fields outside it keep
// their values.
static void PermuteFields(uint8_t* block, CFieldRun run, uint32_t w, uint32_t h, uint32_t flipX, uint32_t flipY) {
    uint32_t bytes = 2 * run.bits;
    uint64_t in = 0;
    for (uint32_t b = 0; b < bytes; ++b)
        in |= uint64_t(block[run.offset + b]) << (8 * b);
    uint64_t mask = (uint64_t(1) << run.bits) - 1, out = in;
    for (uint32_t i = 0; i < h; ++i) {
        for (uint32_t j = 0; j < w; ++j) {
            uint32_t from = (4 * i + j) * run.bits;
            uint32_t to = (4 * (flipY ? h - 1 - i : i) + (flipX ? w - 1 - j : j)) * run.bits;
            out = (out & ~(mask << to)) | ((in >> from) & mask) << to;
        }
    }
    for (uint32_t b = 0; b < bytes; ++b)
        block[run.offset + b] = uint8_t(out >> (8 * b));
}

static void FlipBlock(uint8_t* block, uint32_t kind, uint32_t w, uint32_t h, uint32_t flipX, uint32_t flipY) {
    for (const CFieldRun& run : kKindFields[kind]) {
        if (run.bits)
            PermuteFields(block, run, w, h, flipX, flipY);
    }
}

// Exchanges every unit (a pixel, or a 4 x 4 block) of a columns x rows grid
// with its mirror image, each pair once; `turn` is applied to both units of
// a pair and to a unit that is its own mirror image.
template <class Turn>
static void MirrorUnits(uint8_t* pixels, uint32_t columns, uint32_t rows, uint32_t pitch, uint32_t unitBytes,
                        uint32_t flipX, uint32_t flipY, Turn turn) {
    uint8_t swap[16];
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t mr = flipY ? rows - 1 - r : r;
        for (uint32_t c = 0; c < columns; ++c) {
            uint32_t mc = flipX ? columns - 1 - c : c;
            uint64_t i = uint64_t(r) * columns + c, j = uint64_t(mr) * columns + mc;
            if (i > j)
                continue;
            uint8_t* a = pixels + uint64_t(r) * pitch + uint64_t(c) * unitBytes;
            uint8_t* b = pixels + uint64_t(mr) * pitch + uint64_t(mc) * unitBytes;
            if (i < j) {
                memcpy(swap, a, unitBytes);
                memcpy(a, b, unitBytes);
                memcpy(b, swap, unitBytes);
                turn(b);
            }
            turn(a);
        }
    }
}

// Pixels of 1 to 4 bytes, moved as units.
class CPixelFlipper final : public ImgFlipper {
public:
    CPixelFlipper(uint32_t bits, uint32_t flipX, uint32_t flipY) : ImgFlipper(bits, flipX, flipY) {}

    void Flip(uint8_t* pixels, const ImgSize* size, uint32_t pitch) const override {
        MirrorUnits(pixels, size->width, size->height, pitch, key.sizeClass / 8, key.flipX, key.flipY,
                    [](uint8_t*) {});
    }
};

// Whole 4 x 4 blocks, each turned as it moves.
class CBlockFlipper final : public ImgFlipper {
public:
    CBlockFlipper(uint32_t kind, uint32_t flipX, uint32_t flipY) : ImgFlipper(kind, flipX, flipY) {}

    void Flip(uint8_t* pixels, const ImgSize* size, uint32_t pitch) const override {
        uint32_t kind = key.sizeClass, flipX = key.flipX, flipY = key.flipY;
        MirrorUnits(pixels, (size->width + 3) / 4, (size->height + 3) / 4, pitch, kKindBlockBytes[kind], flipX,
                    flipY, [=](uint8_t* block) { FlipBlock(block, kind, 4, 4, flipX, flipY); });
    }
};

}  // namespace Img

static Hash<ImgFlipperEntry>& Registry() {
    static Img::CFlipRegistry s_registry;
    return s_registry.table;
}

uint32_t ImgFlipKeyHash(const ImgFlipKey& key) {
    uint32_t top = 0;
    if (key.sizeClass >= 8) {
        for (uint32_t v = key.sizeClass; v > 1; v >>= 1)
            ++top;
    }
    return (key.flipX + key.flipY) ^ (key.sizeClass << 2) ^ top;
}

ImgFlipper::ImgFlipper(uint32_t sizeClass, uint32_t flipX, uint32_t flipY)
    : ImgFlipperEntry{{sizeClass, flipX, flipY}, {}} {
    ASSERT(flipX <= 1 && flipY <= 1);
    Registry().Insert(this, ImgFlipKeyHash(key));
}

ImgFlipper::~ImgFlipper() {
    Registry().Remove(this);
}

const Hash<ImgFlipperEntry>* ImgFlipRegistry() {
    return &Registry();
}

const ImgFlipper* ImgFlipLookup(uint32_t sizeClass, uint32_t flipX, uint32_t flipY) {
    ImgFlipKey key = {sizeClass, flipX, flipY};
    const ImgFlipperEntry* entry = Registry().Find(ImgFlipKeyHash(key), [&](const ImgFlipperEntry* e) {
        return e->key.sizeClass == sizeClass && e->key.flipX == flipX && e->key.flipY == flipY;
    });
    return static_cast<const ImgFlipper*>(entry);
}

// Registered in this order: X only, then Y only, then both; within each,
// 8, 16, 24 and 32 bits, then block kinds 0 to 3.
static Img::CPixelFlipper s_x8(8, 1, 0), s_x16(16, 1, 0), s_x24(24, 1, 0), s_x32(32, 1, 0);
static Img::CBlockFlipper s_x0(0, 1, 0), s_x1(1, 1, 0), s_x2(2, 1, 0), s_x3(3, 1, 0);
static Img::CPixelFlipper s_y8(8, 0, 1), s_y16(16, 0, 1), s_y24(24, 0, 1), s_y32(32, 0, 1);
static Img::CBlockFlipper s_y0(0, 0, 1), s_y1(1, 0, 1), s_y2(2, 0, 1), s_y3(3, 0, 1);
static Img::CPixelFlipper s_xy8(8, 1, 1), s_xy16(16, 1, 1), s_xy24(24, 1, 1), s_xy32(32, 1, 1);
static Img::CBlockFlipper s_xy0(0, 1, 1), s_xy1(1, 1, 1), s_xy2(2, 1, 1), s_xy3(3, 1, 1);

// The block kind of a block format, or 4 for "DXTN".
static uint32_t BlockKind(ImgFormat format) {
    switch (format) {
    case IMG_FORMAT_DXT1:
        return 0;
    case IMG_FORMAT_DXT2:
    case IMG_FORMAT_DXT3:
        return 1;
    case IMG_FORMAT_DXT4:
    case IMG_FORMAT_DXT5:
    case IMG_FORMAT_DXTL:
        return 2;
    case IMG_FORMAT_DXTA:
        return 3;
    default:
        return 4;
    }
}

void ImgFlipImage(uint8_t* const* levels, ImgFormat format, uint32_t width, uint32_t height, uint32_t levelCount,
                  uint32_t flipX, uint32_t flipY) {
    ASSERT(flipX <= 1 && flipY <= 1);
    if (!flipX && !flipY)
        return;
    bool blocks = (ImgFormatFlags(format) & IMG_FORMAT_FLAG_BLOCK) != 0;
    uint32_t kind = blocks ? BlockKind(format) : 0;
    // "DXTN" comes from texture files; its blocks have no layout a flip
    // can permute.
    if (kind == 4) {
        LogPrintfA(2, "ImgFlipImage(): \"DXTN\" images cannot be flipped; %ux%u image left unchanged", width,
                   height);
        return;
    }
    ASSERT(levels && width && height);
    uint32_t bitsPerPixel = ImgFormatBitsPerPixel(format);
    const ImgFlipper* flipper = ImgFlipLookup(blocks ? kind : bitsPerPixel, flipX, flipY);
    ASSERT(flipper);
    ImgSize block = ImgFormatBlockSize(format);
    ASSERT(block.width && !(block.width & (block.width - 1)) && block.height && !(block.height & (block.height - 1)));

    auto halve = [](ImgSize* s) {
        s->width = s->width > 1 ? s->width / 2 : 1;
        s->height = s->height > 1 ? s->height / 2 : 1;
    };
    ImgSize size = {width, height};
    uint32_t n = 0;
    // Whole blocks while the flipped sides are whole blocks.
    for (; n < levelCount && (!flipX || !(size.width % block.width)) && (!flipY || !(size.height % block.height));
         ++n, halve(&size)) {
        uint32_t across = (size.width + block.width - 1) & ~(block.width - 1);
        flipper->Flip(levels[n], &size, uint32_t(uint64_t(across) * bitsPerPixel * block.height / 8));
    }
    if (!blocks)
        return;
    // Levels inside one block: their valid texels move within it.
    for (; n < levelCount && size.width <= 4 && size.height <= 4; ++n, halve(&size))
        Img::FlipBlock(levels[n], kind, size.width, size.height, flipX, flipY);
    if (n == levelCount)
        return;
    // What is left goes through "ARGB 8888" and is encoded again; the first
    // of these levels is the largest, so one scratch level serves them all.
    const ImgFlipper* wide = ImgFlipLookup(32, flipX, flipY);
    ASSERT(wide);
    uint64_t scratchBytes = uint64_t(size.width) * size.height * 4;
    ASSERT(scratchBytes < 0x7fffffff);
    uint8_t* scratch = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(scratchBytes), 0));
    for (; n < levelCount; ++n, halve(&size)) {
        ImgBltImage(&scratch, nullptr, IMG_FORMAT_ARGB_8888, nullptr, &levels[n], nullptr, format, nullptr, size, 1,
                    0, nullptr);
        wide->Flip(scratch, &size, size.width * 4);
        ImgBltImage(&levels[n], nullptr, format, nullptr, &scratch, nullptr, IMG_FORMAT_ARGB_8888, nullptr, size, 1,
                    0, nullptr);
    }
    MemFree(scratch);
}
