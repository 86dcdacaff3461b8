/*
 * Tests material creation and interning. GrMaterialCreate, its staged and program-based variants
 * and GrMaterialLoad are driven with small textures from GrMatTest. Results are read back through
 * GrMaterialGetInfo, the texture-set ids the DDI callback reports, and the id registry. Equal
 * materials share one object, while the texture set and the shader are each shared by materials
 * that agree only on textures or only on ops. Every handle goes through a Handles list so it is
 * closed newest first, and a test that closes one early must erase it from that list.
 */
#include "GrDdi.h"
#include "GrId.h"
#include "GrMatLocal.h"
#include "GrMatProgram.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrTestSupport.h"
#include "GrTexLocal.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using GrMatTest::Handles;
using GrMatTest::Texture;

// Lists the data ids of the material's texture set, in the order the DDI callback gives them; the
// callback sets both count and ids, and the vector copies them out.
std::vector<uint32_t> TextureIds(HGrMaterial material) {
    GrMaterialInfo info{};
    GrMaterialGetInfo(material, &info);
    uint32_t count = 99;
    const uint32_t* ids = nullptr;
    GrDdiGetCallbacks()->materialGetTextureIds(info.textureSetId, &count, &ids);
    return std::vector<uint32_t>(ids, ids + count);
}

// The suite's graphics objects are all gone when each test ends.
using GrMaterial = LiveCheckedTest;

TEST_F(GrMaterial, AnOpZeroDropsTheInstructionsBelowIt) {
    Handles h;
    HGrTexture t[3] = {h(Texture()), h(Texture()), h(Texture())};
    const uint32_t ops[] = {5, 0, 7};
    const int32_t sets[] = {2, 0, 1};
    HGrMaterial m = h(GrMaterialCreate(3, t, ops, nullptr, sets, nullptr, 0, 0));
    ASSERT_TRUE(m);
    // With ops {5, 0, 7} only the entries from the op-0 one onward survive, so t[0] is gone and
    // the set holds t[1] then t[2].
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(t[1]), GrTextureGetDataId(t[2])}), TextureIds(m));
    // The kept coordinate sets are those of the kept textures: 0 and 1.
    EXPECT_EQ(2u, GrMaterialGetTexCoordCount(m));
}

