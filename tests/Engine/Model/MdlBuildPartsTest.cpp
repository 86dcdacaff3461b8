/*
 * Builds model instances whose geometry carries effect parts beside a geoset (particle emitters,
 * cloth, lightning bolts, streaks and lights). Their model data carries keyed tracks, ambient
 * sounds and attachment keys, and the tests check what MdlBuildInstance makes of them. Byte
 * builders write raw records, and AddEmitters, WithGeoset and direct writes to the shipped
 * sections assemble a working geometry. PartsModel reads that geometry with ModelReadGeometry
 * alongside a one-sequence data record and hands out instances over both. KeyedTracks lays keyed
 * blocks into a data array with a pointer table into it.
 */
#include "File.h"
#include "GrBuild.h"
#include "GrClothLocal.h"
#include "GrCloudLocal.h"
#include "GrLightLocal.h"
#include "GrLightningLocal.h"
#include "GrModelLocal.h"
#include "GrStreakLocal.h"
#include "MdlBuild.h"
#include "MdlBuildLocal.h"
#include "MdlFileWriter.h"
#include "MdlRiffWriter.h"
#include "MdlTexTestSupport.h"
#include "SndTest.h"
#include <memory>
#include <vector>

// Instances of models with emitters, cloth, lightning, streaks, lights and
// ambient sounds. The record layouts are the ones the build documents
// (MdlBuildLocal.h); expected values are worked out from the records here.

namespace {

MdlWorkingGeoset Geoset(uint32_t material) {
    return MdlTriangleGeoset(material);
}

// A cloud emitter record: quads, the bone, material and scale key given,
// size 2, lifetime (1, 2) s, shapeCount shapes.
MdlBytes Emitter(uint32_t bone, uint32_t material, uint32_t scaleKey, uint32_t shapeCount) {
    MdlBytes b;
    b.U32(1).U32(bone).U32(material).U32(scaleKey).F32(2.0f);
    b.F32(0).F32(0).F32(0).F32(0).F32(0).F32(-1).F32(0.1f);  // force, acceleration, drag
    // A lifetime of 1 to 2 comes out as lifeMin 1 and lifeRange 1.
    b.F32(1.0f).F32(2.0f);                                   // lifetime
    // The size sits at offset 16 and the first lifetime value at 48. The zero bytes from 56 to 79
    // are the fields later tests fill through Put32At at offsets 56 to 72. The whole record is 88
    // bytes.
    b.Zeros(4 * 6).U32(shapeCount).Zeros(4);
    return b;
}

MdlBytes Shape(uint32_t code, uint8_t key) {
    MdlBytes b;
    // The interval 0.25 at offset 4 and the last velocity component 5 at offset 28 are what the
    // shape test reads back as interval and baseVelocity.z. With the 16 zero bytes the record is
    // 80 bytes.
    b.U32(code).F32(0.25f).F32(1).F32(3).U32(key).F32(0).F32(0).F32(5);
    b.F32(0).F32(1).F32(0).F32(1).F32(0).F32(1).F32(1).F32(2);  // path, outward, random, mass
    b.Zeros(16);
    return b;
}

// A bolt with the phase flag and one start and one end point.
MdlBytes Bolt(uint32_t material) {
    MdlBytes b;
    // The segment count of 4 sits at offset 20 and the width 3 at offset 32. The last two words
    // are the start and end point counts, whose point records the caller appends after the bolt.
    b.U32(0x4).U32(material).F32(0.5f).F32(1.5f).F32(10).U32(4).F32(1).F32(64).F32(3).F32(0.5f).U32(1).U32(1);
    return b;
}

// A working cloth piece of three vertices, vertex 0 locked, with one
// collider; flags 0x02 (no simulation mesh), plus those given.
MdlBytes ClothPiece(uint32_t material, uint8_t extraFlags) {
    const bool blend = extraFlags & 0x40;
    MdlBytes b;
    // The flags byte at offset 12 is 0x02 plus extraFlags; ClothCreateFlags uses 0x01 and 0x40
    // there.
    b.U32(1).U32(1).U32(material).U8(0x02 | extraFlags).U32(0).U8(0).U8(0).U8(1);
    // The U16 at offset 34 is the blend-weight count: 2 for the two unlocked vertices when 0x40 is
    // set, otherwise 0. The U16 after it is the spring count of 2.
    b.U16(3).U32(3).U32(1).U32(1).U16(blend ? 2 : 0).U16(2).U16(0).U16(0).U32(0);
    b.U32(1).U32(0);  // G: one group of one matrix; H: matrix 0
    // Three bone words when blending, one for each vertex; otherwise a single word.
    for (int k = 0; k < (blend ? 3 : 1); ++k)
        b.U32(0);  // per-vertex bones
    // Each vertex is x, y, z then u, v: a right triangle in the z = 0 plane.
    const float v[3][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    for (const auto& x : v)
        for (float f : x)
            b.F32(f);
    b.U16(0).U16(1).U16(2);
    b.U32(2).U32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(1).F32(0.75f);  // a sphere on bone 0
    // The two blend weights, one for each unlocked vertex; ClothCreateFlags reads back the second,
    // 0.5.
    if (blend)
        b.F32(0.25f).F32(0.5f);
    // Springs 0-1 and 0-2, each followed by a float of 1; the render springs' second entry ends at
    // vertex 2.
    b.U16(0).U16(1).U16(0).U16(2).F32(1).F32(1);  // two springs
    return b;
}

// A geometry of the parts given (one stage material per part, in part
// order) and a model data with one sequence.
struct PartsModel {
    ModelGeometry g;
    ModelData d;
    std::wstring name;
    int code = -1;

    // One single-stage material is appended per part, so material indices follow part order. Then
    // the chunk is read, and the read's code is kept for tests to compare; 0 is success.
    PartsModel(std::wstring modelName, MdlWorkingGeometry w, uint32_t materials) : name(std::move(modelName)) {
        MdlMaterialA a;
        a.stageCount = 1;
        for (uint32_t i = 0; i < materials; ++i) {
            w.shipped.materialsA.push_back(a);
            w.shipped.stagesA.push_back(MdlStageA());
        }
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        // A texture count of 1 is in place during the read. Afterwards the list is cleared and one
        // built solid texture of 0xFF808080 stands in for it.
        g.textures.count = 1;
        code = ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size());
        g.textures = {};
        g.builtTextures.Make(1);
        g.builtTextures[0] = GrBuildSolidTextureDefault(0xFF808080);
        g.name = name.c_str();
        g.flags |= FileNameToId(g.name) ? 0u : uint32_t(kMdlGeoDiskPath);
        // The data holds one zeroed sequence row.
        d.sequences.Make(1);
        d.sequences[0] = {};
    }
    // Instances point at g and d, so every test declares them after the model, and C++ destroys
    // them first.
    ~PartsModel() { ModelGeometryDestroy(&g); }
    std::unique_ptr<ModelInstance> Instance(uint32_t creationFlags = 0x20) {
        const float at[3] = {0, 0, 0};
        return std::make_unique<ModelInstance>(&g, &d, at, creationFlags);
    }
};

// Keyed tracks {key, n, n times, n values} in one block with its table.
struct KeyedTracks {
    std::vector<std::vector<uint8_t>> blocks;
    // A block is the key, the time count, each time, then the raw values as given.
    void Add(uint32_t key, const std::vector<uint32_t>& times, const void* values, size_t valueBytes) {
        MdlBytes b;
        b.U32(key).U32(uint32_t(times.size()));
        for (uint32_t t : times)
            b.U32(t);
        b.Raw(values, valueBytes);
        blocks.push_back(b.bytes);
    }
    // Every block is copied in before any pointer is taken, so the table points into the array's
    // final storage. Offsets count from the array's start, and bytes starts empty in each use
    // here.
    void Into(Array<uint8_t>* bytes, Array<const uint8_t*>* table) const {
        for (const auto& block : blocks)
            bytes->AddRange(block.data(), uint32_t(block.size()));
        uint32_t at = 0;
        for (const auto& block : blocks) {
            table->Add(bytes->Data() + at);
            at += uint32_t(block.size());
        }
    }
};

// The base geometry: one triangle geoset on material 0. Callers add effect sections, and
// PartsModel adds the materials.
MdlWorkingGeometry WithGeoset() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(Geoset(0)));
    w.geosetCount = 1;
    return w;
}

