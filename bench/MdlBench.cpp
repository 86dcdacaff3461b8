#include "Bench.h"
#include "MdlDecompChunk.h"
#include "MdlFileWriter.h"
#include "Crc.h"
#include <cstdio>
#include <zlib.h>
#include <cmath>
#include <vector>

// The model bloat's byte-wise decoders beside zlib's inflate over as many
// bytes, in the same process and in alternating rounds: inflate sets the
// scale of a byte-wise decoder.

namespace {

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

// 100 bone tracks of 1000 rotation keys each, angles drifting slowly.
MdlBytes ShippedKeys() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 100000}};
    uint32_t seed = 7;
    for (int t = 0; t < 100; ++t) {
        MdlBoneTrack track;
        uint16_t angles[3] = {0x8000, 0x8000, 0x8000};
        for (uint32_t k = 0; k < 1000; ++k) {
            track.rotationTimes.push_back(k * 3333);
            for (int a = 0; a < 3; ++a) {
                angles[a] = uint16_t(angles[a] + int(Next(&seed) >> 26) - 32);
                track.rotationCodes.push_back(angles[a]);
            }
        }
        d.tracks.push_back(track);
    }
    return MdlShippedData(d);
}

// Ten geosets of 5,000 vertices (a 70 x 70 grid and change), one texture
// set, no reduced levels.
MdlBytes ShippedGeosets() {
    MdlShippedGeoset s;
    const int n = 70;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            if (s.positions.size() / 3 >= 5000)
                break;
            s.positions.insert(s.positions.end(), {float(x), float(y), std::sin(float(x * y))});
            s.normals.insert(s.normals.end(), {0, 0, 1});
            s.uv.insert(s.uv.end(), {x / 8.0f, y / 8.0f});
        }
    uint16_t v = uint16_t(s.positions.size() / 3);
    for (uint16_t i = 0; i + n + 2 < v; ++i)
        s.indices.insert(s.indices.end(), {i, uint16_t(i + 1), uint16_t(i + n + 2)});
    s.texSets = 1;
    s.groupCounts = {v};
    s.groupValues = {0};
    MdlGeometry g;
    g.flags = kMdlGeoGeosets;
    g.geosets.U32(10);
    for (int k = 0; k < 10; ++k)
        g.geosets.Add(MdlShippedGeosetBytes(s));
    return MdlShippedGeometry(g);
}

// zlib's inflate over the same bytes, packed at level 6: it writes into one
// buffer that every call reuses.
struct Packed {
    std::vector<uint8_t> packed, plain;
    uLongf packedSize;
    explicit Packed(const MdlBytes& chunk) : packed(compressBound(chunk.Size())), plain(chunk.Size()) {
        packedSize = packed.size();
        compress2(packed.data(), &packedSize, chunk.bytes.data(), chunk.Size(), 6);
    }
    void Inflate(uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uLongf size = plain.size();
            uncompress(plain.data(), &size, packed.data(), packedSize);
            BenchKeep(plain.data());
        }
    }
};

// Ours and inflate side by side in alternating rounds: ours into a fresh
// output on every call (as a load makes one), ours into one output that
// every call reuses (as inflate does: like for like), and inflate.
template <class Convert>
void RunBeside(const char* fresh, const char* reused, const MdlBytes& chunk, Convert&& convert) {
    Packed zlib(chunk);
    Array<uint8_t> kept;
    BenchRunTogether({{fresh, chunk.Size(),
                       [&](uint64_t n) {
                           for (uint64_t i = 0; i < n; ++i) {
                               Array<uint8_t> out;
                               convert(&out);
                               BenchKeep(out.Data());
                           }
                       }},
                      {reused, chunk.Size(),
                       [&](uint64_t n) {
                           for (uint64_t i = 0; i < n; ++i) {
                               kept.Clear();
                               convert(&kept);
                               BenchKeep(kept.Data());
                           }
                       }},
                      {"zlib inflate, as many bytes, one buffer", chunk.Size(),
                       [&](uint64_t n) { zlib.Inflate(n); }}},
                     8);
}

}  // namespace

// The CRC-32 of one conversion's output, printed beside the figure: a
// faster conversion must give the same bytes.
template <class Convert>
void PrintChecksum(Convert&& convert) {
    Array<uint8_t> out;
    convert(&out);
    printf("  %-44s %08x (%u bytes)\n", "output CRC-32", CrcCompute(0, out.Data(), out.Count()), out.Count());
}

BENCH(MdlDecompData) {
    MdlBytes keys = ShippedKeys();
    PrintChecksum([&](Array<uint8_t>* out) {
        ModelDecompDataInfo info;
        ModelDecompData(keys.bytes.data(), keys.Size(), L"bench", nullptr, out, &info);
    });
    RunBeside("ModelDecompData, 100,000 rotation keys", "  the same into one reused output", keys,
              [&](Array<uint8_t>* out) {
                  ModelDecompDataInfo info;
                  ModelDecompData(keys.bytes.data(), keys.Size(), L"bench", nullptr, out, &info);
              });
}

BENCH(MdlDecompGeometry) {
    MdlBytes geometry = ShippedGeosets();
    PrintChecksum([&](Array<uint8_t>* out) {
        uint32_t word;
        ModelDecompGeometry(geometry.bytes.data(), geometry.Size(), out, &word);
    });
    RunBeside("ModelDecompGeometry, ten 5,000-vertex geosets", "  the same into one reused output", geometry,
              [&](Array<uint8_t>* out) {
                  uint32_t word;
                  ModelDecompGeometry(geometry.bytes.data(), geometry.Size(), out, &word);
              });
}
