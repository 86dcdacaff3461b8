#include "GrDdi.h"
#include "GrDevice.h"
#include "GrMatConst.h"
#include "LiveObjectCheck.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>

#include "TrnCornerCases.inc"

namespace {

// A flat terrain of 4 x 4 chunks whose window is the top-left 2 x 2, with
// loaded chunk records made for (0, 0) (far), (1, 0) (near) and (3, 3),
// outside. Updates are paused: the work the setters queue stays queued.
class TrnTexStateTest : public LiveCheckedTest {
protected:
    TrnTerrain* terrain = nullptr;
    TrnChunk* far = nullptr;
    TrnChunk* near = nullptr;
    TrnChunk* outside = nullptr;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        const float rect[4] = {0, 0, 4 * 3072, 4 * 3072};
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
        const uint32_t window[4] = {0, 0, 2, 2};
        for (uint32_t k = 0; k < 4; ++k)
            terrain->update.window[k] = window[k];
        far = TrnChunkGet(&terrain->chunks, 0, 0);
        near = TrnChunkGet(&terrain->chunks, 1, 0);
        near->state |= kTrnChunkNear;
        outside = TrnChunkGet(&terrain->chunks, 3, 3);
        for (TrnChunk* c : {far, near, outside})
            c->state |= kTrnChunkLoaded;
        TrnSetUpdateEnabled(terrain, 0);
        Clear();
    }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
        LiveCheckedTest::TearDown();
    }
    static constexpr uint32_t kQueued = kTrnTaskBuild | kTrnTaskLight | kTrnTaskPredecimate | kTrnTaskTexture;
    void Clear() {
        for (TrnChunk* c : {far, near, outside})
            c->state &= ~kQueued;
    }
    uint32_t Queued(const TrnChunk* c) const { return c->state & kQueued; }
};

// The preferences are process-wide: each test that moves them puts them back.
struct PrefsBack {
    ~PrefsBack() {
        TrnPrefSet(2, kTrnPrefTextureDetail);
        TrnPrefSet(1, kTrnPrefReflectionDetail);
    }
};

}  // namespace

TEST(TrnTexState, CornerOrderNetwork) {
    for (const auto& c : kCornerCases) {
        SCOPED_TRACE(testing::Message() << int(c.orders[0]) << " " << int(c.orders[1]) << " " << int(c.orders[2])
                                        << " " << int(c.orders[3]));
        EXPECT_EQ(c.expected, TrnCornerOrder(c.orders));
    }
}

TEST_F(TrnTexStateTest, PrepareTilesRanksEveryCellOnce) {
    // Equal orders everywhere: 0, 1, 2, 3.
    TrnPrepareTiles(terrain, 1, 1);
    for (uint32_t k = 0; k < 1024; ++k)
        ASSERT_EQ(0xE4, terrain->tex.work.order[k]) << k;
    // Surfaces 0 to 2 with orders 5, 1, 0; cell (2, 3) of chunk (1, 1) gets
    // NW 5, NE 1, SW 1, SE 0 and ranks SE, SW, NE, NW.
    Array<uint8_t>& table = terrain->map.surfaceTextures;
    table[0] = 5;
    table.Add(1);
    table.Add(0);
    const uint32_t x = 32 + 2, y = 32 + 3;
    TrnTileGridAt(&terrain->map.surface, x + 1, y) = 1;
    TrnTileGridAt(&terrain->map.surface, x, y + 1) = 1;
    TrnTileGridAt(&terrain->map.surface, x + 1, y + 1) = 2;
    // Already prepared: nothing is read again.
    TrnPrepareTiles(terrain, 1, 1);
    EXPECT_EQ(0xE4, terrain->tex.work.order[3 * 32 + 2]);
    TrnPrepareTiles(terrain, 0, 1);
    TrnPrepareTiles(terrain, 1, 1);
    EXPECT_EQ(0x1B, terrain->tex.work.order[3 * 32 + 2]);
    EXPECT_EQ(1, terrain->tex.work.prepared[0]);
    EXPECT_EQ(1, terrain->tex.work.prepared[1]);
    // Its neighbours see the changed corners too: cell (3, 3) has NW 1 (0x1),
    // NE 5, SW 0, SE 5 -> SW, NW, NE, SE.
    EXPECT_EQ(TrnCornerOrder((const uint8_t[4]){1, 5, 0, 5}), terrain->tex.work.order[3 * 32 + 3]);
    EXPECT_EQ(0xE4, terrain->tex.work.order[0]);
}

