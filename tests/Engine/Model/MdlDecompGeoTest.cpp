/*
 * Tests ModelDecompGeometry, which turns a shipped geometry chunk into its working form. The
 * 48-byte header is copied as is and followed by 36 bytes that hold the section counts. Geosets
 * are decoded into a vertex layout with up to two reduced index lists, and the other sections'
 * records are copied without their counts. Convert wraps each call, and Word, Half and Float read
 * values back out of the result. Chunks come from the MdlShipped builders; the tests cover sizes,
 * count limits, layouts, level choice, truncation and a checksum of a large conversion.
 */
#include "MdlDecompChunk.h"
#include "MdlFileWriter.h"
#include "MdlFvf.h"
#include "MdlTestLog.h"
#include "MeshReduce.h"
#include "Crc.h"
#include <gtest/gtest.h>
#include <cmath>
#include <thread>

namespace {

// ok is the call's return value, bytes the converted output and word the value the call leaves in
// its last argument.
struct Result {
    int ok;
    std::vector<uint8_t> bytes;
    uint32_t word;
};

Result Convert(const MdlBytes& chunk) {
    Array<uint8_t> out;
    Result r;
    // Preset to a known value so that a test can tell whether the call wrote the word.
    r.word = 0x12345678;
    r.ok = ModelDecompGeometry(chunk.bytes.data(), chunk.Size(), &out, &r.word);
    // Copied out of the Array so the tests can compare with std::vector and index by byte offset.
    r.bytes.assign(out.begin(), out.end());
    return r;
}

// memcpy reads four bytes at any offset without an aligned load; the value is in host byte order.
uint32_t Word(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t v;
    memcpy(&v, &b[offset], 4);
    return v;
}
// Builds the 16-bit value low byte first, whatever the host order.
uint32_t Half(const std::vector<uint8_t>& b, size_t offset) { return b[offset] | b[offset + 1] << 8; }
float Float(const std::vector<uint8_t>& b, size_t offset) {
    float v;
    memcpy(&v, &b[offset], 4);
    return v;
}

// Every length below the 48-byte header is tried, so both sides of the 4-byte boundary are
// covered.
TEST(MdlDecompGeo, TinyAndShortChunks) {
    for (uint32_t size = 0; size < 48; ++size) {
        SCOPED_TRACE(size);
        MdlBytes chunk;
        chunk.Zeros(size);
        MdlTestLog log;
        Result r = Convert(chunk);
        // Lengths 0 to 4 count as an empty chunk and succeed with no output; lengths 5 to 47 fail.
        EXPECT_EQ(size <= 4 ? 1 : 0, r.ok);
        if (size <= 4)
            EXPECT_TRUE(r.bytes.empty());
    }
}

// A header with no section flags: it comes back unchanged, followed by 36 zero count bytes.
TEST(MdlDecompGeo, HeaderIsCopiedAndWidened) {
    MdlGeometry g;
    g.word4 = 0x11111111;
    g.word12 = 0x22222222;
    g.word16 = 0x33333333;
    g.word20 = 0x44444444;
    g.flagWord = 0x00019000;
    g.targets[0] = 0.5f;
    MdlBytes chunk = MdlShippedGeometry(g);
    ASSERT_EQ(48u, chunk.Size());
    Result r = Convert(chunk);
    ASSERT_EQ(1, r.ok);
    // 84 = 48 header bytes + 36 count bytes.
    ASSERT_EQ(84u, r.bytes.size());
    EXPECT_EQ(0, memcmp(chunk.bytes.data(), r.bytes.data(), 48));
    for (size_t i = 48; i < 84; ++i)
        EXPECT_EQ(0, r.bytes[i]) << i;
    // The word handed back is the header's flag word (0x00019000 here), not the preset 0x12345678.
    EXPECT_EQ(0x00019000u, r.word);
    // Anything after the last section is refused.
    chunk.U8(0);
    MdlTestLog log;
    EXPECT_EQ(0, Convert(chunk).ok);
}

// Each case writes one header field at its limit or one past it, with width 1 for a byte field and
// 2 for a 16-bit one: the byte at +24 takes up to 254, +28 up to 127, +32 up to 7, and the 16-bit
// fields at +26 and +30 up to 255.
TEST(MdlDecompGeo, HeaderLimits) {
    static const struct {
        const char* name;
        size_t offset;
        uint32_t value, width;
        int ok;
    } kCases[] = {
        {"+24 = 255", 24, 255, 1, 0}, {"+24 = 254", 24, 254, 1, 1},   {"+28 = 128", 28, 128, 1, 0},
        {"+28 = 127", 28, 127, 1, 1}, {"+32 = 8", 32, 8, 1, 0},       {"+32 = 7", 32, 7, 1, 1},
        {"+25 = 255", 25, 255, 1, 0}, {"+26 = 256", 26, 256, 2, 0},   {"+26 = 255", 26, 255, 2, 1},
        {"+30 = 256", 30, 256, 2, 0}, {"+30 = 255", 30, 255, 2, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Enough zero bytes behind the header for any material layout: a
        // count within its limit gets as far as the end check.
        MdlGeometry g;
        MdlBytes chunk = MdlShippedGeometry(g);
        // The value goes in low byte first, over width bytes at the field's offset.
        for (uint32_t i = 0; i < c.width; ++i)
            chunk.bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        // 10970 zero bytes in all; every case fails, either on its range check or because padding
        // is left over.
        chunk.Zeros(255 * 9 + 255 * 4 + 255 * 8 + 255 + 255 * 8 + 255 * 8 + 128 * 10);
        MdlTestLog log;
        EXPECT_EQ(0, Convert(chunk).ok);
        // Exactly one of the two messages is logged: the range message for an out-of-range value,
        // the leftover-bytes message for one within range.
        EXPECT_EQ(c.ok ? 0 : 1, log.Count(L"ModelDecompGeometry(): header counts out of range", 2));
        EXPECT_EQ(c.ok ? 1 : 0, log.Count(L"bytes left after the sections", 2));
    }
}

// A triangle geoset with every component: the working head, the vertex
// layout and the widened group values and palette.
TEST(MdlDecompGeo, GeosetIsDecodedIntoItsVertexLayout) {
    MdlShippedGeoset s;
    // The same three h0 bits that RollingGrid uses when it wants tangents and binormals.
    s.h0 = 0x20 | 0x08 | 0x10;
    s.material = 0xABCD0007;  // only the low 16 bits are the material
    s.indices = {0, 1, 2};
    s.positions = {0, 0, 0, 1, 0, 0, 0, 2, 0.5f};
    s.normals = {0, 0, 1, 0, 0, 1, 0, 0, -1};
    s.tangents = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    s.binormals = {0, 1, 0, 0, 1, 0, 0, -1, 0};
    s.texSets = 2;
    s.uv = {0, 0, 1.5f, 0.25f, -2.75f, 3, /* set 1 */ 0.5f, 0.5f, 0.5f, 0.5f, 7, -1};
    s.groupCounts = {1, 2};
    s.groupValues = {9, 200};
    s.palette = {3, 4, 5};
    s.records.assign(24, 0xEE);
    MdlGeometry g;
    g.flags = kMdlGeoGeosets;
    // One geoset, so the count at byte 68 of the output reads 1.
    g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
    Result r = Convert(MdlShippedGeometry(g));
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(1u, Word(r.bytes, 68));
    const size_t at = 84;
    // The low 16 bits hold material 7, and the 0xABCD above them is gone; bit 16 is set in this
    // case, while the single-group geosets of HeaderGroupFlag leave the word 0.
    EXPECT_EQ(0x10007u, Word(r.bytes, at));
    // With no targets set, no reduced level is used, so all three per-level index counts equal the
    // full count of 3.
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(3u, Word(r.bytes, at + 4 + 4 * level));
    EXPECT_EQ(3u, Word(r.bytes, at + 16));
    // Position, group (two groups), normal, two sets, tangent, binormal.
    EXPECT_EQ(0x3037u, Word(r.bytes, at + 20));
    // These three words, 2, 3 and 2, match the two groups, the three palette entries and the two
    // texture sets.
    EXPECT_EQ(2u, Word(r.bytes, at + 24));
    EXPECT_EQ(3u, Word(r.bytes, at + 28));
    EXPECT_EQ(2u, Word(r.bytes, at + 32));
    size_t indices = at + 36;
    EXPECT_EQ(0u, Half(r.bytes, indices));
    EXPECT_EQ(2u, Half(r.bytes, indices + 4));
    // 68 bytes per vertex: position 12, group word 4, normal 12, two UV sets 16, tangent 12,
    // binormal 12.
    const uint32_t size = 12 + 4 + 12 + 16 + 12 + 12;
    // Three 16-bit indices take 6 bytes, so the vertices start at at + 42.
    size_t vertices = indices + 6;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        size_t v = vertices + i * size;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.positions[3 * i + k], Float(r.bytes, v + 4 * k));
        // groupCounts {1, 2} put vertex 0 in group 0 and vertices 1 and 2 in group 1.
        EXPECT_EQ(i == 0 ? 0u : 1u, Word(r.bytes, v + 12));
        for (int k = 0; k < 3; ++k) {
            // Normals, tangents and binormals only have to come back within 1e-3, and UVs within
            // 1e-4.
            EXPECT_NEAR(s.normals[3 * i + k], Float(r.bytes, v + 16 + 4 * k), 1e-3);
            EXPECT_NEAR(s.tangents[3 * i + k], Float(r.bytes, v + 28 + 4 * k), 1e-3);
            EXPECT_NEAR(s.binormals[3 * i + k], Float(r.bytes, v + 40 + 4 * k), 1e-3);
        }
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(s.uv[6 * set + 2 * i + k], Float(r.bytes, v + 52 + 8 * set + 4 * k), 1e-4);
    }
    // After the vertices come the group values widened to words, then the palette widened to words
    // (3, 4, 5 at tail + 8 to 16), then the 24 record bytes copied as they are.
    size_t tail = vertices + 3 * size;
    EXPECT_EQ(9u, Word(r.bytes, tail));
    EXPECT_EQ(200u, Word(r.bytes, tail + 4));
    EXPECT_EQ(3u, Word(r.bytes, tail + 8));
    EXPECT_EQ(5u, Word(r.bytes, tail + 16));
    EXPECT_EQ(0xEEu, r.bytes[tail + 20]);
    // The records end the output, so the whole geoset takes 164 bytes after the header.
    EXPECT_EQ(tail + 20 + 24, r.bytes.size());
}

