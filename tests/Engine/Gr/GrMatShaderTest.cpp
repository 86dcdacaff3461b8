/*
 * Checks how material shaders are built in three forms: op shaders from one operation per texture,
 * staged shaders from explicit passes of stages, and program shaders from vertex and pixel program
 * pairs. It also covers converting material flags to shader flags and the rules on stage flags.
 * Every build is interned, so equal keys return the same object, and tests compare shaders by
 * pointer. Held takes the one lasting reference on each new shader so that all are released when a
 * test ends. Passes are read back through shaderGetPass or DdiShaderGetPass into GrMatStageRecord
 * arrays and compared whole through W. Death tests check that broken builds and unknown ids exit
 * with code 1.
 */
#include "GrDdi.h"
#include "GrId.h"
#include "GrMatLocal.h"
#include "GrMatProgram.h"
#include "GrTestSupport.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>

namespace {

using Words = std::array<int32_t, 9>;
// The value the expectations show in the args, coordSet and transform fields of the record that
// closes each pass, and in the coordSet of untextured compiled stages.
constexpr int32_t kNoSet = 0x7FFFFFFF;

// Packs the nine record fields in order into one array, so a single EXPECT_EQ compares a whole
// record and prints every field on failure.
Words W(const GrMatStageRecord& r) {
    return {r.args, r.colourOp, r.alphaOp, r.flags, r.texture, r.coordSet, r.transform, r.vertexProgram,
            r.pixelProgram};
}

// Holds a reference on each shader it is given, so that the test ends
// with the shaders gone from their sets.
struct Held {
    std::vector<GrMatShader*> shaders;
    GrMatShader* operator()(GrMatShader* shader) {
        // OpShadersInternOnEveryKeyField shows that this reference is the only one that keeps a
        // shader alive. Builds whose result is not passed to Held return a shader that is already
        // held, and take no reference of their own.
        shader->AddRef();
        shaders.push_back(shader);
        return shader;
    }
    ~Held() {
        for (GrMatShader* s : shaders)
            s->Release();
    }
};

// Empty vectors are passed as null so that the builder's own defaults apply. The default creation
// flags of 0x4 are what GrMatShaderFlagsFromMaterial gives for material 0 with sort order 0.
GrMatShader* Op(std::vector<uint32_t> ops, std::vector<uint32_t> flags = {}, std::vector<int32_t> sets = {},
                std::vector<int32_t> transforms = {}, uint32_t shaderFlags = 0x4) {
    return GrMatBuildOpShader(uint32_t(ops.size()), ops.data(), flags.empty() ? nullptr : flags.data(),
                              sets.empty() ? nullptr : sets.data(), transforms.empty() ? nullptr : transforms.data(),
                              shaderFlags);
}

// Masks the 0x4, 0x8 and 0x10 bits; each case in MaterialFlagsConvert sets exactly one of them.
constexpr uint32_t kClassBits = 0x1C;

// Material flags to shader flags, bit by bit.
TEST(GrMatShader, MaterialFlagsConvert) {
    // Some bits replace others rather than add to them: 0x80 turns 0x4 into 0x10, 0x200000 turns
    // it into 0x8, and in 0x200080 the 0x10 wins. Pairs can also change the result, as with
    // 0x10000 | 0x100000, which gives 0x800000 instead of 0x10000.
    static const struct {
        uint32_t material, sortOrder, shader;
    } kCases[] = {
        {0, 0, 0x4},
        {0x1, 0, 0x2 | 0x4},
        {0x80, 0, 0x10},
        {0x200000, 0, 0x8 | 0x1000000},
        {0x200080, 0, 0x10 | 0x1000000},
        {0x8, 0, 0x4 | 0x20},
        {0x10, 0, 0x4 | 0x40},
        {0x20, 0, 0x4 | 0x80},
        {0x40, 0, 0x4 | 0x100},
        {0x400, 0, 0x4 | 0x800 | 0x20000000},
        {0x8000, 0, 0x4 | 0x8000 | 0x20000000},
        {0x10000, 0, 0x4 | 0x10000},
        {0x10000 | 0x100000, 0, 0x4 | 0x800000},
        {0x100000 | 0x400000, 0, 0x4 | 0x800000},
        {0x400000, 0, 0x4 | 0x2000000},
        {0x800000, 0, 0x4 | 0x20000},
        {0x1000000, 0, 0x4 | 0x80000},
        {0, 1, 0x4 | 0x2000},
        {0, 2, 0x4},
        {0x4000, 0, 0x4},  // compiled shaders only
    };
    for (const auto& c : kCases) {
        // The sort-order cases share material 0, so only their order in the output tells them
        // apart.
        SCOPED_TRACE(c.material);
        EXPECT_EQ(c.shader, GrMatShaderFlagsFromMaterial(c.material, c.sortOrder));
    }
}

TEST(GrMatShader, OpShaderTranslucency) {
    Held held;
    GrMatShader* plain = held(Op({3, 3}));
    // Two op-3 stages set 0x4000000 but not 0x400000.
    EXPECT_EQ(0x4000000u, plain->flags & 0x4400000);
    // 0x40000 counts only for the operations that can leave a pass
    // opaque; on op 3 it is dropped before interning.
    EXPECT_EQ(plain, Op({3, 3}, {0x40000, 0x40000}));
    // Mixing op 3 with op 13 also sets 0x400000, and the different key makes this a separate
    // shader.
    GrMatShader* mixed = held(Op({3, 13}));
    EXPECT_EQ(0x4400000u, mixed->flags & 0x4400000);
    EXPECT_NE(plain, mixed);

    static const struct {
        const char* name;
        std::vector<uint32_t> ops, flags;
        uint32_t derived;  // of 0x4400000 | 0x8000000
    } kCases[] = {
        {"selecting first", {1, 3}, {}, 0x8000000},
        {"select first", {0, 3}, {}, 0},
        {"selecting last", {3, 2}, {}, 0x8000000},
        {"every texture opaque", {4, 5}, {0x40000, 0x40000}, 0x8000000},
        {"one texture opaque", {4, 5}, {0x40000, 0}, 0x8000000 | 0x4000000 | 0x400000},
        {"all modulate", {13, 13}, {}, 0x8000000 | 0x4000000},
        {"one other op", {4}, {}, 0x8000000 | 0x4000000 | 0x400000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrMatShader* s = held(Op(c.ops, c.flags));
        // The mask 0xC400000 covers exactly the three derived bits that the table lists.
        EXPECT_EQ(c.derived, s->flags & 0xC400000);
    }
}

TEST(GrMatShader, OpShaderDerivedFlagsAndCounts) {
    Held held;
    // Stage flags: 0x21 source 3 with the lit colour, 0x800 a transform,
    // 0x100000 a generated source, 0x400000 a pass break.
    GrMatShader* s = held(Op({3, 3, 3}, {0x821, 0x100000, 0x400042}, {1, -2, 4}, {5, 6, 7}));
    // The count is the highest non-negative set plus one: sets {1, -2, 4} give 4 + 1 = 5, and the
    // negative set adds nothing.
    EXPECT_EQ(5u, s->texCoordCount);  // set 4
    // Only the first stage carries 0x800, so its transform 5 gives 5 + 1 = 6. The transforms 6 and
    // 7 of the other stages are ignored.
    EXPECT_EQ(6u, s->transformCount);  // only the first texture uses its transform
    EXPECT_EQ(0x4u | 0x100000 | 0x40000 | 0x80000 | 0x8000000 | 0x4000000 | 0x40000000, s->flags);
    EXPECT_EQ(kGrIdShader, s->type);
    EXPECT_TRUE(GrIdIsLive(kGrIdShader, s->id));

    // The item colour or alpha, with a set of -3 and no transform.
    GrMatShader* item = held(Op({1}, {0x12}, {-3}, {5}));
    // A set of -3 adds no coordinate, and a stage without 0x800 adds no transform, so both counts
    // are 0.
    EXPECT_EQ(0x4u | 0x100000 | 0x20000 | 0x8000000, item->flags);
    EXPECT_EQ(0u, item->texCoordCount);
    EXPECT_EQ(0u, item->transformCount);
}

TEST(GrMatShader, OpShadersInternOnEveryKeyField) {
    Held held;
    // The creation flags here include the derived bits 0x4000000 and 0x8000000, which the next
    // build leaves out.
    GrMatShader* a = held(Op({3, 13}, {0x809, 0x9}, {0, 1}, {2, 3}, 0x4 | 0x4000000 | 0x8000000));
    // Derived bits in the creation flags are masked away.
    EXPECT_EQ(a, Op({3, 13}, {0x809, 0x9}, {0, 1}, {2, 3}, 0x4));
    // A transform without 0x800 is none, whatever was given.
    EXPECT_EQ(a, Op({3, 13}, {0x809, 0x9}, {0, 1}, {2, 9}, 0x4));
    // The first stage has 0x800, so its transform is part of the key.
    EXPECT_NE(a, held(Op({3, 13}, {0x809, 0x9}, {0, 1}, {4, 3}, 0x4)));
    EXPECT_NE(a, held(Op({3, 13}, {0x809, 0x9}, {0, 2}, {2, 3}, 0x4)));
    EXPECT_NE(a, held(Op({3, 13}, {0x809, 0x11}, {0, 1}, {2, 3}, 0x4)));
    EXPECT_NE(a, held(Op({3, 3}, {0x809, 0x9}, {0, 1}, {2, 3}, 0x4)));
    EXPECT_NE(a, held(Op({3, 13}, {0x809, 0x9}, {0, 1}, {2, 3}, 0x10)));
    const uint32_t id = a->id;
    // The test releases the reference itself and removes it from Held, so that Held's destructor
    // does not release the same shader a second time.
    held.shaders.front()->Release();
    held.shaders.erase(held.shaders.begin());
    // Held's reference was the only one, so its release retires the id even though a was built
    // three times.
    EXPECT_FALSE(GrIdIsLive(kGrIdShader, id));
}

TEST(GrMatShader, StageFlagRules) {
    static const struct {
        const char* name;
        std::vector<uint32_t> flags;
        bool fit;
    } kCases[] = {
        {"none", {0, 0}, true},
        {"source with item colour", {0x9, 0x2 | 0x40}, true},
        {"side with source", {0x200001 | 0x8}, true},
        {"side without source", {0x200000}, false},
        {"source without argument", {0x1}, false},
        {"argument without source", {0x8}, false},
        {"item and lit colour", {0x1 | 0x8 | 0x20}, false},
        {"item and lit alpha", {0x1 | 0x10 | 0x40}, false},
        {"generated and a source", {0x100000 | 0x1 | 0x20}, false},
        {"generated alone", {0x100000}, true},
        {"generated with lit colour elsewhere", {0x100000, 0x1 | 0x20}, true},
        {"generated with item colour elsewhere", {0x100000, 0x1 | 0x8}, false},
        {"generated with item alpha elsewhere", {0x1 | 0x10, 0x100000}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases show rules within a single stage and across stages: a generated stage,
        // 0x100000, fits with the lit colour 0x20 on another stage, but not with the item colour
        // 0x8 or the item alpha 0x10 on any stage.
        EXPECT_EQ(c.fit, GrMatStageFlagsFit(uint32_t(c.flags.size()), c.flags.data()));
    }
}

// The same combination that StageFlagRules reports as not fitting; building it asserts instead of
// returning.
void BuildGeneratedWithItemColour() { Op({3, 3}, {0x100000, 0x1 | 0x8}); }
// Operation 16 is refused by the op builder with an assertion.
void BuildWithOp16() { Op({16}); }

TEST(GrMatShaderDeathTest, BrokenBuildsAssert) {
    // Each failure must exit with code 1 and name an assertion in GrMatShader.cpp.
    EXPECT_EXIT(BuildGeneratedWithItemColour(), testing::ExitedWithCode(1), "GrMatShader\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BuildWithOp16(), testing::ExitedWithCode(1), "GrMatShader\\.cpp\\(\\d+\\)");
}

// Two passes: two stages blended with mode 19 (stored as 4), then one
// stage of operation 23 with mode 0.
GrMatShader* Staged(uint32_t shaderFlags, const uint32_t* blends, const uint32_t* stageFlags) {
    // Pass 0 takes stages 0 and 1 and pass 1 takes stage 2, so every per-stage array has three
    // entries.
    const uint32_t counts[] = {2, 1};
    const int32_t textures[] = {0, -1, 1};
    const uint32_t args[] = {0x1, 0x4, 0x101};
    const uint32_t colour[] = {3, 13, 23};
    const uint32_t alpha[] = {16, 0, 4};
    const int32_t sets[] = {0, -1, 1};
    const int32_t transforms[] = {3, 4, 5};
    return GrMatBuildStagedShader(2, blends, counts, 3, textures, args, colour, alpha, stageFlags, sets,
                                  transforms, shaderFlags);
}

TEST(GrMatShader, StagedPassRecords) {
    Held held;
    const uint32_t blends[] = {19, 0};
    const uint32_t stageFlags[] = {0x80000 | 0x1000 | 0x800, 0x400000 | 0x1000, 0x800};
    GrMatShader* s = held(Staged(0x4, blends, stageFlags));
    const GrDdiCallbacks* ddi = GrDdiGetCallbacks();

    // counts[pass] gives the room in records on entry and holds the number written on return. last
    // starts at 9 so that the test can tell it was written.
    GrMatStageRecord records[4];
    uint32_t counts[2] = {4, 0}, flags = 0, last = 9;
    ASSERT_EQ(1u, ddi->shaderGetPass(s->id, 0, counts, records, &flags, &last));
    EXPECT_EQ(s->flags, flags);
    // last is 0 for this pass and 1 for the final pass.
    EXPECT_EQ(0u, last);
    // The two stages plus one record that closes the pass make 3.
    ASSERT_EQ(3u, counts[0]);
    // A set of 0 or more clears 0x1000, a negative one adds 0x1000000; the
    // marks of earlier stages carry.
    EXPECT_EQ((Words{0x1, 3, 16, 0x80000 | 0x800, 0, 0, 3, -1, -1}), W(records[0]));
    // Stage 1 has no 0x800, so its given transform of 4 becomes -1. Its 0x80000 is carried over
    // from stage 0.
    EXPECT_EQ((Words{0x4, 13, 0, 0x400000 | 0x1000 | 0x1000000 | 0x80000, -1, -1, -1, -1, -1}), W(records[1]));
    // The closing record carries the stored blend 4 as its colour operation and 24 as its alpha
    // operation, and it gathers the marks 0x400000 and 0x80000 from the stages before it.
    EXPECT_EQ((Words{kNoSet, 4, 24, 0x480000, -1, kNoSet, kNoSet, -1, -1}), W(records[2]));

    counts[1] = 2;
    ASSERT_EQ(1u, ddi->shaderGetPass(s->id, 1, counts, records, &flags, &last));
    EXPECT_EQ(1u, last);
    ASSERT_EQ(2u, counts[1]);
    // Here 0x800000 is added to the stage's own 0x800. Nothing carries over from pass 0.
    EXPECT_EQ((Words{0x101, 23, 4, 0x800 | 0x800000, 1, 1, 5, -1, -1}), W(records[0]));
    // The closing record of pass 1 takes blend 0, and its flags start empty again.
    EXPECT_EQ((Words{kNoSet, 0, 24, 0, -1, kNoSet, kNoSet, -1, -1}), W(records[1]));

    // Counts: sets 0 and 1; transforms 3 and 5 are used.
    EXPECT_EQ(2u, s->texCoordCount);
    // The used transforms are 3 and 5, giving 5 + 1 = 6. Stage 1's transform 4 is not counted
    // because it lacks 0x800.
    EXPECT_EQ(6u, s->transformCount);
    EXPECT_EQ(0u, ddi->shaderHasFile(s->id));
}

TEST(GrMatShader, StagedShaderFlags) {
    Held held;
    const uint32_t stageFlags[] = {0, 0, 0};
    static const struct {
        const char* name;
        uint32_t blends[2];
        uint32_t derived;  // of 0x4000 | 0x20000 | 0x80000 | 0x100000 | 0x400000 | 0x4000000 | 0x8000000
    } kCases[] = {
        // Stage args 0x4 (item colour) and 0x101; operation 23; a
        // generated set is -1 only, so no 0x100000.
        {"second pass opaque", {19, 0}, 0x4000 | 0x20000},
        {"first pass opaque", {0, 3}, 0x4000 | 0x20000},
        {"both blended", {19, 3}, 0x4000 | 0x20000 | 0x8000000 | 0x4000000 | 0x400000},
        {"both add", {3, 3}, 0x4000 | 0x20000 | 0x8000000 | 0x4000000},
        {"alpha tests only", {17, 1}, 0x4000 | 0x20000 | 0x8000000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrMatShader* s = held(Staged(0x4, c.blends, stageFlags));
        // The mask 0xC4A4000 is the union of the bits listed for derived. The class bits stay as
        // they were given in the creation flags.
        EXPECT_EQ(c.derived, s->flags & 0xC4A4000);
        EXPECT_EQ(0x4u, s->flags & kClassBits);
    }
}

TEST(GrMatShader, StagedShaderWithOnlyAnOpaquePass) {
    Held held;
    const uint32_t blends[] = {0}, counts[] = {1}, args[] = {0x1}, colour[] = {3}, alpha[] = {16};
    const int32_t textures[] = {0};
    GrMatShader* s =
        held(GrMatBuildStagedShader(1, blends, counts, 1, textures, args, colour, alpha, nullptr, nullptr, nullptr, 0x4));
    EXPECT_EQ(0u, s->flags & 0xC000000);
    EXPECT_EQ(1u, s->texCoordCount);  // set 0 when none are given
}

// The stage that would keep the pass opaque is the last one whose alpha
// operation is not 16.
TEST(GrMatShader, StagedOpaqueStageMark) {
    Held held;
    const uint32_t blends[] = {5}, counts[] = {2}, args[] = {0x1, 0x1}, colour[] = {3, 3};
    const int32_t textures[] = {0, 1}, sets[] = {0, 1};
    const uint32_t markedThenPlain[] = {0x40000, 0}, plainThenMarked[] = {0, 0x40000};
    const uint32_t alphaLastNone[] = {0, 16}, alphaBoth[] = {0, 0};
    // The last stage whose alpha is not 16 is stage 0, and it is marked 0x40000, so 0x4000000
    // stays clear.
    GrMatShader* a = held(GrMatBuildStagedShader(1, blends, counts, 2, textures, args, colour, alphaLastNone,
                                                 markedThenPlain, sets, nullptr, 0x4));
    EXPECT_EQ(0u, a->flags & 0x4000000);
    // With both alphas at 0, stage 1 is the deciding stage, and it is unmarked, so 0x4000000 is
    // set.
    GrMatShader* b = held(GrMatBuildStagedShader(1, blends, counts, 2, textures, args, colour, alphaBoth,
                                                 markedThenPlain, sets, nullptr, 0x4));
    EXPECT_EQ(0x4000000u, b->flags & 0x4000000);
    // The same alphas with the mark on stage 1 clear the bit again.
    GrMatShader* c = held(GrMatBuildStagedShader(1, blends, counts, 2, textures, args, colour, alphaBoth,
                                                 plainThenMarked, sets, nullptr, 0x4));
    EXPECT_EQ(0u, c->flags & 0x4000000);
}

TEST(GrMatShader, StagedShadersInternOnTheirRecords) {
    Held held;
    const uint32_t blends[] = {19, 0}, other[] = {20, 0}, flags[] = {0, 0, 0};
    GrMatShader* a = held(Staged(0x4, blends, flags));
    // An identical build returns the held shader without a new reference.
    EXPECT_EQ(a, Staged(0x4, blends, flags));
    EXPECT_NE(a, held(Staged(0x4, other, flags)));
    // The creation flags are part of the key, so 0x10 instead of 0x4 gives another shader.
    EXPECT_NE(a, held(Staged(0x10, blends, flags)));
}

// A lone set of 1 leaves set 0 unused; this gap makes the staged builder assert, while giving no
// sets at all means set 0.
void StagedWithAGapInSets() {
    const uint32_t blends[] = {0}, counts[] = {1}, args[] = {0x1}, colour[] = {3}, alpha[] = {16};
    const int32_t textures[] = {0}, sets[] = {1};
    GrMatBuildStagedShader(1, blends, counts, 1, textures, args, colour, alpha, nullptr, sets, nullptr, 0x4);
}

// The shader has a single pass, so asking for pass 1 asserts. The shader is never released because
// the child process ends.
void StagedPassBeyondTheLast() {
    const uint32_t blends[] = {0}, counts[] = {1}, args[] = {0x1}, colour[] = {3}, alpha[] = {16};
    const int32_t textures[] = {0};
    GrMatShader* s =
        GrMatBuildStagedShader(1, blends, counts, 1, textures, args, colour, alpha, nullptr, nullptr, nullptr, 0x4);
    GrMatStageRecord records[8];
    uint32_t passCounts[2] = {2, 8}, flags = 0, last = 0;
    DdiShaderGetPass(s->id, 1, passCounts, records, &flags, &last);
}

// 24 is the alpha operation of every closing record shown here; as a stage's colour operation, the
// build asserts.
void StagedColourOp24() {
    const uint32_t blends[] = {0}, counts[] = {1}, args[] = {0x1}, colour[] = {24}, alpha[] = {16};
    const int32_t textures[] = {0};
    GrMatBuildStagedShader(1, blends, counts, 1, textures, args, colour, alpha, nullptr, nullptr, nullptr, 0x4);
}

TEST(GrMatShaderDeathTest, BrokenStagedShadersAssert) {
    EXPECT_EXIT(StagedWithAGapInSets(), testing::ExitedWithCode(1), "GrMatShader\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(StagedPassBeyondTheLast(), testing::ExitedWithCode(1), "GrMatShader\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(StagedColourOp24(), testing::ExitedWithCode(1), "GrMatShader\\.cpp\\(\\d+\\)");
}

// The default pass, when a shader cannot give one, fits only in room for
// two records.
TEST(GrMatShader, DefaultPassNeedsRoomForTwo) {
    Held held;
    const uint32_t blends[] = {19, 0}, flags[] = {0, 0, 0};
    // Pass 0 of this shader needs three records, which is more than the two records of room given
    // below.
    GrMatShader* s = held(Staged(0x4, blends, flags));
    GrMatStageRecord records[3];
    memset(records, 0x5a, sizeof(records));
    uint32_t counts[1] = {2}, shaderFlags = 0, last = 0;
    // A return of 0 means the real pass was not given. The default pass of two records is written
    // instead, and the sentinel bytes after it show that nothing beyond two records was touched.
    EXPECT_EQ(0u, DdiShaderGetPass(s->id, 0, counts, records, &shaderFlags, &last));
    EXPECT_EQ(2u, counts[0]);
    EXPECT_EQ(s->flags, shaderFlags);
    EXPECT_EQ((Words{0x10, 0, 0x10, 0, -1, -1, -1, -1, -1}), W(records[0]));
    EXPECT_EQ((Words{0, 0, 24, 0, -1, -1, -1, -1, -1}), W(records[1]));
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(&records[2])[0]);

    memset(records, 0x5a, sizeof(records));
    // With room for only one record, even the default pass does not fit: the count becomes 0 and
    // no record is written.
    counts[0] = 1;
    EXPECT_EQ(0u, DdiShaderGetPass(s->id, 0, counts, records, &shaderFlags, &last));
    EXPECT_EQ(0u, counts[0]);
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(&records[1])[0]);
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(&records[0])[0]);

    // An op shader with room for one record gives nothing either.
    GrMatShader* op = held(Op({3}, {0x9}));
    memset(records, 0x5a, sizeof(records));
    counts[0] = 1;
    EXPECT_EQ(0u, DdiShaderGetPass(op->id, 0, counts, records, &shaderFlags, &last));
    EXPECT_EQ(0u, counts[0]);
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(&records[1])[0]);
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(&records[0])[0]);
}

TEST(GrMatShader, OpShaderPass) {
    Held held;
    // Source 3 with the item colour and a transform, then a modulate with
    // the lit colour and alpha on a generated set.
    GrMatShader* s = held(Op({3, 13}, {0x809, 0x2 | 0x20 | 0x40}, {1, -2}, {2, 7}));
    GrMatStageRecord records[8];
    // Room for 3 records in pass 0 and 8 in pass 1, more than either pass uses.
    uint32_t counts[2] = {3, 8}, flags = 0, last = 0;
    ASSERT_EQ(1u, DdiShaderGetPass(s->id, 0, counts, records, &flags, &last));
    EXPECT_EQ(s->flags, flags);
    // Op 3 then op 13: 13 may not join a group of 3, so pass 0 holds the
    // texture of 0 with its source and ends, though room is left.
    ASSERT_EQ(2u, counts[0]);
    EXPECT_EQ(0u, last);
    // The item colour in the stage flags 0x809 becomes args 0x101. The texture's set 1 and
    // transform 2 are copied in.
    EXPECT_EQ((Words{0x101, 3, 16, 0x809, 0, 1, 2, -1, -1}), W(records[0]));
    EXPECT_EQ((Words{0, 3, 24, 0, -1, kNoSet, kNoSet, -1, -1}), W(records[1]));
    ASSERT_EQ(1u, DdiShaderGetPass(s->id, 1, counts, records, &flags, &last));
    EXPECT_EQ(1u, last);
    // Source 13 suits a group of 13: pass 1 opens with its texture and no
    // alpha operation, modulated by the lit colour; no transform without
    // 0x800.
    ASSERT_EQ(2u, counts[1]);
    // The lit colour gives args 0x401. The negative set -2 is kept as the coordinate set and adds
    // 0x1000000 to the flags, as in staged passes.
    EXPECT_EQ((Words{0x401, 13, 16, 0x62 | 0x1000000, 1, -2, -1, -1, -1}), W(records[0]));
    EXPECT_EQ((Words{0, 13, 24, 0, -1, kNoSet, kNoSet, -1, -1}), W(records[1]));
}

// The argument bits and the operation fall-backs of a compiled stage, on
// the first record of a pass and after it, with and without texture.
TEST(GrMatShader, CompiledStageArguments) {
    static const struct {
        const char* name;
        bool first, textured;
        int32_t flags, alphaOp;
        int32_t args, colourOp, alphaOut;
    } kCases[] = {
        {"plain texture first", true, true, 0, 5, 0x3, 0, 0},
        {"plain texture later", false, true, 0, 5, 0x3, 7, 5},
        {"texture lit first", true, true, 0x20 | 0x40, 5, 0x401 | 0x802, 7, 5},
        {"texture item first", true, true, 0x8 | 0x10, 5, 0x101 | 0x202, 7, 5},
        {"texture generated first", true, true, 0x100000, 5, 0x101 | 0x2, 7, 0},
        {"texture item later", false, true, 0x8 | 0x10, 5, 0x3, 7, 5},
        {"texture no alpha", true, true, 0, 16, 0x1, 0, 16},
        {"no texture lit", false, false, 0x20 | 0x40, 5, 0x30, 7, 5},
        {"no texture item", true, false, 0x8 | 0x10, 5, 0xC, 7, 5},
        {"no texture lit over item", false, false, 0x20 | 0x10, 5, 0x18, 7, 5},
        {"no texture nothing", false, false, 0, 5, 0, 16, 16},
        {"no texture no alpha", false, false, 0x8, 16, 0x4, 7, 16},
    };
    const int32_t sets[] = {3}, transforms[] = {4};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrMatStageRecord records[3];
        memset(records, 0x5a, sizeof(records));
        // A stage before the one tested when it is not the first.
        const uint32_t at = c.first ? 0 : 1;
        // Stands for an earlier stage and is overwritten when the tested stage is the first.
        records[0] = {0, 0, 16, 0, -1, 0, 0, -1, 0};
        // The tested stage comes in with colour operation 7. A texture of 0 selects sets[0] = 3
        // and transforms[0] = 4.
        records[at] = {0, 7, c.alphaOp, c.flags, c.textured ? 0 : -1, 0, 0, -1, 0};
        // The closing record, with colour operation 3 and alpha operation 24, which the finish
        // must rewrite into the form of a closing record.
        records[at + 1] = {0, 3, 24, 0, -1, 0, 0, -1, 0};
        // Fills in the argument bits, the operation fall-backs, the sets and the transforms for
        // the first count records. For example, "no texture nothing" has neither a texture nor
        // colour flags, so both of its operations fall back to 16 and its args become 0.
        GrMatFinishCompiledPass(records, at + 2, sets, transforms);
        const GrMatStageRecord& r = records[at];
        EXPECT_EQ(c.args, r.args);
        EXPECT_EQ(c.colourOp, r.colourOp);
        EXPECT_EQ(c.alphaOut, r.alphaOp);
        EXPECT_EQ(c.textured ? 3 : kNoSet, r.coordSet);
        EXPECT_EQ(c.textured ? 4 : -1, r.transform);
        // The finish writes -1 over the 0 given for pixelProgram.
        EXPECT_EQ(-1, r.pixelProgram);
        EXPECT_EQ((Words{0, 3, 24, 0, -1, kNoSet, kNoSet, -1, -1}), W(records[at + 1]));
    }
}

