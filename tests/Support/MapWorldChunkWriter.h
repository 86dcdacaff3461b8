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