// The header's group flag asks for the group component with one group.
TEST(MdlDecompGeo, HeaderGroupFlag) {
    MdlShippedGeoset s;
    s.indices = {0, 1, 2};
    s.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    s.groupCounts = {3};
    s.groupValues = {0};
    // Flag 0 leaves the single group out of the layout; flag 1 adds it.
    for (uint32_t flag : {0u, 1u}) {
        MdlGeometry g;
        g.flags = kMdlGeoGeosets | flag;
        g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
        Result r = Convert(MdlShippedGeometry(g));
        ASSERT_EQ(1, r.ok);
        // So bit 0x0002 of the layout word is the group component; 0x0005 holds position and
        // normal only.
        EXPECT_EQ(flag ? 0x0007u : 0x0005u, Word(r.bytes, 84 + 20));
        EXPECT_EQ(0u, Word(r.bytes, 84));
    }
}

// A flat grid of n x n cells: interior collapses cost nothing, so any
// positive target reduces it well below 90 %.
MdlShippedGeoset Grid(uint16_t n) {
    // Gives (n + 1)^2 vertices in a single group, with every normal +z.
    MdlShippedGeoset s;
    for (uint16_t y = 0; y <= n; ++y)
        for (uint16_t x = 0; x <= n; ++x) {
            s.positions.insert(s.positions.end(), {float(x), float(y), 0});
            s.normals.insert(s.normals.end(), {0, 0, 1});
        }
    for (uint16_t y = 0; y < n; ++y)
        for (uint16_t x = 0; x < n; ++x) {
            // For n = 1, cell 0 gives the triangles (0, 1, 3) and (0, 3, 2).
            uint16_t i = uint16_t(y * (n + 1) + x);
            s.indices.insert(s.indices.end(), {i, uint16_t(i + 1), uint16_t(i + n + 2), i, uint16_t(i + n + 2),
                                               uint16_t(i + n + 1)});
        }
    s.groupCounts = {uint16_t((n + 1) * (n + 1))};
    s.groupValues = {0};
    return s;
}

