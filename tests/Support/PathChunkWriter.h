#pragma once
#include "Crc.h"
#include "MapFileWriter.h"
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writers of Path chunks for the tests: the Bloated form with path maps of
// trapezoids with their point-location graphs and portals, map props,
// obstacles and the stale flag, every field as the reader takes it; and
// the Stripped form that maps ship, with the checksum of a Bloated chunk.

struct PathTestTrapezoid {
    float xlLo, xrLo, yLo;
    float xlHi, xrHi, yHi;
    uint32_t hiLeft = 0xffffffff, hiRight = 0xffffffff;  // neighbours across y_hi
    uint32_t loLeft = 0xffffffff, loRight = 0xffffffff;  // across y_lo
    uint16_t leftPortal = 0xffff, rightPortal = 0xffff;
};

struct PathTestPortal {
    uint16_t count, first, otherPlane, key;
    uint8_t flags = 0;
};

constexpr uint32_t kPathTestNoChild = 0xffffffff;
constexpr uint32_t PathTestLeaf(uint32_t i) { return 0x80000000u + i; }
constexpr uint32_t PathTestVertexNode(uint32_t i) { return 0x40000000u + i; }

struct PathTestMap {
    std::vector<std::array<float, 2>> seeds;
    std::vector<std::array<float, 2>> vertices;
    std::vector<PathTestTrapezoid> trapezoids;
    uint8_t rootKind = 1;
    std::vector<std::array<uint32_t, 4>> segments;     // first vertex, second vertex, negative, positive
    std::vector<std::array<uint32_t, 3>> vertexNodes;  // vertex, above, below
    std::vector<uint32_t> leaves;
    std::vector<uint32_t> portalList;
    std::vector<PathTestPortal> portals;

    uint32_t Vertex(float x, float y) {
        vertices.push_back({x, y});
        return uint32_t(vertices.size() - 1);
    }

    // A location graph that tests the trapezoids one after the other: for
    // each, below its y_hi line, above its y_lo line, right of its left side
    // and left of its right side lead to its leaf; every failed test leads
    // to the next trapezoid's tests, the last to no trapezoid. Points on a
    // shared horizontal edge belong to the lower trapezoid.
    void LocateInOrder() {
        segments.clear();
        vertexNodes.clear();
        leaves.clear();
        rootKind = 1;
        const uint32_t n = uint32_t(trapezoids.size());
        for (uint32_t i = 0; i < n; ++i) {
            const PathTestTrapezoid& t = trapezoids[i];
            uint32_t next = i + 1 < n ? PathTestVertexNode(2 * (i + 1)) : kPathTestNoChild;
            uint32_t hiVertex = Vertex(1e9f, t.yHi);
            uint32_t loVertex = Vertex(1e9f, t.yLo);
            uint32_t leftLo = Vertex(t.xlLo, t.yLo), leftHi = Vertex(t.xlHi, t.yHi);
            uint32_t rightLo = Vertex(t.xrLo, t.yLo), rightHi = Vertex(t.xrHi, t.yHi);
            // y_hi: a point above (or on the line, left of x = 1e9: below).
            vertexNodes.push_back({hiVertex, next, PathTestVertexNode(2 * i + 1)});
            // y_lo: above continues; on the line or below fails.
            vertexNodes.push_back({loVertex, uint32_t(2 * i), next});
            // Left side upward: its left (positive) is outside.
            segments.push_back({leftLo, leftHi, uint32_t(2 * i + 1), next});
            // Right side upward: its left (positive) is inside.
            segments.push_back({rightLo, rightHi, next, PathTestLeaf(i)});
            leaves.push_back(i);
        }
        if (!n) {
            rootKind = 2;
            leaves.push_back(0);
        }
    }
};

struct PathTestObstacles {
    uint16_t columns = 0, rows = 0;
    std::vector<std::array<uint16_t, 2>> cells;  // count, first circle
    std::vector<std::array<float, 3>> circles;   // x, y, radius
};

inline void PathPutSub(std::string* out, uint32_t tag, const std::string& payload) {
    MapPutU8(out, tag);
    MapPutU32(out, uint32_t(payload.size()));
    out->append(payload);
}

inline std::string PathMapBytes(const PathTestMap& m) {
    std::string out, p;
    MapPutU32(&p, uint32_t(m.seeds.size()));
    MapPutU32(&p, uint32_t(m.vertices.size()));
    MapPutU32(&p, uint32_t(m.trapezoids.size()));
    MapPutU32(&p, uint32_t(m.segments.size()));
    MapPutU32(&p, uint32_t(m.vertexNodes.size()));
    MapPutU32(&p, uint32_t(m.leaves.size()));
    MapPutU32(&p, uint32_t(m.portals.size()));
    MapPutU32(&p, uint32_t(m.portalList.size()));
    PathPutSub(&out, 0, p);
    p.clear();
    for (const auto& s : m.seeds) {
        MapPutF32(&p, s[0]);
        MapPutF32(&p, s[1]);
    }
    PathPutSub(&out, 11, p);
    p.clear();
    for (const auto& v : m.vertices) {
        MapPutF32(&p, v[0]);
        MapPutF32(&p, v[1]);
    }
    PathPutSub(&out, 1, p);
    p.clear();
    for (const PathTestTrapezoid& t : m.trapezoids) {
        MapPutU32(&p, t.hiLeft);
        MapPutU32(&p, t.hiRight);
        MapPutU32(&p, t.loLeft);
        MapPutU32(&p, t.loRight);
        MapPutU16(&p, t.leftPortal);
        MapPutU16(&p, t.rightPortal);
        MapPutF32(&p, t.yHi);
        MapPutF32(&p, t.yLo);
        MapPutF32(&p, t.xlHi);
        MapPutF32(&p, t.xrHi);
        MapPutF32(&p, t.xlLo);
        MapPutF32(&p, t.xrLo);
    }
    PathPutSub(&out, 2, p);
    p.clear();
    MapPutU8(&p, m.rootKind);
    PathPutSub(&out, 3, p);
    p.clear();
    for (const auto& s : m.segments)
        for (uint32_t w : s)
            MapPutU32(&p, w);
    PathPutSub(&out, 4, p);
    p.clear();
    for (const auto& v : m.vertexNodes)
        for (uint32_t w : v)
            MapPutU32(&p, w);
    PathPutSub(&out, 5, p);
    p.clear();
    for (uint32_t l : m.leaves)
        MapPutU32(&p, l);
    PathPutSub(&out, 6, p);
    p.clear();
    for (uint32_t l : m.portalList)
        MapPutU32(&p, l);
    PathPutSub(&out, 10, p);
    p.clear();
    for (const PathTestPortal& portal : m.portals) {
        MapPutU16(&p, portal.count);
        MapPutU16(&p, portal.first);
        MapPutU16(&p, portal.otherPlane);
        MapPutU16(&p, portal.key);
        MapPutU8(&p, portal.flags);
    }
    PathPutSub(&out, 9, p);
    return out;
}

