/*
 * Builds Zones chunk bytes from plain structs so tests can feed a reader exact input.
 * ZnTestStripped and ZnTestBloated write the same header words, then a definitions sub-chunk, the
 * ground sub-chunk shared through ZnTestPutGround, a zones sub-chunk and an empty sub-chunk tagged
 * 255 that closes the chunk. Each sub-chunk is a tag byte and a four-byte size that Begin reserves
 * and End fills, so Begin and End calls must pair in order. Values go in host byte order with no
 * padding.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes Zones chunks for tests, in the shipped (Stripped) and the working
// (Bloated) form, field by field as the format lays them out.

struct ZnTestEntry {
    uint32_t rangeClass;
    float spacing, clearance, density, variation;
    uint8_t noise;
    uint32_t models;
};

struct ZnTestDef {
    uint32_t id;
    std::wstring name;  // Stripped form only
    std::vector<ZnTestEntry> entries;
    std::vector<float> weights;   // one per model
    std::vector<uint32_t> flags;  // one per model
};

struct ZnTestZone {
    uint32_t definition;
    uint8_t seed;
    uint16_t altitudeCode;  // Stripped
    float altitude;         // Bloated
    std::vector<float> xy;  // x, y pairs
    uint32_t raster[5];     // Bloated: offset, x0, y0, x1, y1
};

struct ZnTestChunk {
    std::vector<ZnTestDef> defs;
    std::vector<uint32_t> ground;      // name indices
    std::vector<uint8_t> groundCodes;  // one per ground model
    std::vector<ZnTestZone> zones;
    std::vector<uint8_t> raster;       // Bloated
};

struct ZnBytes {
    std::vector<uint8_t> b;
    template <class T>
    void Put(T v) {
        const size_t at = b.size();
        b.resize(at + sizeof(T));
        std::memcpy(b.data() + at, &v, sizeof(T));
    }
    void PutBytes(const void* p, size_t n) {
        const size_t at = b.size();
        b.resize(at + n);
        // Skipped for zero so that an empty source, such as the data of an empty vector, never
        // reaches memcpy.
        if (n)
            std::memcpy(b.data() + at, p, n);
    }
    // A sub-chunk header whose size is patched by End.
    size_t Begin(uint8_t tag) {
        // The header is the tag and then four zero bytes, and the returned offset is where the
        // body starts: from an empty buffer the tag sits at 0, the size at 1..4, and 5 is
        // returned.
        Put(tag);
        Put(uint32_t(0));
        return b.size();
    }
    void End(size_t start) {
        // The size counts only the body: a 10-byte body after start 5 leaves the buffer at 15 and
        // writes 10 into bytes 1..4.
        const uint32_t size = uint32_t(b.size() - start);
        std::memcpy(b.data() + start - 4, &size, 4);
    }
};

inline void ZnTestPutDefBody(ZnBytes* out, const ZnTestDef& d) {
    // Entries are written column by column: both counts, then every rangeClass, every spacing and
    // so on, then the weights. flags has no count of its own, so it must hold m values.
    const uint32_t e = uint32_t(d.entries.size()), m = uint32_t(d.weights.size());
    out->Put(e);
    out->Put(m);
    for (const auto& x : d.entries) out->Put(x.rangeClass);
    for (const auto& x : d.entries) out->Put(x.spacing);
    for (const auto& x : d.entries) out->Put(x.clearance);
    for (const auto& x : d.entries) out->Put(x.density);
    for (const auto& x : d.entries) out->Put(x.variation);
    for (const auto& x : d.entries) out->Put(x.noise);
    for (const auto& x : d.entries) out->Put(x.models);
    for (float w : d.weights) out->Put(w);
    for (uint32_t f : d.flags) out->Put(f);
}

inline void ZnTestPutGround(ZnBytes* out, const ZnTestChunk& c) {
    const size_t at = out->Begin(2);
    // The count is one byte, so more than 255 ground names would wrap.
    out->Put(uint8_t(c.ground.size()));
    for (uint32_t i : c.ground) out->Put(i);
    for (size_t i = 0; i < c.ground.size(); i += 2) {
        // Codes pack two per byte with the first in the low nibble, so codes {3, 9, 5} give 0x93
        // and then 0x05. groundCodes must be at least as long as ground.
        uint8_t pair = c.groundCodes[i] & 15;
        if (i + 1 < c.ground.size())
            pair |= uint8_t(c.groundCodes[i + 1] << 4);
        out->Put(pair);
    }
    out->End(at);
}

inline std::vector<uint8_t> ZnTestStripped(const ZnTestChunk& c) {
    ZnBytes out;
    out.Put(uint32_t(0x59220320));
    out.Put(uint8_t(10));
    size_t at = out.Begin(1);
    out.Put(uint32_t(c.defs.size()));
    for (const auto& d : c.defs) {
        out.Put(d.id);
        // Each wchar_t is cut to 16 bits, and the name ends in a zero unit.
        for (wchar_t ch : d.name) out.Put(uint16_t(ch));
        out.Put(uint16_t(0));
        ZnTestPutDefBody(&out, d);
    }
    out.End(at);
    ZnTestPutGround(&out, c);
    at = out.Begin(3);
    out.Put(uint32_t(c.zones.size()));
    for (const auto& z : c.zones) {
        out.Put(z.definition);
        out.Put(z.seed);
        out.Put(z.altitudeCode);
        out.Put(uint32_t(z.xy.size() / 2));
        for (float v : z.xy) out.Put(v);
    }
    out.End(at);
    out.End(out.Begin(255));
    return out.b;
}

inline std::vector<uint8_t> ZnTestBloated(const ZnTestChunk& c) {
    ZnBytes out;
    out.Put(uint32_t(0x59220320));
    // These are the same words as the Stripped header, but the second one is four bytes wide here
    // instead of one.
    out.Put(uint32_t(10));
    size_t at = out.Begin(1);
    out.Put(uint32_t(c.defs.size()));
    for (const auto& d : c.defs) {
        out.Put(d.id);
        ZnTestPutDefBody(&out, d);
    }
    out.End(at);
    ZnTestPutGround(&out, c);
    at = out.Begin(3);
    out.Put(uint32_t(c.zones.size()));
    for (const auto& z : c.zones) {
        out.Put(z.definition);
        out.Put(z.seed);
        out.Put(z.altitude);
        out.Put(uint32_t(z.xy.size() / 2));
        for (float v : z.xy) out.Put(v);
        // Each Bloated zone adds its five raster words. The raw raster bytes follow in a tag 4
        // sub-chunk of their own, which may be empty.
        for (uint32_t w : z.raster) out.Put(w);
    }
    out.End(at);
    at = out.Begin(4);
    out.PutBytes(c.raster.data(), c.raster.size());
    out.End(at);
    out.End(out.Begin(255));
    return out.b;
}

// A polygon of n vertices on a circle of radius r around (cx, cy).
inline std::vector<float> ZnTestPolygon(uint32_t n, float cx = 1000, float cy = 1000, float r = 300) {
    std::vector<float> xy;
    for (uint32_t i = 0; i < n; ++i) {
        // Vertices run counter-clockwise from angle 0, so n = 4 with the defaults gives about
        // (1300, 1000), (1000, 1300), (700, 1000) and (1000, 700), and n = 0 gives an empty list.
        const double a = 6.283185307179586 * i / n;
        xy.push_back(float(cx + r * __builtin_cos(a)));
        xy.push_back(float(cy + r * __builtin_sin(a)));
    }
    return xy;
}