// h0 bit 0x02 turns the first reduced level off and 0x04 the second; a zero target also leaves its
// level unused.
TEST(MdlDecompGeo, LevelsOfDetail) {
    static const struct {
        const char* name;
        uint32_t h0;
        float targets[2];
        bool level1, level2;
    } kCases[] = {
        {"no targets", 0, {0, 0}, false, false},
        {"first target", 0, {1, 0}, true, false},
        {"second target", 0, {0, 1}, false, true},
        {"both", 0, {1, 1}, true, true},
        {"first off", 0x02, {1, 1}, false, true},
        {"both off", 0x06, {1, 1}, false, false},
    };
    // Grid(6) has 49 vertices and 216 indices.
    MdlShippedGeoset s = Grid(6);
    const uint32_t full = uint32_t(s.indices.size());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s.h0 = c.h0;
        MdlGeometry g;
        g.flags = kMdlGeoGeosets;
        g.targets[0] = c.targets[0];
        g.targets[1] = c.targets[1];
        g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
        Result r = Convert(MdlShippedGeometry(g));
        ASSERT_EQ(1, r.ok);
        // The index counts of the full level and the two reduced levels sit at 84 + 4, 84 + 8 and
        // 84 + 12.
        uint32_t c1 = Word(r.bytes, 84 + 8), c2 = Word(r.bytes, 84 + 12);
        EXPECT_EQ(full, Word(r.bytes, 84 + 4));
        // A used level has to come out below 90 % of the full count; an unused one repeats the
        // count of the level before it.
        if (c.level1)
            EXPECT_LT(c1 * 10, full * 9);
        else
            EXPECT_EQ(full, c1);
        if (c.level2)
            EXPECT_LT(c2 * 10, full * 9);
        else
            EXPECT_EQ(c1, c2);
        // Lists are stored only when their count differs from the level
        // before: the rest of the geoset follows them exactly.
        uint32_t stored = full + (c1 != full ? c1 : 0) + (c2 != c1 ? c2 : 0);
        // 24 bytes per vertex: position and normal, since a single group without the header flag
        // adds no group component.
        uint32_t vertices = 49 * 24;
        // With no targets this is 84 + 36 + 432 + 1176 + 4 = 1732; the 4 is the single group
        // value.
        EXPECT_EQ(84 + 36 + 2 * stored + vertices + 4, r.bytes.size());
        // The reduced lists index real vertices and are whole triangles.
        for (uint32_t i = 0; i < stored; ++i)
            EXPECT_LT(Half(r.bytes, 84 + 36 + 2 * i), 49u);
        EXPECT_EQ(0u, c1 % 3);
        EXPECT_EQ(0u, c2 % 3);
    }
}

