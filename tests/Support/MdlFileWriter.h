/*
 * Builds model-file chunks byte by byte for tests, in shipped and working forms. MdlBytes is the
 * shared append buffer that every writer fills. The code helpers compress key times, rotation
 * codes, normals and texture coordinates for the shipped forms only; the working forms write plain
 * words. MdlGeometry feeds both geometry writers through one header and one material-section
 * writer. MdlModelData feeds both model-data writers through one header. A section body is
 * appended only when its flag bit is set, in an order fixed by each writer, and counts come from
 * the vectors unless an override field holds a value of 0 or more.
 */
#pragma once
// Model files built by the tests: the inverse of the model codecs, and the
// shipped and working chunks laid out field by field, so that a test states
// every byte a converter or reader meets (and can damage any of them).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Append-only byte buffer. Each multi-byte write is little-endian whatever the host's order,
// because it is built from single-byte pushes; writers return *this so calls chain.
struct MdlBytes {
    std::vector<uint8_t> bytes;

    uint32_t Size() const { return uint32_t(bytes.size()); }
    // Keeps only the low eight bits of v, so wider callers truncate silently.
    MdlBytes& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first, then bits 8-15; anything above bit 15 is dropped, so U16(0x12345) writes 45
    // 23.
    MdlBytes& U16(uint32_t v) {
        U8(v);
        return U8(v >> 8);
    }
    // Two U16 halves, low half first: 0x11223344 becomes 44 33 22 11.
    MdlBytes& U32(uint32_t v) {
        U16(v);
        return U16(v >> 16);
    }
    // Writes the float's bit pattern as a u32, so 1.0f becomes 00 00 80 3F.
    MdlBytes& F32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return U32(v);
    }
    MdlBytes& Raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    MdlBytes& Add(const MdlBytes& other) { return Raw(other.bytes.data(), other.bytes.size()); }
    MdlBytes& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // NUL-terminated strings.
    MdlBytes& Narrow(const char* s) { return Raw(s, strlen(s) + 1); }
    // Each character is cut to 16 bits and followed by a two-byte terminator, so L"ab" gives 61 00
    // 62 00 00 00.
    MdlBytes& Wide(const wchar_t* s) {
        for (; *s; ++s)
            U16(uint16_t(*s));
        return U16(0);
    }
    // Patches four bytes in place, for a size or count known only after later writes; offset + 4
    // must not pass Size(), as operator[] checks nothing.
    void Put32At(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(v >> (8 * i));
    }
};

// ---- Codes ----

// value as a change of the prediction a + (a - b): six bits with the sign
// (0x40 = add) in the first byte, then seven bits a byte, five in a fifth.
inline void MdlPutDeltaDelta(MdlBytes* out, uint32_t value, uint32_t a, uint32_t b) {
    // The prediction 2a - b wraps modulo 2^32, and the bit 0x40 marks value at or above it.
    // Example: a=10, b=4 predicts 16. A value of 20 gives d=4, written as the single byte 0x44. A
    // value of 100 gives d=84: the first byte is 20|0x40|0x80 = 0xD4, then 0x01.
    uint32_t predicted = a + (a - b);
    bool add = value >= predicted;
    uint32_t d = add ? value - predicted : predicted - value;
    uint32_t first = (d & 0x3F) | (add ? 0x40 : 0);
    d >>= 6;
    // When six bits hold the whole difference, the continuation bit 0x80 stays clear and the code
    // is one byte.
    if (!d) {
        out->U8(first);
        return;
    }
    out->U8(first | 0x80);
    // At most three seven-bit bytes follow, each with 0x80 while more remain. After 6 + 21 bits,
    // the fifth byte carries the top five bits unmarked, so a code is one to five bytes.
    for (int level = 0; level < 3; ++level) {
        uint32_t byte = d & 0x7F;
        d >>= 7;
        if (!d) {
            out->U8(byte);
            return;
        }
        out->U8(byte | 0x80);
    }
    out->U8(d);  // bits 27-31
}

// value as the shorter signed change of previous (0x40 = subtract).
inline void MdlPutSignedDelta(MdlBytes* out, uint16_t value, uint16_t previous) {
    // The change is taken modulo 65536. A change above 0x8000 is written as a subtraction of
    // 0x10000 - up; exactly 0x8000 stays an addition. Example: value 5 after 10 gives up=65531, so
    // subtract 5, written as 0x45. Value 1000 after 0 gives A8 0F.
    uint32_t up = uint16_t(value - previous);
    bool subtract = up > 0x8000;
    uint32_t c = subtract ? 0x10000 - up : up;
    uint32_t first = (c & 0x3F) | (subtract ? 0x40 : 0);
    c >>= 6;
    if (!c) {
        out->U8(first);
        return;
    }
    out->U8(first | 0x80);
    uint32_t second = c & 0x7F;
    c >>= 7;
    if (!c) {
        out->U8(second);
        return;
    }
    out->U8(second | 0x80);
    // The third byte holds what is left after 6 + 7 bits; since c never exceeds 0x8000, that is at
    // most two bits.
    out->U8(c);
}

