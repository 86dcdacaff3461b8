/*
 * Reads hand-built geometry chunks with ModelReadGeometry and checks the ModelGeometry produced.
 * The checks cover header words and flags, and the translation of material sort orders, stage ops,
 * stage flags and texture slots. They also cover the limits on material, geoset, collision, light,
 * lightning and emitter records, and the error code of every truncation. MdlWorkingGeometry holds
 * the shipped section contents plus the counts written ahead of them, and Chunk turns it into
 * bytes. The Read helper presets the texture name count that references are checked against, reads
 * on construction, and destroys the geometry at scope exit. The material and light failure tests
 * also expect one log line beginning ModelReadGeometry().
 */
#include "MdlFileWriter.h"
#include "MdlLoad.h"
#include "MdlTestLog.h"
#include "GrMatConst.h"
#include <gtest/gtest.h>

namespace {

struct Read {
    ModelGeometry g;
    int code;
    // Texture references must be below this count: a reference of 4 against the default 4 is
    // refused unless stage flag 0x0010 is set.
    Read(const MdlBytes& chunk, uint32_t textures = 4) {
        g.textures.count = textures;
        code = ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size());
    }
    ~Read() {
        g.textures.count = 0;
        ModelGeometryDestroy(&g);
    }
};

MdlBytes Chunk(const MdlWorkingGeometry& w) { return MdlWorkingGeometryBytes(w); }

// An empty working geometry is exactly an 84-byte header.
TEST(MdlLoadGeo, ShortHeaderIsCode3) {
    MdlWorkingGeometry w;
    MdlBytes chunk = Chunk(w);
    ASSERT_EQ(84u, chunk.Size());
    MdlTestLog log;
    EXPECT_EQ(0, Read(chunk).code);
    chunk.bytes.pop_back();
    // Eighty-three bytes cannot hold the header.
    EXPECT_EQ(3, Read(chunk).code);
    // An 85-byte chunk, one more than the empty chunk, is refused with code 4 rather than 3.
    chunk.U8(0).U8(0);
    EXPECT_EQ(4, Read(chunk).code);
}

TEST(MdlLoadGeo, HeaderWordsAndFlags) {
    static const struct {
        uint32_t word, flags;
    } kCases[] = {{0x1000, 0x20}, {0x10000, 0x08}, {0x8000, 0x04}, {0x19000, 0x2C}, {0x0FFF, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        MdlWorkingGeometry w;
        w.shipped.flagWord = c.word;
        w.shipped.word12 = 12;
        w.shipped.word16 = 16;
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.flags, r.g.flags);
        EXPECT_EQ(c.word, r.g.flagWord);
        EXPECT_EQ(12u, r.g.instanceWords[0]);
        EXPECT_EQ(16u, r.g.instanceWords[1]);
    }
}

// One material of one stage per case: the translations of the tables.
TEST(MdlLoadGeo, MaterialTranslationTables) {
    static const struct {
        uint32_t in, out;
    } kSort[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {7, 5}, {8, 11}, {9, 11}, {10, 15},
                 {11, 0}, {127, 0}, {0x88, 11}};
    for (const auto& c : kSort) {
        SCOPED_TRACE(testing::Message() << "sort " << c.in);
        MdlWorkingGeometry w;
        w.shipped.materialsA = {{0, uint8_t(c.in), 0, 0, 0}};
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.out, r.g.materialsA[0].sortOrder);
    }
    static const struct {
        uint32_t in, out;
    } kOps[] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 7}, {5, 8}, {6, 13}, {7, 14}, {8, 1}, {9, 2}, {10, 9}, {11, 10},
                {12, 6}, {13, 0}, {255, 0}};
    for (const auto& c : kOps) {
        SCOPED_TRACE(testing::Message() << "op " << c.in);
        MdlWorkingGeometry w;
        // One stage for the one material, so the stage's op is read.
        w.shipped.materialsA = {{0, 0, 0, 0, 1}};
        w.shipped.stagesA = {{0, 0, 0, uint8_t(c.in), 0, 0}};
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.out, r.g.stagesA.op[0]);
    }
    // Material flags byte: render flags and second word.
    static const struct {
        uint32_t in, render, second;
    } kFlags[] = {{0x00, 0, 0},       {0x01, 128, 0},   {0x02, 0x20000, 2},          {0x04, 0x80000, 0},
                  {0x06, 0xE0000, 2}, {0x08, 64, 0},    {0x09, 192, 0},              {0x30, 0, 0x0c},
                  {0x10, 0, 0x04},    {0x20, 0, 0x08},  {0x0F, 0xE0000 | 192, 0x02}, {0x3E, 0xE0000 | 64, 0x0e}};
    for (const auto& c : kFlags) {
        SCOPED_TRACE(testing::Message() << "flags " << c.in);
        MdlWorkingGeometry w;
        w.shipped.materialsA = {{uint8_t(c.in), 0, 0, 0, 0}};
        w.shipped.materialsB = {{uint8_t(c.in), 0, 0, 0, 0, 0}};
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.render, r.g.materialsA[0].renderFlags);
        EXPECT_EQ(c.second, r.g.materialsA[0].second);
        EXPECT_EQ(c.render, r.g.materialsB[0].renderFlags);
        EXPECT_EQ(c.second | 0x01, r.g.materialsB[0].second);  // every section B material
    }
}

