/*
 * Rewrites the alpha of each level of an image in place, through an unpacker looked up in a hash
 * registry by format and mode. Each CUnpacker is a static object that joins the registry in its
 * constructor. Its proc walks the level's pixels or DXT5 blocks and passes each alpha through
 * UnpackLow or UnpackHigh, chosen by the mode. ImgUnpack looks the unpacker up once, then halves
 * the size for each level, clamped to 1, so levels must come largest first.
 */
#include "ImgUnpack.h"
#include "EdError.h"
#include "ImgDxt.h"
#include "Log.h"

namespace Img {

inline uint32_t UnpackLow(uint32_t a) {
    // For example, 100 gives 200, 127 gives 254, and 128 and above give 255.
    return a < 128 ? 2 * a : 255;
}

inline uint32_t UnpackHigh(uint32_t a) {
    // For example, 128 gives 0, 200 gives 144 and 255 gives 254; any alpha below 128 gives 0.
    return a < 128 ? 0 : 2 * (a - 128);
}

using UnpackProc = void(uint8_t* level, ImgSize size, uint32_t (*map)(uint32_t));

void Argb8888(uint8_t* pixels, ImgSize size, uint32_t (*map)(uint32_t)) {
    // Alpha is byte 3 of each 4-byte pixel, and the width x height pixels are walked with no gap
    // between rows.
    uint32_t count = size.width * size.height;
    for (uint32_t i = 0; i < count; ++i)
        pixels[4 * i + 3] = uint8_t(map(pixels[4 * i + 3]));
}

// Reads the eight bytes as little-endian: p[0] becomes the low byte, whatever the host byte order.
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k)
        v = v << 8 | p[k];
    return v;
}

// Alpha 0 everywhere: both endpoints 0 (the fifths of 0 and 0 are 0) and no
// index 7, which would decode to 255. Both modes keep such a block.
inline bool AllTransparent(uint64_t part) {
    // Bits 0 to 15 are the two endpoint bytes; bits 16 to 63 are the sixteen 3-bit indices.
    if (part & 0xffff)
        return false;
    for (uint32_t k = 0; k < 16; ++k) {
        if (((part >> (16 + 3 * k)) & 7) == 7)
            return false;
    }
    return true;
}

void Dxt5(uint8_t* blocks, ImgSize size, uint32_t (*map)(uint32_t)) {
    // Blocks cover 4x4 texels, rounded up: a 5x3 level has 2 x 1 = 2 blocks of 16 bytes, with the
    // alpha in the first 8 of each.
    uint32_t count = ((size.width + 3) / 4) * ((size.height + 3) / 4);
    for (uint32_t b = 0; b < count; ++b, blocks += 16) {
        uint64_t bits = Load64(blocks);
        if (AllTransparent(bits))
            continue;
        // Splits the 64 alpha bits into the two words that ImgDxtDecodeAlpha8 takes, low word
        // first.
        uint32_t part[2] = {uint32_t(bits), uint32_t(bits >> 32)};
        uint32_t texels[16] = {};
        ImgDxtDecodeAlpha8(texels, part);
        for (uint32_t& t : texels)
            t = map(t >> 24) << 24;
        ImgDxtEncodeAlpha8(part, texels);
        // Writes the words back little-endian over bytes 0 to 7 only, so the colour half of the
        // block is kept.
        for (int k = 0; k < 8; ++k)
            blocks[k] = uint8_t(part[k / 4] >> (8 * (k % 4)));
    }
}

class CUnpacker final : public ImgUnpacker {
public:
    CUnpacker(ImgFormat format, uint32_t mode, UnpackProc* proc) : ImgUnpacker(format, mode), m_proc(proc) {}

    void Unpack(void* level, ImgSize size) const override {
        // Any mode other than IMG_UNPACK_LOW gets UnpackHigh.
        m_proc(static_cast<uint8_t*>(level), size, mode == IMG_UNPACK_LOW ? UnpackLow : UnpackHigh);
    }

private:
    UnpackProc* m_proc;
};

// Built by the first unpacker that registers, and so destroyed after the
// last of them has left it.
struct CUnpackRegistry {
    Hash<ImgUnpackerEntry> table;
    CUnpackRegistry() { table.Init(HASH_OFFSET(ImgUnpackerEntry, link), 8, 1024); }
};

inline uint32_t KeyHash(ImgFormat format, uint32_t mode) {
    // Mode 1 doubles the key, so format f gives f or 2f. Keys of different formats can collide,
    // which is why the lookup also compares format and mode.
    return mode ? format << 1 : format;
}

}  // namespace Img

static Hash<ImgUnpackerEntry>& Registry() {
    // A function-local static is built on the first call, so a static unpacker that registers
    // never finds the table unconstructed.
    static Img::CUnpackRegistry s_registry;
    return s_registry.table;
}

ImgUnpacker::ImgUnpacker(ImgFormat format, uint32_t mode) : ImgUnpackerEntry{format, mode, {}} {
    ASSERT(format < IMG_FORMAT_COUNT && mode <= IMG_UNPACK_LOW);
    Registry().Insert(this, Img::KeyHash(format, mode));
}

ImgUnpacker::~ImgUnpacker() {
    Registry().Remove(this);
}

const Hash<ImgUnpackerEntry>* ImgUnpackRegistry() {
    return &Registry();
}

const ImgUnpacker* ImgUnpackLookup(ImgFormat format, uint32_t mode) {
    const ImgUnpackerEntry* entry = Registry().Find(Img::KeyHash(format, mode), [=](const ImgUnpackerEntry* e) {
        return e->format == format && e->mode == mode;
    });
    // Entries are inserted only by the ImgUnpacker constructor, so the entry found is an
    // ImgUnpacker.
    return static_cast<const ImgUnpacker*>(entry);
}

// Both formats in both modes; each object registers while static objects are initialised.
static Img::CUnpacker s_unpackers[] = {
    {IMG_FORMAT_ARGB_8888, IMG_UNPACK_LOW, Img::Argb8888},
    {IMG_FORMAT_ARGB_8888, IMG_UNPACK_HIGH, Img::Argb8888},
    {IMG_FORMAT_DXT5, IMG_UNPACK_LOW, Img::Dxt5},
    {IMG_FORMAT_DXT5, IMG_UNPACK_HIGH, Img::Dxt5},
};

void ImgUnpack(uint8_t* const* levels, ImgFormat format, ImgSize size, uint32_t count, uint32_t mode) {
    ASSERT(levels && count);
    ASSERT(mode == IMG_UNPACK_HIGH || mode == IMG_UNPACK_LOW);
    // The format comes from the texture's file.
    const ImgUnpacker* unpacker = ImgUnpackLookup(format, mode);
    if (!unpacker) {
        LogPrintfA(2, "ImgUnpack(): format %u has no alpha unpacker; image left unchanged", format);
        return;
    }
    for (uint32_t level = 0; level < count; ++level) {
        ASSERT(levels[level]);
        unpacker->Unpack(levels[level], size);
        // For example, a 5x1 level 0 gives 2x1, then 1x1, and stays 1x1 after that.
        size.width = size.width > 1 ? size.width / 2 : 1;
        size.height = size.height > 1 ? size.height / 2 : 1;
    }
}