// a is the previous time and b the one before. Both start at 0, so the first time is coded against
// a prediction of 0. Times 10, 20, 30 give 4A 40 40: the first difference is 10, then the second
// and third match the predictions exactly.
inline void MdlPutKeyTimes(MdlBytes* out, const std::vector<uint32_t>& times) {
    uint32_t a = 0, b = 0;
    for (uint32_t t : times) {
        MdlPutDeltaDelta(out, t, a, b);
        b = a;
        a = t;
    }
}

// The times, then three angle codes per key (x, y, z), each a change of the
// same code of the key before.
inline void MdlPutRotationKeys(MdlBytes* out, const std::vector<uint32_t>& times,
                               const std::vector<uint16_t>& codes) {
    // Each of the three components keeps its own previous code, chosen by i % 3, starting at 0.
    // Nothing ties codes.size() to times, so callers give three codes per time.
    MdlPutKeyTimes(out, times);
    uint16_t previous[3] = {0, 0, 0};
    for (size_t i = 0; i < codes.size(); ++i) {
        MdlPutSignedDelta(out, codes[i], previous[i % 3]);
        previous[i % 3] = codes[i];
    }
}

// A unit vector as two u16: x over 0..65535, y over 0..32767 with the sign
// of z in bit 15.
inline void MdlPackNormal(const float v[3], uint16_t* p, uint16_t* q) {
    *p = uint16_t(lround((v[0] + 1) * 65535.0 / 2));
    *q = uint16_t(lround((v[1] + 1) * 32767.0 / 2) | (v[2] < 0 ? 0x8000 : 0));
}

// Texture coordinate components (u and v of every vertex, set after set)
// as the run lists of their integer parts and the u16 fractions.
struct MdlTexCoords {
    // uRuns[k] counts how many consecutive u components share the integer part uInts[k]; v works
    // the same way.
    std::vector<uint16_t> uRuns, vRuns;
    std::vector<int16_t> uInts, vInts;
    std::vector<uint16_t> fractions;  // u, v per vertex, set after set
};
// Extends the last run when the integer repeats and the run is below 0xFFFF, so a count always
// fits in u16; otherwise it starts a run of 1. Integers 0, 0, 1 give runs {2, 1} and ints {0, 1}.
inline void MdlAddRun(std::vector<uint16_t>* runs, std::vector<int16_t>* ints, int16_t value) {
    if (!ints->empty() && ints->back() == value && runs->back() < 0xFFFF) {
        ++runs->back();
        return;
    }
    runs->push_back(1);
    ints->push_back(value);
}
// uv holds u, v pairs; each component is split into floor and fraction.
inline MdlTexCoords MdlEncodeTexCoords(const std::vector<float>& uv) {
    MdlTexCoords t;
    for (size_t i = 0; i < uv.size(); ++i) {
        // floor keeps the fraction in [0, 1) for negatives too. Example: 1.25 gives whole 1 and
        // fraction lround(16383.75) = 16384; -0.5 gives whole -1 and fraction 32768.
        double whole = floor(uv[i]);
        uint16_t fraction = uint16_t(lround((uv[i] - whole) * 65535.0));
        // Even positions of uv are u and odd ones are v, so the two run lists grow independently.
        if (i % 2 == 0)
            MdlAddRun(&t.uRuns, &t.uInts, int16_t(whole));
        else
            MdlAddRun(&t.vRuns, &t.vInts, int16_t(whole));
        // Fractions stay interleaved in input order, u then v per vertex, unlike the integer
        // parts.
        t.fractions.push_back(fraction);
    }
    return t;
}

// ---- Geometry: shipped 3000 and working 4000 ----

// Section flags of the geometry header (+8) and the order of the sections.
enum : uint32_t {
    // Bit 0x0001 has no name here. The order in which flagged bodies are written is set by the
    // kRest tables below, not by bit value.
    kMdlGeoLights = 0x0002,
    kMdlGeoEmitters = 0x0004,
    kMdlGeoGeosets = 0x0008,
    kMdlGeoCollision = 0x0010,
    kMdlGeoCloth = 0x0020,
    kMdlGeoLightAnims = 0x0040,
    kMdlGeoLightning = 0x0080,
    kMdlGeoVisibility = 0x0100,
    kMdlGeoStreaks = 0x0200,
    kMdlGeo0400 = 0x0400,
};

// Eight bytes in section A: flags, sort, animKey, blend, stageCount. stageCount is written as
// given, not checked against stagesA.
struct MdlMaterialA {
    uint8_t flags = 0, sort = 0;
    uint32_t animKey = 0;
    uint8_t blend = 0;
    uint8_t stageCount = 0;
};
// Stage fields are written one column at a time across all stages, not stage by stage; slot is
// written only when the header's slotFlag is nonzero.
struct MdlStageA {
    uint16_t flags = 0;
    int8_t uvSet = 0;
    uint32_t value = 0;
    uint8_t op = 0, texRef = 0, slot = 0;
};
// Nine bytes in section B; the three per-material counts are written as given.
struct MdlMaterialB {
    uint8_t flags = 0, nameIndex = 0;
    uint32_t animKey = 0;
    uint8_t texCount = 0, bindingCount = 0, constCount = 0;
};
struct MdlStageB {
    uint16_t flags = 0;
    uint8_t texRef = 0, slot = 0;
};
// The first values of all bindings come first, then all second values, then all names, each
// NUL-terminated.
struct MdlBinding {
    uint32_t first = 0, second = 0;
    std::string name;
};

