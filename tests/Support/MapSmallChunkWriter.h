#pragma once
#include "MapFileWriter.h"
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Writers of the map's small chunks for the tests: Light, Collision,
// CubeMap and Locations, and a DDS cube-map image for the cube maps.
// Little-endian, by the formats' offsets.

struct MapTestLight {
    int32_t x, y, z;
    uint32_t rangeA, rangeB;
    uint8_t colour[3];
    uint8_t intensityCode;
};

// "LITE", u8 version, u16 count (the lights' unless given), 24-byte lights.
inline std::string MapLightChunk(const std::vector<MapTestLight>& lights, uint32_t version = 2,
                                 uint32_t count = ~0u) {
    std::string out = "LITE";
    MapPutU8(&out, version);
    MapPutU16(&out, count == ~0u ? uint32_t(lights.size()) : count);
    for (const MapTestLight& l : lights) {
        MapPutU32(&out, uint32_t(l.x));
        MapPutU32(&out, uint32_t(l.y));
        MapPutU32(&out, uint32_t(l.z));
        MapPutU32(&out, l.rangeA);
        MapPutU32(&out, l.rangeB);
        for (uint8_t c : l.colour)
            MapPutU8(&out, c);
        MapPutU8(&out, l.intensityCode);
    }
    return out;
}

struct MapTestCollVertex {
    int32_t x, y;
    uint8_t flags;
};

// Signature, u8 version 0, u16 polygon count, u16 vertex total (the sum
// unless given), then each polygon's u8 count and 9-byte vertices.
inline std::string MapCollisionChunk(const std::vector<std::vector<MapTestCollVertex>>& polygons,
                                     uint32_t total = ~0u, uint32_t version = 0) {
    uint32_t sum = 0;
    for (const auto& p : polygons)
        sum += uint32_t(p.size());
    std::string out;
    MapPutU32(&out, 0xfa9a8550);
    MapPutU8(&out, version);
    MapPutU16(&out, uint32_t(polygons.size()));
    MapPutU16(&out, total == ~0u ? sum : total);
    for (const auto& p : polygons) {
        MapPutU8(&out, uint32_t(p.size()));
        for (const MapTestCollVertex& v : p) {
            MapPutU32(&out, uint32_t(v.x));
            MapPutU32(&out, uint32_t(v.y));
            MapPutU8(&out, v.flags);
        }
    }
    return out;
}

// A DDS cube map of "DXT1" faces with 3 levels; byte k of face f's data is
// f * chain + k, chain being one face's bytes.
inline std::string MapTestDdsCube(uint32_t width, uint32_t height) {
    std::string file(128, '\0');
    auto set = [&](size_t offset, uint32_t value) { memcpy(&file[offset], &value, 4); };
    memcpy(&file[0], "DDS ", 4);
    set(4, 124);
    set(8, 0x21007);  // caps, height, width, pixel format, mip count
    set(12, height);
    set(16, width);
    set(28, 3);
    set(76, 32);
    set(80, 0x4);  // FourCC
    memcpy(&file[84], "DXT1", 4);
    set(108, 0x401008);
    set(112, 0xfe00);  // a cube map with all six faces
    uint32_t chain = 0;
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        chain += ((w + 3) / 4) * ((h + 3) / 4) * 8;
    }
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t k = 0; k < chain; ++k)
            file.push_back(char(face * chain + k));
    return file;
}

struct MapTestCubeEntry {
    std::string image;
    float x, y, z;
    uint32_t flags;
};

// "CUBE", u32 version 2, one-byte tag 0, u16 count, entries, tag 255.
inline std::string MapCubeMapChunk(const std::vector<MapTestCubeEntry>& entries) {
    std::string out = "CUBE";
    MapPutU32(&out, 2);
    MapPutU8(&out, 0);
    MapPutU16(&out, uint32_t(entries.size()));
    for (const MapTestCubeEntry& e : entries) {
        MapPutU32(&out, uint32_t(e.image.size()));
        MapPutF32(&out, e.x);
        MapPutF32(&out, e.y);
        MapPutF32(&out, e.z);
        MapPutU32(&out, e.flags);
        out += e.image;
    }
    MapPutU8(&out, 255);
    return out;
}

struct MapTestStrippedLocation {
    float x, y;
    uint8_t angleCode;
    uint16_t valueCode;
};

// Header, then one-byte-tagged lists {u16 count, 11-byte entries} under
// the given tags, then tag 255.
inline std::string MapLocationsStripped(
    const std::vector<std::pair<uint32_t, std::vector<MapTestStrippedLocation>>>& lists) {
    std::string out;
    MapPutU32(&out, 0x090923f8);
    MapPutU32(&out, 0);
    for (const auto& [tag, entries] : lists) {
        MapPutU8(&out, tag);
        MapPutU16(&out, uint32_t(entries.size()));
        for (const auto& e : entries) {
            MapPutF32(&out, e.x);
            MapPutF32(&out, e.y);
            MapPutU8(&out, e.angleCode);
            MapPutU16(&out, e.valueCode);
        }
    }
    MapPutU8(&out, 255);
    return out;
}

struct MapTestLocation {
    float x, y, value, angle;
};

// Header, then 5-byte-headed lists {u16 count, 16-byte entries} under the
// given tags, then a tag 255 of size 0.
inline std::string MapLocationsBloated(
    const std::vector<std::pair<uint32_t, std::vector<MapTestLocation>>>& lists) {
    std::string out;
    MapPutU32(&out, 0x090923f8);
    MapPutU32(&out, 0);
    for (const auto& [tag, entries] : lists) {
        MapPutU8(&out, tag);
        MapPutU32(&out, 2 + 16 * uint32_t(entries.size()));
        MapPutU16(&out, uint32_t(entries.size()));
        for (const auto& e : entries) {
            MapPutF32(&out, e.x);
            MapPutF32(&out, e.y);
            MapPutF32(&out, e.value);
            MapPutF32(&out, e.angle);
        }
    }
    MapPutU8(&out, 255);
    MapPutU32(&out, 0);
    return out;
}