TEST_F(TrnTexStateTest, LightColourFromRgb) {
    // Blue, green, red bytes -> the packed colour, worked out by hand.
    static const struct { uint8_t bgr[3]; uint16_t expected; } kCases[] = {
        // 255 scaled by 0.15 to 38: r5 = (38 * 31 + 128) / 255 = 5, g6 = 9.
        {{255, 255, 255}, 5 << 11 | 9 << 5 | 5},
        // Dim enough to keep: (30 * 31 + 128) / 255 = 4, (20 * 63 + 128) / 255 = 5, (10 * 31 + 128) / 255 = 1.
        {{10, 20, 30}, 4 << 11 | 5 << 5 | 1},
        // Brightest 102 -> scale 0.375: 38, 19, 0; r5 5, g6 (19 * 63 + 128) / 255 = 5, b5 0.
        {{0, 51, 102}, 5 << 11 | 5 << 5 | 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.bgr[0]) << " " << int(c.bgr[1]) << " " << int(c.bgr[2]));
        TrnSetLightColourRgb(terrain, c.bgr);
        EXPECT_EQ(c.expected, terrain->tex.lightColour);
    }
}

TEST_F(TrnTexStateTest, ModeAndVariantRequeueOnAChangeOnly) {
    struct Setter {
        const char* name;
        void (*set)(TrnTerrain*, uint32_t);
        uint32_t TrnTexState::*field;
    };
    const Setter setters[] = {
        {"mode", TrnSetTextureMode, &TrnTexState::textureMode},
        {"variant", TrnSetMaterialVariant, &TrnTexState::materialVariant},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        Clear();
        const uint32_t generation = terrain->update.generation;
        s.set(terrain, 0);  // unchanged
        EXPECT_EQ(generation, terrain->update.generation);
        EXPECT_EQ(0u, Queued(far) | Queued(near));
        s.set(terrain, 1);
        EXPECT_EQ(1u, terrain->tex.*s.field);
        EXPECT_EQ(generation + 1, terrain->update.generation);
        // Near chunks are built again, far ones retextured, none relit.
        EXPECT_EQ(uint32_t(kTrnTaskTexture), Queued(far));
        EXPECT_EQ(uint32_t(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture), Queued(near));
        EXPECT_EQ(0u, Queued(outside));
        Clear();
        s.set(terrain, 1);
        EXPECT_EQ(generation + 1, terrain->update.generation);
        EXPECT_EQ(0u, Queued(far));
    }
}

TEST_F(TrnTexStateTest, LightSettersRelightTheWindow) {
    static const uint8_t kWhite[3] = {255, 255, 255};
    struct Setter {
        const char* name;
        void (*set)(TrnTerrain*);
    };
    const Setter setters[] = {
        {"elevation", [](TrnTerrain* t) { TrnSetSunElevation(t, 0.5f); }},
        {"colour", [](TrnTerrain* t) { TrnSetLightColour(t, 0x1234); }},
        {"colour rgb", [](TrnTerrain* t) { TrnSetLightColourRgb(t, kWhite); }},
        {"ambient", [](TrnTerrain* t) { TrnSetAmbient(t, 0.25f); }},
        {"sun level", [](TrnTerrain* t) { TrnSetSunLevel(t, 0.5f); }},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        Clear();
        const uint32_t generation = terrain->update.generation;
        s.set(terrain);
        EXPECT_EQ(generation + 1, terrain->update.generation);
        EXPECT_EQ(uint32_t(kTrnTaskLight | kTrnTaskTexture), Queued(far));
        EXPECT_EQ(uint32_t(kTrnTaskLight | kTrnTaskTexture), Queued(near));
        EXPECT_EQ(0u, Queued(outside));
    }
}

