/*
 * Exercises the zones chunk in its two byte forms: ZnImport reads the working (bloated) form into
 * a ZnZones, and ZnBloat turns the shipped (stripped) form into the working form. ZnBloat appends
 * to an output array and returns 1 on success or 0 on failure. Chunks are built with the ZnTest
 * helpers, so the tests compare byte layouts, counts and log lines against hand-worked offsets.
 * Every ZnZones an import returns is freed with ZnDestroy. The later tests cover refusal of short,
 * mis-tagged and corrupt input, the map's chunk-kind table and the global range factor.
 */
#include "LogWatch.h"
#include "Map.h"
#include "MapLocal.h"
#include "Zn.h"
#include "ZnChunkWriter.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Map rectangle shared by every import and bloat; 24576 units make 128 of the 192-unit raster
// cells along each side.
static const float kRect[4] = {0, 0, 24576, 24576};

// Positional fields follow ZnTestEntry's order. Only spacing, variation and the model count vary
// between tests, and the corrupt-field cases below overwrite variation and noise by name.
static ZnTestEntry Entry(uint32_t models, float spacing = 40, float variation = 0.2f) {
    return {1, spacing, 10, 0.5f, variation, 2, models};
}

// Gives the k-th of an entry's n models the weight (k + 1) / n and the flags 0x10 × k, so n = 2
// gives weights 0.5 and 1.0 and flags 0 and 0x10. Weights and flags are flat across all entries,
// in entry order.
static ZnTestDef Def(uint32_t id, std::vector<ZnTestEntry> entries, const wchar_t* name = L"") {
    ZnTestDef d{id, name, std::move(entries), {}, {}};
    for (const auto& e : d.entries) {
        for (uint32_t k = 0; k < e.models; ++k) {
            d.weights.push_back(float(k + 1) / float(e.models));
            d.flags.push_back(0x10 * k);
        }
    }
    return d;
}

// Tests pass altitude when building the working form and code when building the shipped form,
// where ZnBloat derives the float from the code. The default code 32768 gives altitude 0, and the
// five raster fields start at zero.
static ZnTestZone Zone(uint32_t def, uint32_t vertices, float altitude = 0, uint16_t code = 32768) {
    ZnTestZone z{def, 7, code, altitude, ZnTestPolygon(vertices), {0, 0, 0, 0, 0}};
    return z;
}

// Returns null on refused input; names is a run of NUL-separated names closed by an empty one, as
// the literals below spell out.
static ZnZones* Import(const std::vector<uint8_t>& bytes, const wchar_t* names = nullptr) {
    return ZnImport(kRect, 0, uint32_t(bytes.size()), bytes.data(), names);
}