TEST(MdlLoadGeo, StageFlagTranslation) {
    static const struct {
        uint32_t in, out;
    } kCases[] = {
        {0x0001, 0},  // a blend bit alone: nothing left of the 0x08-0x40 group, so both go
        {0x0003, 0},  // both blend bits clear each other, then nothing is left
        {0x0005, 0x09}, {0x0009, 0x21}, {0x0801, 0x11}, {0x1002, 0x42}, {0x000D, 0},
        {0x1801, 0}, {0x0004, 0}, {0x0020, 0x40000}, {0x0040, 0x800}, {0x0080, 0x80}, {0x0100, 0x100},
        {0x0200, 0x200}, {0x0400, 0x400}, {0x2000, 0x4000}, {0x4000, 0x8000}, {0x0010, 0x200000}, {0x8000, 0x20000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in);
        MdlWorkingGeometry w;
        w.shipped.materialsA = {{0, 0, 0, 0, 1}};
        w.shipped.stagesA = {{uint16_t(c.in), 0, 0, 0, 0, 0}};
        // Each section B material owns one stage, here at field 3.
        w.shipped.materialsB = {{0, 0, 0, 1, 0, 0}};
        w.shipped.stagesB = {{uint16_t(c.in), 0, 0}};
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.out, r.g.stagesA.flags[0]);
        // Section B reads the low byte only.
        uint32_t low = 0;
        // The expected section B result is the section A result for the input's low byte, found
        // among the cases. A zero low byte gives 0.
        for (const auto& d : kCases)
            if (d.in == (c.in & 0xFF))
                low = d.out;
        if (c.in & 0xFF)
            EXPECT_EQ(low, r.g.stagesB[0].flags);
        else
            EXPECT_EQ(0u, r.g.stagesB[0].flags);
        // A material whose stage keeps 0x20 or 0x40 gets 0x01.
        EXPECT_EQ((c.out & 0x60) ? 1u : 0u, r.g.materialsA[0].second & 0x01);
    }
}

TEST(MdlLoadGeo, TextureSlots) {
    static const struct {
        uint8_t slotFlag, slot, texRef;
        uint32_t out;
    } kCases[] = {
        {1, 0, 0, 6}, {1, 1, 0, 0}, {1, 2, 0, 1}, {1, 3, 0, 2}, {1, 4, 0, 3}, {1, 5, 0x80, 4}, {1, 6, 0, 5},
        {1, 5, 0, 6},       // slot 5 of a plain texture
        {1, 0x22, 0, 0x21}, // bit 5 kept
        {1, 7, 0, 6},       {1, 31, 0, 6}, {0, 3, 0, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.slotFlag) << " " << int(c.slot) << " " << int(c.texRef));
        MdlWorkingGeometry w;
        w.shipped.slotFlag = c.slotFlag;
        w.shipped.materialsA = {{0, 0, 0, 0, 1}};
        w.shipped.stagesA = {{0x10, 0, 0, 0, c.texRef, c.slot}};
        w.shipped.materialsB = {{0, 0, 0, 1, 0, 0}};
        w.shipped.stagesB = {{0, c.texRef, c.slot}};
        Read r(Chunk(w));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.out, r.g.stagesA.slot[0]);
        EXPECT_EQ(c.out, r.g.stagesB[0].slot);
    }
}

