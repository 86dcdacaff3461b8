/*
 * Builds a fixed three-part test corpus once, then times CrcCompute against zlib's crc32, and
 * CmpCompress and CmpDecompress against zlib levels 6 and 9 and inflate. Each generator seeds its
 * own linear congruential sequence, so the corpus bytes are the same on every run. Corpus() builds
 * the corpus on first use and keeps it for the rest of the process, so both benchmarks read the
 * same data. PackAll cuts the data into kChunk pieces and keeps each compressed piece, and the
 * decode passes then feed those pieces back one at a time.
 */
#include "Bench.h"
#include "Cmp.h"
#include "Crc.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <vector>

// zlib is linked into this program only, to put our figures beside the
// usual yardstick on the same data in one process.

namespace {

using Bytes = std::vector<uint8_t>;

// Every coder and decoder works in pieces of this size, so no decoded piece is longer than one
// kChunk buffer.
constexpr uint32_t kChunk = 256 * 1024;  // about the size of a content file

// Advances the state in place, wrapping modulo 2^32 through unsigned overflow, and returns it; the
// same seed always gives the same sequence.
uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

Bytes MakeText(uint32_t size) {
    static const char* const kWords[] = {
        "the ", "archive ", "holds ", "every ", "file ", "of ", "game, ", "and ", "a ",
        "stream ", "is ", "compressed ", "before ", "it ", "is ", "written. ", "Veltrane ",
        "client ", "map ", "texture ", "model ", "quest ", "guild ", "party ", "trade ",
        "<item id=\"", "\" count=\"", "\"/>\r\n", "skill ", "damage ", "armor ", "health "};
    Bytes out;
    uint32_t seed = 1;
    while (out.size() < size) {
        uint32_t r = Next(&seed);
        // The top byte modulo 32 picks the word, so the list must keep exactly 32 entries, as it
        // has now.
        const char* w = kWords[(r >> 24) % 32];
        out.insert(out.end(), w, w + strlen(w));
        // About one step in sixteen, when the low four bits are zero, appends a number below
        // 10000, so digits mix with the words.
        if ((r & 0xF) == 0) {
            char number[16];
            int n = sprintf(number, "%u", (r >> 8) % 10000);
            out.insert(out.end(), number, number + n);
        }
    }
    // The last word can overshoot; trimming makes the result exactly size bytes.
    out.resize(size);
    return out;
}

// Vertex-like records: positions drifting slowly, normals, small indices.
Bytes MakeBinary(uint32_t size) {
    Bytes out(size);
    uint32_t seed = 2;
    float x = 0, y = 0, z = 0;
    // Each 32-byte record holds three float positions, three float normals and four 16-bit indices
    // (12 + 12 + 8 bytes); a tail shorter than 32 bytes stays zero.
    for (uint32_t i = 0; i + 32 <= size; i += 32) {
        uint32_t r = Next(&seed);
        // x and y move by (0..255 - 128) / 64, between -2 and about 1.98 per record, and z by a
        // quarter of that, so neighbouring records stay close.
        x += float(int(r & 0xFF) - 128) / 64.0f;
        y += float(int((r >> 8) & 0xFF) - 128) / 64.0f;
        z += float(int((r >> 16) & 0xFF) - 128) / 256.0f;
        // r >> 30 is 0 to 3, so the third normal component is 0, 0.25, 0.5 or 0.75.
        float n[3] = {0.0f, 1.0f, float(r >> 30) * 0.25f};
        // The first two indices are the record number and the next one, truncated to 16 bits; the
        // third is 0 to 15.
        uint16_t index[4] = {uint16_t(i / 32), uint16_t(i / 32 + 1), uint16_t(r >> 28), 0};
        memcpy(&out[i], &x, 4);
        memcpy(&out[i + 4], &y, 4);
        memcpy(&out[i + 8], &z, 4);
        memcpy(&out[i + 12], n, 12);
        memcpy(&out[i + 24], index, 8);
    }
    return out;
}

// zlib's own output over other binary data: what already-compressed files
// (images, sound) look like to the coder.
Bytes MakeCompressed(uint32_t size) {
    Bytes out;
    uint32_t seed = 3;
    while (out.size() < size) {
        Bytes plain(kChunk);
        for (auto& b : plain)
            b = uint8_t((Next(&seed) >> 24) & 0x3F);
        // compressBound gives the worst-case size; compress2 overwrites length with the real one,
        // which limits the copy below.
        uLongf length = compressBound(kChunk);
        Bytes packed(length);
        compress2(packed.data(), &length, plain.data(), kChunk, 1);
        out.insert(out.end(), packed.begin(), packed.begin() + length);
    }
    out.resize(size);
    return out;
}

struct Kind {
    const char* name;
    Bytes data;
};

std::vector<Kind>& Corpus() {
    // The lambda runs only on the first call; the three kinds total 12 + 12 + 8 = 32 MB, and index
    // 1 is the binary kind.
    static std::vector<Kind> corpus = [] {
        std::vector<Kind> kinds;
        kinds.push_back({"text", MakeText(12u << 20)});
        kinds.push_back({"binary", MakeBinary(12u << 20)});
        kinds.push_back({"compressed", MakeCompressed(8u << 20)});
        return kinds;
    }();
    return corpus;
}

struct Packed {
    std::vector<Bytes> chunks;  // each trimmed to its compressed size
    // Sum of the trimmed chunk lengths, the numerator of the printed ratio.
    uint64_t bytes = 0;
};

// Compresses data chunk by chunk with one coder, timed as one run.
template <class Coder>
Packed PackAll(const Bytes& data, double* seconds, Coder&& coder) {
    Packed p;
    double start = BenchNow();
    for (size_t at = 0; at < data.size(); at += kChunk) {
        // Each corpus size is a multiple of kChunk (12 MB gives 48 chunks, 8 MB gives 32), so here
        // every chunk is full.
        uint32_t size = uint32_t(std::min<size_t>(kChunk, data.size() - at));
        // Room of size plus one percent plus 1024 bytes; the zlib coder below passes the same
        // figure as its capacity.
        Bytes out(size + size / 100 + 1024);
        uint32_t length = coder(out.data(), &data[at], size);
        out.resize(length);
        p.bytes += length;
        p.chunks.push_back(std::move(out));
    }
    *seconds = BenchNow() - start;
    return p;
}

void PrintRun(const char* label, uint64_t bytes, double seconds, uint64_t packed) {
    // Speed counts original bytes per second in millions, and the ratio is compressed over
    // original, so values below 1 mean smaller output.
    printf("  %-44s %8.1f MB/s  ratio %.3f\n", label, double(bytes) / seconds / 1e6,
           double(packed) / double(bytes));
    fflush(stdout);
}

}  // namespace