// Everything of the 48-byte shipped header; the counts of sections A and B
// are taken from their contents unless a test overrides them afterwards.
struct MdlGeometry {
    uint32_t format = 38, word4 = 0, flags = 0, word12 = 0, word16 = 0, word20 = 0;
    uint8_t slotFlag = 0;
    uint32_t flagWord = 0;
    float targets[2] = {0, 0};
    std::vector<MdlMaterialA> materialsA;
    std::vector<MdlStageA> stagesA;
    std::vector<MdlMaterialB> materialsB;
    std::vector<MdlStageB> stagesB;
    std::vector<MdlBinding> bindings;
    std::vector<std::pair<uint32_t, uint32_t>> constants;
    // Section bodies in their shipped form (counts first), by flag.
    MdlBytes lights, lightAnims, cloth, lightning, geosets, collision, s0400, streaks, visibility, emitters;
    // Written in place of the computed counts when not -1.
    int countA = -1, stageCountA = -1, countB = -1, stageCountB = -1, bindingCount = -1, constCount = -1;
};

// Six words (24 bytes), the count block (8), slotFlag with three zero pad bytes (4), then flagWord
// and two floats (12): 48 bytes. Counts are narrowed to their field width, so 256 materials write
// a count of 0.
inline MdlBytes MdlGeometryHeader(const MdlGeometry& g) {
    MdlBytes h;
    h.U32(g.format).U32(g.word4).U32(g.flags).U32(g.word12).U32(g.word16).U32(g.word20);
    h.U8(g.countA >= 0 ? g.countA : g.materialsA.size());
    h.U8(g.countB >= 0 ? g.countB : g.materialsB.size());
    h.U16(g.bindingCount >= 0 ? g.bindingCount : g.bindings.size());
    h.U8(g.stageCountA >= 0 ? g.stageCountA : g.stagesA.size());
    h.U8(g.stageCountB >= 0 ? g.stageCountB : g.stagesB.size());
    h.U16(g.constCount >= 0 ? g.constCount : g.constants.size());
    h.U8(g.slotFlag).U8(0).U16(0);
    h.U32(g.flagWord).F32(g.targets[0]).F32(g.targets[1]);
    return h;
}

// Sections A and B, the same in both forms.
inline MdlBytes MdlMaterialSections(const MdlGeometry& g) {
    // Every array is laid out by columns. With two A stages this gives flags, flags, uvSet, uvSet,
    // and so on. A stage is 9 bytes, or 10 with a slot, and a B stage is 3 or 4. A reader needs
    // the header's slotFlag to know whether both slot columns are present.
    MdlBytes b;
    for (const auto& m : g.materialsA)
        b.U8(m.flags).U8(m.sort).U32(m.animKey).U8(m.blend).U8(m.stageCount);
    for (const auto& s : g.stagesA)
        b.U16(s.flags);
    for (const auto& s : g.stagesA)
        b.U8(uint8_t(s.uvSet));
    for (const auto& s : g.stagesA)
        b.U32(s.value);
    for (const auto& s : g.stagesA)
        b.U8(s.op);
    for (const auto& s : g.stagesA)
        b.U8(s.texRef);
    if (g.slotFlag)
        for (const auto& s : g.stagesA)
            b.U8(s.slot);
    for (const auto& m : g.materialsB)
        b.U8(m.flags).U8(m.nameIndex).U32(m.animKey).U8(m.texCount).U8(m.bindingCount).U8(m.constCount);
    for (const auto& s : g.stagesB)
        b.U16(s.flags);
    for (const auto& s : g.stagesB)
        b.U8(s.texRef);
    if (g.slotFlag)
        for (const auto& s : g.stagesB)
            b.U8(s.slot);
    for (const auto& x : g.bindings)
        b.U32(x.first);
    for (const auto& x : g.bindings)
        b.U32(x.second);
    for (const auto& x : g.bindings)
        b.Narrow(x.name.c_str());
    for (const auto& c : g.constants)
        b.U32(c.first);
    for (const auto& c : g.constants)
        b.U32(c.second);
    return b;
}

// The shipped chunk: header, then the flagged sections in their fixed order.
inline MdlBytes MdlShippedGeometry(const MdlGeometry& g) {
    // Lights and light animations precede the material sections; the other flagged bodies follow
    // in kRest order. A filled body whose flag is clear is dropped, and a set flag with an empty
    // body adds nothing.
    MdlBytes out = MdlGeometryHeader(g);
    if (g.flags & kMdlGeoLights)
        out.Add(g.lights);
    if (g.flags & kMdlGeoLightAnims)
        out.Add(g.lightAnims);
    out.Add(MdlMaterialSections(g));
    const struct {
        uint32_t flag;
        const MdlBytes* body;
    } kRest[] = {{kMdlGeoCloth, &g.cloth},         {kMdlGeoLightning, &g.lightning}, {kMdlGeoGeosets, &g.geosets},
                 {kMdlGeoCollision, &g.collision}, {kMdlGeo0400, &g.s0400},          {kMdlGeoStreaks, &g.streaks},
                 {kMdlGeoVisibility, &g.visibility}, {kMdlGeoEmitters, &g.emitters}};
    for (const auto& r : kRest)
        if (g.flags & r.flag)
            out.Add(*r.body);
    return out;
}