// Every bad material section gives code 11, and every failure logs one line.
TEST(MdlLoadGeo, MaterialSectionFailures) {
    static const struct {
        const char* name;
        void (*make)(MdlGeometry*);
        int code;
    } kCases[] = {
        {"stage counts add up to e - 1",
         [](MdlGeometry* g) {
             g->materialsA = {{0, 0, 0, 0, 1}};
             // The material claims one stage while two are written: stage counts must add up to
             // exactly the stages present.
             g->stagesA = {{}, {}};
         },
         11},
        {"stage counts past e", [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 2}}, g->stagesA = {{}}; }, 11},
        {"texture reference equal to the name count",
         [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0, 0, 0, 0, 4, 0}}; }, 11},
        {"... with stage flag 0x0010",
         [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0x10, 0, 0, 0, 4, 0}}; }, 0},
        {"texture reference below the name count, cube bit set",
         [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0, 0, 0, 0, 0x83, 0}}; }, 0},
        {"uv set -4", [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0, -4, 0, 0, 0, 0}}; }, 11},
        {"generated coordinates with a stage value",
         [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0, -1, 5, 0, 0, 0}}; }, 11},
        {"... with flag 0x800 (0x0040 in the file)",
         [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 0, 1}}, g->stagesA = {{0x40, -3, 5, 0, 0, 0}}; }, 0},
        {"special blend 3", [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 3, 0}}; }, 11},
        {"special blend 2", [](MdlGeometry* g) { g->materialsA = {{0, 0, 0, 2, 0}}; }, 0},
        {"16 stages",
         [](MdlGeometry* g) {
             // Fifteen stages is the most one material may own.
             g->materialsA = {{0, 0, 0, 0, 16}};
             g->stagesA.resize(16);
         },
         11},
        {"15 stages",
         [](MdlGeometry* g) {
             g->materialsA = {{0, 0, 0, 0, 15}};
             g->stagesA.resize(15);
         },
         0},
        {"bindings add up to n + 1",
         [](MdlGeometry* g) { g->materialsB = {{0, 0, 0, 0, 2, 0}}, g->bindings = {{1, 2, "a"}}; }, 11},
        {"binding name without its end",
         [](MdlGeometry* g) { g->materialsB = {{0, 0, 0, 0, 1, 0}}, g->bindings = {{1, 2, "a"}}; }, 11},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.name);
        MdlWorkingGeometry w;
        c.make(&w.shipped);
        MdlBytes chunk = Chunk(w);
        if (std::string(c.name) == "binding name without its end")
            chunk.bytes.pop_back();  // the NUL of the last name
        MdlTestLog log;
        Read r(chunk);
        EXPECT_EQ(c.code, r.code);
        if (c.code)
            EXPECT_EQ(1, log.Count(L"ModelReadGeometry():", 2));
    }
}

// A uv set of -2 is accepted, sets geometry flag 0x08, and is kept as the unsigned form of -2.
TEST(MdlLoadGeo, GeneratedCoordinatesSetFlag08) {
    MdlWorkingGeometry w;
    w.shipped.materialsA = {{0, 0, 0, 0, 1}};
    w.shipped.stagesA = {{0, -2, 0, 0, 0, 0}};
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(0x08u, r.g.flags);
    EXPECT_EQ(uint32_t(-2), r.g.stagesA.uvSet[0]);
}

