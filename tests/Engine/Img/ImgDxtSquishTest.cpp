// Our decoders and encoder against Debian's libsquish. Squish truncates the
// thirds, halves and alpha steps where we round, always decodes "DXT3" and
// "DXT5" colour with four colours and makes "DXT1"'s transparent texel
// black; so exact agreement is asked where no rounding enters and 1 of
// difference elsewhere, and the texels whose colour the two read
// differently by design are left out.
#include "ImgBlt.h"
#include "ImgDxt.h"
#include "ImgDxtSamples.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

#include "ImgSquishCases.inc"

std::vector<uint32_t> Decode(ImgFormat format, const uint32_t* words) {
    std::vector<uint32_t> texels(16);
    uint8_t* destination[1] = {reinterpret_cast<uint8_t*>(texels.data())};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(words)};
    ImgBltImage(destination, nullptr, IMG_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr, {4, 4}, 1, 0,
                nullptr);
    return texels;
}

uint32_t Byte(uint32_t texel, uint32_t shift) {
    return (texel >> shift) & 255;
}

void CompareBlocks(ImgFormat format, uint32_t words, const uint32_t (*squish)[16]) {
    uint32_t compared = 0;
    for (uint32_t i = 0; i < kDxtSampleBlocks; ++i) {
        SCOPED_TRACE(i);
        uint32_t block[4];
        DxtSampleBlock(format, i, words, block);
        std::vector<uint32_t> ours = Decode(format, block);
        const uint32_t* colorPart = words == 2 ? block : block + 2;
        bool threeColor = (colorPart[0] & 0xffff) <= (colorPart[0] >> 16);
        uint8_t alphaValues[8];
        ImgDxtAlphaPalette(block[0], alphaValues);
        bool sixValues = (block[0] & 0xff) <= ((block[0] >> 8) & 0xff);
        uint64_t alphaBits = uint64_t(block[0] >> 16) | uint64_t(block[1]) << 16;
        for (uint32_t k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            uint32_t o = ours[k], s = squish[i][k];
            uint32_t index = (colorPart[1] >> (2 * k)) & 3;
            // Alpha.
            uint32_t alphaIndex = uint32_t(alphaBits >> (3 * k)) & 7;
            bool alphaExact = format != IMG_FORMAT_DXT5 || alphaIndex < 2 || (sixValues && alphaIndex >= 6);
            int alphaDiff = std::abs(int(o >> 24) - int(s >> 24));
            EXPECT_LE(alphaDiff, alphaExact ? 0 : 1);
            // Colour.
            if (threeColor && format != IMG_FORMAT_DXT1)
                continue;  // squish reads four colours there
            if (threeColor && index == 3)
                continue;  // squish's is black, ours the average
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                int diff = std::abs(int(Byte(o, shift)) - int(Byte(s, shift)));
                EXPECT_LE(diff, index < 2 ? 0 : 1) << "channel at bit " << shift;
            }
            ++compared;
        }
    }
    // Most texels take part.
    EXPECT_GT(compared, kDxtSampleBlocks * 16 / 3);
}

}  // namespace

TEST(ImgDxtSquish, DecodesLikeSquish) {
    {
        SCOPED_TRACE("DXT1");
        CompareBlocks(IMG_FORMAT_DXT1, 2, kSquishDxt1Texels);
    }
    {
        SCOPED_TRACE("DXT3");
        CompareBlocks(IMG_FORMAT_DXT3, 4, kSquishDxt3Texels);
    }
    {
        SCOPED_TRACE("DXT5");
        CompareBlocks(IMG_FORMAT_DXT5, 4, kSquishDxt5Texels);
    }
}

// Our encoder is a line fit with six nudges; squish's cluster fit searches
// far more and matches single colours exactly from tables. Ours stays
// within 2 dB of it on gradients, noise and ramps (measured 1.5 to 1.8),
// and within 9 dB on flat areas with hard edges (measured 7.2 to 8.2),
// where each flat block lands one 565 step off.
constexpr double kPsnrMarginDb[kDxtSampleImages] = {2.0, 2.0, 9.0, 2.0};

double EncodeDecodePsnr(uint32_t image, ImgFormat format) {
    const uint32_t n = kDxtSampleSide;
    std::vector<uint32_t> argb(n * n), decoded(n * n);
    DxtSampleImage(image, argb.data());
    for (uint32_t by = 0; by < n; by += 4) {
        for (uint32_t bx = 0; bx < n; bx += 4) {
            uint32_t texels[16], words[4], count;
            for (uint32_t k = 0; k < 16; ++k)
                texels[k] = argb[(by + k / 4) * n + bx + k % 4];
            ImgDxtEncodeBlock(words, &count, texels, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
            ImgDxtDecodeBlock(texels, words, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
            for (uint32_t k = 0; k < 16; ++k)
                decoded[(by + k / 4) * n + bx + k % 4] = texels[k];
        }
    }
    return DxtSamplePsnr(argb.data(), decoded.data(), n * n, format == IMG_FORMAT_DXT5);
}

TEST(ImgDxtSquish, EncoderQualityBesideSquish) {
    for (uint32_t image = 0; image < kDxtSampleImages; ++image) {
        SCOPED_TRACE(image);
        // Image 3 has translucent pixels, which "DXT1" cannot hold.
        if (image != 3) {
            double ours = EncodeDecodePsnr(image, IMG_FORMAT_DXT1);
            std::printf("image %u DXT1: ours %.2f dB, squish %.2f dB\n", image, ours, kSquishPsnr[image][0]);
            EXPECT_GE(ours, kSquishPsnr[image][0] - kPsnrMarginDb[image]);
        }
        double ours = EncodeDecodePsnr(image, IMG_FORMAT_DXT5);
        std::printf("image %u DXT5: ours %.2f dB, squish %.2f dB\n", image, ours, kSquishPsnr[image][1]);
        EXPECT_GE(ours, kSquishPsnr[image][1] - kPsnrMarginDb[image]);
    }
}