// Emitters and shapes share one shipped section, all emitter records first, then all shapes. The
// two counts and the section size go into the working header.
void AddEmitters(MdlWorkingGeometry* w, const std::vector<MdlBytes>& emitters, const std::vector<MdlBytes>& shapes) {
    w->shipped.flags |= kMdlGeoEmitters;
    for (const MdlBytes& e : emitters)
        w->shipped.emitters.Add(e);
    for (const MdlBytes& s : shapes)
        w->shipped.emitters.Add(s);
    w->emitters = uint32_t(emitters.size());
    w->shapes = uint32_t(shapes.size());
    w->emitterBytes = w->shipped.emitters.Size();
}

class MdlBuildParts : public MdlTexTest {
protected:
    MdlBuildParts() : MdlTexTest(L"MdlBuildParts") {}
    void TearDown() override {
        // Clears the attach callback that APermanentLastAttachmentKeyFires installs.
        MdlSetAttachProc(nullptr);
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    static GrModel* Gr(const ModelInstance* m) { return GrModelFromHandle(m->grModel); }
};

TEST_F(MdlBuildParts, EmitterShapesFollowTheShapeTable) {
    MdlWorkingGeometry w = WithGeoset();
    // Codes 0 to 4 give ring, line, model vertices, ball and box; code 7, outside those, also
    // gives a ball.
    static const uint32_t kCodes[] = {0, 1, 2, 3, 4, 7};
    static const uint32_t kTypes[] = {kGrCloudRing, kGrCloudLine, kGrCloudModelVertices,
                                      kGrCloudBall, kGrCloudBox,  kGrCloudBall};
    std::vector<MdlBytes> shapes;
    for (uint32_t code : kCodes)
        shapes.push_back(Shape(code, 0));
    // One emitter on bone 0xFFFFFFFF with material 1 and six shapes; the model gets two materials
    // so material 1 exists.
    AddEmitters(&w, {Emitter(0xFFFFFFFF, 1, 0, 6)}, shapes);
    PartsModel model(Path(L"Models\\E.mdl"), w, 2);
    ASSERT_EQ(0, model.code);
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(kMdlBuilt, m->flags & kMdlBuilt);
    ASSERT_EQ(1u, m->emitters.Count());
    EXPECT_EQ(1u, m->emitters[0].active);
    CIGrCloud* cloud = GrCloudFromHandle(m->emitters[0].cloud);
    ASSERT_EQ(6u, cloud->emitters.Count());
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(kCodes[k]);
        EXPECT_EQ(kTypes[k], cloud->emitters[k].type);
        EXPECT_FLOAT_EQ(0.25f, cloud->emitters[k].interval);
        EXPECT_FLOAT_EQ(5.0f, cloud->emitters[k].baseVelocity.z);
    }
    // The record's parameters; bone -1 hangs on the default bone, the one
    // after every bone the geometry names (the geoset's palette names 0).
    EXPECT_FLOAT_EQ(2.0f, cloud->size);
    EXPECT_FLOAT_EQ(-1.0f, cloud->acceleration.z);
    EXPECT_FLOAT_EQ(1.0f, cloud->lifeMin);
    EXPECT_FLOAT_EQ(1.0f, cloud->lifeRange);
    EXPECT_EQ(kGrCloudQuads, cloud->flags);
    EXPECT_EQ(1u, MdlDefaultBone(&model.g));
    EXPECT_EQ(1u, cloud->matrixIndices[0]);
    // Part 1, after the geoset, with the material of its record.
    ASSERT_EQ(2u, Gr(m.get())->parts.Count());
    EXPECT_EQ(cloud, Gr(m.get())->parts[1].dynamic);
    EXPECT_EQ(Object(m->opaqueSet->materials[1]), Object(Gr(m.get())->parts[1].material));
}