// The 64 is the output array's starting capacity. ZnBloat appends to it, its 1 or 0 result goes to
// *result, and the bytes are copied out either way.
static std::vector<uint8_t> Bloat(const std::vector<uint8_t>& stripped, uint32_t* result) {
    Array<uint8_t> out{64};
    *result = ZnBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Reads four bytes at any byte offset through memcpy, so offsets need not be 4-aligned; the value
// is in host byte order.
static uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(ZnData, EmptyChunkImportsToEmptyZones) {
    ZnZones* zones = Import(ZnTestBloated({}));
    ASSERT_TRUE(zones);
    EXPECT_EQ(0u, zones->definitions.count);
    EXPECT_EQ(0u, zones->zones.Count());
    EXPECT_EQ(0u, zones->models.groundCount);
    ZnDestroy(zones);
}

// Pins the complete working form: the header, then tags 1, 2 and 3 each with a size and a zero
// count, then empty tags 4 and 255. N is a single byte, which is why tag 2's size is 1.
TEST(ZnData, EmptyChunkBloatsToEveryWorkingSubChunk) {
    uint32_t ok = 0;
    const std::vector<uint8_t> out = Bloat(ZnTestStripped({}), &ok);
    ASSERT_EQ(1u, ok);
    ZnBytes want;
    want.Put(uint32_t(0x59220320));
    want.Put(uint32_t(10));
    want.Put(uint8_t(1)), want.Put(uint32_t(4)), want.Put(uint32_t(0));  // D = 0
    want.Put(uint8_t(2)), want.Put(uint32_t(1)), want.Put(uint8_t(0));   // N = 0
    want.Put(uint8_t(3)), want.Put(uint32_t(4)), want.Put(uint32_t(0));  // Z = 0
    want.Put(uint8_t(4)), want.Put(uint32_t(0));
    want.Put(uint8_t(255)), want.Put(uint32_t(0));
    EXPECT_EQ(want.b, out);
    // And the working form it wrote reads back.
    ZnZones* zones = Import(out);
    ASSERT_TRUE(zones);
    ZnDestroy(zones);
}

// A 100-vertex zone is kept and a 101-vertex one is dropped with one log line. The kept zones pack
// together, so the 3-vertex zone becomes index 1 and its xy pairs start at 2 × firstVertex in the
// shared vertex array.
TEST(ZnData, ZoneOfMoreThanHundredVerticesIsSkipped) {
    ZnTestChunk c;
    c.zones = {Zone(0, 100, 5), Zone(0, 101, 6), Zone(0, 3, 7)};
    LogWatch log;
    ZnZones* zones = Import(ZnTestBloated(c));
    ASSERT_TRUE(zones);
    ASSERT_EQ(2u, zones->zones.Count());
    EXPECT_EQ(100u, zones->zones[0].vertexCount);
    EXPECT_EQ(5.0f, zones->zones[0].altitude);
    EXPECT_EQ(3u, zones->zones[1].vertexCount);
    EXPECT_EQ(7.0f, zones->zones[1].altitude);
    const float* xy = zones->vertices.Data() + 2 * zones->zones[1].firstVertex;
    EXPECT_EQ(c.zones[2].xy, std::vector<float>(xy, xy + 6));
    EXPECT_EQ(1, log.Count(L"Zone vertex count exceeded 100"));
    ZnDestroy(zones);
}

TEST(ZnData, AltitudeCodesBloatAndImportRounds) {
    // Figures from MakeZnCases.py.
    static const struct {
        uint16_t code;
        float bloated;
        float imported;
    } kCases[] = {{0, -25000.0f, -25000.0f}, {32768, 0.0f, 0.0f}, {65535, 24999.23828125f, 24999.0f}};
    ZnTestChunk c;
    for (const auto& k : kCases)
        c.zones.push_back(Zone(0, 4, 0, k.code));
    uint32_t ok = 0;
    const std::vector<uint8_t> out = Bloat(ZnTestStripped(c), &ok);
    ASSERT_EQ(1u, ok);
    ZnZones* zones = Import(out);
    ASSERT_TRUE(zones);
    ASSERT_EQ(3u, zones->zones.Count());
    // The tag-3 records start after the header (8), tag 1 (9), tag 2 (6),
    // tag 3's header (5) and Z (4).
    size_t at = 8 + 9 + 6 + 5 + 4;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kCases[i].code);
        float stored;
        // Altitude sits 5 bytes into each record, and each 4-vertex record takes 33 + 8 × 4 = 65
        // bytes, which the loop steps over.
        std::memcpy(&stored, out.data() + at + 5, 4);
        EXPECT_FLOAT_EQ(kCases[i].bloated, stored);
        EXPECT_EQ(kCases[i].imported, zones->zones[i].altitude);
        at += 33 + 8 * 4;
    }
    ZnDestroy(zones);
}

TEST(ZnData, GroundListKeepsOneRecordPerModelAndSizesByCode) {
    ZnTestChunk c;
    c.defs = {Def(0, {Entry(5, 5)})};
    // Index 0 is listed twice, with codes 0 and 9. Only its first code counts, so g0 is 8 × 8, and
    // the five distinct indices give five ground models numbered 1 to 5.
    c.ground = {0, 1, 0, 2, 3, 4};
    c.groundCodes = {0, 1, 9, 2, 3, 15};
    ZnZones* zones = Import(ZnTestBloated(c), L"g0\0g1\0g2\0g3\0g4\0");
    ASSERT_TRUE(zones);
    EXPECT_EQ(5u, zones->models.groundCount);
    // Code c: 8 x 2^((c + 1) / 2) by 8 x 2^(c / 2); the first naming holds.
    static const struct {
        const wchar_t* name;
        uint32_t number, width, height;
    } kCases[] = {{L"g0", 1, 8, 8}, {L"g1", 2, 16, 8}, {L"g2", 3, 16, 16}, {L"g3", 4, 32, 16}, {L"g4", 5, 2048, 1024}};
    // For code 15 the formula gives 8 × 2^8 = 2048 by 8 × 2^7 = 1024, halving with integer
    // division in both exponents.
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.number);
        const ZnGroundModel* m = ZnGroundModelFind(&zones->models, k.name);
        ASSERT_TRUE(m);
        EXPECT_EQ(k.number, m->number);
        EXPECT_EQ(k.width, m->width);
        EXPECT_EQ(k.height, m->height);
    }
    ZnDestroy(zones);
}