BENCH(CrcThroughput) {
    const Bytes& data = Corpus()[1].data;
    const uint32_t size = 1u << 20;
    // Each iteration feeds the previous CRC back in, so every call depends on the one before, and
    // BenchKeep holds the final value.
    BenchRun("CrcCompute, 1 MB", size, [&](uint64_t n) {
        uint32_t crc = 0;
        for (uint64_t i = 0; i < n; ++i)
            crc = CrcCompute(crc, data.data(), size);
        BenchKeep(&crc);
    });
    BenchRun("zlib crc32, 1 MB", size, [&](uint64_t n) {
        uLong crc = 0;
        for (uint64_t i = 0; i < n; ++i)
            crc = crc32(crc, data.data(), size);
        BenchKeep(&crc);
    });
}

// One run over the corpus (text, binary, already-compressed; 32 MB) in
// 256 KB files: compression speed and ratio (compressed / original) of our
// coder and of zlib levels 6 and 9, then decoding speed of each.
BENCH(CompressAndDecode) {
    uint64_t total = 0, ours = 0, z6 = 0, z9 = 0;
    double tOurs = 0, tZ6 = 0, tZ9 = 0, dOurs = 0, dZlib = 0;
    for (const Kind& kind : Corpus()) {
        char label[64];
        double seconds;
        Packed mine = PackAll(kind.data, &seconds, [](uint8_t* out, const uint8_t* in, uint32_t size) {
            uint32_t length;
            CmpCompress(out, &length, in, size, nullptr, 0, 0);
            return length;
        });
        tOurs += seconds;
        snprintf(label, sizeof(label), "%s: CmpCompress", kind.name);
        PrintRun(label, kind.data.size(), seconds, mine.bytes);
        Packed level[2];
        for (int l = 0; l < 2; ++l) {
            // l = 0 runs level 6 and l = 1 runs level 9; level[0] is kept for the inflate pass.
            int zlevel = l ? 9 : 6;
            level[l] = PackAll(kind.data, &seconds, [zlevel](uint8_t* out, const uint8_t* in, uint32_t size) {
                uLongf length = size + size / 100 + 1024;
                compress2(out, &length, in, size, zlevel);
                return uint32_t(length);
            });
            (l ? tZ9 : tZ6) += seconds;
            snprintf(label, sizeof(label), "%s: zlib level %d", kind.name, zlevel);
            PrintRun(label, kind.data.size(), seconds, level[l].bytes);
        }

        Bytes out(kChunk);
        double start = BenchNow();
        for (size_t i = 0; i < mine.chunks.size(); ++i) {
            // The original length of chunk i is recomputed from its offset i * kChunk, since the
            // decoder is given the exact output size.
            uint32_t size = uint32_t(std::min<size_t>(kChunk, kind.data.size() - i * kChunk));
            // A failure is printed but its time still counts in the decode figure.
            if (!CmpDecompress(out.data(), size, mine.chunks[i].data(), uint32_t(mine.chunks[i].size()),
                               nullptr, 0))
                printf("  CmpDecompress failed\n");
        }
        seconds = BenchNow() - start;
        dOurs += seconds;
        snprintf(label, sizeof(label), "%s: CmpDecompress", kind.name);
        PrintRun(label, kind.data.size(), seconds, mine.bytes);
        start = BenchNow();
        for (size_t i = 0; i < level[0].chunks.size(); ++i) {
            // Reset for each chunk, because uncompress replaces it with the decoded length.
            uLongf size = kChunk;
            uncompress(out.data(), &size, level[0].chunks[i].data(), uLong(level[0].chunks[i].size()));
        }
        seconds = BenchNow() - start;
        dZlib += seconds;
        snprintf(label, sizeof(label), "%s: zlib inflate (level 6 data)", kind.name);
        PrintRun(label, kind.data.size(), seconds, level[0].bytes);

        total += kind.data.size();
        ours += mine.bytes;
        z6 += level[0].bytes;
        z9 += level[1].bytes;
    }
    // The totals add the per-kind times and sizes, so each line covers all 32 MB.
    PrintRun("all: CmpCompress", total, tOurs, ours);
    PrintRun("all: zlib level 6", total, tZ6, z6);
    PrintRun("all: zlib level 9", total, tZ9, z9);
    PrintRun("all: CmpDecompress", total, dOurs, ours);
    PrintRun("all: zlib inflate (level 6 data)", total, dZlib, z6);
}