TEST_F(MdlBuildParts, EmitterScaleTracksComeFromTheModelData) {
    MdlWorkingGeometry w = WithGeoset();
    // Both emitters start at size 2. Only key 0x51 has a scale track, so the emitter keyed 0x77 is
    // reported missing and keeps its size.
    AddEmitters(&w, {Emitter(0, 0, 0x51, 1), Emitter(0, 0, 0x77, 1)}, {Shape(0, 0), Shape(0, 0)});
    PartsModel model(std::wstring(), w, 1);
    ASSERT_EQ(0, model.code);
    KeyedTracks scales;
    const float size = 6.5f;
    // A single key at time 0 with the value 6.5.
    scales.Add(0x51, {0}, &size, 4);
    scales.Into(&model.d.scaleBytes, &model.d.scales);
    MdlTestLog log;
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(2u, m->emitters.Count());
    // One key: the size itself.
    EXPECT_FLOAT_EQ(6.5f, GrCloudFromHandle(m->emitters[0].cloud)->size);
    EXPECT_FLOAT_EQ(2.0f, GrCloudFromHandle(m->emitters[1].cloud)->size);
    // The reporter logs at level 1 whatever level it is given.
    EXPECT_EQ(1, log.Count(L": missing cloud scale anim", 1));
}

TEST_F(MdlBuildParts, PartsComeInTheirOrder) {
    MdlWorkingGeometry w = WithGeoset();
    AddEmitters(&w, {Emitter(0, 1, 0, 1)}, {Shape(1, 0)});
    // One of each effect part: emitter on material 1, cloth on 2, bolt on 3, and the streak group
    // on 4.
    w.shipped.flags |= kMdlGeoCloth | kMdlGeoLightning | kMdlGeoStreaks;
    MdlBytes piece = ClothPiece(2, 0);
    w.shipped.cloth.U32(piece.Size()).U32(1).Add(piece);
    w.lightningCount = 1;
    // The bolt is followed by its start point record and its end point record, 20 bytes each; the
    // start's first word is 7.
    w.shipped.lightning.Add(Bolt(3)).U32(7).F32(0.5f).F32(1).F32(2).U32(1).Zeros(4).U32(1).F32(0).F32(1).Zeros(4);
    w.streakGroups = 1;
    w.streakRecords = 1;
    // A 16-byte group whose first word, 4, is its material.
    w.shipped.streaks.U32(4).Zeros(4).U32(0).Zeros(4);
    // An 84-byte streak record: flags 0xF at offset 4 and duration 0.5 at 8, then 60 zero bytes
    // after the first 24.
    w.shipped.streaks.U32(0).U32(0xF).F32(0.5f).F32(0.1f).F32(2).U32(0).Zeros(84 - 24);
    // Five materials: the geoset's plus one for each effect part.
    PartsModel model(Path(L"Models\\All.mdl"), w, 5);
    ASSERT_EQ(0, model.code);
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(kMdlBuilt, m->flags & kMdlBuilt);
    ASSERT_EQ(5u, Gr(m.get())->parts.Count());
    ASSERT_EQ(1u, m->cloths.Count());
    ASSERT_EQ(1u, m->bolts.Count());
    ASSERT_EQ(1u, m->streaks.Count());
    const GrModel* gr = Gr(m.get());
    EXPECT_EQ(GrGeosetFromHandle(model.g.levelGeosets[0][0]), gr->parts[0].geoset);
    EXPECT_EQ(GrCloudFromHandle(m->emitters[0].cloud), gr->parts[1].dynamic);
    EXPECT_EQ(GrClothFromHandle(m->cloths[0]), gr->parts[2].dynamic);
    EXPECT_EQ(GrLightningFromHandle(m->bolts[0]), gr->parts[3].dynamic);
    EXPECT_EQ(GrStreakFromHandle(m->streaks[0]), gr->parts[4].dynamic);
    for (uint32_t p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Object(m->opaqueSet->materials[p]), Object(gr->parts[p].material));
    }
    // Cloth makes the model animated.
    EXPECT_EQ(0x1040000u, m->flags & 0x1040000u);

    // The bolt: its parameters, the phase flag from bit 2, the start point
    // at (-100, 0, 0) and the end point at (100, 0, 0); shape 7 becomes 0.
    CIGrLightning* bolt = GrLightningFromHandle(m->bolts[0]);
    EXPECT_EQ(kGrLightningPhase, bolt->flags);
    EXPECT_EQ(4u, bolt->segments);
    EXPECT_FLOAT_EQ(3.0f, bolt->width);
    ASSERT_EQ(1u, bolt->sources.Count());
    ASSERT_EQ(1u, bolt->targets.Count());
    EXPECT_EQ(kGrLightningDisc, bolt->sources[0].shape);
    EXPECT_FLOAT_EQ(-100.0f, bolt->sources[0].position.x);
    EXPECT_EQ(kGrLightningHemisphere, bolt->targets[0].shape);
    EXPECT_FLOAT_EQ(100.0f, bolt->targets[0].position.x);
    EXPECT_EQ(1u, bolt->matrixIndices[0]);  // the default bone

    // The streak: one trail with the low three flag bits.
    CIGrStreak* streak = GrStreakFromHandle(m->streaks[0]);
    ASSERT_EQ(1u, streak->trails.Count());
    EXPECT_EQ(7u, streak->trails[0]->flags);
    EXPECT_FLOAT_EQ(0.5f, streak->trails[0]->duration);
    ASSERT_EQ(1u, m->streakTable.Count());
    EXPECT_EQ(0u, m->streakTable[0].colourTrack);

    // Below full opacity geosets and cloth take the translucent set; the
    // other parts keep the opaque one.
    auto faded = model.Instance();
    // Alpha is set before building, so the build chooses material sets from it.
    faded->alpha = 128;
    MdlBuildInstance(faded.get());
    const GrModel* f = Gr(faded.get());
    EXPECT_EQ(Object(faded->translucentSet->materials[0]), Object(f->parts[0].material));
    EXPECT_EQ(Object(faded->translucentSet->materials[2]), Object(f->parts[2].material));
    EXPECT_EQ(Object(faded->opaqueSet->materials[1]), Object(f->parts[1].material));
    EXPECT_EQ(Object(faded->opaqueSet->materials[3]), Object(f->parts[3].material));
}