// A geoset in its shipped form. Vectors are three floats per vertex; uv
// holds u, v per vertex, set after set.
struct MdlShippedGeoset {
    uint32_t h0 = 0, material = 0;
    std::vector<uint16_t> indices;
    std::vector<float> positions, normals, tangents, binormals, uv;
    uint32_t texSets = 0;
    std::vector<uint16_t> groupCounts;
    std::vector<uint8_t> groupValues, palette;
    std::vector<uint8_t> records;  // 12 bytes each
};

// The vertex count is the integer part of positions.size() / 3, yet every position float is
// written.
inline MdlBytes MdlShippedGeosetBytes(const MdlShippedGeoset& s) {
    uint32_t v = uint32_t(s.positions.size() / 3);
    MdlBytes b;
    // Eight words (32 bytes): h0, material, index count, vertex count, texSets, group-count count,
    // palette size, and the number of 12-byte records.
    b.U32(s.h0).U32(s.material).U32(uint32_t(s.indices.size())).U32(v).U32(s.texSets);
    b.U32(uint32_t(s.groupCounts.size())).U32(uint32_t(s.palette.size())).U32(uint32_t(s.records.size() / 12));
    for (uint16_t i : s.indices)
        b.U16(i);
    for (float f : s.positions)
        b.F32(f);
    // Only whole triples are packed, each as two u16. A trailing one or two floats are ignored.
    auto packed = [&](const std::vector<float>& vectors) {
        for (size_t i = 0; i + 3 <= vectors.size(); i += 3) {
            uint16_t p, q;
            MdlPackNormal(&vectors[i], &p, &q);
            b.U16(p).U16(q);
        }
    };
    // Normals are always written; tangents need bit 0x08 of h0 and binormals bit 0x10.
    packed(s.normals);
    if (s.h0 & 0x08)
        packed(s.tangents);
    if (s.h0 & 0x10)
        packed(s.binormals);
    MdlTexCoords t = MdlEncodeTexCoords(s.uv);
    // The two run-list lengths come first, then all u runs, all v runs, the u integers, the v
    // integers, and finally the interleaved fractions.
    b.U16(uint32_t(t.uRuns.size())).U16(uint32_t(t.vRuns.size()));
    for (uint16_t r : t.uRuns)
        b.U16(r);
    for (uint16_t r : t.vRuns)
        b.U16(r);
    for (int16_t i : t.uInts)
        b.U16(uint16_t(i));
    for (int16_t i : t.vInts)
        b.U16(uint16_t(i));
    for (uint16_t f : t.fractions)
        b.U16(f);
    for (uint16_t c : s.groupCounts)
        b.U16(c);
    for (uint8_t g : s.groupValues)
        b.U8(g);
    for (uint8_t p : s.palette)
        b.U8(p);
    b.Raw(s.records.data(), s.records.size());
    return b;
}

// A working geoset: head of nine words and the data as given.
struct MdlWorkingGeoset {
    uint32_t material = 0, marked = 0;
    std::vector<uint16_t> levels[3];  // a level equal in count to the one before is not written
    uint32_t vertexCount = 0, modelCode = 0x0005;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> groups, palette;
    std::vector<uint8_t> records;
};

// An empty level takes the count of the one before. A level is written only when its count differs
// from the previous level's. Sizes 6, 0, 0 give counts 6, 6, 6 and write only level 0; sizes 6, 3,
// 3 write levels 0 and 1.
inline MdlBytes MdlWorkingGeosetBytes(const MdlWorkingGeoset& g) {
    MdlBytes b;
    uint32_t counts[3] = {uint32_t(g.levels[0].size()), uint32_t(g.levels[1].size()), uint32_t(g.levels[2].size())};
    if (g.levels[1].empty())
        counts[1] = counts[0];
    if (g.levels[2].empty())
        counts[2] = counts[1];
    // marked goes in the high 16 bits of the first word. The nine head words take 36 bytes.
    b.U32(g.material | g.marked << 16).U32(counts[0]).U32(counts[1]).U32(counts[2]).U32(g.vertexCount);
    b.U32(g.modelCode).U32(uint32_t(g.groups.size())).U32(uint32_t(g.palette.size())).U32(uint32_t(g.records.size() / 12));
    for (int level = 0; level < 3; ++level)
        if (level == 0 || counts[level] != counts[level - 1])
            for (uint16_t i : g.levels[level])
                b.U16(i);
    // vertexCount is written as given and is not derived from the raw vertex bytes.
    b.Raw(g.vertices.data(), g.vertices.size());
    for (uint32_t x : g.groups)
        b.U32(x);
    for (uint32_t x : g.palette)
        b.U32(x);
    b.Raw(g.records.data(), g.records.size());
    return b;
}