TEST(ZnData, DefinitionNamesStayInTheShippedForm) {
    ZnTestChunk c;
    // These definitions carry names, but the working form omits them, so after import they are
    // found by id only and their name is null.
    c.defs = {Def(3, {Entry(2)}, L"Meadow"), Def(0, {Entry(1), Entry(1, 80)}, L"Rocks")};
    uint32_t ok = 0;
    const std::vector<uint8_t> out = Bloat(ZnTestStripped(c), &ok);
    ASSERT_EQ(1u, ok);
    // Tag 1 of the working form is exactly the definitions without names.
    ZnBytes want;
    want.Put(uint8_t(1));
    const size_t at = want.b.size();
    want.Put(uint32_t(0));
    want.Put(uint32_t(2));
    for (const auto& d : c.defs) {
        want.Put(d.id);
        ZnTestPutDefBody(&want, d);
    }
    const uint32_t size = uint32_t(want.b.size() - at - 4);
    std::memcpy(want.b.data() + at, &size, 4);
    ASSERT_GE(out.size(), 8 + want.b.size());
    // The working form's tag 1 starts right after the 8-byte header.
    EXPECT_EQ(want.b, std::vector<uint8_t>(out.begin() + 8, out.begin() + 8 + long(want.b.size())));
    // The four model names cover Meadow's two models and one for each of Rocks' two entries.
    ZnZones* zones = Import(out, L"a\0b\0c\0d\0");
    ASSERT_TRUE(zones);
    EXPECT_EQ(2u, zones->definitions.count);
    EXPECT_FALSE(ZnDefFind(&zones->definitions, L"Meadow"));
    ASSERT_TRUE(ZnDefGet(&zones->definitions, 3));
    EXPECT_EQ(nullptr, ZnDefGet(&zones->definitions, 3)->name);
    ZnDestroy(zones);
}

TEST(ZnData, ModelNamesComeInOrderFromTheDependencyList) {
    ZnTestChunk c;
    c.defs = {Def(1, {Entry(1), Entry(2, 80)}), Def(2, {Entry(1, 200)})};
    // Names are handed out in definition, then entry, then model order: definition 1 takes a, b
    // and c, and definition 2 takes d. Its spacing of 200 puts that entry at level 4.
    ZnZones* zones = Import(ZnTestBloated(c), L"a.mdl\0b.mdl\0c.mdl\0d.mdl\0");
    ASSERT_TRUE(zones);
    const ZnDefinition* one = ZnDefGet(&zones->definitions, 1);
    const ZnDefinition* two = ZnDefGet(&zones->definitions, 2);
    ASSERT_TRUE(one && two);
    ASSERT_EQ(2u, one->entryCount);
    EXPECT_STREQ(L"a.mdl", one->entries[0].names[0]);
    EXPECT_STREQ(L"b.mdl", one->entries[1].names[0]);
    EXPECT_STREQ(L"c.mdl", one->entries[1].names[1]);
    EXPECT_EQ(0x10u, one->entries[1].modelFlags[1]);
    EXPECT_FLOAT_EQ(1.0f, one->entries[1].weights[1]);
    EXPECT_STREQ(L"d.mdl", two->entries[0].names[0]);
    EXPECT_EQ(4u, two->entries[0].level);
    ZnDestroy(zones);
}