// Feature bit 0x100 drops normalising; piece flag 0x01 adds double-sided and 0x40 adds blending.
TEST_F(MdlBuildParts, ClothCreateFlags) {
    static const struct {
        uint8_t pieceFlags;
        uint32_t features;
        uint32_t flags;
    } kCases[] = {
        {0x00, 0x000, kGrClothNormalize},
        {0x00, 0x100, 0},
        {0x01, 0x100, kGrClothDoubleSided},
        {0x41, 0x000, kGrClothDoubleSided | kGrClothNormalize | kGrClothBlend},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.pieceFlags));
        SCOPED_TRACE(c.features);
        SetFeatures(c.features);
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoCloth;
        MdlBytes piece = ClothPiece(0, c.pieceFlags);
        w.shipped.cloth.U32(piece.Size()).U32(1).Add(piece);
        PartsModel model(std::wstring(), w, 1);
        ASSERT_EQ(0, model.code);
        auto m = model.Instance();
        MdlBuildInstance(m.get());
        ASSERT_EQ(1u, m->cloths.Count());
        CIGrCloth* cloth = GrClothFromHandle(m->cloths[0]);
        EXPECT_EQ(c.flags, cloth->flags);
        EXPECT_EQ(1u, cloth->pinnedCount);
        ASSERT_EQ(2u, cloth->sets[0].constraints.Count());  // the render springs
        EXPECT_EQ(2u, cloth->sets[0].constraints[1].b);
        ASSERT_EQ(1u, cloth->colliders.Count());
        EXPECT_EQ(uint32_t(kGrClothSphere), cloth->colliders[0].kind);
        EXPECT_FLOAT_EQ(0.75f, cloth->colliders[0].radius);
        if (c.pieceFlags & 0x40) {
            ASSERT_EQ(2u, cloth->blendWeights.Count());
            EXPECT_FLOAT_EQ(0.5f, cloth->blendWeights[1]);
        }
    }
}