// These bytes serve only as program bytecode, and GrMaterialProgramCreate is the only code shown
// to read them. Equal bytes must return the same program object when it is created again.
const uint8_t kVertexCode[] = {0x00, 0x02, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff, 0x51};
const uint8_t kPixelCode[] = {0x00, 0x02, 0xff, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff, 0x52};

// The objects v and p are declared after the handles, so they are resolved from handles that
// already exist. The destructor closes both handles, and the programs live on only as long as
// shaders hold them.
struct Programs {
    HGrMaterialProgram vertex = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 0, nullptr);
    HGrMaterialProgram pixel = GrMaterialProgramCreate(1, sizeof(kPixelCode), kPixelCode, 0, nullptr);
    CIGrIdObject* v = GrIdFromHandle(kGrIdVertexProgram, vertex);
    CIGrIdObject* p = GrIdFromHandle(kGrIdPixelProgram, pixel);
    ~Programs() {
        HandleClose(vertex);
        HandleClose(pixel);
    }
};

// Pass 0 has two textures and pass 1 has one, and only pass 0 is given a pixel program. With
// withPixel false, no pixel array is passed at all.
GrMatShader* Program(const Programs& programs, uint32_t blend0, uint32_t blend1, uint32_t materialFlags,
                     bool withPixel = true) {
    CIGrIdObject* const vertex[] = {programs.v, programs.v};
    CIGrIdObject* const pixel[] = {programs.p, nullptr};
    const uint32_t textureCounts[] = {2, 1};
    const uint32_t stageFlags[] = {0x800, 0x800000, 0x800};
    const int32_t sets[] = {0, -1, 2};
    const int32_t transforms[] = {4, 5, 6};
    const uint32_t blends[] = {blend0, blend1};
    return GrMatBuildProgramShader(2, vertex, withPixel ? pixel : nullptr, textureCounts, stageFlags, sets,
                                   transforms, blends, GrMatShaderFlagsFromMaterial(materialFlags, 0));
}