TEST(ZnData, DefinitionReachingTheEndFailsTheBloat) {
    ZnTestChunk c;
    c.defs = {Def(1, {Entry(1)})};
    std::vector<uint8_t> stripped = ZnTestStripped(c);
    // E of the only definition (after header 5, tag 1 header 5, D 4, id 4
    // and the empty name 2) grows so that its arrays reach the end.
    const size_t eAt = 5 + 5 + 4 + 4 + 2;
    // Confirms that the offset lands on E, which a single Entry sets to 1.
    ASSERT_EQ(1u, U32At(stripped, eAt));
    // Each E, from merely too large up to the largest 32-bit value, must make ZnBloat return 0 and
    // leave the output holding only the one byte it had before.
    for (uint32_t e : {1000u, 0x20000000u, 0xffffffffu}) {
        SCOPED_TRACE(e);
        std::memcpy(stripped.data() + eAt, &e, 4);
        Array<uint8_t> out{16};
        out.Add(0xaa);
        EXPECT_EQ(0u, ZnBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), &out));
        EXPECT_EQ(1u, out.Count());
    }
}

TEST(ZnData, ZonesSubChunkSizeCoversTheRecords) {
    ZnTestChunk c;
    c.zones = {Zone(0, 3), Zone(0, 5)};
    c.zones[1].xy = ZnTestPolygon(5, 3000, 2000, 500);
    uint32_t ok = 0;
    const std::vector<uint8_t> out = Bloat(ZnTestStripped(c), &ok);
    ASSERT_EQ(1u, ok);
    // Tag 3 begins after the 8-byte header, the 9 bytes of empty tag 1 and the 6 bytes of empty
    // tag 2.
    const size_t tag3 = 8 + 9 + 6;
    ASSERT_EQ(3u, out[tag3]);
    const uint32_t size = U32At(out, tag3 + 1);
    // The size counts Z, plus 33 fixed bytes and 8 per vertex for each record: 4 + 57 + 73 = 134.
    // Tag 4 must follow right after.
    EXPECT_EQ(4u + (33 + 8 * 3) + (33 + 8 * 5), size);
    EXPECT_EQ(2u, U32At(out, tag3 + 5));
    EXPECT_EQ(4u, out[tag3 + 5 + size]);
    // Raster bounds: the outline's box in 192-unit cells, x widened to a
    // multiple of 4 (worked by hand from the polygons, checked in Python);
    // the second zone's raster follows the first's 4 bytes.
    const size_t r0 = tag3 + 5 + 4 + 13 + 8 * 3;
    const auto bounds = [&out](size_t at) {
        return std::vector<uint32_t>{U32At(out, at + 4), U32At(out, at + 8), U32At(out, at + 12), U32At(out, at + 16)};
    };
    EXPECT_EQ(0u, U32At(out, r0));
    EXPECT_EQ((std::vector<uint32_t>{4, 3, 8, 7}), bounds(r0));
    const size_t r1 = r0 + 20 + 13 + 8 * 5;
    // Raster offsets are byte positions in tag 4, at four cells per byte. The first zone's 4 × 4
    // cells fill 4 bytes, so the second starts at 4. Its 8 × 6 = 48 cells add 12 more, giving tag
    // 4 its size of 16.
    EXPECT_EQ(4u, U32At(out, r1));
    EXPECT_EQ((std::vector<uint32_t>{13, 7, 21, 13}), bounds(r1));
    EXPECT_EQ(16u, U32At(out, tag3 + 5 + size + 1));
    ZnZones* zones = Import(out);
    ASSERT_TRUE(zones);
    EXPECT_EQ(2u, zones->zones.Count());
    ZnDestroy(zones);
}

TEST(ZnData, ZoneOfFewerThanThreeVerticesIsDropped) {
    ZnTestChunk c;
    c.zones = {Zone(0, 2), Zone(0, 4)};
    LogWatch log;
    uint32_t ok = 0;
    const std::vector<uint8_t> out = Bloat(ZnTestStripped(c), &ok);
    ASSERT_EQ(1u, ok);
    const size_t tag3 = 8 + 9 + 6;
    // Only the 4-vertex zone remains: size 4 + 33 + 32 = 69 and a count of 1.
    EXPECT_EQ(4u + 33 + 8 * 4, U32At(out, tag3 + 1));
    EXPECT_EQ(1u, U32At(out, tag3 + 5));
    EXPECT_EQ(1, log.Count(L"fewer than 3"));
    // The import skips such a record as well.
    ZnZones* zones = Import(ZnTestBloated(c));
    ASSERT_TRUE(zones);
    ASSERT_EQ(1u, zones->zones.Count());
    EXPECT_EQ(4u, zones->zones[0].vertexCount);
    // The import logs its own line, so the count reaches 2.
    EXPECT_EQ(2, log.Count(L"fewer than 3"));
    ZnDestroy(zones);
}

