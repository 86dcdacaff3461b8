#pragma once
#include "MapFileWriter.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of the map's Shore, Sound and Occluders chunks for the tests.
// Little-endian, by the formats' offsets.

struct MapTestOccluder {
    uint32_t id;
    std::vector<std::array<float, 3>> vertices;
};

// "BCUF", version, then Stripped sub-chunks: tag 0 with a u16 count (the
// polygons' unless given) and {u8 n, u32 id, n x {x, y, z}}; tag 255.
inline std::string MapOccludersChunk(const std::vector<MapTestOccluder>& polygons, uint32_t version = 1,
                                     uint32_t count = ~0u, bool end = true) {
    std::string out;
    MapPutU32(&out, 0x46554342);
    MapPutU32(&out, version);
    MapPutU8(&out, 0);
    MapPutU16(&out, count == ~0u ? uint32_t(polygons.size()) : count);
    for (const MapTestOccluder& p : polygons) {
        MapPutU8(&out, uint32_t(p.vertices.size()));
        MapPutU32(&out, p.id);
        for (const auto& v : p.vertices)
            for (float c : v)
                MapPutF32(&out, c);
    }
    if (end)
        MapPutU8(&out, 255);
    return out;
}

struct MapTestSoundEmitter {
    uint32_t soundA, soundB;  // dependency indices, 0xFFFF none
    int32_t x, y;
    uint32_t inner, outer, middle;
};

// "dnsm", version, then Stripped sub-chunks: tag 0 {u16 A, u16 B}; tag 1
// {u16 count (the emitters' unless given), 24-byte emitters}; tag 255.
inline std::string MapSoundChunk(uint32_t defaultA, uint32_t defaultB, const std::vector<MapTestSoundEmitter>& emitters,
                                 uint32_t version = 2, uint32_t count = ~0u, bool end = true) {
    std::string out;
    MapPutU32(&out, 0x6D736E64);
    MapPutU32(&out, version);
    MapPutU8(&out, 0);
    MapPutU16(&out, defaultA);
    MapPutU16(&out, defaultB);
    MapPutU8(&out, 1);
    MapPutU16(&out, count == ~0u ? uint32_t(emitters.size()) : count);
    for (const MapTestSoundEmitter& e : emitters) {
        MapPutU16(&out, e.soundA);
        MapPutU16(&out, e.soundB);
        MapPutU32(&out, uint32_t(e.x));
        MapPutU32(&out, uint32_t(e.y));
        MapPutU32(&out, e.inner);
        MapPutU32(&out, e.outer);
        MapPutU32(&out, e.middle);
    }
    if (end)
        MapPutU8(&out, 255);
    return out;
}

// A double-NUL list of names, as the loader hands a kind its dependencies.
inline std::wstring MapTestNameList(const std::vector<std::wstring>& names) {
    std::wstring out;
    for (const auto& n : names) {
        out += n;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

struct MapTestShoreChain {
    uint32_t flags;  // bit 0 closed
    float height, opacity, waveRate;
    std::vector<std::pair<float, float>> points;
    uint32_t texture;  // dependency index
};

// "ROHS", version, u32 chain count (the chains' unless given), the chains
// field by field, then the end sub-chunk {u8 255, u32 0}.
inline std::string MapShoreChunk(const std::vector<MapTestShoreChain>& chains, uint32_t version = 3,
                                 uint32_t count = ~0u, bool end = true) {
    std::string out;
    MapPutU32(&out, 0x53484F52);
    MapPutU32(&out, version);
    MapPutU32(&out, count == ~0u ? uint32_t(chains.size()) : count);
    for (const MapTestShoreChain& c : chains) {
        MapPutU32(&out, c.flags);
        MapPutF32(&out, c.height);
        MapPutF32(&out, c.opacity);
        MapPutF32(&out, c.waveRate);
        MapPutU32(&out, uint32_t(c.points.size()));
        for (const auto& p : c.points) {
            MapPutF32(&out, p.first);
            MapPutF32(&out, p.second);
        }
        MapPutU32(&out, c.texture);
    }
    if (end) {
        MapPutU8(&out, 255);
        MapPutU32(&out, 0);
    }
    return out;
}
