#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Props chunks written field by field, little-endian: the shipped
// (Stripped) form with one-byte sub-chunk headers and the working
// (Bloated) form with {u8 tag, u32 size} headers, so that a test states
// every byte the bloat and the import meet.

struct PropsBytes {
    std::string s;
    PropsBytes& U8(uint32_t v) {
        s += char(v);
        return *this;
    }
    PropsBytes& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    PropsBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    PropsBytes& I16(int16_t v) { return U16(uint16_t(v)); }
    PropsBytes& F32(float v) {
        uint32_t u;
        memcpy(&u, &v, 4);
        return U32(u);
    }
    PropsBytes& Raw(const std::string& bytes) {
        s += bytes;
        return *this;
    }
    // A Bloated sub-chunk: tag, payload size, payload.
    PropsBytes& Sub(uint8_t tag, const std::string& payload) {
        U8(tag).U32(uint32_t(payload.size()));
        s += payload;
        return *this;
    }
};

constexpr uint32_t kPropsTestSignature = 0x39583392;

struct PropsKeyRecord {
    uint16_t key, prop;
};
struct PropsOverrideRecord {
    uint16_t prop, name;
};

struct PropsStrippedProp {
    uint16_t name = 0;
    float x = 0, y = 0, z = 0;
    uint8_t angles[3] = {0, 0, 0};
    uint8_t scale = 128;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> offsets;
};

struct PropsStripped {
    uint8_t version = 17;
    std::vector<PropsStrippedProp> props;
    std::vector<PropsKeyRecord> keys;
    std::optional<std::vector<PropsOverrideRecord>> overrides;
};

inline std::string PropsStrippedBytes(const PropsStripped& c) {
    PropsBytes b;
    b.U32(kPropsTestSignature).U8(c.version);
    b.U8(0).U16(uint32_t(c.props.size()));
    for (const auto& p : c.props) {
        b.U16(p.name).F32(p.x).F32(p.y).F32(p.z).U8(p.angles[0]).U8(p.angles[1]).U8(p.angles[2]);
        b.U8(p.scale).U8(p.flags).U8(uint32_t(p.offsets.size()));
        for (const auto& [dx, dy] : p.offsets)
            b.I16(dx).I16(dy);
    }
    b.U8(4).U16(uint32_t(c.keys.size()));
    for (const auto& k : c.keys)
        b.U16(k.key).U16(k.prop);
    if (c.overrides) {
        b.U8(6).U8(0).U16(uint32_t(c.overrides->size()));
        for (const auto& o : *c.overrides)
            b.U16(o.prop).U16(o.name);
    }
    b.U8(255);
    return b.s;
}

struct PropsBloatedProp {
    uint16_t name = 0;
    float position[3] = {0, 0, 0};
    float up[3] = {0, 0, -1};
    float forward[3] = {0, 1, 0};
    float scale = 1;
    float radius = 0;
    uint8_t flags = 0;
    std::vector<std::pair<float, float>> vertices;
};

struct PropsBloated {
    uint8_t version = 17;
    std::vector<PropsBloatedProp> props;
    std::string outline;   // tag 1 payload after its count
    uint32_t outlineCount = 0;
    std::string owners;    // tag 2 payload after its count
    uint32_t ownerCount = 0;
    std::string portals;   // tag 3 payload after its count
    uint32_t portalCount = 0;
    std::vector<PropsKeyRecord> keys;
    std::optional<std::vector<PropsOverrideRecord>> overrides;
    bool end = true;
};

inline std::string PropsBloatedBytes(const PropsBloated& c) {
    PropsBytes b;
    b.U32(kPropsTestSignature).U8(c.version);
    PropsBytes props;
    props.U16(uint32_t(c.props.size()));
    for (const auto& p : c.props) {
        props.U16(p.name);
        for (float v : p.position)
            props.F32(v);
        for (float v : p.up)
            props.F32(v);
        for (float v : p.forward)
            props.F32(v);
        props.F32(p.scale).F32(p.radius).U8(p.flags).U8(uint32_t(p.vertices.size()));
        for (const auto& [x, y] : p.vertices)
            props.F32(x).F32(y);
    }
    b.Sub(0, props.s);
    b.Sub(1, PropsBytes().U32(c.outlineCount).Raw(c.outline).s);
    b.Sub(2, PropsBytes().U32(c.ownerCount).Raw(c.owners).s);
    b.Sub(3, PropsBytes().U32(c.portalCount).Raw(c.portals).s);
    PropsBytes keys;
    keys.U16(uint32_t(c.keys.size()));
    for (const auto& k : c.keys)
        keys.U16(k.key).U16(k.prop);
    b.Sub(4, keys.s);
    if (c.overrides) {
        PropsBytes o;
        o.U8(0).U16(uint32_t(c.overrides->size()));
        for (const auto& r : *c.overrides)
            o.U16(r.prop).U16(r.name);
        b.Sub(6, o.s);
    }
    if (c.end)
        b.Sub(255, "");
    return b.s;
}

// A double-NUL list of model file names, as the loader hands it over.
inline std::wstring PropsNames(const std::vector<std::wstring>& names) {
    std::wstring out;
    for (const auto& n : names) {
        out += n;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

// A model file's outline record: {u8 group, u8 flags, u8 portal, u8 second
// group, f32 x, y, z}.
struct PropsModelPoint {
    uint8_t group, flags, portal, second;
    float x, y, z;
};
inline std::string PropsOutlineChunk(const std::vector<PropsModelPoint>& points, uint32_t version = 2) {
    PropsBytes b;
    b.U32(version).U32(uint32_t(points.size()));
    for (const auto& p : points)
        b.U8(p.group).U8(p.flags).U8(p.portal).U8(p.second).F32(p.x).F32(p.y).F32(p.z);
    return b.s;
}
// Bounds records {kind, radius, two more words}.
inline std::string PropsBoundsChunk(const std::vector<std::pair<uint32_t, float>>& records) {
    PropsBytes b;
    b.U32(1).U32(uint32_t(records.size()));
    for (const auto& [kind, radius] : records)
        b.U32(kind).F32(radius).F32(0).F32(0);
    return b.s;
}
