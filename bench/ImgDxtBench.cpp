/*
 * Compares the block encoder ImgDxtEncodeBlock with stb_dxt on the sample images, for speed and
 * for quality, and times GrImageRead on a one-level DXT5 file. SampleBlocks lays the samples out
 * as consecutive 16-texel blocks. Psnr encodes every block with the encoder it is given, decodes
 * the result with ImgDxtDecodeBlock and compares it with the input through DxtSamplePsnr. Each
 * encoder's PSNR is computed once, before its timing, and printed in its label.
 */
#include "AtexFileWriter.h"
#include "Bench.h"
#include "GrImage.h"
#include "ImgDxt.h"
#include "../tests/Engine/Img/ImgDxtSamples.h"
#include <cstdio>
#include <vector>

// stb_dxt (Debian's libstb-dev) is the yardstick for the block encoder; it
// is compiled into this program only.
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

// The sample images as rows of 4 x 4 blocks of texels.
static std::vector<uint32_t> SampleBlocks() {
    // Every block reads rows by to by + 3, so the sample side must be a multiple of 4 for the
    // reads to stay inside the image.
    const uint32_t n = kDxtSampleSide;
    std::vector<uint32_t> image(n * n), blocks;
    for (uint32_t which = 0; which < kDxtSampleImages; ++which) {
        DxtSampleImage(which, image.data());
        for (uint32_t by = 0; by < n; by += 4) {
            for (uint32_t bx = 0; bx < n; bx += 4) {
                for (uint32_t k = 0; k < 16; ++k)
                    blocks.push_back(image[(by + k / 4) * n + bx + k % 4]);
            }
        }
    }
    return blocks;
}

// Decodes what an encoder made of every block and measures it.
template <class Encode>
static double Psnr(const std::vector<uint32_t>& texels, ImgFormat format, Encode encode) {
    std::vector<uint32_t> decoded(texels.size());
    for (size_t b = 0; b < texels.size(); b += 16) {
        // Four 32-bit words are 16 bytes, enough for a DXT5 block; a DXT1 block fills only the
        // first two.
        uint32_t words[4];
        encode(&texels[b], words);
        ImgDxtDecodeBlock(&decoded[b], words, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
    }
    // The last argument tells DxtSamplePsnr whether the format is DXT5.
    return DxtSamplePsnr(texels.data(), decoded.data(), uint32_t(texels.size()), format == IMG_FORMAT_DXT5);
}

BENCH(ImgDxtEncodeBlock) {
    const std::vector<uint32_t> samples = SampleBlocks();
    const uint32_t blocks = uint32_t(samples.size() / 16);
    for (ImgFormat format : {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5}) {
        const bool alpha = format == IMG_FORMAT_DXT5;
        // "DXT1" takes the images opaque: stb_dxt ignores alpha there.
        std::vector<uint32_t> texels = samples;
        // Both encoders and the measure then see the same opaque input.
        if (!alpha) {
            for (uint32_t& t : texels)
                t |= 0xff000000u;
        }
        auto ours = [format](const uint32_t* in, uint32_t* words) {
            // The encoder takes a non-const block, so each call works on a fresh copy and the
            // shared texels stay as they are; count is not read.
            uint32_t copy[16], count;
            for (uint32_t k = 0; k < 16; ++k)
                copy[k] = in[k];
            ImgDxtEncodeBlock(words, &count, copy, ImgDxtFormatAlphaType(format), ImgDxtFormatColorKind(format));
        };
        auto stb = [alpha](const uint32_t* in, uint32_t* words) {
            unsigned char rgba[64];
            for (uint32_t k = 0; k < 16; ++k) {
                // Each ARGB word is unpacked into the R, G, B, A byte order that stb_dxt takes.
                rgba[4 * k] = uint8_t(in[k] >> 16);
                rgba[4 * k + 1] = uint8_t(in[k] >> 8);
                rgba[4 * k + 2] = uint8_t(in[k]);
                rgba[4 * k + 3] = uint8_t(in[k] >> 24);
            }
            stb_compress_dxt_block(reinterpret_cast<unsigned char*>(words), rgba, alpha ? 1 : 0, STB_DXT_NORMAL);
        };
        char label[96];
        std::snprintf(label, sizeof(label), "ImgDxtEncodeBlock %s (blocks/s; PSNR %.2f dB)",
                      alpha ? "DXT5" : "DXT1", Psnr(texels, format, ours));
        BenchRun(label, 0, [&](uint64_t n) {
            uint32_t words[4];
            for (uint64_t i = 0; i < n; ++i) {
                // The blocks are used in turn, wrapping at the last, so the run is not tied to one
                // block's content.
                ours(&texels[16 * (i % blocks)], words);
                BenchKeep(words);
            }
        });
        std::snprintf(label, sizeof(label), "stb_dxt %s (blocks/s; PSNR %.2f dB)", alpha ? "DXT5" : "DXT1",
                      Psnr(texels, format, stb));
        BenchRun(label, 0, [&](uint64_t n) {
            uint32_t words[4];
            for (uint64_t i = 0; i < n; ++i) {
                stb(&texels[16 * (i % blocks)], words);
                BenchKeep(words);
            }
        });
    }
}

// A 1,024 x 1,024 "DXT5" texture file of one level, every block raw, read
// into its image (all levels allocated).
BENCH(ImgAtexRead) {
    // 1024 / 4 = 256 blocks a side, 65,536 blocks of four words (16 bytes, one DXT5 block): 1 MiB
    // of block data.
    const uint32_t blocks = 256 * 256;
    std::vector<uint32_t> raw(4 * blocks);
    uint32_t state = 1;
    // Pseudo-random words, so the blocks hold arbitrary endpoints and indices.
    for (uint32_t& w : raw)
        w = DxtSampleNext(&state);
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT5", 1024, 1024);
    AtexAddChunk(&file, 0, {}, raw);
    BenchRun("GrImageRead of a 1,024 x 1,024 DXT5 texture file (file MB/s)", file.size(), [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            ImgBuffer image = nullptr;
            // GrImageRead allocates the image on each iteration, and it is freed again before the
            // next one.
            GrImageRead(uint32_t(file.size()), file.data(), &image, nullptr, nullptr, nullptr, nullptr);
            BenchKeep(image);
            GrImageFree(image);
        }
    });
}