TEST(MdlLoadGeo, BindingsAndConstants) {
    MdlWorkingGeometry w;
    // The fields checked for m1 are name index, animation key, texture count, binding count and
    // constant count. Bindings are taken in material order, so m0 owns binding 0 and m1 owns
    // bindings 1 and 2.
    w.shipped.materialsB = {{0, 3, 77, 2, 1, 1}, {0, 4, 78, 1, 2, 0}};
    w.shipped.bindings = {{1, 2, "mdlTestAlpha"}, {3, 4, "mdlTestBeta"}, {5, 6, "mdlTestAlpha"}};
    w.shipped.constants = {{7, 8}};
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(2u, r.g.materialsB.Count());
    const auto& m1 = r.g.materialsB[1];
    EXPECT_EQ(4u, m1.nameIndex);
    EXPECT_EQ(1u, m1.texCount);
    EXPECT_EQ(78u, m1.animKey);
    EXPECT_EQ(1u, m1.firstBinding);
    EXPECT_EQ(3u, m1.endBinding);
    EXPECT_EQ(0u, m1.constCount);
    ASSERT_EQ(3u, r.g.bindings.Count());
    EXPECT_STREQ("mdlTestBeta", r.g.bindings[1].name);
    EXPECT_EQ(3u, r.g.bindings[1].first);
    EXPECT_EQ(4u, r.g.bindings[1].second);
    // Each binding's constant id comes from looking up its name with GrMatConstFind, so equal
    // names share an id.
    EXPECT_EQ(GrMatConstFind("mdlTestBeta"), r.g.bindings[1].constId);
    EXPECT_EQ(r.g.bindings[0].constId, r.g.bindings[2].constId);
    EXPECT_EQ(7u, r.g.constants[0].first);
    EXPECT_EQ(8u, r.g.constants[0].second);
    EXPECT_EQ(0u, r.g.flags & 0x04);
    // A constant whose second figure is 0 sets geometry flag 0x04.
    w.shipped.constants = {{7, 0}};
    Read zero(Chunk(w));
    EXPECT_EQ(0x04u, zero.g.flags & 0x04);
}

MdlWorkingGeoset Triangle() {
    MdlWorkingGeoset g;
    // Level 0 of three indices; a level with an equal count is left unwritten.
    g.levels[0] = {0, 1, 2};
    g.vertexCount = 3;
    g.modelCode = 0x0017;  // position, group, normal, one set: engine 0x0107
    g.vertices.assign(3 * 36, 0);
    g.groups = {0};
    // The highest palette entry across geosets sets the required bones: 7 + 1 = 8.
    g.palette = {2, 7};
    g.records.assign(12, 0x5A);
    return g;
}

// An unwritten level shares the indices of the level before it. Geoset a's level 2 is its level 0,
// and geoset b's level 2 is its level 1.
TEST(MdlLoadGeo, Geosets) {
    MdlWorkingGeoset a = Triangle(), b = Triangle();
    b.levels[1] = {0, 1, 2, 2, 1, 0};  // stored: its count differs from level 0
    b.material = 1;
    b.palette = {3};
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.materialsA = {{}, {}};
    w.geosetCount = 2;
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(a)).Add(MdlWorkingGeosetBytes(b));
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(2u, r.g.geosets.Count());
    EXPECT_EQ(0x0107u, r.g.geosets[0].head[5]);
    EXPECT_EQ(36u, r.g.geosets[0].vertexSize);
    EXPECT_EQ(r.g.geosets[0].levels[0], r.g.geosets[0].levels[2]);
    EXPECT_EQ(6u, r.g.geosets[1].head[2]);
    EXPECT_EQ(6u, r.g.geosets[1].head[3]);
    EXPECT_EQ(2, r.g.geosets[1].levels[1][3]);
    EXPECT_EQ(r.g.geosets[1].levels[1], r.g.geosets[1].levels[2]);
    EXPECT_EQ(7u, r.g.geosets[0].palette[1]);
    EXPECT_EQ(0x5A, r.g.geosets[1].records[11]);
    EXPECT_EQ(8u, r.g.requiredBones);
    // Geosets alone leave flag 0x02 clear.
    EXPECT_EQ(0u, r.g.flags & 0x02);
}