// A rolling grid of n x n cells with every vertex component: normals of
// both z signs, texture coordinates whose integer parts change in runs,
// and two bone groups, so that the reductions lock the seam between them.
MdlShippedGeoset RollingGrid(uint16_t n, bool everything) {
    // Tangents, binormals and the second UV set are left out when everything is false, so both
    // layouts get tested.
    MdlShippedGeoset s;
    for (uint16_t y = 0; y <= n; ++y)
        for (uint16_t x = 0; x <= n; ++x) {
            float z = std::sin(x * 0.7f) * std::cos(y * 0.4f);
            s.positions.insert(s.positions.end(), {float(x), float(y), z});
            float nx = std::sin(x * 1.3f + y) * 0.6f, ny = std::cos(y * 0.9f) * 0.6f;
            // Flips the z sign of every vertex where (x + y) is a multiple of 3.
            float nz = std::sqrt(1 - nx * nx - ny * ny) * ((x + y) % 3 ? 1 : -1);
            s.normals.insert(s.normals.end(), {nx, ny, nz});
            s.tangents.insert(s.tangents.end(), {nz, nx, ny});
            s.binormals.insert(s.binormals.end(), {ny, -nz, nx});
        }
    uint32_t v = uint32_t(s.positions.size() / 3);
    s.texSets = everything ? 2 : 1;
    for (uint32_t set = 0; set < s.texSets; ++set)
        for (uint32_t i = 0; i < v; ++i)
            s.uv.insert(s.uv.end(), {float(i % (n + 1)) * 0.37f - 3, float(i / (n + 1)) * (set ? -0.61f : 0.13f)});
    if (!everything) {
        s.tangents.clear();
        s.binormals.clear();
    }
    s.h0 = everything ? 0x20 | 0x08 | 0x10 : 0;
    for (uint16_t y = 0; y < n; ++y)
        for (uint16_t x = 0; x < n; ++x) {
            uint16_t i = uint16_t(y * (n + 1) + x);
            s.indices.insert(s.indices.end(), {i, uint16_t(i + 1), uint16_t(i + n + 2), i, uint16_t(i + n + 2),
                                               uint16_t(i + n + 1)});
        }
    // The first half of the vertices goes to group 3, the rest to group 7.
    uint16_t half = uint16_t(v / 2);
    s.groupCounts = {half, uint16_t(v - half)};
    s.groupValues = {3, 7};
    s.palette = {1, 2};
    s.records.assign(36, 0x5A);
    return s;
}