TEST_F(GrMaterial, EqualMaterialsShareOneObjectAndTheirParts) {
    Handles h;
    HGrTexture t[2] = {h(Texture()), h(Texture())};
    HGrTexture other[2] = {h(Texture()), h(Texture())};
    const uint32_t ops[] = {3, 3}, otherOps[] = {13, 13};
    HGrMaterial a = h(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial b = h(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(a && b);
    // Two handles on one object.
    EXPECT_NE(a, b);
    EXPECT_EQ(GrMaterialFromHandle(a), GrMaterialFromHandle(b));
    HGrMaterial sameTextures = h(GrMaterialCreate(2, t, otherOps, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial sameOps = h(GrMaterialCreate(2, other, ops, nullptr, nullptr, nullptr, 0, 0));
    GrMaterialInfo ia{}, it{}, io{};
    GrMaterialGetInfo(a, &ia);
    GrMaterialGetInfo(sameTextures, &it);
    GrMaterialGetInfo(sameOps, &io);
    // The texture set follows the textures alone and the shader the ops alone: changing only the
    // ops keeps the set, and changing only the textures keeps the shader.
    EXPECT_EQ(ia.textureSetId, it.textureSetId);
    EXPECT_NE(ia.shaderId, it.shaderId);
    EXPECT_EQ(ia.shaderId, io.shaderId);
    EXPECT_NE(ia.textureSetId, io.textureSetId);
    EXPECT_EQ(ia.shaderId, GrMaterialGetShaderId(a));

    // The last holder of a part releases its id.
    ::GrMaterial* object = GrMaterialFromHandle(sameOps);
    const uint32_t setId = io.textureSetId;
    EXPECT_TRUE(GrIdIsLive(kGrIdTextureSet, setId));
    HandleClose(sameOps);
    // Taken out of the list so CloseAll does not close it a second time.
    h.list.erase(std::find(h.list.begin(), h.list.end(), sameOps));
    // sameOps was the only holder of its texture set, so the id dies with it; a and b still hold
    // the shader.
    EXPECT_FALSE(GrIdIsLive(kGrIdTextureSet, setId));
    EXPECT_TRUE(GrIdIsLive(kGrIdShader, ia.shaderId));
    (void)object;
}

// The tables grow their buckets where chains grow long, which turns on
// where the records lie; emptied, they hold nothing more than at the start.
TEST_F(GrMaterial, InternTablesGoBackToTheirFirstSizeOnceEmpty) {
    const uint32_t first = GrMaterialBucketCount();
    Handles h;
    const uint32_t op = 3;
    for (uint32_t i = 0; i < 200; ++i) {
        // Each material gets its own texture, so 200 distinct texture sets are interned, enough to
        // make the buckets grow.
        HGrTexture t = h(Texture());
        ASSERT_TRUE(h(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0)));
    }
    ASSERT_GT(GrMaterialBucketCount(), first);
    // Half of them gone: while records remain, the tables keep their size.
    const uint32_t grown = GrMaterialBucketCount();
    // The list alternates texture and material, 400 handles in all; closing from the back until
    // 200 remain frees textures and materials 100 to 199.
    while (h.list.size() > 200) {
        HandleClose(h.list.back());
        h.list.pop_back();
    }
    EXPECT_EQ(grown, GrMaterialBucketCount());
    h.CloseAll();
    EXPECT_EQ(first, GrMaterialBucketCount());
}

TEST_F(GrMaterial, CreationRefusals) {
    Handles h;
    HGrTexture t[2] = {h(Texture()), nullptr};
    const uint32_t ops[] = {3, 3};
    // Refused in turn: no textures, a null texture array, a null op array, sort order 17, and a
    // count of 2 that reaches the null t[1]; sort order 16 is accepted.
    EXPECT_EQ(nullptr, GrMaterialCreate(0, t, ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialCreate(1, nullptr, ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialCreate(1, t, nullptr, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialCreate(1, t, ops, nullptr, nullptr, nullptr, 0, 17));
    EXPECT_EQ(nullptr, GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(h(GrMaterialCreate(1, t, ops, nullptr, nullptr, nullptr, 0, 16)));

    const uint32_t blends[] = {0}, counts[] = {1}, args[] = {1}, colour[] = {3}, alpha[] = {16};
    // The staged form refuses a null argument array, zero stages and sort order 17 alike.
    EXPECT_EQ(nullptr, GrMaterialCreateStaged(1, blends, counts, 1, nullptr, t, colour, alpha, nullptr, nullptr,
                                              nullptr, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialCreateStaged(0, blends, counts, 1, args, t, colour, alpha, nullptr, nullptr,
                                              nullptr, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialCreateStaged(1, blends, counts, 1, args, t, colour, alpha, nullptr, nullptr,
                                              nullptr, 0, 17));
    const uint32_t textureCounts[] = {1};
    HGrMaterialProgram none[] = {nullptr};
    // A null program in the list, and a file that is not there, both give no material.
    EXPECT_EQ(nullptr, GrMaterialCreateFromPrograms(1, none, nullptr, textureCounts, t, nullptr, nullptr, nullptr,
                                                    blends, 0, 0));
    EXPECT_EQ(nullptr, GrMaterialLoad(L"Missing.amat", 2, t, 0, nullptr, 0));
}

TEST_F(GrMaterial, StagedTexturesAreNumberedInOrder) {
    Handles h;
    HGrTexture a = h(Texture()), b = h(Texture());
    // The middle stage has no texture: it takes no slot, so b is numbered 1, and that stage's
    // record shows -1.
    HGrTexture t[3] = {a, nullptr, b};
    const uint32_t blends[] = {0}, counts[] = {3}, args[] = {1, 4, 1}, colour[] = {3, 13, 13},
                   alpha[] = {16, 16, 16};
    const int32_t sets[] = {0, 0, 1};
    HGrMaterial m = h(GrMaterialCreateStaged(1, blends, counts, 3, args, t, colour, alpha, nullptr, sets, nullptr,
                                             0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(a), GrTextureGetDataId(b)}), TextureIds(m));
    GrMatStageRecord records[4];
    // passCounts starts at 4, the size of records.
    uint32_t passCounts[1] = {4}, flags = 0, last = 0;
    ASSERT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(m), 0, passCounts, records, &flags, &last));
    EXPECT_EQ(0, records[0].texture);
    EXPECT_EQ(-1, records[1].texture);
    EXPECT_EQ(1, records[2].texture);
}

TEST_F(GrMaterial, ProgramMaterials) {
    Handles h;
    const uint8_t code[] = {0x00, 0x02, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff, 0x77};
    HGrMaterialProgram vertex = h(GrMaterialProgramCreate(0, sizeof(code), code, 0, nullptr));
    HGrTexture t[2] = {h(Texture()), h(Texture())};
    const uint32_t textureCounts[] = {2}, blends[] = {0};
    HGrMaterial m = h(GrMaterialCreateFromPrograms(1, &vertex, nullptr, textureCounts, t, nullptr, nullptr, nullptr,
                                                   blends, 0, 0));
    ASSERT_TRUE(m);
    // Both textures land in the texture set, as textureCounts asks.
    EXPECT_EQ(2u, TextureIds(m).size());
    GrMaterialInfo info{};
    GrMaterialGetInfo(m, &info);
    // Only bits 28 and 29 of the shader flags are compared.
    EXPECT_EQ(0x10000000u, info.shaderFlags & 0x30000000);
    EXPECT_EQ(2u, info.sortOrder);
}

TEST_F(GrMaterial, SortOrders) {
    static const struct {
        const char* name;
        uint32_t op, flags, sortOrder, expected;
        const wchar_t* message;
    } kCases[] = {
        {"layer 13", 0, 0x200000, 0, 13, nullptr},
        {"layer 12", 0, 0x100000 | 0x200000, 0, 12, nullptr},
        {"layer 14", 3, 0x400000, 0, 14, nullptr},
        {"translucent default", 3, 0, 0, 11, nullptr},
        {"opaque default", 0, 0, 0, 2, nullptr},
        {"translucent asked 2", 3, 0, 2, 11, L"Sort order 2 not valid for translucent material"},
        {"opaque asked 5", 0, 0, 5, 2, L"Sort order 5 not valid for opaque material"},
        {"opaque asked 13", 0, 0, 13, 13, nullptr},
        {"opaque asked 3", 0, 0, 3, 3, nullptr},
        {"translucent asked 5", 3, 0, 5, 5, nullptr},
        {"translucent asked 16", 3, 0, 16, 16, nullptr},
    };
    Handles h;
    HGrTexture t = h(Texture());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh watch per case, so each case counts only its own warnings.
        LogWatch log;
        HGrMaterial m = h(GrMaterialCreate(1, &t, &c.op, nullptr, nullptr, nullptr, c.flags, c.sortOrder));
        GrMaterialInfo info{};
        GrMaterialGetInfo(m, &info);
        // A refused order falls back to its kind's default, 11 for translucent op 3 and 2 for
        // opaque op 0, and logs one warning; with 0 asked, flags 0x200000, 0x100000 | 0x200000 and
        // 0x400000 give 13, 12 and 14.
        EXPECT_EQ(c.expected, info.sortOrder);
        EXPECT_EQ(c.message ? 1 : 0, log.Count(L"not valid for"));
        if (c.message) {
            EXPECT_EQ(1, log.Count(c.message));
        }
    }
}

TEST_F(GrMaterial, MixedOnlyFlagsNeedAMixedShader) {
    Handles h;
    HGrTexture t = h(Texture());
    const uint32_t add = 3, other = 4;
    // With op 3 the 0xE0000 bits are dropped and only 0x8 stays in the material flags; with op 4
    // they are kept and the shader carries 0x400000.
    HGrMaterial plain = h(GrMaterialCreate(1, &t, &add, nullptr, nullptr, nullptr, 0xE0000 | 0x8, 0));
    HGrMaterial mixed = h(GrMaterialCreate(1, &t, &other, nullptr, nullptr, nullptr, 0xE0000 | 0x8, 0));
    GrMaterialInfo info{};
    GrMaterialGetInfo(plain, &info);
    EXPECT_EQ(0x8u, info.materialFlags);
    GrMaterialGetInfo(mixed, &info);
    EXPECT_EQ(0xE0008u, info.materialFlags);
    EXPECT_EQ(0x400000u, info.shaderFlags & 0x400000);
}

class GrMaterialFiles : public TempFolderTest {
protected:
    GrMaterialFiles() : TempFolderTest(L"GrMaterial") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        // The live check starts after the folder exists and finishes before it is removed, so it
        // covers the test body only.
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        TempFolderTest::TearDown();
    }
};

#include "GrTexFixtures.inc"

TEST_F(GrMaterialFiles, ReadinessWaitsForEveryTexture) {
    Handles h;
    Make(L"Bark.tga", std::string(reinterpret_cast<const char*>(kTga16x16), sizeof kTga16x16));
    HGrTexture loaded = h(GrTextureLoad(Path(L"Bark.tga").c_str(), 0));
    HGrTexture ready = h(Texture());
    HGrTexture t[2] = {ready, loaded};
    const uint32_t ops[] = {3, 3};
    // Flag 0x2 makes this material wait for all its textures; draws, made without it, reports
    // ready while the load may still be going.
    HGrMaterial waits = h(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0x2, 0));
    HGrMaterial draws = h(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(1u, GrMaterialIsReady(draws));
    // The load may already be done; only while it is not must waits report not ready.
    if (!GrTexViewIsReady(GrTexViewFromHandle(loaded))) {
        EXPECT_EQ(0u, GrMaterialIsReady(waits));
    }
    GrTextureMakeReady(loaded);
    EXPECT_EQ(1u, GrMaterialIsReady(waits));
    // Readiness is recorded on the texture set once every texture is ready, and a second query
    // still reports it.
    EXPECT_EQ(1, GrMaterialFromHandle(waits)->textureSet->allReady);
    EXPECT_EQ(1u, GrMaterialIsReady(waits));
}

TEST_F(GrMaterial, RequestTexturesFollowsRetargets) {
    Handles h;
    HGrTexture writable = h(Texture(0x40));
    // The clone of a texture made with flag 0x40 shares its data id until it is written.
    HGrTexture clone = h(GrTextureClone(writable));
    HGrTexture t[2] = {h(Texture()), clone};
    const uint32_t ops[] = {3, 3};
    HGrMaterial m = h(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0, 0));
    const uint32_t before = GrTextureGetDataId(clone);
    EXPECT_EQ(before, TextureIds(m)[1]);
    // The clone's first write gives its view data of its own.
    GrTexViewMakeWritable(GrTexViewFromHandle(clone));
    const uint32_t after = GrTextureGetDataId(clone);
    ASSERT_NE(before, after);

    const uint32_t deviceId = 61;  // a row of its own; no device needed
    // Cleared first and last so no request bits from other tests share this row.
    GrIdClearRequests(deviceId);
    GrMaterialRequestTextures(m, deviceId, 0, 1.0f);
    uint32_t words = 0, wanted = 0;
    const uint32_t* bits = GrIdGetRequests(deviceId, &words, &wanted);
    ASSERT_TRUE(bits);
    EXPECT_EQ(2u, wanted);
    // Bit after % 32 of word after / 32: an id of 37 would be bit 5 of word 1. The new id's bit
    // shows the request follows the retarget, and the set itself now lists that id.
    EXPECT_TRUE(bits[after / 32] >> (after % 32) & 1);
    EXPECT_EQ(after, TextureIds(m)[1]);
    GrIdClearRequests(deviceId);
}

}  // namespace