// Each spoiled geoset, and each bad geoset count, gives code 14.
TEST(MdlLoadGeo, GeosetFailures) {
    static const struct {
        const char* name;
        void (*spoil)(MdlWorkingGeoset*, MdlWorkingGeometry*);
    } kCases[] = {
        {"index past the vertices", [](MdlWorkingGeoset* g, MdlWorkingGeometry*) { g->levels[0][2] = 3; }},
        {"reduced index past the vertices",
         [](MdlWorkingGeoset* g, MdlWorkingGeometry*) { g->levels[2] = {0, 3, 1}; g->levels[1] = {0, 1, 2, 0, 1, 2}; }},
        {"material past the materials", [](MdlWorkingGeoset* g, MdlWorkingGeometry*) { g->material = 2; }},
        {"255 geosets", [](MdlWorkingGeoset*, MdlWorkingGeometry* w) { w->geosetCount = 255; }},
        {"count past the data", [](MdlWorkingGeoset*, MdlWorkingGeometry* w) { w->geosetCount = 2; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlWorkingGeoset g = Triangle();
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoGeosets;
        w.shipped.materialsA = {{}};
        w.shipped.materialsB = {{}};
        w.geosetCount = 1;
        c.spoil(&g, &w);
        w.shipped.geosets = MdlWorkingGeosetBytes(g);
        MdlTestLog log;
        EXPECT_EQ(14, Read(Chunk(w)).code);
    }
}

TEST(MdlLoadGeo, CollisionMeshesAndSection0400) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoCollision | kMdlGeo0400 | kMdlGeoStreaks;
    w.collisionCount = 1;
    // The vertex and index counts, 3 and 3, then three 16-bit indices and three vertices of three
    // floats.
    w.shipped.collision.U32(3).U32(3).U16(0).U16(1).U16(2);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        w.shipped.collision.F32(f);
    // A 0x0400 record: head {x, a = 1, b = 1}, b x 12 + a x 2 bytes; the
    // streaks behind it are found.
    w.count0400 = 1;
    w.shipped.s0400.U32(9).U32(1).U32(1).Zeros(14);
    w.streakGroups = 1;
    w.streakRecords = 1;
    // One streak group whose bone, at byte 8, is 4, so the required bones are 4 + 1 = 5. The group
    // is followed by one 84-byte streak record.
    w.shipped.streaks.Zeros(8).U32(4).Zeros(4).Zeros(84);
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(1u, r.g.collision.Count());
    EXPECT_NE(nullptr, r.g.collision[0]);
    ASSERT_EQ(1u, r.g.records0400.Count());
    EXPECT_EQ(9u, r.g.records0400[0][0]);
    EXPECT_EQ(5u, r.g.requiredBones);
    // With the streak on a bone, flag 0x01 stays clear.
    EXPECT_EQ(0u, r.g.flags & 0x01);
    // A collision index past its vertices.
    w.shipped.collision.bytes[12] = 3;
    MdlTestLog log;
    EXPECT_EQ(14, Read(Chunk(w)).code);
}

TEST(MdlLoadGeo, StreakOnTheModelItself) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoStreaks;
    w.streakGroups = 2;
    w.streakRecords = 1;
    // Two 16-byte groups: the first, with bone 0xFFFFFFFF, sits on the model itself and sets flag
    // 0x01. The second, on bone 0, makes the required bones 1.
    w.shipped.streaks.Zeros(8).U32(0xFFFFFFFF).Zeros(4).Zeros(8).U32(0).Zeros(4).Zeros(84);
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(0x01u, r.g.flags);
    EXPECT_EQ(1u, r.g.requiredBones);
    EXPECT_EQ(2u, r.g.streakGroups);
}

TEST(MdlLoadGeo, Lightning) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoLightning;
    w.lightningCount = 2;
    // Each record ends with its start and end counts. The totals, 1 + 2 = 3 starts and 1 + 1 = 2
    // ends, size the trailing 24-byte starts and 16-byte ends.
    for (uint32_t starts : {1u, 2u})
        w.shipped.lightning.Zeros(40).U32(starts).U32(1);
    w.shipped.lightning.Zeros(3 * 24 + 2 * 16);
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(3u, r.g.startCount);
    EXPECT_EQ(2u, r.g.endCount);
    EXPECT_EQ(0x03u, r.g.flags & 0x03);  // flag 0x01, and animated
    // No end points at all.
    MdlWorkingGeometry none;
    none.shipped.flags = kMdlGeoLightning;
    none.lightningCount = 1;
    // A record with no end points gives code 27.
    none.shipped.lightning.Zeros(40).U32(1).U32(0).Zeros(24);
    MdlTestLog log;
    EXPECT_EQ(27, Read(Chunk(none)).code);
}

// Times in seconds become ticks of 100000 to the second, truncated: 0.5 s gives 50000 and 1.25 s
// gives 125000.
TEST(MdlLoadGeo, LightAnimationTimesBecomeCounts) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoLights | kMdlGeoLightAnims;
    w.lightCount = 1;
    w.shipped.lights.Zeros(28);
    w.lightAnimCount = 1;
    w.shipped.lightAnims.U32(1).Zeros(4).U32(1).U32(0).U32(0).U32(2);
    w.shipped.lightAnims.F32(0.5f).Zeros(3);
    w.shipped.lightAnims.F32(1.25f).F32(-0.00001f).Zeros(8);
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(1u, r.g.lightAnims.Count());
    const uint8_t* p = r.g.lightAnims[0];
    uint32_t t[3];
    memcpy(&t[0], p + 24, 4);
    memcpy(&t[1], p + 31, 4);
    memcpy(&t[2], p + 35, 4);
    EXPECT_EQ(50000u, t[0]);
    EXPECT_EQ(125000u, t[1]);
    EXPECT_EQ(0u, t[2]);  // -1e-5 s in single precision is just short of a tick: truncated to 0
}