TEST_F(TrnTexStateTest, PreferencesAndTextureDetail) {
    PrefsBack back;
    EXPECT_EQ(2u, TrnPrefGet(kTrnPrefTextureDetail));
    EXPECT_EQ(1u, TrnPrefGet(kTrnPrefReflectionDetail));
    TrnPrefSet(3, kTrnPrefReflectionDetail);
    TrnPrefSet(9, 7);  // another kind: ignored
    EXPECT_EQ(3u, TrnPrefGet(kTrnPrefReflectionDetail));
    EXPECT_EQ(2u, TrnPrefGet(kTrnPrefTextureDetail));

    // The same detail: nothing happens.
    const uint32_t generation = terrain->update.generation;
    TrnApplyPrefs(terrain);
    EXPECT_EQ(generation, terrain->update.generation);
    EXPECT_EQ(0u, Queued(far));
    EXPECT_EQ(0x180u, TrnGetMaterialFlags());

    // Another: every chunk of the window is made and rebuilt.
    TrnPrefSet(3, kTrnPrefTextureDetail);
    TrnApplyPrefs(terrain);
    EXPECT_EQ(3u, terrain->tex.textureDetail);
    EXPECT_EQ(0x2180u, TrnGetMaterialFlags());
    EXPECT_EQ(generation + 1, terrain->update.generation);
    EXPECT_TRUE(terrain->update.flags & kTrnUpdateRescan);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            TrnChunk* c = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, x, y)];
            if (x < 2 && y < 2) {
                ASSERT_TRUE(c);
                EXPECT_EQ(uint32_t(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture), Queued(c));
            } else {
                EXPECT_TRUE(!c || !Queued(c));
            }
        }
    for (uint32_t detail : {4u, 0u, 2u}) {
        TrnPrefSet(detail, kTrnPrefTextureDetail);
        TrnApplyPrefs(terrain);
        EXPECT_EQ(detail, terrain->tex.textureDetail);
        EXPECT_EQ(detail >= 3 ? 0x2180u : 0x180u, TrnGetMaterialFlags());
    }
}

TEST(TrnTexStateDeathTest, PreferenceRanges) {
    EXPECT_DEATH(TrnPrefSet(5, kTrnPrefTextureDetail), "TrnPrefs.cpp");
    EXPECT_DEATH(TrnPrefSet(4, kTrnPrefReflectionDetail), "TrnPrefs.cpp");
    EXPECT_DEATH(TrnPrefGet(3), "TrnPrefs.cpp");
    EXPECT_DEATH(TrnPrefGet(0), "TrnPrefs.cpp");
}