// The working chunk: the 84-byte header (the 36 bytes of counts as given),
// sections A and B, then the working section bodies (without their counts,
// which are in the header) in the fixed order.
struct MdlWorkingGeometry {
    MdlGeometry shipped;  // header words, materials and flags
    uint8_t lightCount = 0, streakGroups = 0, streakRecords = 0;
    uint32_t emitterBytes = 0, emitters = 0, shapes = 0, obstacles = 0, geosetCount = 0, visibilityCount = 0;
    uint16_t collisionCount = 0, count0400 = 0, lightAnimCount = 0, lightningCount = 0;
};

// The 48-byte shared header, then 4 bytes of small counts and padding, six words, and four u16,
// giving 84 bytes. None of these counts is checked against the bodies appended after them.
inline MdlBytes MdlWorkingGeometryBytes(const MdlWorkingGeometry& w) {
    const MdlGeometry& g = w.shipped;
    MdlBytes out = MdlGeometryHeader(g);
    out.U8(w.lightCount).U8(w.streakGroups).U8(w.streakRecords).U8(0);
    out.U32(w.emitterBytes).U32(w.emitters).U32(w.shapes).U32(w.obstacles).U32(w.geosetCount).U32(w.visibilityCount);
    out.U16(w.collisionCount).U16(w.count0400).U16(w.lightAnimCount).U16(w.lightningCount);
    if (g.flags & kMdlGeoLights)
        out.Add(g.lights);
    if (g.flags & kMdlGeoLightAnims)
        out.Add(g.lightAnims);
    out.Add(MdlMaterialSections(g));
    const struct {
        uint32_t flag;
        const MdlBytes* body;
    } kRest[] = {{kMdlGeoCloth, &g.cloth},         {kMdlGeoLightning, &g.lightning}, {kMdlGeoGeosets, &g.geosets},
                 {kMdlGeoCollision, &g.collision}, {kMdlGeo0400, &g.s0400},          {kMdlGeoStreaks, &g.streaks},
                 {kMdlGeoVisibility, &g.visibility}, {kMdlGeoEmitters, &g.emitters}};
    for (const auto& r : kRest)
        if (g.flags & r.flag)
            out.Add(*r.body);
    return out;
}

// A cloth piece in its shipped form; the section is {u32 size, u32 count,
// pieces}. Vertices are a position and texSets texture pairs each.
struct MdlClothPiece {
    std::vector<uint32_t> g, h, values;
    uint32_t copied8 = 0, copied13 = 0;
    uint8_t flags = 0, copied17 = 0, bend = 0, texSets = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    uint16_t locked = 0;
    std::vector<uint8_t> records;  // 36 bytes each
    std::vector<std::pair<uint16_t, uint8_t>> weights;
    int vertexCount = -1;  // written in place of the computed count when not -1
};

inline MdlBytes MdlShippedClothPieceBytes(const MdlClothPiece& p) {
    // Each vertex is three position floats plus two per texture set, so texSets 1 and 10 floats
    // give 2 vertices.
    uint32_t v = p.vertexCount >= 0 ? uint32_t(p.vertexCount) : uint32_t(p.vertices.size() / (3 + 2 * p.texSets));
    MdlBytes b;
    // The 31-byte head puts copied8, copied13 and copied17 at the offsets in their names. The
    // values array has no count here, and the record count is one byte, so it wraps above 255.
    b.U32(uint32_t(p.g.size())).U32(uint32_t(p.h.size())).U32(p.copied8).U8(p.flags).U32(p.copied13);
    b.U8(p.copied17).U8(p.bend).U8(p.texSets).U16(v).U32(uint32_t(p.indices.size())).U16(p.locked);
    b.U8(uint32_t(p.records.size() / 36)).U16(uint32_t(p.weights.size()));
    for (uint32_t x : p.g)
        b.U32(x);
    for (uint32_t x : p.h)
        b.U32(x);
    for (uint32_t x : p.values)
        b.U32(x);
    for (float f : p.vertices)
        b.F32(f);
    for (uint16_t i : p.indices)
        b.U16(i);
    b.Raw(p.records.data(), p.records.size());
    for (const auto& w : p.weights)
        b.U16(w.first).U8(w.second);
    return b;
}

// The body is built first so its byte size can precede it. That size excludes the 8 bytes of size
// and count, so a single empty piece gives 1F 00 00 00 01 00 00 00 and 31 bytes.
inline MdlBytes MdlShippedClothSection(const std::vector<MdlClothPiece>& pieces) {
    MdlBytes body;
    for (const auto& p : pieces)
        body.Add(MdlShippedClothPieceBytes(p));
    MdlBytes b;
    b.U32(body.Size()).U32(uint32_t(pieces.size())).Add(body);
    return b;
}

// ---- Model data: shipped 3001 and working 4001 ----

