// Built and run on the build machine after the image tests: decodes the
// blocks that our encoder made of the sample images (left by the tests in
// the file named on the command line) with Debian's libsquish, and checks
// that squish reads them as our decoder did (within its truncation, 1 per
// channel) and that their quality against the source images stays within
// the margin of squish's own encoder. Exit status 0 when all holds.
//   CheckImgDxtEncoded FILE
#include "../ImgDxtSamples.h"
#include <squish.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static uint32_t Argb(const unsigned char* rgba) {
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

static std::vector<uint32_t> Decoded(const std::vector<unsigned char>& rgba) {
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Argb(&rgba[4 * i]);
    return out;
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::printf("%s: not written by the image tests\n", argv[1]);
        return 1;
    }
    const uint32_t side = kDxtSampleSide, pixels = side * side;
    int failures = 0, records = 0;
    uint32_t header[3];
    while (std::fread(header, 4, 3, in) == 3) {
        uint32_t image = header[0], format = header[1], blocks = header[2];
        if (image >= kDxtSampleImages || (format != 15 && format != 19) || blocks != pixels / 16) {
            std::printf("bad record header\n");
            return 1;
        }
        std::vector<uint32_t> words(4 * blocks), ours(16 * blocks);
        if (std::fread(words.data(), 4, words.size(), in) != words.size() ||
            std::fread(ours.data(), 4, ours.size(), in) != ours.size()) {
            std::printf("truncated record\n");
            return 1;
        }
        const bool dxt5 = format == 19;
        const int flags = dxt5 ? squish::kDxt5 : squish::kDxt1;
        const uint32_t blockBytes = dxt5 ? 16 : 8;
        // Squish's reading of our blocks, texel by texel and as an image.
        std::vector<unsigned char> packed(blocks * blockBytes);
        int worst = 0;
        for (uint32_t b = 0; b < blocks; ++b) {
            std::memcpy(&packed[b * blockBytes], &words[4 * b], blockBytes);
            unsigned char rgba[64];
            squish::Decompress(rgba, &words[4 * b], flags);
            const uint32_t* colour = dxt5 ? &words[4 * b + 2] : &words[4 * b];
            bool threeColour = (colour[0] & 0xffff) <= (colour[0] >> 16);
            for (uint32_t k = 0; k < 16; ++k) {
                uint32_t s = Argb(rgba + 4 * k), o = ours[16 * b + k];
                uint32_t index = (colour[1] >> (2 * k)) & 3;
                for (uint32_t shift = 0; shift < 32; shift += 8) {
                    if (shift < 24 && threeColour && (dxt5 || index == 3))
                        continue;  // squish reads these colours differently by design
                    int d = std::abs(int((s >> shift) & 255) - int((o >> shift) & 255));
                    worst = d > worst ? d : worst;
                }
            }
        }
        std::vector<unsigned char> rgba(4 * pixels);
        squish::DecompressImage(rgba.data(), side, side, packed.data(), flags);
        std::vector<uint32_t> source(pixels);
        DxtSampleImage(image, source.data());
        double ours_psnr = DxtSamplePsnr(source.data(), Decoded(rgba).data(), pixels, dxt5);
        // Squish's own encoder on the same image.
        std::vector<unsigned char> original(4 * pixels), own(packed.size());
        for (uint32_t i = 0; i < pixels; ++i) {
            original[4 * i] = (source[i] >> 16) & 255;
            original[4 * i + 1] = (source[i] >> 8) & 255;
            original[4 * i + 2] = source[i] & 255;
            original[4 * i + 3] = source[i] >> 24;
        }
        squish::CompressImage(original.data(), side, side, own.data(), flags);
        squish::DecompressImage(rgba.data(), side, side, own.data(), flags);
        double squish_psnr = DxtSamplePsnr(source.data(), Decoded(rgba).data(), pixels, dxt5);
        bool ok = worst <= 1 && ours_psnr >= squish_psnr - kDxtSamplePsnrMargin[image];
        std::printf("image %u %s: squish reads our blocks within %d; %.2f dB against squish's own %.2f dB: %s\n",
                    image, dxt5 ? "DXT5" : "DXT1", worst, ours_psnr, squish_psnr, ok ? "ok" : "FAILED");
        failures += !ok;
        ++records;
    }
    std::fclose(in);
    if (records != 7) {
        std::printf("%d records where 7 were expected\n", records);
        return 1;
    }
    return failures ? 1 : 0;
}
