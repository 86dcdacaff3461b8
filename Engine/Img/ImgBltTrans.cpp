// Transcoders that stay in 4 x 4 blocks: they move alpha between the block
// layouts and write only the alpha of blocks, copying words where a block's
// content allows and decoding and encoding again only where it does not.
#include "EdError.h"
#include "ImgBltLocal.h"
#include "ImgDxt.h"

namespace {

// Walks source and destination blocks in step, each side by its own pitch.
template <uint32_t DestinationBytes, uint32_t SourceBytes, class Convert>
void TranscodeArea(void* destination, uint32_t destinationPitch, const void* source, uint32_t sourcePitch,
                   const ImgSize* size, Convert convert) {
    ASSERT(size);
    uint32_t across = (size->width + 3) / 4, down = (size->height + 3) / 4;
    auto* dRow = static_cast<uint8_t*>(destination);
    auto* sRow = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < down; ++y, dRow += destinationPitch, sRow += sourcePitch) {
        for (uint32_t x = 0; x < across; ++x) {
            uint32_t d[4], s[4];
            memcpy(s, sRow + x * SourceBytes, SourceBytes);
            memcpy(d, dRow + x * DestinationBytes, DestinationBytes);
            convert(d, s);
            memcpy(dRow + x * DestinationBytes, d, DestinationBytes);
        }
    }
}

bool FourColour(uint32_t endpoints) {
    return (endpoints & 0xffff) > endpoints >> 16;
}

// The transparent texels of a three-colour block: bit k set for index 3.
uint32_t TransparentTexels(const uint32_t* colourPart) {
    uint32_t mask = 0;
    if (!FourColour(colourPart[0])) {
        for (uint32_t k = 0; k < 16; ++k)
            mask |= ((colourPart[1] >> 2 * k) & 3) == 3 ? 1u << k : 0u;
    }
    return mask;
}

// Encodes sixteen texels as one "DXT1" block; anything but two words is
// our own fault.
void EncodeDxt1(uint32_t* out, uint32_t texels[16], ImgDxtColorKind kind) {
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_NONE, kind);
    ASSERT(count == 2);
    out[0] = words[0];
    out[1] = words[1];
}

uint64_t InterpolatedIndices(const uint32_t* part) {
    return uint64_t(part[0] >> 16) | uint64_t(part[1]) << 16;
}

}  // namespace

IMG_BLT_DEFINE(ImgBltDxt1ToDxt3) {
    TranscodeArea<16, 8>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        uint32_t transparent = TransparentTexels(s);
        d[0] = d[1] = 0xffffffffu;
        for (uint32_t k = 0; k < 16; ++k) {
            if (transparent & 1u << k)
                d[k / 8] &= ~(15u << 4 * (k % 8));
        }
        d[2] = s[0];
        d[3] = s[1];
    });
}

IMG_BLT_DEFINE(ImgBltDxt1ToDxt5) {
    TranscodeArea<16, 8>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        if (FourColour(s[0])) {
            d[0] = d[1] = 0xffffffffu;
        } else {
            uint32_t transparent = TransparentTexels(s), texels[16];
            for (uint32_t k = 0; k < 16; ++k)
                texels[k] = transparent & 1u << k ? 0u : 0xff000000u;
            ImgDxtEncodeAlpha8(d, texels);
        }
        d[2] = s[0];
        d[3] = s[1];
    });
}

IMG_BLT_DEFINE(ImgBltDxt3ToDxt1) {
    TranscodeArea<8, 16>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        if (s[0] == 0xffffffffu && s[1] == 0xffffffffu) {
            d[0] = s[2];
            d[1] = s[3];
        } else if (!s[0] && !s[1]) {
            uint32_t c0 = s[2] & 0xffff;
            d[0] = c0 | c0 << 16;
            d[1] = 0xffffffffu;
        } else {
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, s, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            EncodeDxt1(d, texels, IMG_DXT_COLOR_PLAIN);
        }
    });
}

IMG_BLT_DEFINE(ImgBltDxt5ToDxt3) {
    TranscodeArea<16, 16>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        uint8_t values[8];
        ImgDxtAlphaPalette(s[0], values);
        uint64_t indices = InterpolatedIndices(s);
        d[0] = d[1] = 0;
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t v = values[(indices >> 3 * k) & 7];
            d[k / 8] |= (v * 15 + 128) / 255 << 4 * (k % 8);
        }
        d[2] = s[2];
        d[3] = s[3];
    });
}

// The mixed case hands the encoder the intensity as each texel's alpha with
// the premultiplied kind and no alpha part: the colours are scaled by it,
// and texels of intensity below 128 end as transparent index-3 texels.
IMG_BLT_DEFINE(ImgBltDxtlToDxt1) {
    TranscodeArea<8, 16>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        uint32_t e0 = s[0] & 0xff, e1 = (s[0] >> 8) & 0xff;
        uint64_t indices = InterpolatedIndices(s);
        if ((e0 == 255 && !indices) || (e1 >= e0 && indices == 0xffffffffffffull)) {
            d[0] = s[2];
            d[1] = s[3];
        } else if ((!e1 && indices == 0x249249249249ull) || (!e0 && !indices)) {
            d[0] = 0x0001;
            d[1] = 0x55555555u;
        } else {
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, s, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
            EncodeDxt1(d, texels, IMG_DXT_COLOR_PREMULTIPLIED);
        }
    });
}

IMG_BLT_DEFINE(ImgBltDxt1ToDxt1PreserveRgb) {
    TranscodeArea<8, 8>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        bool sourceOpaque = FourColour(s[0]), destinationOpaque = FourColour(d[0]);
        auto allHidden = [](const uint32_t* b) {
            return (b[0] & 0xffff) < b[0] >> 16 && b[1] == 0xffffffffu;
        };
        if ((sourceOpaque && destinationOpaque) || (allHidden(s) && allHidden(d)))
            return;
        uint32_t d0 = d[0] & 0xffff, d1 = d[0] >> 16;
        uint32_t transparent = TransparentTexels(s);
        d[0] = (d0 < d1 ? d0 : d1) | (d0 < d1 ? d1 : d0) << 16;
        d[1] = 0;
        for (uint32_t k = 0; k < 16; ++k)
            d[1] |= transparent & 1u << k ? 3u << 2 * k : 0u;
    });
}

IMG_BLT_DEFINE(ImgBltCopyBlockAlpha16) {
    TranscodeArea<16, 16>(destination, destinationPitch, source, sourcePitch, size, [](uint32_t* d, const uint32_t* s) {
        d[0] = s[0];
        d[1] = s[1];
    });
}
