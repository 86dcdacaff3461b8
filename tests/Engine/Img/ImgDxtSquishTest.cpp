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

// Encodes and decodes a sample image; the blocks and their texels go to
// the file that the native check reads.
double EncodeDecodePsnr(uint32_t image, ImgFormat format, FILE* file) {
    const uint32_t n = kDxtSampleSide, blocks = n * n / 16;
    std::vector<uint32_t> argb(n * n), decoded(n * n), words(4 * blocks, 0), texels(16 * blocks);
    DxtSampleImage(image, argb.data());
    for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t bx = 4 * (b % (n / 4)), by = 4 * (b / (n / 4)), count;
        uint32_t* t = &texels[16 * b];
        for (uint32_t k = 0; k < 16; ++k)
            t[k] = argb[(by + k / 4) * n + bx + k % 4];
        ImgDxtEncodeBlock(&words[4 * b], &count, t, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
        ImgDxtDecodeBlock(t, &words[4 * b], ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
        for (uint32_t k = 0; k < 16; ++k)
            decoded[(by + k / 4) * n + bx + k % 4] = t[k];
    }
    const uint32_t header[3] = {image, format, blocks};
    EXPECT_EQ(3u, fwrite(header, 4, 3, file));
    EXPECT_EQ(words.size(), fwrite(words.data(), 4, words.size(), file));
    EXPECT_EQ(texels.size(), fwrite(texels.data(), 4, texels.size(), file));
    return DxtSamplePsnr(argb.data(), decoded.data(), n * n, format == IMG_FORMAT_DXT5);
}

// Within kDxtSamplePsnrMargin of squish's own blocks on each image. The
// blocks are left in a file that a native program decodes with squish in
// the next step of the test run.
TEST(ImgDxtSquish, EncoderQualityBesideSquish) {
    FILE* file = fopen(kDxtSampleEncodedFile, "wb");
    ASSERT_NE(nullptr, file);
    for (uint32_t image = 0; image < kDxtSampleImages; ++image) {
        SCOPED_TRACE(image);
        // Image 3 has translucent pixels, which "DXT1" cannot hold.
        if (image != 3) {
            double ours = EncodeDecodePsnr(image, IMG_FORMAT_DXT1, file);
            std::printf("image %u DXT1: ours %.2f dB, squish %.2f dB\n", image, ours, kSquishPsnr[image][0]);
            EXPECT_GE(ours, kSquishPsnr[image][0] - kDxtSamplePsnrMargin[image]);
        }
        double ours = EncodeDecodePsnr(image, IMG_FORMAT_DXT5, file);
        std::printf("image %u DXT5: ours %.2f dB, squish %.2f dB\n", image, ours, kSquishPsnr[image][1]);
        EXPECT_GE(ours, kSquishPsnr[image][1] - kDxtSamplePsnrMargin[image]);
    }
    EXPECT_EQ(0, fclose(file));
}
