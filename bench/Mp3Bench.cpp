#include "Bench.h"
#include "Mp3Api.h"
#include "Mp3Local.h"
#include "Crc.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Whole-file decoding speed of the MP3 decoder on the files named in
// VT_MP3_BENCH (separated by ';'), with each processor path forced in
// turn. bench/Mp3Speed.py makes the files, runs this and mpg123 on them
// and prints the ratios; without the variable there is nothing to do.

static std::vector<uint8_t> ReadWhole(const char* path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path, "rb");
    if (!f)
        return data;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data.resize(size_t(size > 0 ? size : 0));
    if (fread(data.data(), 1, data.size(), f) != data.size())
        data.clear();
    fclose(f);
    return data;
}

// Seconds for one decode of the whole stream, the best of three; crc gets
// the CRC-32 of the samples, which a faster decoder must leave as it is.
static double DecodeSeconds(const std::vector<uint8_t>& data, uint64_t* samples, uint32_t* crc) {
    static Mp3Decoder decoder;
    std::vector<uint8_t> buffer(4608);
    double best = 1e30;
    // A fourth, untimed round takes the checksum.
    for (int round = 0; round < 4; ++round) {
        double start = BenchNow();
        *samples = 0;
        *crc = 0;
        if (!Mp3Open(&decoder, data.data(), uint32_t(data.size()), nullptr))
            return 0;
        for (;;) {
            uint8_t* p = buffer.data();
            uint32_t count = uint32_t(buffer.size());
            int result = Mp3DecodeFrame(&decoder, &p, &count);
            if (result == 1) {
                *samples += (buffer.size() - count) / 2;
                if (round == 3)
                    *crc = CrcCompute(*crc, buffer.data(), uint32_t(buffer.size() - count));
            } else if (Mp3AtEnd(&decoder)) {
                break;
            }
        }
        BenchKeep(buffer.data());
        double seconds = BenchNow() - start;
        if (round < 3 && seconds < best)
            best = seconds;
    }
    return best;
}

BENCH_ON_REQUEST(Mp3Decode) {
    const char* list = getenv("VT_MP3_BENCH");
    if (!list || !*list) {
        printf("  (no files: bench/Mp3Speed.py runs this with its own)\n");
        return;
    }
    Mp3InitTables();
    uint32_t machine = IMp3::ReadFeatures();
    std::vector<char> paths(list, list + strlen(list) + 1);
    for (char* path = strtok(paths.data(), ";"); path; path = strtok(nullptr, ";")) {
        std::vector<uint8_t> data = ReadWhole(path);
        if (data.empty()) {
            printf("  %s: cannot read\n", path);
            continue;
        }
        struct Path { const char* name; uint32_t features; };
        for (const Path& p : {Path{"scalar", 0u}, Path{"sse", IMp3::kFeatureSse}}) {
            if (p.features & ~machine)
                continue;
            uint32_t previous = Mp3ForceFeatures(p.features);
            uint64_t samples = 0;
            uint32_t crc = 0;
            double seconds = DecodeSeconds(data, &samples, &crc);
            Mp3ForceFeatures(previous);
            // One line per file and path, read by Mp3Speed.py.
            BenchMeasured();
            printf("  mp3 %s %s %.4f s %llu samples, CRC-32 %08x\n", p.name, path, seconds, (unsigned long long)samples,
                   crc);
        }
    }
    fflush(stdout);
}