inline std::string PathObstacleBytes(const PathTestObstacles& o) {
    std::string p;
    MapPutU16(&p, o.columns);
    MapPutU16(&p, o.rows);
    MapPutU16(&p, uint32_t(o.circles.size()));
    for (const auto& c : o.cells) {
        MapPutU8(&p, c[0]);
        MapPutU16(&p, c[1]);
    }
    for (const auto& c : o.circles)
        for (float f : c)
            MapPutF32(&p, f);
    return p;
}

struct PathTestChunk {
    std::vector<PathTestMap> maps;
    std::vector<uint16_t> mapProps;  // entry i: the prop of path map i
    PathTestObstacles obstacles;
    uint8_t stale = 0;
    uint32_t signature = 0xeefe704c, version = 12, carried = 0;

    std::string Bytes() const {
        std::string out, p;
        MapPutU32(&out, signature);
        MapPutU32(&out, version);
        MapPutU32(&out, carried);
        MapPutU16(&p, 0);
        PathPutSub(&out, 7, p);
        p.clear();
        MapPutU32(&p, uint32_t(maps.size()));
        for (const PathTestMap& m : maps)
            p += PathMapBytes(m);
        PathPutSub(&out, 8, p);
        p.clear();
        MapPutU16(&p, uint32_t(mapProps.size()));
        for (uint16_t prop : mapProps)
            MapPutU16(&p, prop);
        PathPutSub(&out, 12, p);
        PathPutSub(&out, 13, PathObstacleBytes(obstacles));
        p.clear();
        MapPutU32(&p, 0);
        MapPutU8(&p, stale);
        PathPutSub(&out, 14, p);
        PathPutSub(&out, 255, "");
        return out;
    }
};

// The Path chunk as maps ship it (Stripped form): the header {signature,
// u8 version 12, the word carried into the Bloated header}, the seed points
// from which the ground's path map is flooded (tag 7), the checksum of the
// path maps and obstacles that the client's conversion should make of them
// (tag 14; one that differs marks them stale) and the end.
inline std::string PathStrippedBytes(const std::vector<std::array<float, 2>>& seeds, uint32_t checksum = 0,
                                     uint32_t carried = 0) {
    std::string out;
    MapPutU32(&out, 0xeefe704c);
    MapPutU8(&out, 12);
    MapPutU32(&out, carried);
    MapPutU8(&out, 7);
    MapPutU16(&out, uint32_t(seeds.size()));
    for (const auto& s : seeds) {
        MapPutF32(&out, s[0]);
        MapPutF32(&out, s[1]);
    }
    MapPutU8(&out, 14);
    MapPutU32(&out, checksum);
    MapPutU8(&out, 0);
    MapPutU8(&out, 255);
    return out;
}

// The checksum that describes a Bloated chunk's path maps and obstacles:
// the CRC-32 of sub-chunk 8's payload, exclusive-or that of sub-chunk 13's.
// False when the chunk is not a Bloated Path chunk holding both.
inline bool PathBloatedChecksum(const uint8_t* data, uint32_t size, uint32_t* checksum) {
    uint32_t word = 0;
    if (size < 12 || (memcpy(&word, data, 4), word) != 0xeefe704c)
        return false;
    uint32_t sum = 0, found = 0;
    for (uint32_t at = 12; size - at >= 5;) {
        const uint32_t tag = data[at];
        uint32_t length;
        memcpy(&length, data + at + 1, 4);
        if (length > size - at - 5)
            return false;
        if (tag == 8 || tag == 13) {
            sum ^= CrcCompute(0, data + at + 5, length);
            found |= tag == 8 ? 1 : 2;
        }
        at += 5 + length;
    }
    *checksum = sum;
    return found == 3;
}

// Puts the checksum into a Stripped chunk's tag 14 (after the header and
// the seeds); false when the chunk is not laid out as PathStrippedBytes
// writes it.
inline bool PathStrippedSetChecksum(std::string* chunk, uint32_t checksum) {
    if (chunk->size() < 12 || uint8_t((*chunk)[9]) != 7)
        return false;
    uint16_t count;
    memcpy(&count, chunk->data() + 10, 2);
    const size_t at = 12 + 8 * size_t(count);
    if (chunk->size() < at + 5 || uint8_t((*chunk)[at]) != 14)
        return false;
    memcpy(chunk->data() + at + 1, &checksum, 4);
    return true;
}
