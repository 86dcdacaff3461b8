#include "GrGeoset.h"
#include "GrGeosetLocal.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrTex2d.h"
#include "ImgFmt.h"
#include "LiveObjectCheck.h"
#include "Mem.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>

namespace {

// Texel 0 of a DXT5 block: the alpha end point and the colour the colour
// part's four-colour mode gives it, as blue, green, red bytes of a word.
struct Texel {
    uint32_t alpha;
    uint32_t colour;
};

uint32_t Expand565(uint32_t c) {
    const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ((wa * (a >> s & 255) + wb * (b >> s & 255)) / 3) << s;
    return out;
}

Texel FirstTexel(const uint32_t block[4]) {
    const uint32_t c0 = Expand565(block[2] & 0xFFFF), c1 = Expand565(block[2] >> 16);
    const uint32_t palette[4] = {c0, c1, Mix(c0, c1, 2, 1), Mix(c0, c1, 1, 2)};
    return {block[0] & 255, palette[block[3] & 3]};
}

int32_t Refs(HHandle h) {
    return HandleGetObject(h, HandleKey('g', 'r', 'm', 'd'))->RefCount();
}

}  // namespace

class TrnOverlayModelTest : public LiveCheckedTest {
protected:
    TrnTerrain* terrain = nullptr;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        const float rect[4] = {0, 0, 15360, 15360};  // 5 x 5 chunks
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
        ASSERT_EQ(5u, terrain->tilesX);
    }
    void TearDown() override { TrnDestroy(terrain); LiveCheckedTest::TearDown(); }
    TrnChunk* Chunk(uint32_t x, uint32_t y) {
        TrnChunk* chunk = TrnChunkGet(&terrain->chunks, x, y);
        TrnChunkSetPosition(chunk, x, y, terrain->rect);
        return chunk;
    }
};

TEST_F(TrnOverlayModelTest, PartsCarryTheirLinesAndColours) {
    // W = H = 5: a north-south border line in chunk columns 1 and 3 (not rows
    // 0 and 4), an east-west one in chunk rows 1 and 3 (not columns 0 and 4).
    static const struct { uint32_t x, y; bool northSouth, eastWest; } kCases[] = {
        {0, 0, false, false}, {1, 2, true, false}, {2, 1, false, true}, {1, 1, true, true}, {3, 3, true, true},
        {1, 0, false, false}, {4, 3, false, false}, {2, 2, false, false},
    };
    terrain->overlay = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        TrnChunk* chunk = Chunk(c.x, c.y);
        TrnChunkUpdateOverlay(terrain, chunk);
        ASSERT_TRUE(chunk->overlay);
        GrModel* model = GrModelFromHandle(chunk->overlay);
        const uint32_t parts = 1 + c.northSouth + c.eastWest;
        ASSERT_EQ(parts, model->parts.Count());
        for (uint32_t k = 0; k < parts; ++k) {
            SCOPED_TRACE(k);
            const GrModelPart& part = model->parts[k];
            // Six vertices and four triangles a cell: 64 cells for the grid
            // line (32 along each border), 32 for a border line.
            const uint32_t cells = k ? 32 : 64;
            ASSERT_TRUE(part.geoset);
            EXPECT_EQ(uint32_t(GR_FVF_POSITION), GrGeosetGetFormat(part.geoset));
            EXPECT_EQ(6 * cells, GrGeosetGetVertexCount(part.geoset));
            EXPECT_EQ(12 * cells, GrGeosetGetIndexCount(part.geoset));
            // A solid translucent material: flags 0xC0 and one DXT5 texture
            // of alpha 96; green (0, 255, 0) for the grid, bytes (255, 15,
            // 15) in memory order (blue, green, red) for the border lines.
            EXPECT_EQ(0xC0u, part.materialFlags & 0xC0);
            EXPECT_EQ(uint32_t(kGrShaderFlagTranslucent), part.shaderFlags & kGrShaderFlagTranslucent);
            uint32_t count = 0;
            const uint32_t* ids = nullptr;
            DdiMaterialGetTextureIds(part.textureSetId, &count, &ids);
            ASSERT_EQ(1u, count);
            uint32_t format = 0, bits = 0;
            DdiTextureGetFormat(ids[0], 0, &format, &bits);
            ASSERT_EQ(uint32_t(IMG_FORMAT_DXT5), format);
            uint32_t block[4] = {};
            DdiTextureBlt(ids[0], block, IMG_FORMAT_DXT5, 16, 0);
            const Texel texel = FirstTexel(block);
            EXPECT_EQ(96u, texel.alpha);
            const uint32_t want = k ? 0x0F0FFFu : 0x00FF00u;  // red << 16 | green << 8 | blue
            for (uint32_t s = 0; s < 24; s += 8)
                EXPECT_NEAR(int(want >> s & 255), int(texel.colour >> s & 255), 8) << "channel at bit " << s;
        }
    }
}