// An animated light counts from 1 up to the light count; anything else is
// refused before the update could reach past the lights.
TEST(MdlLoadGeo, ALightAnimationNamesOneOfTheLights) {
    static const struct {
        uint32_t light;
        int code;
    } kCases[] = {{0, 20}, {1, 0}, {2, 0}, {3, 20}, {0xFFFFFFFF, 20}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.light);
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoLights | kMdlGeoLightAnims;
        w.lightCount = 2;
        w.shipped.lights.Zeros(2 * 28);
        w.lightAnimCount = 1;
        w.shipped.lightAnims.U32(k.light).Zeros(4).U32(1).U32(0).U32(0).U32(0);
        w.shipped.lightAnims.F32(0.5f).U8(1).U8(2).U8(3);
        MdlTestLog log;
        Read r(Chunk(w));
        EXPECT_EQ(k.code, r.code);
        EXPECT_EQ(k.code ? 1 : 0, log.Count(L"ModelReadGeometry(): light animation of a light the geometry does not have", 2));
    }
}

// Emitters are 88-byte records, and the three shapes are 80-byte records with their key at byte
// 16. The shapes are followed by two obstacle records, with types 3 and 4. A material index runs
// through section A's two materials and then into section B, so index 2 names B0. emitterBytes
// must equal the whole block.
MdlWorkingGeometry Emitters() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoEmitters;
    w.shipped.materialsA = {{0, 0, 0, 0, 0}, {0, 8, 0, 0, 0}};
    w.shipped.materialsB = {{}};
    w.emitters = 2;
    w.shapes = 3;
    w.obstacles = 2;
    MdlBytes& b = w.shipped.emitters;
    b.U32(0).U32(0xFFFFFFFF).U32(0).Zeros(68).U32(2).Zeros(4);  // on the model, material A0, two shapes
    b.U32(0).U32(6).U32(2).Zeros(68).U32(1).Zeros(4);           // bone 6, material B0, one shape
    for (uint8_t key : {9, 3, 9}) {
        b.Zeros(16).U8(key).Zeros(63);
    }
    b.Zeros(40).U32(3).U32(4);
    w.emitterBytes = b.Size();
    return w;
}

TEST(MdlLoadGeo, EmittersMarkMaterialsAndSortShapes) {
    MdlWorkingGeometry w = Emitters();
    Read r(Chunk(w));
    ASSERT_EQ(0, r.code);
    // An emitter's material gets second-word bit 0x08 and sort order 15.
    EXPECT_EQ(0x08u, r.g.materialsA[0].second);
    EXPECT_EQ(15u, r.g.materialsA[0].sortOrder);
    EXPECT_EQ(0u, r.g.materialsA[1].second);
    // B0 already carries section B's 0x01; the emitter adds 0x08.
    EXPECT_EQ(0x09u, r.g.materialsB[0].second);
    // The highest emitter bone is 6, so the required bones are 6 + 1 = 7.
    EXPECT_EQ(7u, r.g.requiredBones);
    EXPECT_EQ(0x03u, r.g.flags & 0x03);
    ASSERT_EQ(3u, r.g.shapes.Count());
    // Keys 9, 3, 9 sorted: 3 (emitter 0's second shape), then the nines in
    // order, counted within their key.
    EXPECT_EQ(3u, r.g.shapes[0].key);
    EXPECT_EQ(0u, r.g.shapes[0].emitter);
    // The ordinal counts shapes within one key, and emitter is the index of the emitter that owns
    // the shape.
    EXPECT_EQ(0u, r.g.shapes[0].ordinal);
    EXPECT_EQ(9u, r.g.shapes[1].key);
    EXPECT_EQ(0u, r.g.shapes[1].ordinal);
    EXPECT_EQ(0u, r.g.shapes[1].emitter);
    EXPECT_EQ(1u, r.g.shapes[2].ordinal);
    EXPECT_EQ(1u, r.g.shapes[2].emitter);
    ASSERT_EQ(2u, r.g.obstacleTypes.Count());
    EXPECT_EQ(3u, r.g.obstacleTypes[0]);
    EXPECT_EQ(0u, r.g.obstacleTypes[1]);  // 4 is unknown
}

