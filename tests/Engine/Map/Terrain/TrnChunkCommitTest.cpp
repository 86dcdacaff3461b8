/*
 * Tests how TrnChunkCommit turns a chunk's pending geometry, material and index list into a model,
 * using chunk (1, 2) of a 3 x 3 terrain. The fixture builds the terrain and a 4 x 4 RGB 565
 * texture. Pending hands the chunk a fresh far or near geoset and a material over that texture.
 * Each test then commits and reads the result back through the chunk's handles.
 */
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "Mem.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <cstring>

class TrnChunkCommitTest : public LiveCheckedTest {
protected:
    TrnTerrain* terrain = nullptr;
    TrnChunk* chunk = nullptr;
    HHandle texture = nullptr;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        const float rect[4] = {0, 0, 9216, 9216};  // 3 x 3 chunks
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
        chunk = TrnChunkGet(&terrain->chunks, 1, 2);
        TrnChunkSetPosition(chunk, 1, 2, terrain->rect);
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_RGB_565, {4, 4}, 1, nullptr);
        memset(image[0], 0x11, 32);
        texture = GrTextureCreate(image, IMG_FORMAT_RGB_565, {4, 4}, 1, 0x1);
        ASSERT_TRUE(texture);
    }
    void TearDown() override {
        TrnDestroy(terrain);
        HandleClose(texture);
        LiveCheckedTest::TearDown();
    }
    void Pending(bool near) {
        if (near)
            chunk->state |= kTrnChunkNear;
        else
            chunk->state &= ~uint32_t(kTrnChunkNear);
        // 1089 is 33 x 33 and 4096 is 64 x 64 vertices; the vertex buffer stays zeroed, since the
        // tests only look at counts, state bits and transforms.
        const uint32_t count = near ? 4096 : 1089;
        const uint32_t stride = near ? 56 : 32;
        void* vertices = MEM_ALLOC(count * stride, kMemZero);
        uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC(12, 0));
        const uint16_t six[6] = {0, 1, 2, 2, 1, 3};
        memcpy(indices, six, 12);
        HHandle g = GrGeosetCreate(count, near ? 0xF05 : 0x105, vertices, 6, indices,
                                   kGrGeosetAdoptIndices | kGrGeosetAdoptVertices);
        ASSERT_TRUE(g);
        const uint32_t op = 0;
        HHandle m = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(m);
        // Both local handles are closed right after, so anything the commit needs must come
        // through the chunk.
        TrnChunkSetGeometry(chunk, g);
        TrnChunkSetMaterial(chunk, m);
        HandleClose(g);
        HandleClose(m);
    }
};

TEST_F(TrnChunkCommitTest, PendingOfOneKindMakeTheModel) {
    Pending(false);
    // A pending far index list of two triangles over vertices 0 to 4.
    chunk->indices = static_cast<uint16_t*>(MEM_ALLOC(12, 0));
    const uint16_t list[6] = {0, 4, 2, 2, 4, 3};
    memcpy(chunk->indices, list, 12);
    chunk->indexCount = 6;
    // indexEnd is one past the highest index in the list, 4 + 1 = 5, which the committed geoset
    // reports below as its active vertex count.
    chunk->indexEnd = 5;
    // Bit 0x1 and the commit-due flag must both be clear after the commit, as must the near-model
    // flag for a far mesh.
    chunk->state |= 0x1 | kTrnChunkCommitDue;
    TrnChunkCommit(chunk, terrain);
    ASSERT_TRUE(chunk->model);
    EXPECT_FALSE(chunk->pendingGeometry);
    EXPECT_FALSE(chunk->pendingMaterial);
    EXPECT_FALSE(chunk->indices);
    EXPECT_EQ(2u, chunk->triangles);
    EXPECT_EQ(0u, chunk->state & (0x1 | kTrnChunkCommitDue | kTrnChunkModelNear));
    const GrGeoset* g = GrGeosetFromHandle(chunk->geometry);
    EXPECT_EQ(6u, GrGeosetGetIndexCount(g));
    EXPECT_EQ(5u, GrGeosetGetActiveVertexCount(g));
    GrModel* m = GrModelFromHandle(chunk->model);
    EXPECT_EQ(5u, m->layer);
    EXPECT_EQ(1u, m->parts.Count());
    // The near mesh with a near material replaces the far model.
    HHandle farModel = chunk->model;
    // No index list is pending this time, yet the committed geoset still has six indices: those
    // Pending built into the geoset itself.
    Pending(true);
    TrnChunkCommit(chunk, terrain);
    EXPECT_NE(nullptr, chunk->model);
    EXPECT_NE(farModel, chunk->model);
    EXPECT_TRUE(chunk->state & kTrnChunkModelNear);
    EXPECT_EQ(6u, GrGeosetGetIndexCount(GrGeosetFromHandle(chunk->geometry)));
}

TEST_F(TrnChunkCommitTest, OverlayTextureModeSetsTheTextureTransform) {
    // With texture mode 1 the commit adds a texture transform. On a 3 x 3 terrain it scales by 1/3
    // and offsets by the chunk's column and row thirds, less 1/192.
    terrain->tex.textureMode = 1;
    Pending(false);
    TrnChunkCommit(chunk, terrain);
    ASSERT_TRUE(chunk->model);
    uint32_t count = 0;
    const GrXform* records = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(chunk->model), &count, &records);
    ASSERT_GE(count, 1u);
    // Chunk (1, 2) of 3 x 3: u' = u / 3 + 1/3 - 1/192, v' = v / 3 + 2/3 - 1/192.
    const GrXform& x = records[0];
    EXPECT_NEAR(1.0f / 3, x.m[0][0], 1e-6);
    EXPECT_NEAR(1.0f / 3, x.m[1][1], 1e-6);
    EXPECT_NEAR(0.0f, x.m[2][2], 1e-6);
    EXPECT_NEAR(1.0f / 3 - 1.0f / 192, x.m[0][3], 1e-6);
    EXPECT_NEAR(2.0f / 3 - 1.0f / 192, x.m[1][3], 1e-6);
}