// Every byte of a large conversion, reductions included, is held by its
// checksum, taken from a run of the plain conversion.
TEST(MdlDecompGeo, GeosetsConvertToTheSameBytes) {
    // A first target of 0.05 and a second of 2.0 run both reductions on geosets of three sizes and
    // both layouts.
    MdlGeometry g;
    g.flags = kMdlGeoGeosets;
    g.targets[0] = 0.05f;
    g.targets[1] = 2.0f;
    g.geosets.U32(3);
    g.geosets.Add(MdlShippedGeosetBytes(RollingGrid(30, true)));
    g.geosets.Add(MdlShippedGeosetBytes(RollingGrid(17, false)));
    g.geosets.Add(MdlShippedGeosetBytes(RollingGrid(4, true)));
    Result r = Convert(MdlShippedGeometry(g));
    ASSERT_EQ(1, r.ok);
    // Any change to the layout, the reductions or the copied bytes changes these two values.
    EXPECT_EQ(94228u, r.bytes.size());
    EXPECT_EQ(0x8b508a0fu, CrcCompute(0, r.bytes.data(), uint32_t(r.bytes.size())));
}

// The conversion keeps its working arrays from call to call on a thread:
// a call after a larger model, and after one with more vertex components,
// gives the bytes of the same call as a thread's first.
TEST(MdlDecompGeo, WorkingArraysKeptFromCallToCallChangeNoByte) {
    // Each of these geometries sets only the first-level target.
    auto geometry = [](std::initializer_list<MdlShippedGeoset> sets) {
        MdlGeometry g;
        g.flags = kMdlGeoGeosets;
        g.targets[0] = 0.05f;
        g.geosets.U32(uint32_t(sets.size()));
        for (const MdlShippedGeoset& s : sets)
            g.geosets.Add(MdlShippedGeosetBytes(s));
        return MdlShippedGeometry(g);
    };
    const MdlBytes small = geometry({RollingGrid(5, false), RollingGrid(3, true)});
    const MdlBytes large = geometry({RollingGrid(24, true)});
    Result first;
    // Runs on a new thread, so the conversion starts with its working arrays empty.
    std::thread([&] { first = Convert(small); }).join();
    ASSERT_EQ(1, first.ok);
    // Grows this thread's working arrays with a larger, all-component model before the small one
    // runs here.
    ASSERT_EQ(1, Convert(large).ok);
    Result after = Convert(small);
    ASSERT_EQ(1, after.ok);
    EXPECT_EQ(first.bytes, after.bytes);
}

// Every case fits the rule reduced * 10 < full * 9: 89 of 100 gives 890 < 900, while 90 of 100
// gives 900, which is not less.
TEST(MdlDecompGeo, ReducedLevelIsUsedBelowNinetyPercent) {
    static const struct {
        uint32_t reduced, full;
        bool used;
    } kCases[] = {{91, 100, false}, {90, 100, false}, {89, 100, true}, {0, 3, true}, {3, 3, false},
                  {58981, 65535, true}, {58982, 65535, false}, {8, 9, true}, {9, 10, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.reduced << " of " << c.full);
        // At full = 65535, 58981 gives 589810 < 589815 and is used, while 58982 gives 589820 and
        // is not.
        EXPECT_EQ(c.used, ModelDecompLevelUsed(c.reduced, c.full));
    }
}

TEST(MdlDecompGeo, IndexPastTheVerticesFails) {
    // Grid(1) has 4 vertices and the indices 0, 1, 3, 0, 3, 2.
    MdlShippedGeoset s = Grid(1);
    // Index 4 is one past the last vertex, 3.
    s.indices[4] = 4;
    MdlGeometry g;
    g.flags = kMdlGeoGeosets;
    g.targets[0] = 1;
    g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
    MdlTestLog log;
    EXPECT_EQ(0, Convert(MdlShippedGeometry(g)).ok);
    EXPECT_EQ(1, log.Count(L"ModelDecompGeometry(): index 4 past 4 vertices", 2));
}