enum : uint32_t {
    kMdlDataLinks = 0x0008,
    kMdlDataTracks = 0x0010,
    kMdlDataTransforms = 0x0020,
    kMdlDataColours = 0x0040,
    kMdlDataVisibility = 0x0080,
    kMdlDataEvents = 0x0100,
    kMdlDataSounds = 0x0200,
    kMdlDataScales = 0x0400,
    kMdlDataFloats = 0x0800,
    kMdlDataFours = 0x1000,
    kMdlDataBytes = 0x2000,
    kMdlDataDeformers = 0x4000,
    kMdlDataAttachments = 0x8000,
};

// Sixteen bytes each, written with no flag in both forms.
struct MdlBoundsRecord {
    uint32_t kind;
    float a, b, c;
};
// Keys of one kind: times and their values (valueSize bytes each).
struct MdlKeys {
    // values is copied raw after all times, so the caller supplies each key's bytes in order;
    // nothing checks its length against times.
    std::vector<uint32_t> times;
    std::vector<uint8_t> values;
};
struct MdlBoneTrack {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    MdlKeys positions, scales;  // 12-byte values
    std::vector<uint32_t> rotationTimes;
    std::vector<uint16_t> rotationCodes;  // shipped: three per key
    std::vector<float> rotations;         // working: four per key
};
// Twenty-two bytes shipped. Working records add the leading source byte and swap the order of
// valueA and valueB.
struct MdlSequenceRecord {
    uint8_t source = 0;  // working only
    uint32_t id = 1, start = 0, end = 0;
    uint8_t firstEvent = 0, endEvent = 0;
    uint32_t valueA = 0, valueB = 0;
};
// Shipped records are 21 bytes, or 20 when variant is one byte. Working records are 18 bytes and
// carry neither sequenceId nor variant; nameIndex is widened to u32.
struct MdlSoundRecord {
    uint32_t time = 0, sequenceId = 0;
    uint16_t variant = 0;
    uint8_t nameIndex = 0;
    uint32_t value = 0;
    uint16_t w[3] = {0, 0, 0};
};
struct MdlKeyedTrack {  // {key, n, times, values}
    uint32_t key = 0;
    MdlKeys keys;
};
struct MdlTexTransform {
    uint8_t head[20] = {};
    MdlKeys offsets, scales;  // 12-byte values
};
struct MdlVisTrack {
    uint32_t group = 0, defaultState = 0;
    std::vector<uint32_t> times;
};
struct MdlDeformer {
    uint32_t word0 = 0, sequenceId = 0, variant = 0;
    std::vector<uint32_t> bones;
};
// Shipped as columns of u32 times, u8 types and u8 indices; the working form widens type and index
// to u32, making 12 bytes per attachment.
struct MdlAttachment {
    uint32_t time;
    uint8_t type, index;
};

struct MdlModelData {
    // The header's eleven words cover 44 bytes; value40 is the float at offset 40.
    uint32_t format = 38, word4 = 0, flags = 0, skeleton = 0, visibility = 0, flagWord = 0;
    float distance = 0;
    uint32_t linkKey = 0;
    float value40 = 0;
    std::vector<MdlBoundsRecord> bounds;
    std::vector<std::vector<uint8_t>> links;  // 24 bytes each
    uint32_t trackWord = 0;
    std::vector<MdlBoneTrack> tracks;
    std::vector<std::pair<uint32_t, uint8_t>> events;  // time, value
    std::vector<MdlSequenceRecord> sequences;
    std::vector<MdlDeformer> deformers;
    std::vector<MdlSoundRecord> sounds;  // shipped: as given; working: as kept
    std::vector<uint32_t> soundIndices;  // working only: one per sound
    std::vector<uint8_t> soundExtra;     // 12 bytes each
    bool sounds21 = true;                // shipped records of 21 bytes (else 20)
    std::vector<MdlTexTransform> transforms;
    uint32_t transformWord = 0;
    std::vector<MdlKeyedTrack> colours, scales, floats, bytes, fours;
    std::vector<MdlVisTrack> visTracks;
    std::vector<MdlAttachment> attachments;
    int sequenceCount = -1;  // written in place of the real count when not -1
};

// Times are plain u32 here, not delta-coded, and no count is written; callers put the count before
// them.
inline void MdlPutPlainKeys(MdlBytes* b, const MdlKeys& k) {
    for (uint32_t t : k.times)
        b->U32(t);
    b->Raw(k.values.data(), k.values.size());
}

// Each track is written as {key, time count, times, values}. The number of tracks is written by
// the caller in shipped data and in the header of working data.
inline void MdlPutKeyedTracks(MdlBytes* b, const std::vector<MdlKeyedTrack>& tracks) {
    for (const auto& t : tracks) {
        b->U32(t.key).U32(uint32_t(t.keys.times.size()));
        MdlPutPlainKeys(b, t.keys);
    }
}

inline MdlBytes MdlDataHeader(const MdlModelData& d) {
    MdlBytes h;
    h.U32(d.format).U32(d.word4).U32(d.flags).U32(d.skeleton).U32(d.visibility).U32(uint32_t(d.bounds.size()));
    h.U32(d.sequenceCount >= 0 ? uint32_t(d.sequenceCount) : uint32_t(d.sequences.size()));
    h.U32(d.flagWord).F32(d.distance).U32(d.linkKey).F32(d.value40);
    return h;
}