TEST(GrMatShader, ProgramPassRecords) {
    Programs programs;
    Held held;
    GrMatShader* s = held(Program(programs, 3, 5, 0));
    GrMatStageRecord records[4];
    // Room for 3 records in pass 0 and 2 in pass 1, exactly what each pass writes.
    uint32_t counts[2] = {3, 2}, flags = 0, last = 0;
    ASSERT_EQ(1u, DdiShaderGetPass(s->id, 0, counts, records, &flags, &last));
    EXPECT_EQ(0u, last);
    ASSERT_EQ(3u, counts[0]);
    const int32_t v = int32_t(programs.v->id), p = int32_t(programs.p->id);
    EXPECT_EQ((Words{3, 0, 16, 0x800, 0, 0, 4, -1, -1}), W(records[0]));
    // The set of -1 adds 0x1000000, as in the other shader forms.
    EXPECT_EQ((Words{3, 0, 16, 0x800000 | 0x1000000, 1, -1, -1, -1, -1}), W(records[1]));
    // The closing record carries the vertex and pixel program ids, with blend 3 as its colour
    // operation.
    EXPECT_EQ((Words{kNoSet, 3, 24, 0, -1, kNoSet, kNoSet, v, p}), W(records[2]));
    ASSERT_EQ(1u, DdiShaderGetPass(s->id, 1, counts, records, &flags, &last));
    EXPECT_EQ(1u, last);
    EXPECT_EQ((Words{3, 0, 16, 0x800, 2, 2, 6, -1, -1}), W(records[0]));
    // Pass 1 was given a null pixel program, so its closing record holds -1 there.
    EXPECT_EQ((Words{kNoSet, 5, 24, 0, -1, kNoSet, kNoSet, v, -1}), W(records[1]));

    // First blend 3 and a later 5: translucent and mixed; 0x800000 on a
    // stage is a bump stage; pixel programs were given.
    EXPECT_EQ(0x4u | 0x10000000 | 0x20000000 | 0x4000000 | 0x400000 | 0x4000, s->flags);
    // Sets 0 and 2 give 2 + 1 = 3. The missing set 1 is accepted here, unlike the gap that makes a
    // staged build assert.
    EXPECT_EQ(3u, s->texCoordCount);
    // The transforms with 0x800 are 4 and 6, giving 6 + 1 = 7.
    EXPECT_EQ(7u, s->transformCount);
}