// Sections that are copied: the records move, their counts go to the header.
TEST(MdlDecompGeo, CopiedSectionsAndTheirCounts) {
    // Every copied section, with marker bytes 0x71 to 0x74 put in the bodies so that a misplaced
    // copy shows up in the memcmp.
    MdlGeometry g;
    g.flags = kMdlGeoLights | kMdlGeoLightAnims | kMdlGeoLightning | kMdlGeoCollision | kMdlGeo0400 |
              kMdlGeoStreaks | kMdlGeoVisibility | kMdlGeoEmitters;
    MdlBytes lights, anims, lightning, collision, s0400, streaks, visibility, emitters;
    lights.Zeros(2 * 28).bytes[3] = 0x71;
    g.lights.U32(2).Add(lights);
    anims.Zeros(8).U32(1).U32(0).U32(2).U32(0).Zeros(7 + 16);  // k1 = 1, k3 = 2
    g.lightAnims.U32(1).Add(anims);
    lightning.Zeros(48 + 2 * 24 + 3 * 16).bytes[1] = 0x72;
    g.lightning.U32(1).U32(2).U32(3).Add(lightning);
    collision.U32(3).U32(1).U16(0).U16(0).U16(0).F32(1).F32(2).F32(3);
    collision.U32(0).U32(0);
    g.collision.U32(2).Add(collision);
    s0400.U32(7).U32(2).U32(1).U16(1).U16(2).Zeros(12);
    g.s0400.U32(1).Add(s0400);
    streaks.Zeros(2 * 16 + 3 * 84).bytes[5] = 0x73;
    g.streaks.U32(2).U32(3).Add(streaks);
    visibility.U32(1).U32(5).U32(9).U32(0);
    g.visibility.U32(2).Add(visibility);
    emitters.Zeros(100).bytes[99] = 0x74;
    g.emitters.U32(100).U32(1).U32(2).U32(3).Add(emitters);
    Result r = Convert(MdlShippedGeometry(g));
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(2, r.bytes[48]);
    EXPECT_EQ(2, r.bytes[49]);
    EXPECT_EQ(3, r.bytes[50]);
    // The four emitter counts 100, 1, 2 and 3 come back as words at 52 to 64.
    EXPECT_EQ(100u, Word(r.bytes, 52));
    EXPECT_EQ(1u, Word(r.bytes, 56));
    EXPECT_EQ(2u, Word(r.bytes, 60));
    EXPECT_EQ(3u, Word(r.bytes, 64));
    // No geosets, so the geoset count word is 0.
    EXPECT_EQ(0u, Word(r.bytes, 68));
    EXPECT_EQ(2u, Word(r.bytes, 72));
    EXPECT_EQ(2u, Half(r.bytes, 76));
    EXPECT_EQ(1u, Half(r.bytes, 78));
    EXPECT_EQ(1u, Half(r.bytes, 80));
    EXPECT_EQ(1u, Half(r.bytes, 82));
    MdlBytes expected;
    // The bodies follow the 84 bytes in this order, with none of the counts written before them.
    expected.Add(lights).Add(anims).Add(lightning).Add(collision).Add(s0400).Add(streaks).Add(visibility).Add(emitters);
    ASSERT_EQ(84 + expected.Size(), r.bytes.size());
    EXPECT_EQ(0, memcmp(expected.bytes.data(), r.bytes.data() + 84, expected.Size()));
}