// Each case spoils one field of an otherwise valid geometry and expects ModelReadGeometry's code:
// 15 for emitter records, 16 for cloth and 29 for streaks.
TEST_F(MdlBuildParts, RecordsTheBuildCannotTrustAreRefusedOnReading) {
    static const struct {
        const char* name;
        int code;
        void (*spoil)(MdlWorkingGeometry*);
    } kCases[] = {
        {"negative particle size", 15,
         [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(16, 0xBF800000); }},
        {"source words without a source", 15, [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(64, 1); }},
        {"source weight without a source", 15,
         [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(72, 0x3F800000); }},
        {"source geoset past the geosets", 15,
         [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(56, 1), w->shipped.emitters.Put32At(60, 1); }},
        {"blend weights not the unlocked vertices", 16,
         [](MdlWorkingGeometry* w) {
             MdlBytes piece = ClothPiece(0, 0x40);
             // Cutting four bytes, one float's worth, keeps the piece's length in step with a
             // single weight, so only the count disagrees with the two unlocked vertices.
             piece.bytes[34] = 1;  // one weight for two unlocked vertices
             piece.bytes.resize(piece.bytes.size() - 4);
             w->shipped.flags |= kMdlGeoCloth;
             w->shipped.cloth.U32(piece.Size()).U32(1).Add(piece);
         }},
        {"streak past the groups", 29,
         [](MdlWorkingGeometry* w) {
             w->shipped.flags |= kMdlGeoStreaks;
             w->streakGroups = 1;
             w->streakRecords = 1;
             // A zeroed 16-byte group, then an 84-byte record whose first word, 1, names a group
             // past the single group.
             w->shipped.streaks.Zeros(16).U32(1).Zeros(80);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlWorkingGeometry w = WithGeoset();
        AddEmitters(&w, {Emitter(0, 0, 0, 1)}, {Shape(0, 0)});
        c.spoil(&w);
        MdlTestLog log;
        PartsModel model(std::wstring(), w, 1);
        EXPECT_EQ(c.code, model.code);
    }
    // A source geoset that exists is taken.
    MdlWorkingGeometry w = WithGeoset();
    AddEmitters(&w, {Emitter(0, 0, 0, 1)}, {Shape(0, 0)});
    w.shipped.emitters.Put32At(56, 1);
    w.shipped.emitters.Put32At(72, 0x3F000000);  // weight 0.5
    PartsModel model(std::wstring(), w, 1);
    ASSERT_EQ(0, model.code);
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(1u, m->emitters.Count());
    // 0.5 x 32767 + 0.5 = 16384 once truncated.
    EXPECT_EQ(uint32_t(0.5f * 32767 + 0.5f), GrCloudFromHandle(m->emitters[0].cloud)->sourceWeight);
}

// Records the reader accepts but the graphics layer refuses. The build fails as a whole, leaving
// the placeholder's one part, no material set and no effect parts. It writes one level-2 line
// naming the function and the file.
TEST_F(MdlBuildParts, AnEffectTheGraphicsLayerRefusesGivesThePlaceholder) {
    static const struct {
        const char* name;
        void (*spoil)(MdlWorkingGeometry*);
    } kCases[] = {
        {"cloud lifetime 0", [](MdlWorkingGeometry* w) { w->shipped.emitters.Put32At(48, 0); }},
        {"bolt of no segments",
         [](MdlWorkingGeometry* w) {
             w->shipped.flags |= kMdlGeoLightning;
             w->lightningCount = 1;
             // 40 zero bytes stand for the start and end point records; the segment count at
             // offset 20 is then zeroed.
             w->shipped.lightning.Add(Bolt(0)).Zeros(24 + 16);
             w->shipped.lightning.Put32At(20, 0);
         }},
        {"cloth of no vertices",
         [](MdlWorkingGeometry* w) {
             MdlBytes piece;
             piece.U32(0).U32(0).U32(0).U8(0x02).U32(0).U8(0).U8(0).U8(1).U16(0).U32(0).U32(0).U32(0);
             piece.U16(0).U16(0).U16(0).U16(0).U32(0);
             w->shipped.flags |= kMdlGeoCloth;
             w->shipped.cloth.U32(piece.Size()).U32(1).Add(piece);
         }},
        {"streak of no duration",
         [](MdlWorkingGeometry* w) {
             w->shipped.flags |= kMdlGeoStreaks;
             w->streakGroups = 1;
             w->streakRecords = 1;
             w->shipped.streaks.Zeros(16).Zeros(84);
         }},
        {"streak group material past the materials",
         [](MdlWorkingGeometry* w) {
             w->shipped.flags |= kMdlGeoStreaks;
             w->streakGroups = 1;
             w->streakRecords = 1;
             // Group material 9 with one material loaded; the record after it has a duration of 1.
             w->shipped.streaks.U32(9).Zeros(12).U32(0).U32(0).F32(1).F32(0.1f).F32(1).Zeros(64);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlWorkingGeometry w = WithGeoset();
        AddEmitters(&w, {Emitter(0, 0, 0, 1)}, {Shape(0, 0)});
        c.spoil(&w);
        PartsModel model(Path(L"Models\\Bad.mdl"), w, 1);
        ASSERT_EQ(0, model.code);
        MdlTestLog log;
        auto m = model.Instance();
        MdlBuildInstance(m.get());
        EXPECT_EQ(0u, m->flags & kMdlBuilt);
        EXPECT_EQ(1u, Gr(m.get())->parts.Count());
        EXPECT_EQ(nullptr, m->opaqueSet);
        EXPECT_TRUE(m->emitters.Empty() && m->cloths.Empty() && m->bolts.Empty() && m->streaks.Empty());
        EXPECT_EQ(1, log.Count(L"MdlBuildInstance()", 2));
        EXPECT_EQ(1, log.Count(L"Bad.mdl", 2));
    }
}

TEST_F(MdlBuildParts, LightTypesAndRanges) {
    static const struct {
        uint32_t code, type;
        float range, end;
    } kCases[] = {
        {0, kGrLightPoint, 0.0f, HUGE_VALF},
        {0, kGrLightPoint, 50.0f, 50.0f},
        {1, kGrLightDirectional, 0.0f, HUGE_VALF},
        {9, kGrLightPoint, 0.0f, HUGE_VALF},
    };
    MdlWorkingGeometry w = WithGeoset();
    w.shipped.flags |= kMdlGeoLights;
    w.lightCount = uint8_t(std::size(kCases));
    for (const auto& c : kCases)
        w.shipped.lights.U32(c.code).U8(255).U8(128).U8(0).U8(0).F32(2.0f).F32(c.range).Zeros(12);
    PartsModel model(std::wstring(), w, 1);
    ASSERT_EQ(0, model.code);
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(std::size(kCases), size_t(m->lights.Count()));
    EXPECT_EQ(0x1040000u, m->flags & 0x1040000u);
    for (uint32_t k = 0; k < m->lights.Count(); ++k) {
        SCOPED_TRACE(k);
        CIGrLight* light = GrLightFromHandle(m->lights[k]);
        EXPECT_EQ(kCases[k].type, light->type);
        EXPECT_FLOAT_EQ(2.0f, light->color.x);  // 255 x 2 / 255
        EXPECT_FLOAT_EQ(128 * 2.0f / 255, light->color.y);
        EXPECT_EQ(kCases[k].end, light->rangeEnd);
    }
}

// Sound keys: b sequence indices, b 18-byte records, no extra records.
struct SoundKey {
    // Each 18-byte record written after the index list is a zero word, name index, parameter word
    // and three signed 16-bit offsets.
    uint32_t sequence, name, parameter;
    int16_t local[3];
};
void SetSounds(ModelData* d, const std::vector<SoundKey>& keys) {
    MdlBytes b;
    for (const SoundKey& k : keys)
        b.U32(k.sequence);
    for (const SoundKey& k : keys)
        b.U32(0).U32(k.name).U32(k.parameter).U16(uint16_t(k.local[0])).U16(uint16_t(k.local[1])).U16(
            uint16_t(k.local[2]));
    d->soundBytes.AddRange(b.bytes.data(), b.Size());
    d->soundCount = uint32_t(keys.size());
}

TEST_F(MdlBuildParts, AmbientSoundsStartWithTheModel) {
    static const wchar_t* kNames[] = {L"Wind.wav", L"..\\Up.wav", L"Sub\\Hum.wav"};
    static const struct {
        const wchar_t* model;
        const wchar_t* played;  // Sub\Hum.wav as it reaches the sound system
    } kCases[] = {{L"Art\\Models\\Mill.mdl", L"Art\\Models\\Sub\\Hum.wav"}, {L"Mill.mdl", L"Sub\\Hum.wav"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.model);
        PartsModel model(c.model, WithGeoset(), 1);
        ASSERT_EQ(0, model.code);
        model.d.names.count = 3;
        model.d.names.strings = const_cast<const wchar_t**>(kNames);
        // Key 0 plays with sequence 0; the others play from the start, but
        // key 2's name leaves the model's folder.
        const uint32_t range = 0x42C80000;  // 100.0
        SetSounds(&model.d, {{0, 0, 0, {0, 0, 0}}, {0x10000, 2, range, {10, -20, 30}}, {0x10000, 1, 0, {0, 0, 0}}});
        SndTestClearPlays();
        MdlTestLog log;
        auto m = model.Instance();
        m->position[0] = 1000.0f;
        m->scale = 2.0f;
        m->soundParams.Add({7, 3});
        MdlBuildInstance(m.get());
        ASSERT_EQ(1u, SndTestPlayCount());
        const SndTestPlay* play = SndTestPlayAt(0);
        EXPECT_STREQ(c.played, play->name);
        EXPECT_EQ(0x811u | kSndFlag3d | kSndFlagRange, play->flags);
        // (1000, 0, 0) + 2 x (10, -20, 30) at the model's default turn.
        EXPECT_FLOAT_EQ(1020.0f, play->position[0]);
        EXPECT_FLOAT_EQ(-40.0f, play->position[1]);
        EXPECT_FLOAT_EQ(60.0f, play->position[2]);
        EXPECT_FLOAT_EQ(100.0f, play->range);
        ASSERT_EQ(1u, m->ambientSounds.Count());
        EXPECT_EQ(play->handle, m->ambientSounds[0].sound);
        EXPECT_FLOAT_EQ(-20.0f, m->ambientSounds[0].local[1]);
        EXPECT_EQ(kMdlAmbientSounds, m->flags & kMdlAmbientSounds);
        EXPECT_EQ(1, log.Count(L"..\\Up.wav", 2));
    }
    // A silent model starts none.
    PartsModel model(L"Mill.mdl", WithGeoset(), 1);
    model.d.names.count = 3;
    model.d.names.strings = const_cast<const wchar_t**>(kNames);
    SetSounds(&model.d, {{0x10000, 0, 0, {0, 0, 0}}});
    SndTestClearPlays();
    // kMdlSilent at creation stops ambient sounds from starting and leaves their flag clear.
    auto m = model.Instance(0x20 | kMdlSilent);
    MdlBuildInstance(m.get());
    EXPECT_EQ(0u, SndTestPlayCount());
    EXPECT_EQ(0u, m->flags & kMdlAmbientSounds);
}

TEST_F(MdlBuildParts, TrackReferencesResolveOncePerGeometry) {
    MdlWorkingGeometry w = WithGeoset();
    // Material 0 animated by colour key 0x30; stage 0 with a transform of
    // its own (flag 0x40 in the file, 0x800 once read) named by key 0x91;
    // stage 1 with generated coordinates.
    MdlMaterialA a;
    a.animKey = 0x30;
    a.stageCount = 2;
    w.shipped.materialsA.push_back(a);
    MdlStageA own;
    own.flags = 0x0040;
    own.value = 0x91;
    MdlStageA generated;
    generated.uvSet = -1;
    w.shipped.stagesA = {own, generated};
    MdlMaterialB b;
    b.bindingCount = 4;
    w.shipped.materialsB.push_back(b);
    // Four bindings whose flags pick the track kind and whose key, 0x60 plus the flags, picks the
    // track: 0x66, 0x62, 0x64 and 0x60.
    for (uint32_t flags : {6u, 2u, 4u, 0u})
        w.shipped.bindings.push_back({0x60 + flags, flags, "ColorA"});
    PartsModel model(std::wstring(), w, 0);
    ASSERT_EQ(0, model.code);
    ASSERT_EQ(0x800u, model.g.stagesA.flags[0] & 0x800u);
    ModelData& d = model.d;
    KeyedTracks colours, bytes, floats, fours;
    const uint8_t rgba[4] = {1, 2, 3, 4};
    const float four[4] = {1, 2, 3, 4};
    const float one = 1;
    const uint8_t byte = 9;
    colours.Add(0x10, {0}, rgba, 4);
    colours.Add(0x30, {0}, rgba, 4);
    colours.Add(0x64, {0}, rgba, 4);
    bytes.Add(0x66, {0}, &byte, 1);
    floats.Add(0x50, {0}, &one, 4);
    floats.Add(0x62, {0}, &one, 4);
    fours.Add(0x60, {0}, four, 16);
    colours.Into(&d.colourBytes, &d.colours);
    bytes.Into(&d.byteBytes, &d.bytes);
    floats.Into(&d.floatBytes, &d.floats);
    fours.Into(&d.fourBytes, &d.fours);
    // Two texture transforms: keys 0x90 and 0x91 in their heads' last word.
    MdlBytes heads;
    heads.Zeros(16).U32(0x90).Zeros(16).U32(0x91).Zeros(8);
    d.transformBytes.AddRange(heads.bytes.data(), heads.Size());
    d.transformCount = 2;

    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(kMdlBuilt, m->flags & kMdlBuilt);
    EXPECT_TRUE(model.g.tracksBound);
    // Colour key 0x30 is colours[1], stored as 2; stage 0's key 0x91 is transform 1.
    EXPECT_EQ(2u, model.g.materialsA[0].animIndex);
    EXPECT_EQ(1u, model.g.stagesA.value[0]);
    uint32_t flags;
    // Heads are 20 bytes with a flags word at offset 12. Transform 1, which a stage names, gets
    // 0x20000000; transform 0 stays 0.
    memcpy(&flags, d.transformBytes.Data() + 20 + 12, 4);
    EXPECT_EQ(0x20000000u, flags);
    memcpy(&flags, d.transformBytes.Data() + 12, 4);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(2u, model.g.stagesA.value[1]);  // the data's count: the extra transform
    EXPECT_EQ(0x800u, model.g.stagesA.flags[1] & 0x800u);
    // Bindings: 6 bytes, 2 floats, 4 colours, 0 four-floats.
    const uint32_t kWant[] = {1, 2, 3, 1};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(kWant[k], model.g.bindings[k].zero) << k;
    // Colour tracks mark the instance; material records of the second kind
    // too.
    EXPECT_EQ(0x40040000u, m->flags & 0x40040000u);
    EXPECT_EQ(0x80040000u, m->flags & 0x80040000u);
    // A second instance finds them resolved: nothing is looked up again.
    model.g.materialsA[0].animIndex = 77;
    auto again = model.Instance();
    MdlBuildInstance(again.get());
    EXPECT_EQ(77u, model.g.materialsA[0].animIndex);
}

TEST_F(MdlBuildParts, ColourTracksOfEffectMaterials) {
    MdlWorkingGeometry w = WithGeoset();
    // Material 1 animated by colour key 0x30; its stage's flags (0x21 once
    // read) mark it as one whose colour track the effects take.
    MdlMaterialA plain, animated;
    plain.stageCount = animated.stageCount = 1;
    animated.animKey = 0x30;
    MdlStageA marking;
    marking.flags = 0x0009;
    w.shipped.materialsA = {plain, animated, plain};
    w.shipped.stagesA = {MdlStageA(), marking, MdlStageA()};
    AddEmitters(&w, {Emitter(0, 1, 0, 1), Emitter(0, 2, 0, 1)}, {Shape(0, 0), Shape(0, 0)});
    w.shipped.flags |= kMdlGeoStreaks;
    w.streakGroups = 1;
    w.streakRecords = 2;
    // A 16-byte group on material 0, then two 84-byte records with colour keys 0x30 and 0x31 at
    // offset 20.
    w.shipped.streaks.U32(0).Zeros(12);
    for (uint32_t key : {0x30u, 0x31u})
        w.shipped.streaks.U32(0).U32(0).F32(0.5f).F32(0.1f).F32(1).U32(key).Zeros(60);
    PartsModel model(std::wstring(), w, 0);
    ASSERT_EQ(0, model.code);
    ASSERT_EQ(1u, model.g.materialsA[1].second & 1u);
    KeyedTracks colours;
    const uint8_t rgba[4] = {10, 20, 30, 40};
    colours.Add(0x20, {0}, rgba, 4);
    colours.Add(0x30, {0}, rgba, 4);
    colours.Into(&model.d.colourBytes, &model.d.colours);
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    ASSERT_EQ(2u, m->emitters.Count());
    // One key: the colour itself, as ARGB.
    EXPECT_EQ(0x280A141Eu, GrCloudFromHandle(m->emitters[0].cloud)->colorTable[0]);
    EXPECT_EQ(0xFFFFFFFFu, GrCloudFromHandle(m->emitters[1].cloud)->colorTable[0]);
    ASSERT_EQ(2u, m->streakTable.Count());
    // Key 0x30 is colours[1], stored as 2; 0x31 has no track and stays 0.
    EXPECT_EQ(2u, m->streakTable[0].colourTrack);
    EXPECT_EQ(0u, m->streakTable[1].colourTrack);
}

// The attach callback's last call; reset for each case, so a case that fires nothing leaves null.
uint32_t s_attachedKey;
ModelInstance* s_attachedTo;

TEST_F(MdlBuildParts, APermanentLastAttachmentKeyFires) {
    static const struct {
        uint32_t lastTime;
        bool fires;
    } kCases[] = {{0x7FFFFFFF, true}, {5000, false}};
    MdlSetAttachProc([](ModelInstance* m, uint32_t key) {
        s_attachedTo = m;
        s_attachedKey = key;
    });
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lastTime);
        PartsModel model(std::wstring(), WithGeoset(), 1);
        MdlBytes keys;
        // Two keys whose times, 100 and lastTime, come first. The callback receives 1, the last
        // word, when the final key's time is 0x7FFFFFFF.
        keys.U32(100).U32(c.lastTime).U32(0).U32(0).U32(0).U32(1);
        model.d.attachments.AddRange(keys.bytes.data(), keys.Size());
        model.d.attachmentCount = 2;
        s_attachedTo = nullptr;
        auto m = model.Instance();
        MdlBuildInstance(m.get());
        EXPECT_EQ(c.fires ? m.get() : nullptr, s_attachedTo);
        if (c.fires) {
            EXPECT_EQ(1u, s_attachedKey);
        }
    }
}

}  // namespace
