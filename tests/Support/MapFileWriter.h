#pragma once
#include "Array.h"
#include "Handle.h"
#include "Riff.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writers of map files and their chunks for the tests, on the client's own
// chunked-container writer. Chunk bytes are little-endian, as the formats
// and the test machines are. The terrain, prop and zone chunks get their
// writers here as those modules come.

inline void MapPutU8(std::string* out, uint32_t v) {
    out->push_back(char(v));
}
inline void MapPutU16(std::string* out, uint32_t v) {
    out->push_back(char(v));
    out->push_back(char(v >> 8));
}
inline void MapPutU32(std::string* out, uint32_t v) {
    char b[4];
    memcpy(b, &v, 4);
    out->append(b, 4);
}
inline void MapPutF32(std::string* out, float v) {
    char b[4];
    memcpy(b, &v, 4);
    out->append(b, 4);
}

constexpr uint32_t MapTestId(uint32_t kind, uint32_t form, bool dependencies = false) {
    return kind | form << 28 | (dependencies ? 0x01000000u : 0u);
}

// A container of one file type with chunks in the order they are added.
struct MapFileWriter {
    struct Chunk {
        uint32_t id;
        std::string bytes;
    };
    uint32_t type;
    std::vector<Chunk> chunks;

    explicit MapFileWriter(uint32_t fileType = 3) : type(fileType) {}
    MapFileWriter& Add(uint32_t id, const std::string& bytes) {
        chunks.push_back({id, bytes});
        return *this;
    }
    std::string Bytes() const {
        HRiff riff = RiffCreate(type);
        for (const Chunk& c : chunks) {
            Array<uint8_t>* out = RiffBeginChunk(riff, c.id);
            out->AddRange(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()));
            RiffEndChunk(riff, c.id);
        }
        Array<uint8_t> file;
        RiffWrite(riff, &file);
        HandleClose(riff);
        return std::string(reinterpret_cast<const char*>(file.Data()), file.Count());
    }
};

// Header: signature, version.
inline std::string MapHeaderChunk(uint32_t version = 3, uint32_t signature = 0x39871124) {
    std::string out;
    MapPutU32(&out, signature);
    MapPutU32(&out, version);
    return out;
}

// Map Parameters: signature, u8 version, rectangle, flags, GUID (41 bytes).
inline std::string MapParamsChunk(const float rect[4], uint32_t flags, const uint32_t guid[4],
                                  uint32_t version = 2, uint32_t signature = 0x5943eeef) {
    std::string out;
    MapPutU32(&out, signature);
    MapPutU8(&out, version);
    for (int i = 0; i < 4; ++i)
        MapPutF32(&out, rect[i]);
    MapPutU32(&out, flags);
    for (int i = 0; i < 4; ++i)
        MapPutU32(&out, guid[i]);
    return out;
}

struct MapTestOrientedPoint {
    int32_t x;
    int32_t y;
    int8_t angleCode;
    uint32_t word;
};

// Mission: signature, u8 version 10, start, direction, then lists 0 and 1
// of 13-byte oriented points and list 2 of {f32 x, f32 y}.
inline std::string MapMissionChunk(const float start[3], const float direction[3],
                                   const std::vector<MapTestOrientedPoint>& list0,
                                   const std::vector<MapTestOrientedPoint>& list1,
                                   const std::vector<std::pair<float, float>>& list2) {
    std::string out;
    MapPutU32(&out, 0x40010020);
    MapPutU8(&out, 10);
    for (int i = 0; i < 3; ++i)
        MapPutF32(&out, start[i]);
    for (int i = 0; i < 3; ++i)
        MapPutF32(&out, direction[i]);
    for (const auto* list : {&list0, &list1}) {
        MapPutU16(&out, uint32_t(list->size()));
        for (const auto& p : *list) {
            MapPutU32(&out, uint32_t(p.x));
            MapPutU32(&out, uint32_t(p.y));
            MapPutU8(&out, uint8_t(p.angleCode));
            MapPutU32(&out, p.word);
        }
    }
    MapPutU16(&out, uint32_t(list2.size()));
    for (const auto& p : list2) {
        MapPutF32(&out, p.first);
        MapPutF32(&out, p.second);
    }
    return out;
}

// Dependencies: signature, u8 version, each name as UTF-16 with its NUL.
inline std::string MapDependenciesChunk(const std::vector<std::wstring>& names, uint32_t signature = 0x29939830,
                                        uint32_t version = 1) {
    std::string out;
    MapPutU32(&out, signature);
    MapPutU8(&out, version);
    for (const auto& name : names) {
        for (wchar_t c : name)
            MapPutU16(&out, uint32_t(c));
        MapPutU16(&out, 0);
    }
    return out;
}

// The smallest client map that loads: Header and Map Parameters (Bloated),
// rectangle of one tile around the origin unless given.
inline MapFileWriter MapMinimalClientFile(uint32_t fileType = 3) {
    static const float rect[4] = {-3072, -3072, 3072, 3072};
    static const uint32_t guid[4] = {1, 2, 3, 4};
    MapFileWriter file(fileType);
    file.Add(MapTestId(0, 2), MapHeaderChunk()).Add(MapTestId(12, 2), MapParamsChunk(rect, 3u << 24, guid));
    return file;
}
