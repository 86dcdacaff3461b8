/*
 * Builds Environment chunk byte strings for tests. Static helpers encode single table entries, and
 * the constructor seeds each of the eight tables. A test then edits the public fields or appends
 * entries with AddEntry. Write serializes everything in one pass, in a fixed sub-chunk order, and
 * trims `cut` bytes from the end.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Writes Environment chunk payloads: u32 signature, u32 version (16 in the
// low half, the revision in the high half), then one-byte-tagged
// sub-chunks 0 to 9, 11, optionally 12, and 255, little-endian. Every
// table starts with one entry (entry 0, "as the default") so that index
// blocks of zeros are valid; tests add entries and point indices at them.
struct EnvChunkWriter {
    // Written in sub-chunk 9 as 32 bytes: the eight u16 table indices (table 0 first), then x, y,
    // inner and outer.
    struct Region {
        uint16_t indices[8];
        float x, y;
        uint32_t inner, outer;
    };
    // Written in sub-chunk 11 as five bytes: number, region, flags.
    struct Tag {
        uint16_t number;
        uint16_t region;  // 0xffff: the default environment
        uint8_t flags;
    };
    // Written in sub-chunk 12. The point count goes out as a single byte, followed by an x, y
    // float pair for each point.
    struct Polygon {
        uint16_t region;
        std::vector<std::pair<float, float>> points;
    };

    uint32_t signature = 0x92991030;
    // Goes into the high half of the version word. Revision 0 also makes Write shorten each sky
    // entry.
    uint32_t revision = 1;
    // Indexed by sub-chunk tag 0 to 7. Each string is one entry already encoded by the helpers
    // below.
    std::vector<std::string> tables[8];
    // Written in sub-chunk 8, followed by sunAngle: 17 bytes after the tag.
    uint16_t defaultIndices[8] = {};
    uint8_t sunAngle = 32;
    std::vector<Region> regions;
    std::vector<Tag> tags;
    // Sub-chunk 12 is written only when this is set, whatever `polygons` holds.
    bool withPolygons = false;
    std::vector<Polygon> polygons;
    // Bytes cut from the end, to make short chunks.
    size_t cut = 0;

    // The char conversion keeps only the low byte of v.
    static void U8(std::string* out, uint32_t v) { out->push_back(char(v)); }
    static void U16(std::string* out, uint32_t v) {
        U8(out, v & 0xff);
        U8(out, v >> 8 & 0xff);
    }
    // Low half first, so U32(0x11223344) writes 44 33 22 11.
    static void U32(std::string* out, uint32_t v) {
        U16(out, v & 0xffff);
        U16(out, v >> 16);
    }
    // The float's bit pattern goes out unchanged: 1.0f writes 00 00 80 3F.
    static void F32(std::string* out, float v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        U32(out, bits);
    }

    // Ten bytes, with altitude as a u32 and name as a u16.
    static std::string Cloud(uint8_t opacity, uint8_t band, uint32_t altitude, uint8_t tiling, uint8_t scroll,
                             uint16_t name) {
        std::string e;
        U8(&e, opacity), U8(&e, band), U32(&e, altitude), U8(&e, tiling), U8(&e, scroll), U16(&e, name);
        return e;
    }
    // Six bytes: three levels, then the three tint bytes.
    static std::string Post(uint8_t level, uint8_t second, uint8_t third, const uint8_t tint[3]) {
        std::string e;
        U8(&e, level), U8(&e, second), U8(&e, third);
        e.append(reinterpret_cast<const char*>(tint), 3);
        return e;
    }
    static std::string Fog(const uint8_t colour[3], uint32_t start, uint32_t end, int32_t secondStart,
                           int32_t secondEnd) {
        std::string e(reinterpret_cast<const char*>(colour), 3);
        U32(&e, start), U32(&e, end), U32(&e, uint32_t(secondStart)), U32(&e, uint32_t(secondEnd));
        return e;
    }
    static std::string Light(const uint8_t ambient[3], uint8_t ambientIntensity, const uint8_t sun[3],
                             uint8_t sunIntensity) {
        std::string e(reinterpret_cast<const char*>(ambient), 3);
        U8(&e, ambientIntensity);
        e.append(reinterpret_cast<const char*>(sun), 3);
        U8(&e, sunIntensity);
        return e;
    }
    static std::string AuxName(uint16_t name) {
        std::string e;
        U16(&e, name);
        return e;
    }
    // Sixteen bytes; revision 0 chunks drop the last (the haze bias).
    static std::string Sky(uint8_t hazeHeight, const uint16_t textures[3], uint16_t sunTexture, uint8_t hazeRange,
                           uint16_t scroll1, uint16_t scroll2, uint8_t sunSize, uint8_t hazeBias) {
        std::string e;
        U8(&e, hazeHeight);
        for (int i = 0; i < 3; ++i)
            U16(&e, textures[i]);
        U16(&e, sunTexture), U8(&e, hazeRange), U16(&e, scroll1), U16(&e, scroll2), U8(&e, sunSize);
        U8(&e, hazeBias);
        return e;
    }
    // floats: altitude, wave amplitude, detail, bump, bump scroll, pattern,
    // pattern scroll, fresnel, specular, reflection.
    static std::string Water(uint8_t kind, uint32_t flags, const float floats[10], const uint8_t absorption[4],
                             const uint8_t pattern[4], uint16_t texture, uint16_t bump) {
        std::string e;
        U8(&e, kind), U32(&e, flags);
        for (int i = 0; i < 10; ++i)
            F32(&e, floats[i]);
        e.append(reinterpret_cast<const char*>(absorption), 4);
        e.append(reinterpret_cast<const char*>(pattern), 4);
        U16(&e, texture), U16(&e, bump);
        return e;
    }
    static std::string Wind(uint8_t azimuth, uint8_t elevation, uint8_t gust, uint8_t speed) {
        std::string e;
        U8(&e, azimuth), U8(&e, elevation), U8(&e, gust), U8(&e, speed);
        return e;
    }

    EnvChunkWriter() {
        // Gives each table its entry 0, so an all-zero index in a region or in defaultIndices
        // still names an existing entry.
        const uint8_t grey[4] = {128, 128, 128, 128};
        const uint16_t none[3] = {0xffff, 0xffff, 0xffff};
        const float ones[10] = {0, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
        tables[0].push_back(Cloud(255, 0, 1600, 51, 128, 0xffff));
        tables[1].push_back(Post(0, 255, 0, grey));
        tables[2].push_back(Fog(grey, 5000, 15000, -1000, -1000));
        tables[3].push_back(Light(grey, 179, grey, 205));
        tables[4].push_back(AuxName(0xffff));
        tables[5].push_back(Sky(255, none, 0xffff, 0, 32768, 32768, 0, 0));
        tables[6].push_back(Water(1, 7, ones, grey, grey, 0xffff, 0xffff));
        tables[7].push_back(Wind(0, 0, 0, 0));
    }

    // The index of the new entry.
    uint16_t AddEntry(uint32_t table, const std::string& entry) {
        // With the seeded entry in place, the first added entry gets index 1. The index is
        // truncated to 16 bits.
        tables[table].push_back(entry);
        return uint16_t(tables[table].size() - 1);
    }

    std::string Write() const {
        std::string out;
        U32(&out, signature);
        // Revision 1 gives 0x00010010.
        U32(&out, 16 | revision << 16);
        for (uint32_t t = 0; t < 8; ++t) {
            U8(&out, t);
            // Each table's sub-chunk is its tag byte, a u16 entry count, then the entries back to
            // back.
            U16(&out, uint32_t(tables[t].size()));
            for (const std::string& e : tables[t])
                out += t == 5 && revision == 0 ? e.substr(0, 15) : e;
        }
        U8(&out, 8);
        for (uint16_t i : defaultIndices)
            U16(&out, i);
        U8(&out, sunAngle);
        U8(&out, 9);
        U16(&out, uint32_t(regions.size()));
        for (const Region& r : regions) {
            for (uint16_t i : r.indices)
                U16(&out, i);
            F32(&out, r.x), F32(&out, r.y), U32(&out, r.inner), U32(&out, r.outer);
        }
        U8(&out, 11);
        U16(&out, uint32_t(tags.size()));
        for (const Tag& t : tags)
            U16(&out, t.number), U16(&out, t.region), U8(&out, t.flags);
        if (withPolygons) {
            U8(&out, 12);
            U16(&out, uint32_t(polygons.size()));
            for (const Polygon& p : polygons) {
                U16(&out, p.region);
                U8(&out, uint32_t(p.points.size()));
                for (const auto& [x, y] : p.points)
                    F32(&out, x), F32(&out, y);
            }
        }
        // The 255 terminator is the last byte written, so cut = 1 removes exactly the terminator,
        // and larger cuts remove sub-chunk bytes before it.
        U8(&out, 255);
        out.resize(out.size() - cut);
        return out;
    }
};

// A double-NUL list of names, as the map hands a kind its dependencies.
inline std::wstring EnvDependencyList(const std::vector<std::wstring>& names) {
    // {"a", "b"} gives "a\0b\0\0". An empty list gives a single NUL.
    std::wstring list;
    for (const std::wstring& n : names) {
        list += n;
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    return list;
}