TEST_F(TrnTexStateTest, ShinyAndLightConstants) {
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    const uint32_t id = GrDeviceGetId(device);
    auto constant = [&](const char* name) {
        uint32_t count = 0;
        const GrDeviceConstant* constants = GrDdiGetConstants(id, &count);
        const uint32_t index = GrMatConstFind(name);
        EXPECT_LT(index, count) << name;
        static const GrDeviceConstant kNone = {};
        return index < count ? constants[index] : kNone;
    };
    auto expect = [&](const char* name, float x, float y, float z, float w) {
        SCOPED_TRACE(name);
        const GrDeviceConstant c = constant(name);
        EXPECT_FLOAT_EQ(x, c.v[0]);
        EXPECT_FLOAT_EQ(y, c.v[1]);
        EXPECT_FLOAT_EQ(z, c.v[2]);
        EXPECT_FLOAT_EQ(w, c.v[3]);
    };
    // strength 0.5, scale 4, normal scale 2, height 100.
    TrnSetShiny(terrain, nullptr, 0.5f, 4.0f, 2.0f, 100.0f);
    EXPECT_FALSE(terrain->tex.work.shiny);
    expect("trnShinyScale", 0.25f, 0.25f, 0.25f, 0.25f);
    expect("trnShinyStrength", 0.5f, 0.5f, 0.5f, 0.5f);
    expect("trnShinyHeight", -0.005f, 0, 0, 0);
    expect("trnNScale", 2, 0, 0, 0);
    expect("trnConst0", 1, 0, 0, 0);
    expect("trnShinyStep", -0.472f, 17.857141f, -2, 3);
    // A scale of 0 gives 0, not a division by zero; a name loads a texture.
    TrnSetShiny(terrain, L"Shine.dds", 1.0f, 0.0f, 1.0f, 50.0f);
    EXPECT_TRUE(terrain->tex.work.shiny);
    expect("trnShinyScale", 0, 0, 0, 0);
    expect("trnShinyHeight", -0.01f, 0, 0, 0);

    // Ambient (r 153, g 102, b 51) x 0.5; diffuse (r 0, g 128, b 255) x
    // 0.8 x z 0.5, plus the ambient.
    const uint8_t diffuse[3] = {255, 128, 0}, ambient[3] = {51, 102, 153};
    const float direction[3] = {0.8660254f, 0, 0.5f};
    TrnSetLightConstants(diffuse, 0.8f, ambient, 0.5f, direction);
    expect("lightAmbient", 0.3f, 0.2f, 0.1f, 1);
    expect("lightDiffusePlusAmbient", 0.3f, 0.2f + 0.4f * 128 / 255, 0.5f, 1);
    // Channels above 1 are capped.
    TrnSetLightConstants(diffuse, 4.0f, ambient, 0.5f, direction);
    expect("lightDiffusePlusAmbient", 0.3f, 1, 1, 1);
    HandleClose(device);
}

TEST_F(TrnTexStateTest, LayerCoordinatesOfACell) {
    // One texture: slots 2 x 1, the texture in slot 1 at (0.5, 0); a texel
    // is 1/512 across and 1/256 down.
    const uint32_t entries[3] = {0 | 2u << 16, 0x80000000u | 1u << 16, kTrnNoLayer};
    float uv[4][3][2];
    TrnTexLayerCoords(&terrain->tex.list, entries, uv);
    static const float kExpected[4][3][2] = {
        // NW: pattern 2 at texels (8.5, 136.5); mirrored pattern 1 from its
        // far corner (136.5 + 111, 8.5 + 111); the blank slot's centre.
        {{0.5f + 8.5f / 512, 136.5f / 256}, {0.5f + 247.5f / 512, 119.5f / 256}, {0.25f, 0.5f}},
        {{0.5f + 119.5f / 512, 136.5f / 256}, {0.5f + 136.5f / 512, 119.5f / 256}, {0.25f + 1.0f / 512, 0.5f}},
        {{0.5f + 8.5f / 512, 247.5f / 256}, {0.5f + 247.5f / 512, 8.5f / 256}, {0.25f, 0.5f + 1.0f / 256}},
        {{0.5f + 119.5f / 512, 247.5f / 256}, {0.5f + 136.5f / 512, 8.5f / 256},
         {0.25f + 1.0f / 512, 0.5f + 1.0f / 256}},
    };
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE(testing::Message() << "vertex " << k << " layer " << layer);
            EXPECT_FLOAT_EQ(kExpected[k][layer][0], uv[k][layer][0]);
            EXPECT_FLOAT_EQ(kExpected[k][layer][1], uv[k][layer][1]);
        }
    // A list position the list does not have draws as no layer.
    const uint32_t beyond[3] = {7, kTrnNoLayer, kTrnNoLayer};
    TrnTexLayerCoords(&terrain->tex.list, beyond, uv);
    EXPECT_FLOAT_EQ(0.25f, uv[0][0][0]);
    EXPECT_FLOAT_EQ(0.5f, uv[0][0][1]);
}
