/*
 * Reads and writes DirectDraw Surface files as flat level chains. ImgDdsProbe checks the header,
 * maps its pixel format to an ImgFormat, checks the size with ImgCalcSizeIsAcceptable and counts
 * the whole levels the data holds. The readers only assert, so they rely on those probed results,
 * and they copy level after level starting just past the header, sized by ImgCalcLevelBytes.
 * ImgDdsWrite builds the header from the format's flags and masks, then appends the levels in that
 * same layout.
 */
#include "ImgDds.h"
#include "EdError.h"
#include "ImgBytes.h"
#include "Log.h"
#include <cstring>
#include <iterator>

static constexpr uint32_t kFileHeaderBytes = 128;
static constexpr uint32_t kFaces = 6;

// Bits of the header's flags word (offset 8), the pixel-format flags (80), caps (108) and caps2
// (112).
enum : uint32_t {
    kFlagCaps = 0x1,
    kFlagHeight = 0x2,
    kFlagWidth = 0x4,
    kFlagPitch = 0x8,
    kFlagPixelFormat = 0x1000,
    kFlagMipCount = 0x20000,
    kFlagLinearSize = 0x80000,

    kPixelAlpha = 0x1,
    kPixelAlphaOnly = 0x2,
    kPixelFourCc = 0x4,
    kPixelRgb = 0x40,
    kPixelLuminance = 0x20000,
    kPixelBump = 0x80000,

    kCapsTexture = 0x1000,
    kCapsMipMap = 0x400008,
    kCaps2Cube = 0x200,
    kCaps2AllFaces = 0xfc00,
    kCaps2Volume = 0x200000,
};

// The block formats in code order, "DXT1" first.
static const char* const kFourCcs[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};
// Probing adds a table index to IMG_FORMAT_DXT1 and writing subtracts it, so the table must span
// exactly that range.
static_assert(std::size(kFourCcs) == IMG_FORMAT_DXTN - IMG_FORMAT_DXT1 + 1);

// The format of the masks among those stored with the file's bit count:
// going by masks alone would read a 24-bit file as "XRGB 8888".
static ImgFormat FormatOfMasks(const ImgChannelMasks& masks, uint32_t luminance, uint32_t bitCount) {
    uint32_t family = luminance ? IMG_FORMAT_FLAG_LUMINANCE : IMG_FORMAT_FLAG_RGB;
    // The first format in code order that is in the family, has the bit count and matches all four
    // masks wins. Only the luminance flag picks the family, so an alpha-only file is looked up
    // among the RGB formats with its colour masks left at zero.
    for (ImgFormat format = 0; format < IMG_FORMAT_COUNT; ++format) {
        if (!(ImgFormatFlags(format) & family) || ImgFormatBitsPerPixel(format) != bitCount)
            continue;
        ImgChannelMasks m = ImgFormatMasks(format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return format;
    }
    return IMG_FORMAT_COUNT;
}

// A FourCC must be one of kFourCcs. A bump format is taken only as 16-bit with masks 0xff and
// 0xff00. Otherwise only the masks the flags mark as present are read, and the rest stay zero for
// the comparison.
static ImgFormat FormatOfPixels(const uint8_t* p) {
    uint32_t flags = LoadU32(p + 80);
    if (flags & kPixelFourCc) {
        uint32_t code = LoadU32(p + 84);
        for (uint32_t i = 0; i < std::size(kFourCcs); ++i) {
            if (code == FourCc(kFourCcs[i]))
                return IMG_FORMAT_DXT1 + i;
        }
        return IMG_FORMAT_COUNT;
    }
    uint32_t bitCount = LoadU32(p + 88);
    if (flags & kPixelBump) {
        bool vu = bitCount == 16 && LoadU32(p + 92) == 0xff && LoadU32(p + 96) == 0xff00;
        return vu ? IMG_FORMAT_VU_88 : IMG_FORMAT_COUNT;
    }
    ImgChannelMasks masks = {0, 0, 0, 0};
    if (flags & kPixelLuminance) {
        masks.red = LoadU32(p + 92);
    } else if (!(flags & kPixelAlphaOnly)) {
        masks.red = LoadU32(p + 92);
        masks.green = LoadU32(p + 96);
        masks.blue = LoadU32(p + 100);
    }
    if (flags & (kPixelAlpha | kPixelAlphaOnly))
        masks.alpha = LoadU32(p + 104);
    return FormatOfMasks(masks, flags & kPixelLuminance, bitCount);
}

static uint64_t ChainBytes(ImgFormat format, ImgSize size, uint32_t levels) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i)
        total += ImgCalcLevelBytes(format, size, i);
    return total;
}

int ImgDdsProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels,
                uint32_t* kind) {
    ASSERT(format && size && levels && kind);
    auto* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < kFileHeaderBytes || LoadU32(p) != FourCc("DDS "))
        return 0;
    uint32_t headerBytes = LoadU32(p + 4);
    uint32_t flags = LoadU32(p + 8);
    uint32_t required = kFlagHeight | kFlagWidth | kFlagPixelFormat;
    // Besides sizes of 124 or more, a 120-byte header is accepted. A set mip-count flag needs a
    // nonzero count, and the pixel-format block must give its own size as 32.
    if ((headerBytes < 124 && headerBytes != 120) || (flags & required) != required ||
        ((flags & kFlagMipCount) && !LoadU32(p + 28)) || LoadU32(p + 76) != 32)
        return 0;
    // The FourCC flag and a nonzero FourCC word must agree; the ! turns both into bools before
    // they are compared.
    if (!(LoadU32(p + 80) & kPixelFourCc) != !LoadU32(p + 84))
        return 0;
    uint32_t caps2 = LoadU32(p + 112);
    uint32_t foundKind = IMG_DDS_KIND_2D;
    if (caps2 & kCaps2Cube) {
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces)
            return 0;
        foundKind = IMG_DDS_KIND_CUBE;
    } else if (caps2 & kCaps2Volume) {
        foundKind = IMG_DDS_KIND_VOLUME;
    }
    ImgFormat found = FormatOfPixels(p);
    if (found == IMG_FORMAT_COUNT)
        return 0;
    // Height comes before width in the header.
    ImgSize header = {LoadU32(p + 16), LoadU32(p + 12)};
    if (!ImgCalcSizeIsAcceptable(found, header, "ImgDdsProbe()"))
        return 0;

    // Levels past the size's chain are never read, so the count is cut to
    // the chain first; a file cut short keeps the whole levels it holds.
    uint32_t count = (flags & kFlagMipCount) ? LoadU32(p + 28) : 1;
    uint32_t chain = ImgCalcLevelCount(header);
    if (count > chain)
        count = chain;
    // Level data starts after the magic and the stated header size, which may be more than 124. A
    // header longer than the data leaves no room rather than wrapping.
    uint64_t room = uint64_t(bytes) - 4 - headerBytes;
    if (uint64_t(headerBytes) + 4 > bytes)
        room = 0;
    if (foundKind == IMG_DDS_KIND_CUBE) {
        // Each face's chain starts where the one before ended, so a face
        // cannot lose levels: data short of six whole chains is refused.
        if (ChainBytes(found, header, count) * kFaces > room) {
            LogPrintfA(2, "ImgDdsProbe(): %u bytes hold fewer than six faces of %ux%u, %u levels", bytes,
                       header.width, header.height, count);
            return 0;
        }
    }
    // Drops levels from the end until the chain fits. A cube already fits six chains, so this
    // never shortens it. For example, a 64x64 file stating 10 levels is first cut to its 7-level
    // chain, then to 4 if only levels 0 to 3 fit.
    while (count && ChainBytes(found, header, count) > room)
        --count;
    if (!count) {
        LogPrintfA(2, "ImgDdsProbe(): %u bytes hold no whole level of %ux%u", bytes, header.width,
                   header.height);
        return 0;
    }
    *format = found;
    *size = header;
    *levels = count;
    *kind = foundKind;
    return 1;
}

// Copies one level chain from the file into the image's slots; returns the
// offset after it.
static uint64_t ReadChain(const uint8_t* p, uint32_t bytes, uint64_t offset, ImgFormat format, ImgSize size,
                          uint32_t levels, ImgBuffer image) {
    // The assert holds only for data the probe accepted with at least this many levels.
    for (uint32_t i = 0; i < levels; ++i) {
        uint64_t length = ImgCalcLevelBytes(format, size, i);
        ASSERT(image[i] && offset + length <= bytes);
        memcpy(image[i], p + offset, size_t(length));
        offset += length;
    }
    return offset;
}

void ImgDdsRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && !palette);
    auto* p = static_cast<const uint8_t*>(data);
    // Starts where the probe measured the room from.
    ReadChain(p, bytes, 4 + uint64_t(LoadU32(p + 4)), format, size, levels, image);
}

void ImgDdsReadCube(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                    ImgCubeBuffer faces) {
    ASSERT(data && faces);
    auto* p = static_cast<const uint8_t*>(data);
    uint64_t offset = 4 + uint64_t(LoadU32(p + 4));
    // Each face starts at the offset where the previous face's chain ended.
    for (uint32_t face = 0; face < kFaces; ++face)
        offset = ReadChain(p, bytes, offset, format, size, levels, faces[face]);
}

int ImgDdsWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    (void)palette;
    ASSERT(image && out && levels && levels <= ImgCalcLevelCount(size));
    uint32_t formatFlags = ImgFormatFlags(format);
    // Refused before the output is touched.
    if (formatFlags & IMG_FORMAT_FLAG_PALETTE)
        return 0;
    uint64_t total = kFileHeaderBytes + ChainBytes(format, size, levels);
    ASSERT(total <= UINT32_MAX);
    out->SetCount(0);
    uint8_t* p = out->Grow(uint32_t(total));
    // Only the header needs zeroing, because every level byte is overwritten below. Fields never
    // stored, caps2 among them, stay zero, so written files are always 2-D.
    memset(p, 0, kFileHeaderBytes);
    bool block = (formatFlags & IMG_FORMAT_FLAG_BLOCK) != 0;
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (block ? kFlagLinearSize : kFlagPitch);
    uint32_t caps = kCapsTexture;
    // With a single level no mip count is written; the probe reads that as a count of 1.
    if (levels > 1) {
        flags |= kFlagMipCount;
        caps |= kCapsMipMap;
        StoreU32(p + 28, levels);
    }
    StoreU32(p, FourCc("DDS "));
    StoreU32(p + 4, 124);
    StoreU32(p + 8, flags);
    StoreU32(p + 12, size.height);
    StoreU32(p + 16, size.width);
    uint32_t bits = ImgFormatBitsPerPixel(format);
    // Block formats store level 0's byte count. The others store the row pitch: 100 pixels at 16
    // bits give 200.
    StoreU32(p + 20, block ? uint32_t(ImgCalcLevelBytes(format, size, 0)) : size.width * bits / 8);
    StoreU32(p + 76, 32);
    if (block) {
        StoreU32(p + 80, kPixelFourCc);
        StoreU32(p + 84, FourCc(kFourCcs[format - IMG_FORMAT_DXT1]));
    } else {
        uint32_t pixelFlags;
        // The flags and masks written here are the ones FormatOfPixels and FormatOfMasks compare
        // on reading.
        if (formatFlags & IMG_FORMAT_FLAG_VU) {
            pixelFlags = kPixelBump;
        } else if ((formatFlags & IMG_FORMAT_FLAG_ALPHA) &&
                   !(formatFlags & (IMG_FORMAT_FLAG_COLOR | IMG_FORMAT_FLAG_INTENSITY))) {
            pixelFlags = kPixelAlphaOnly;
        } else {
            pixelFlags = ((formatFlags & IMG_FORMAT_FLAG_COLOR) ? uint32_t(kPixelRgb) : 0u) |
                         ((formatFlags & IMG_FORMAT_FLAG_INTENSITY) ? uint32_t(kPixelLuminance) : 0u) |
                         ((formatFlags & IMG_FORMAT_FLAG_ALPHA) ? uint32_t(kPixelAlpha) : 0u);
        }
        ImgChannelMasks masks = ImgFormatMasks(format);
        StoreU32(p + 80, pixelFlags);
        StoreU32(p + 88, bits);
        StoreU32(p + 92, masks.red);
        StoreU32(p + 96, masks.green);
        StoreU32(p + 100, masks.blue);
        StoreU32(p + 104, masks.alpha);
    }
    StoreU32(p + 108, caps);
    uint64_t offset = kFileHeaderBytes;
    for (uint32_t i = 0; i < levels; ++i) {
        uint64_t length = ImgCalcLevelBytes(format, size, i);
        memcpy(p + offset, image[i], size_t(length));
        offset += length;
    }
    return 1;
}