// Bounds and sequences are written whatever the flags, with their counts taken from the header.
// The order is links, tracks, events, sequences, deformers, sounds, colours, transforms, floats,
// bytes, fours, attachments, visibility, scales.
inline MdlBytes MdlShippedData(const MdlModelData& d) {
    MdlBytes b = MdlDataHeader(d);
    for (const auto& r : d.bounds)
        b.U32(r.kind).F32(r.a).F32(r.b).F32(r.c);
    if (d.flags & kMdlDataLinks) {
        b.U32(uint32_t(d.links.size()));
        for (const auto& l : d.links)
            b.Raw(l.data(), l.size());
    }
    if (d.flags & kMdlDataTracks) {
        // All 22-byte track heads (pivot, flags, three u16 key counts) come before any key data.
        b.U32(uint32_t(d.tracks.size())).U32(d.trackWord);
        for (const auto& t : d.tracks) {
            b.F32(t.pivot[0]).F32(t.pivot[1]).F32(t.pivot[2]).U32(t.flags);
            b.U16(uint32_t(t.positions.times.size())).U16(uint32_t(t.rotationTimes.size()));
            b.U16(uint32_t(t.scales.times.size()));
        }
        for (const auto& t : d.tracks) {
            // Position and scale times are delta-of-delta coded, while their values are raw.
            // Rotations use the three-code form.
            MdlPutKeyTimes(&b, t.positions.times);
            b.Raw(t.positions.values.data(), t.positions.values.size());
            MdlPutRotationKeys(&b, t.rotationTimes, t.rotationCodes);
            MdlPutKeyTimes(&b, t.scales.times);
            b.Raw(t.scales.values.data(), t.scales.values.size());
        }
    }
    if (d.flags & kMdlDataEvents) {
        b.U32(uint32_t(d.events.size()));
        for (const auto& e : d.events)
            b.U32(e.first);
        for (const auto& e : d.events)
            b.U8(e.second);
    }
    for (const auto& s : d.sequences)
        b.U32(s.id).U32(s.start).U32(s.end).U8(s.firstEvent).U8(s.endEvent).U32(s.valueA).U32(s.valueB);
    if (d.flags & kMdlDataDeformers) {
        b.U32(uint32_t(d.deformers.size()));
        for (const auto& x : d.deformers) {
            b.U32(x.word0).U32(x.sequenceId).U32(x.variant).U32(uint32_t(x.bones.size()));
            for (uint32_t bone : x.bones)
                b.U32(bone);
        }
    }
    if (d.flags & kMdlDataSounds) {
        // Bit 16 of the sound count marks 21-byte records: three sounds with sounds21 write
        // 0x00010003. The next word counts 12-byte extra records.
        b.U32(uint32_t(d.sounds.size()) | (d.sounds21 ? 0x10000 : 0)).U32(uint32_t(d.soundExtra.size() / 12));
        for (const auto& s : d.sounds) {
            b.U32(s.time).U32(s.sequenceId);
            // The one-byte form truncates variant to its low eight bits.
            if (d.sounds21)
                b.U16(s.variant);
            else
                b.U8(s.variant);
            b.U8(s.nameIndex).U32(s.value).U16(s.w[0]).U16(s.w[1]).U16(s.w[2]);
        }
        b.Raw(d.soundExtra.data(), d.soundExtra.size());
    }
    if (d.flags & kMdlDataColours) {
        b.U32(uint32_t(d.colours.size()));
        MdlPutKeyedTracks(&b, d.colours);
    }
    if (d.flags & kMdlDataTransforms) {
        b.U32(uint32_t(d.transforms.size())).U32(d.transformWord);
        for (const auto& t : d.transforms) {
            b.Raw(t.head, 20).U16(uint32_t(t.offsets.times.size())).U16(uint32_t(t.scales.times.size()));
            MdlPutKeyTimes(&b, t.offsets.times);
            b.Raw(t.offsets.values.data(), t.offsets.values.size());
            MdlPutKeyTimes(&b, t.scales.times);
            b.Raw(t.scales.values.data(), t.scales.values.size());
        }
    }
    const struct {
        uint32_t flag;
        const std::vector<MdlKeyedTrack>* tracks;
    } kMiddle[] = {{kMdlDataFloats, &d.floats}, {kMdlDataBytes, &d.bytes}, {kMdlDataFours, &d.fours}};
    for (const auto& m : kMiddle)
        if (d.flags & m.flag) {
            b.U32(uint32_t(m.tracks->size()));
            MdlPutKeyedTracks(&b, *m.tracks);
        }
    if (d.flags & kMdlDataAttachments) {
        b.U32(uint32_t(d.attachments.size()));
        for (const auto& a : d.attachments)
            b.U32(a.time);
        for (const auto& a : d.attachments)
            b.U8(a.type);
        for (const auto& a : d.attachments)
            b.U8(a.index);
    }
    if (d.flags & kMdlDataVisibility) {
        b.U32(uint32_t(d.visTracks.size()));
        for (const auto& v : d.visTracks) {
            b.U32(v.group).U32(uint32_t(v.times.size())).U32(v.defaultState);
            for (uint32_t t : v.times)
                b.U32(t);
        }
    }
    if (d.flags & kMdlDataScales) {
        b.U32(uint32_t(d.scales.size()));
        MdlPutKeyedTracks(&b, d.scales);
    }
    return b;
}