TEST(ZnData, ZonesHoldTheirDefinition) {
    ZnTestChunk c;
    c.defs = {Def(4, {Entry(1)})};
    c.zones = {Zone(4, 3), Zone(4, 3), Zone(0, 3)};
    ZnZones* zones = Import(ZnTestBloated(c), L"m\0");
    ASSERT_TRUE(zones);
    const ZnDefinition* def = ZnDefGet(&zones->definitions, 4);
    ASSERT_TRUE(def);
    // The two zones naming definition 4 add two references. Definition 0 means the zone has none,
    // unlike an unknown id such as 9, which the corrupt-field test shows failing the import.
    EXPECT_EQ(2u, def->references);
    EXPECT_EQ(def, zones->zones[0].definition);
    EXPECT_EQ(nullptr, zones->zones[2].definition);
    ZnDestroy(zones);
}

// A valid working chunk with every sub-chunk filled.
static ZnTestChunk Full() {
    ZnTestChunk c;
    // Two models, so the name lists the tests pass hold exactly two names.
    c.defs = {Def(2, {Entry(2, 5)})};
    c.ground = {0, 1};
    c.groundCodes = {3, 4};
    c.zones = {Zone(2, 4)};
    // Raster bounds of 4 by 2 cells need 2 bytes at four cells per byte, which c.raster supplies.
    // Raising the second bound to 3 is the corrupt case of a raster past its bytes.
    c.zones[0].raster[3] = 4;
    c.zones[0].raster[4] = 2;
    c.raster = {0xff, 0x55};
    return c;
}

TEST(ZnData, EveryShortChunkIsRefused) {
    const std::vector<uint8_t> full = ZnTestBloated(Full());
    ZnZones* whole = Import(full, L"a\0b\0");
    ASSERT_TRUE(whole);
    EXPECT_EQ(1u, whole->zones.Count());
    EXPECT_EQ(2u, whole->raster.Count());
    ZnDestroy(whole);
    // Every strict prefix of a valid chunk, down to empty, must be refused by both the import and
    // the bloat.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        EXPECT_EQ(nullptr, Import(cut, L"a\0b\0"));
    }
    ZnTestChunk s = Full();
    const std::vector<uint8_t> stripped = ZnTestStripped(s);
    uint32_t ok = 0;
    Bloat(stripped, &ok);
    EXPECT_EQ(1u, ok);
    for (size_t n = 0; n < stripped.size(); ++n) {
        SCOPED_TRACE(n);
        Bloat(std::vector<uint8_t>(stripped.begin(), stripped.begin() + long(n)), &ok);
        EXPECT_EQ(0u, ok);
    }
}

TEST(ZnData, WrongHeaderOrTagIsRefused) {
    const std::vector<uint8_t> bloated = ZnTestBloated(Full());
    const std::vector<uint8_t> stripped = ZnTestStripped(Full());
    static const struct {
        const char* what;
        size_t at;  // in the working form; the shipped form's tag 1 sits 3 bytes earlier
        uint8_t value;
    } kCases[] = {{"signature", 0, 0x21}, {"version", 4, 9}, {"tag 1", 8, 2}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> b = bloated, s = stripped;
        b[k.at] = k.value;
        s[k.at < 8 ? k.at : k.at - 3] = k.value;
        LogWatch log;
        EXPECT_EQ(nullptr, Import(b, L"a\0b\0"));
        uint32_t ok = 1;
        Bloat(s, &ok);
        EXPECT_EQ(0u, ok);
        // Each refusal logs exactly one line naming the function that refused.
        EXPECT_EQ(1, log.Count(L"ZnImport()"));
        EXPECT_EQ(1, log.Count(L"ZnBloat()"));
    }
    // Sub-chunks out of order: the ground list and the zones swapped.
    ZnTestChunk c = Full();
    std::vector<uint8_t> b = ZnTestBloated(c);
    // Offset of tag 2: the header, tag 1's header and count, then the bytes of Full()'s one
    // definition. Writing 3 there puts the zones tag where the ground list belongs.
    const size_t tag2 = 8 + 5 + 4 + 12 + 25 + 16;
    ASSERT_EQ(2u, b[tag2]);
    b[tag2] = 3;
    EXPECT_EQ(nullptr, Import(b, L"a\0b\0"));
}

