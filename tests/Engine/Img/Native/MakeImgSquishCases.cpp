// Built and run on the build machine: decodes the sample blocks with
// Debian's libsquish and measures its own encoder on the sample images,
// writing what it found as a table the image tests include.
//   MakeImgSquishCases OUTPUT
#include "../ImgDxtSamples.h"
#include <squish.h>
#include <cstdio>
#include <vector>

// Packs squish's red, green, blue, alpha bytes into one word with alpha in the top byte, then red,
// green and blue.
static uint32_t Argb(const unsigned char* rgba) {
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

int main(int argc, char** argv) {
    // Exit status 2 means a wrong argument count; 1 means the output could not be opened or
    // closed.
    if (argc != 2)
        return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Made at build time by MakeImgSquishCases from libsquish.\n");
    // words is the block size in 32-bit words: 2 for DXT1's 8-byte blocks and 4 for the 16-byte
    // DXT3 and DXT5 blocks. One texel table is written per format.
    static const struct { const char* name; uint32_t format, words; int flags; } kFormats[] = {
        {"Dxt1", 15, 2, squish::kDxt1}, {"Dxt3", 17, 4, squish::kDxt3}, {"Dxt5", 19, 4, squish::kDxt5}};
    for (const auto& f : kFormats) {
        std::fprintf(out, "static const uint32_t kSquish%sTexels[%u][16] = {\n", f.name, kDxtSampleBlocks);
        for (uint32_t i = 0; i < kDxtSampleBlocks; ++i) {
            uint32_t words[4];
            DxtSampleBlock(f.format, i, f.words, words);
            unsigned char rgba[64];
            // Squish writes each of the block's 16 texels as four bytes into the 64-byte buffer.
            squish::Decompress(rgba, words, f.flags);
            std::fprintf(out, "    {");
            for (uint32_t k = 0; k < 16; ++k)
                std::fprintf(out, "0x%08x,", Argb(rgba + 4 * k));
            std::fprintf(out, "},\n");
        }
        std::fprintf(out, "};\n");
    }
    // Its encoder (cluster fit, the default) on each image, decoded again.
    const uint32_t n = kDxtSampleSide * kDxtSampleSide;
    std::fprintf(out, "// PSNR in dB of libsquish's own blocks: {DXT1, DXT5} per image.\n");
    std::fprintf(out, "static const double kSquishPsnr[%u][2] = {\n", kDxtSampleImages);
    for (uint32_t image = 0; image < kDxtSampleImages; ++image) {
        std::vector<uint32_t> argb(n), decoded(n);
        DxtSampleImage(image, argb.data());
        std::vector<unsigned char> rgba(4 * n), back(4 * n);
        // The sample images are ARGB words, while squish takes bytes in red, green, blue, alpha
        // order.
        for (uint32_t i = 0; i < n; ++i) {
            rgba[4 * i] = (argb[i] >> 16) & 255;
            rgba[4 * i + 1] = (argb[i] >> 8) & 255;
            rgba[4 * i + 2] = argb[i] & 255;
            rgba[4 * i + 3] = argb[i] >> 24;
        }
        std::fprintf(out, "    {");
        for (int flags : {squish::kDxt1, squish::kDxt5}) {
            // Squish sizes the block buffer itself for each format, since DXT1 needs half the
            // bytes of DXT5.
            std::vector<unsigned char> blocks(squish::GetStorageRequirements(kDxtSampleSide, kDxtSampleSide, flags));
            squish::CompressImage(rgba.data(), kDxtSampleSide, kDxtSampleSide, blocks.data(), flags);
            squish::DecompressImage(back.data(), kDxtSampleSide, kDxtSampleSide, blocks.data(), flags);
            for (uint32_t i = 0; i < n; ++i)
                decoded[i] = Argb(&back[4 * i]);
            // Each table row gets the DXT1 figure and then the DXT5 one, matching the order of the
            // flags loop.
            std::fprintf(out, "%.3f, ", DxtSamplePsnr(argb.data(), decoded.data(), n, flags == squish::kDxt5));
        }
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n");
    // The close is checked so that a failed final write still gives exit status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