// The emitters' first count is the byte length of the body after the four counts in every case
// here; only the second and third must be nonzero.
TEST(MdlDecompGeo, SectionCountLimits) {
    static const struct {
        const char* name;
        uint32_t flag;
        std::vector<uint32_t> counts;
        uint32_t bodyBytes;
        int ok;
    } kCases[] = {
        {"4 lights", kMdlGeoLights, {4}, 4 * 28, 1},
        {"5 lights", kMdlGeoLights, {5}, 5 * 28, 0},
        {"255 geosets", kMdlGeoGeosets, {255}, 0, 0},
        {"streaks a = 0", kMdlGeoStreaks, {0, 1}, 84, 0},
        {"streaks a = 33", kMdlGeoStreaks, {33, 1}, 33 * 16 + 84, 0},
        {"streaks a = 32, b = 255", kMdlGeoStreaks, {32, 255}, 32 * 16 + 255 * 84, 1},
        {"streaks b = 0", kMdlGeoStreaks, {1, 0}, 16, 0},
        {"streaks b = 256", kMdlGeoStreaks, {1, 256}, 16 + 256 * 84, 0},
        {"cloth count 0", kMdlGeoCloth, {0, 0}, 0, 0},
        {"lightning a = 0", kMdlGeoLightning, {0, 1, 1}, 40, 0},
        {"lightning c = 0", kMdlGeoLightning, {1, 1, 0}, 72, 0},
        {"emitters p = 0", kMdlGeoEmitters, {4, 0, 1, 0}, 4, 0},
        {"emitters s = 0", kMdlGeoEmitters, {4, 1, 0, 0}, 4, 0},
        {"emitters o = 0", kMdlGeoEmitters, {4, 1, 1, 0}, 4, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlGeometry g;
        g.flags = c.flag;
        MdlBytes body;
        for (uint32_t n : c.counts)
            body.U32(n);
        body.Zeros(c.bodyBytes);
        // Every section gets the same body; the flag set for each case picks the section under
        // test.
        for (MdlBytes* b : {&g.lights, &g.geosets, &g.streaks, &g.cloth, &g.lightning, &g.emitters})
            *b = body;
        MdlTestLog log;
        EXPECT_EQ(c.ok, Convert(MdlShippedGeometry(g)).ok);
    }
}

// A chunk with every section: each shorter length fails, wherever the cut
// falls (inside a count, a fixed piece or a counted array).
TEST(MdlDecompGeo, EveryTruncationFails) {
    // Every section is flagged, with the smallest counts that pass, so every kind of field can be
    // cut.
    MdlGeometry g;
    g.flags = kMdlGeoLights | kMdlGeoLightAnims | kMdlGeoLightning | kMdlGeoGeosets | kMdlGeoCollision |
              kMdlGeo0400 | kMdlGeoStreaks | kMdlGeoVisibility | kMdlGeoEmitters | kMdlGeoCloth;
    g.slotFlag = 1;
    g.materialsA = {{0, 0, 0, 0, 1}};
    g.stagesA = {{0, 0, 0, 0, 0, 0}};
    g.materialsB = {{0, 0, 0, 1, 1, 1}};
    g.stagesB = {{0, 0, 0}};
    g.bindings = {{1, 2, "name"}};
    g.constants = {{3, 4}};
    g.lights.U32(1).Zeros(28);
    g.lightAnims.U32(1).Zeros(8).U32(1).U32(1).U32(1).U32(1).Zeros(31);
    MdlClothPiece piece;
    piece.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    piece.indices = {0, 1, 2};
    piece.locked = 2;
    piece.values = {5, 6};
    piece.weights = {{2, 255}};
    g.cloth = MdlShippedClothSection({piece});
    g.lightning.U32(1).U32(1).U32(1).Zeros(88);
    MdlShippedGeoset s = Grid(1);
    s.texSets = 1;
    s.uv = {0, 0, 1, 0, 0, 1, 1, 1};
    s.palette = {1};
    s.records.assign(12, 1);
    g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
    g.collision.U32(1).U32(3).U32(3).Zeros(6 + 36);
    g.s0400.U32(1).U32(0).U32(1).U32(1).Zeros(14);
    g.streaks.U32(1).U32(1).Zeros(100);
    g.visibility.U32(1).U32(1).Zeros(8);
    g.emitters.U32(8).U32(1).U32(1).U32(0).Zeros(8);
    MdlBytes chunk = MdlShippedGeometry(g);
    // The whole chunk converts, so each failure below comes from the cut alone.
    ASSERT_EQ(1, Convert(chunk).ok);
    MdlTestLog log;
    // Lengths below 48 are covered by TinyAndShortChunks.
    for (uint32_t size = 48; size < chunk.Size(); ++size) {
        SCOPED_TRACE(size);
        MdlBytes cut;
        cut.Raw(chunk.bytes.data(), size);
        EXPECT_EQ(0, Convert(cut).ok);
    }
}

}  // namespace