TEST(ZnData, CorruptFieldsFailTheImport) {
    // Fields our own code would assert on, coming from a file instead.
    static const struct {
        const char* what;
        void (*spoil)(ZnTestChunk* c);
    } kCases[] = {
        {"ground index past the names", [](ZnTestChunk* c) { c->ground[1] = 2; }},
        {"definition id in use", [](ZnTestChunk* c) { c->defs.push_back(Def(2, {Entry(0)})); }},
        {"scale variation 0.6", [](ZnTestChunk* c) { c->defs[0].entries[0].variation = 0.6f; }},
        {"scale variation -0.1", [](ZnTestChunk* c) { c->defs[0].entries[0].variation = -0.1f; }},
        {"zone of no definition", [](ZnTestChunk* c) { c->zones[0].definition = 9; }},
        {"more models than names", [](ZnTestChunk* c) { c->defs[0] = Def(2, {Entry(3)}); }},
        {"raster past its bytes", [](ZnTestChunk* c) { c->zones[0].raster[4] = 3; }},
        {"noise kind 5", [](ZnTestChunk* c) { c->defs[0].entries[0].noise = 5; }},
        {"an entry of 257 models", [](ZnTestChunk* c) { c->defs[0] = Def(2, {Entry(257)}); }},
    };
    // Each case starts from a fresh Full(), spoils one field and must make the import return null
    // with one log line. Full() supplies two names, so Entry(3) asks for one more than exist.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        ZnTestChunk c = Full();
        k.spoil(&c);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(ZnTestBloated(c), L"a\0b\0"));
        EXPECT_EQ(1, log.Count(L"ZnImport()"));
    }
}

TEST(ZnData, KindRowReadsTheChunkIntoTheMap) {
    // The zones row of the map's chunk-kind table must supply all four operations.
    const MapChunkKindOps* ops = MapGetKindOps(kMapKindZones);
    ASSERT_TRUE(ops->create && ops->destroy && ops->import && ops->bloat);
    const std::vector<uint8_t> bytes = ZnTestBloated(Full());
    MapRecord map;
    for (int i = 0; i < 4; ++i)
        map.params.rect[i] = kRect[i];
    // The import takes the rect from map.params and leaves its result in map.zones; destroy clears
    // that pointer.
    ASSERT_EQ(1u, ops->import(kMapFormBloated, L"t.map", 0, 0, uint32_t(bytes.size()), bytes.data(), L"a\0b\0",
                              nullptr, &map));
    ASSERT_TRUE(map.zones);
    EXPECT_EQ(1u, map.zones->zones.Count());
    EXPECT_EQ(24576.0f, map.zones->rect[2]);
    ops->destroy(kMapFormBloated, &map);
    EXPECT_EQ(nullptr, map.zones);
    std::vector<uint8_t> bad = bytes;
    // Flipping a signature bit makes the import return 0 and leave map.zones null.
    bad[0] ^= 1;
    EXPECT_EQ(0u, ops->import(kMapFormBloated, L"t.map", 0, 0, uint32_t(bad.size()), bad.data(), L"a\0b\0",
                              nullptr, &map));
    EXPECT_EQ(nullptr, map.zones);
}

TEST(ZnData, DetailOptionSetsTheRangeFactor) {
    // The high-detail preference doubles the global range factor. A ZnZones copies the factor when
    // created, so turning the preference off leaves its copy at 2.
    MapSetPreference(kMapPrefHighDetail, 1);
    EXPECT_EQ(2u, ZnGetRangeFactor());
    ZnZones* zones = ZnCreate(kRect, 0);
    EXPECT_EQ(2u, zones->rangeFactor);
    MapSetPreference(kMapPrefHighDetail, 0);
    EXPECT_EQ(1u, ZnGetRangeFactor());
    EXPECT_EQ(2u, zones->rangeFactor);  // a built map keeps its own
    ZnDestroy(zones);
    // Setting 0 makes the factor read back as 1, leaving the global state as the other tests
    // expect.
    ZnSetRangeFactor(0);
    EXPECT_EQ(1u, ZnGetRangeFactor());
}