TEST_F(TrnOverlayModelTest, KeptWhileShownDroppedWhenHidden) {
    TrnChunk* chunk = Chunk(1, 1);
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_FALSE(chunk->overlay);  // the flag is clear at creation
    terrain->overlay = 1;
    TrnChunkUpdateOverlay(terrain, chunk);
    ASSERT_TRUE(chunk->overlay);
    HHandle mine = HandleDuplicate(chunk->overlay);
    const int32_t refs = Refs(mine);
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_EQ(refs, Refs(mine));  // the same model, not a rebuilt one
    EXPECT_EQ(GrModelFromHandle(mine), GrModelFromHandle(chunk->overlay));
    terrain->overlay = 0;
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_FALSE(chunk->overlay);
    EXPECT_EQ(refs - 1, Refs(mine));  // the chunk's reference is gone
    HandleClose(mine);
}

// The toggle is the flag the chunks follow.
TEST_F(TrnOverlayModelTest, TheToggleShowsAndHidesTheChunksOverlay) {
    TrnChunk* chunk = Chunk(1, 1);
    EXPECT_EQ(1u, TrnToggleOverlay(terrain));
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_TRUE(chunk->overlay);
    EXPECT_EQ(0u, TrnToggleOverlay(terrain));
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_FALSE(chunk->overlay);
}

TEST_F(TrnOverlayModelTest, ReleasedWithTheRecordAndOnNewGeometry) {
    terrain->overlay = 1;
    TrnChunk* chunk = Chunk(2, 1);
    TrnChunkUpdateOverlay(terrain, chunk);
    ASSERT_TRUE(chunk->overlay);
    HHandle mine = HandleDuplicate(chunk->overlay);
    const int32_t refs = Refs(mine);
    TrnChunkRelease(&terrain->chunks, 2, 1);
    EXPECT_EQ(refs - 1, Refs(mine));
    HandleClose(mine);

    // New geometry drops the overlay at commit; the next update makes a
    // fresh one over the new surface.
    chunk = Chunk(2, 1);
    EXPECT_FALSE(chunk->overlay);
    TrnChunkUpdateOverlay(terrain, chunk);
    ASSERT_TRUE(chunk->overlay);
    mine = HandleDuplicate(chunk->overlay);
    const uint32_t format = GR_FVF_POSITION;
    void* vertices = MEM_ALLOC(3 * 12, kMemZero);
    HHandle g = GrGeosetCreate(3, format, vertices, 0, nullptr, kGrGeosetAdoptVertices);
    ASSERT_TRUE(g);
    TrnChunkSetGeometry(chunk, g);
    HandleClose(g);
    TrnChunkCommit(chunk, terrain);
    EXPECT_FALSE(chunk->overlay);
    EXPECT_EQ(refs - 1, Refs(mine));
    HandleClose(mine);
    TrnChunkUpdateOverlay(terrain, chunk);
    EXPECT_TRUE(chunk->overlay);
}