TEST(GrMatShader, ProgramShaderFlags) {
    Programs programs;
    Held held;
    static const struct {
        const char* name;
        uint32_t blend0, blend1;
        bool withPixel;
        uint32_t derived;  // of 0x4000000 | 0x400000 | 0x20000000
    } kCases[] = {
        {"opaque first", 2, 5, true, 0x20000000},
        {"add then modulate", 3, 13, true, 0x20000000 | 0x4000000},
        {"no pixel programs", 3, 13, false, 0x4000000},
        {"mixed", 13, 0, false, 0x4000000 | 0x400000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrMatShader* s = held(Program(programs, c.blend0, c.blend1, 0, c.withPixel));
        // The mask 0x24400000 covers exactly the three bits that derived lists. 0x20000000 appears
        // only where pixel programs were given.
        EXPECT_EQ(c.derived, s->flags & 0x24400000);
        EXPECT_EQ(0x10000000u, s->flags & 0x10000000);
        EXPECT_EQ(0x4u, s->flags & kClassBits);
    }
}

// The flags that the creation mask drops come back when the shader is
// first registered, and only then.
TEST(GrMatShader, ProgramShaderTakesItsConvertedFlagsOnce) {
    Programs programs;
    Held held;
    // From the conversion table, material 0x800000 | 0x1000000 | 0x80 gives 0x20000 | 0x80000 and
    // class 0x10.
    GrMatShader* a = held(Program(programs, 2, 2, 0x800000 | 0x1000000 | 0x80));
    EXPECT_EQ(0x20000u | 0x80000, a->flags & 0xA0000);
    EXPECT_EQ(0x10u, a->flags & kClassBits);
    // Equal once masked: the same shader, its flags unchanged.
    EXPECT_EQ(a, Program(programs, 2, 2, 0x80));
    EXPECT_EQ(0x20000u | 0x80000, a->flags & 0xA0000);

    GrMatShader* b = held(Program(programs, 2, 1, 0x200000));
    EXPECT_EQ(0u, b->flags & 0xA0000);
    // Adding material 0x800000 on a later build of the same key does not add 0x20000 to b.
    EXPECT_EQ(b, Program(programs, 2, 1, 0x200000 | 0x800000));
    EXPECT_EQ(0u, b->flags & 0xA0000);
    EXPECT_EQ(0x8u, b->flags & kClassBits);

    // An op shader never keeps them.
    GrMatShader* op = held(Op({3}, {}, {}, {}, GrMatShaderFlagsFromMaterial(0x800000 | 0x1000000, 0)));
    EXPECT_EQ(0u, op->flags & 0xA0000);
}

TEST(GrMatShader, ProgramShadersInternOnTheirPrograms) {
    Programs programs;
    Held held;
    GrMatShader* a = held(Program(programs, 3, 5, 0));
    EXPECT_EQ(a, Program(programs, 3, 5, 0));
    // Whether pixel programs were given is part of the key, and so are the blends.
    EXPECT_NE(a, held(Program(programs, 3, 5, 0, false)));
    EXPECT_NE(a, held(Program(programs, 3, 6, 0)));
    // The shader holds its programs: they outlive their handles.
    const uint32_t vertexId = programs.v->id;
    // The shader still holds the program after its handle closes, so creating equal bytecode again
    // finds the same object and id.
    HandleClose(programs.vertex);
    programs.vertex = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 0, nullptr);
    EXPECT_EQ(vertexId, GrIdFromHandle(kGrIdVertexProgram, programs.vertex)->id);
}

// Id 0 is never handed out.
void PassOfNoShader() {
    LogAddSink(GrTest::LogToStderr);
    GrMatStageRecord records[2];
    uint32_t counts[1] = {2}, flags = 0, last = 0;
    // Passes id 0, which names no shader.
    DdiShaderGetPass(0, 0, counts, records, &flags, &last);
}

void TextureIdsOfNoSet() {
    LogAddSink(GrTest::LogToStderr);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    // Passes id 0, which names no texture set.
    GrDdiGetCallbacks()->materialGetTextureIds(0, &count, &ids);
}

TEST(GrMatShaderDeathTest, AnIdThatNamesNoShaderOrSetIsFatal) {
    // Each lookup must exit with code 1 after logging a null dereference of its type. Only the
    // first also matches the assertion location in GrId.cpp.
    EXPECT_EXIT(PassOfNoShader(), testing::ExitedWithCode(1),
                "Dereferenced id object of type 7 is null\\.\\s+Assertion: \\s+\\S*GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(TextureIdsOfNoSet(), testing::ExitedWithCode(1), "Dereferenced id object of type 0 is null\\.");
}

}  // namespace
