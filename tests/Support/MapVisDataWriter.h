#pragma once
#include "MapFileWriter.h"
#include <string>
#include <vector>

// The VisData chunk: "VISD", u32 0, f32 margin, u32 table size, then the
// table: one u32 offset per chunk of the map (row-major, 0xffffffff for
// none) followed by the entries {f32 base, f32 scale, run-length bytes}.
struct MapVisDataEntry {
    float base;
    float scale;
    std::string bytes;
};

// entries[i] empty (no bytes and base and scale 0) writes no entry for
// chunk i. offsets are computed unless given.
inline std::string MapVisDataChunk(float margin, const std::vector<MapVisDataEntry>& entries,
                                   const std::vector<uint32_t>* offsets = nullptr, uint32_t version = 0) {
    std::string table;
    std::string body;
    const uint32_t head = uint32_t(4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const MapVisDataEntry& e = entries[i];
        bool none = e.bytes.empty() && e.base == 0 && e.scale == 0;
        uint32_t offset = none ? 0xffffffffu : head + uint32_t(body.size());
        MapPutU32(&table, offsets ? (*offsets)[i] : offset);
        if (!none) {
            MapPutF32(&body, e.base);
            MapPutF32(&body, e.scale);
            body += e.bytes;
        }
    }
    table += body;
    std::string out = "VISD";
    MapPutU32(&out, version);
    MapPutF32(&out, margin);
    MapPutU32(&out, uint32_t(table.size()));
    return out + table;
}