TEST(MdlLoadGeo, EmitterFailures) {
    static const struct {
        const char* name;
        void (*spoil)(MdlWorkingGeometry*);
    } kCases[] = {
        {"block size not the counts'", [](MdlWorkingGeometry* w) { w->emitterBytes += 4, w->shipped.emitters.U32(0); }},
        {"material past sections A and B", [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(88 + 8, 3); }},
        {"shapes not owned", [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(80, 1); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlWorkingGeometry w = Emitters();
        c.spoil(&w);
        MdlTestLog log;
        EXPECT_EQ(15, Read(Chunk(w)).code);
    }
}

// A chunk with every section; a cut anywhere fails with the code of the
// section the cut falls in.
TEST(MdlLoadGeo, EveryTruncationFailsWithItsSectionsCode) {
    MdlWorkingGeometry w = Emitters();
    MdlGeometry& g = w.shipped;
    // Every section bit from 0x0002 to 0x0400 is set.
    g.flags = 0x07FE;
    g.slotFlag = 1;
    g.materialsA.push_back({0, 0, 0, 0, 1});
    g.stagesA = {{0, 0, 0, 0, 0, 0}};
    g.materialsB[0].bindingCount = 1;
    g.bindings = {{1, 2, "x"}};
    g.constants = {{3, 4}};
    w.lightCount = 1;
    g.lights.Zeros(28);
    w.lightAnimCount = 1;
    g.lightAnims.U32(1).Zeros(4).U32(1).U32(1).U32(1).U32(1).Zeros(31);  // light 1
    // The first word equals the byte count after the first two words: 46 + 4 + 36 + 2 × 3.
    g.cloth.U32(46 + 4 + 36 + 2 * 3).U32(1);
    g.cloth.Zeros(12).U8(0x02).Zeros(7).U16(3).U32(3).U32(1).Zeros(16);  // V = 3, I = 3, L = 1
    g.cloth.U32(0).Zeros(36).U16(0).U16(1).U16(2);
    w.lightningCount = 1;
    g.lightning.Zeros(40).U32(1).U32(1).Zeros(40);
    w.geosetCount = 1;
    g.geosets = MdlWorkingGeosetBytes(Triangle());
    w.collisionCount = 1;
    g.collision.U32(0).U32(1).Zeros(12);
    w.count0400 = 1;
    g.s0400.U32(0).U32(0).U32(0);
    w.streakGroups = 1;
    w.streakRecords = 1;
    g.streaks.Zeros(100);
    w.visibilityCount = 1;
    g.visibility.U32(1).Zeros(8);
    MdlBytes chunk = Chunk(w);
    {
        // The whole chunk must read cleanly before any cut is tried.
        Read whole(chunk);
        ASSERT_EQ(0, whole.code);
        EXPECT_EQ(1u, whole.g.cloth.Count());
    }
    // Section starts, in order, with the code of each.
    MdlBytes materials = MdlMaterialSections(g);
    const struct {
        uint32_t size;
        int code;
    } kSections[] = {{84, 3},
                     {g.lights.Size(), 20},
                     {g.lightAnims.Size(), 20},
                     {materials.Size(), 11},
                     {g.cloth.Size(), 16},
                     {g.lightning.Size(), 27},
                     {g.geosets.Size(), 14},
                     {g.collision.Size(), 14},
                     {g.s0400.Size(), 14},
                     {g.streaks.Size(), 29},
                     {g.visibility.Size(), 28},
                     {g.emitters.Size(), 15}};
    uint32_t start = 0;
    MdlTestLog log;
    for (const auto& s : kSections) {
        for (uint32_t cut = start; cut < start + s.size; ++cut) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            MdlBytes part;
            part.Raw(chunk.bytes.data(), cut);
            EXPECT_EQ(s.code, Read(part).code);
        }
        start += s.size;
    }
    // The lengths must add up to the whole chunk, or the table is out of step with the writer.
    EXPECT_EQ(chunk.Size(), start);
}

}  // namespace