// The working chunk; sounds are written as given (indices and records).
inline MdlBytes MdlWorkingData(const MdlModelData& d) {
    MdlBytes b = MdlDataHeader(d);
    // A 44-byte block of counts follows the header whatever the flags. Each count is narrowed to
    // its width, for example scales to one byte.
    b.U32(uint32_t(d.tracks.size())).U32(d.trackWord).U32(uint32_t(d.links.size()));
    b.U32(uint32_t(d.visTracks.size())).U16(uint32_t(d.events.size())).U16(uint32_t(d.attachments.size()));
    b.U32(uint32_t(d.sounds.size())).U32(uint32_t(d.soundExtra.size() / 12));
    b.U32(uint32_t(d.transforms.size())).U32(d.transformWord);
    b.U16(uint32_t(d.colours.size())).U16(uint32_t(d.deformers.size()));
    b.U8(uint32_t(d.scales.size())).U8(uint32_t(d.floats.size())).U8(uint32_t(d.bytes.size()));
    b.U8(uint32_t(d.fours.size()));
    for (const auto& r : d.bounds)
        b.U32(r.kind).F32(r.a).F32(r.b).F32(r.c);
    if (d.flags & kMdlDataLinks)
        for (const auto& l : d.links)
            b.Raw(l.data(), l.size());
    // All pivots and flags come first. Each track then writes its three counts and plain keys,
    // with rotations as raw floats.
    if (d.flags & kMdlDataTracks) {
        for (const auto& t : d.tracks)
            b.F32(t.pivot[0]).F32(t.pivot[1]).F32(t.pivot[2]).U32(t.flags);
        for (const auto& t : d.tracks) {
            b.U16(uint32_t(t.positions.times.size())).U16(uint32_t(t.rotationTimes.size()));
            b.U16(uint32_t(t.scales.times.size()));
            MdlPutPlainKeys(&b, t.positions);
            for (uint32_t x : t.rotationTimes)
                b.U32(x);
            for (float f : t.rotations)
                b.F32(f);
            MdlPutPlainKeys(&b, t.scales);
        }
    }
    if (d.flags & kMdlDataVisibility)
        for (const auto& v : d.visTracks) {
            b.U32(v.group).U32(uint32_t(v.times.size())).U32(v.defaultState);
            for (uint32_t t : v.times)
                b.U32(t);
        }
    if (d.flags & kMdlDataEvents) {
        for (const auto& e : d.events)
            b.U32(e.first);
        for (const auto& e : d.events)
            b.U8(e.second);
    }
    for (const auto& s : d.sequences)
        b.U8(s.source).U32(s.id).U32(s.start).U32(s.end).U8(s.firstEvent).U8(s.endEvent).U32(s.valueB).U32(s.valueA);
    if (d.flags & kMdlDataDeformers)
        for (const auto& x : d.deformers) {
            b.U32(x.word0).U32(x.sequenceId).U32(x.variant).U32(uint32_t(x.bones.size()));
            for (uint32_t bone : x.bones)
                b.U32(bone);
        }
    if (d.flags & kMdlDataSounds) {
        // One u32 per sound comes before the records; nothing checks soundIndices.size() against
        // sounds.size().
        for (uint32_t i : d.soundIndices)
            b.U32(i);
        for (const auto& s : d.sounds)
            b.U32(s.time).U32(s.nameIndex).U32(s.value).U16(s.w[0]).U16(s.w[1]).U16(s.w[2]);
        b.Raw(d.soundExtra.data(), d.soundExtra.size());
    }
    if (d.flags & kMdlDataTransforms) {
        // All 20-byte heads come first, then each transform's two counts and plain keys.
        for (const auto& t : d.transforms)
            b.Raw(t.head, 20);
        for (const auto& t : d.transforms) {
            b.U16(uint32_t(t.offsets.times.size())).U16(uint32_t(t.scales.times.size()));
            MdlPutPlainKeys(&b, t.offsets);
            MdlPutPlainKeys(&b, t.scales);
        }
    }
    const struct {
        uint32_t flag;
        const std::vector<MdlKeyedTrack>* tracks;
    } kTracks[] = {{kMdlDataColours, &d.colours}, {kMdlDataScales, &d.scales}, {kMdlDataFloats, &d.floats},
                   {kMdlDataBytes, &d.bytes},     {kMdlDataFours, &d.fours}};
    for (const auto& t : kTracks)
        if (d.flags & t.flag)
            MdlPutKeyedTracks(&b, *t.tracks);
    if (d.flags & kMdlDataAttachments) {
        for (const auto& a : d.attachments)
            b.U32(a.time);
        for (const auto& a : d.attachments)
            b.U32(a.type).U32(a.index);
    }
    return b;
}
