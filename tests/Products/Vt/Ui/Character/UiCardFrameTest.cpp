#include "UiCardFrame.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>

// The card frame's static tables: what the geometry layer is handed for
// every card.
namespace {

using UiCardFrame::CVertex;

TEST(UiCardFrame, FirstVerticesAsTheArtHasThem) {
    static const CVertex kWant[2] = {
        {0.09122f, -0.19328f, -0.00021f, 3, 0.0f, 0.28629f, -0.95814f, 0.68758f, 0.10297f},
        {-0.09128f, -0.19328f, -0.00021f, 2, 0.0f, 0.28629f, -0.95814f, 0.31226f, 0.10297f},
    };
    const CVertex* v = UiCardFrameVertexTable();
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float got[8] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, v[i].u, v[i].v};
        const float want[8] = {kWant[i].x,  kWant[i].y,  kWant[i].z, kWant[i].nx,
                               kWant[i].ny, kWant[i].nz, kWant[i].u, kWant[i].v};
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(want[k], got[k]) << "field " << k;
        EXPECT_EQ(kWant[i].part, v[i].part);
    }
    EXPECT_EQ(263u, kUiCardFrameFvf);
}

// Every vertex belongs to the corner part on its side of the card's middle,
// so that moving the parts apart stretches only the rails' middles; its
// mirror image across x follows it in the part beside; its normal is a unit
// vector towards the viewer; its texture coordinates lie on the texture.
TEST(UiCardFrame, VerticesLieInTheirCornersInMirroredPairs) {
    const CVertex* v = UiCardFrameVertexTable();
    for (uint32_t i = 0; i < kUiCardFrameVertices; ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(v[i].part, kUiCardFrameParts);
        EXPECT_EQ(v[i].x > 0, (v[i].part & 1) != 0);
        EXPECT_EQ(v[i].y < 0, (v[i].part & 2) != 0);
        EXPECT_NEAR(1.0f, std::sqrt(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz), 1e-4f);
        EXPECT_LT(v[i].nz, 0.0f);
        EXPECT_GE(v[i].u, -1e-6f);
        EXPECT_LE(v[i].u, 1.0f + 1e-6f);
        EXPECT_GE(v[i].v, -1e-6f);
        EXPECT_LE(v[i].v, 1.0f + 1e-6f);
        if (i % 2)
            continue;
        const CVertex& m = v[i + 1];
        EXPECT_NEAR(-v[i].x, m.x, 1e-4f);
        EXPECT_FLOAT_EQ(v[i].y, m.y);
        EXPECT_FLOAT_EQ(v[i].z, m.z);
        EXPECT_EQ(v[i].part ^ 1, m.part);
        EXPECT_NEAR(1.0f - v[i].u, m.u, 1e-3f);
    }
}

// Every triangle is a real one, turned towards the viewer (clockwise as
// the camera sees it), and every vertex is used.
TEST(UiCardFrame, TrianglesFaceTheViewerAndUseEveryVertex) {
    const CVertex* v = UiCardFrameVertexTable();
    const uint16_t* index = UiCardFrameIndexTable();
    std::set<uint16_t> used;
    for (uint32_t t = 0; t < kUiCardFrameIndices / 3; ++t) {
        SCOPED_TRACE(t);
        const uint16_t a = index[3 * t], b = index[3 * t + 1], c = index[3 * t + 2];
        ASSERT_LT(a, kUiCardFrameVertices);
        ASSERT_LT(b, kUiCardFrameVertices);
        ASSERT_LT(c, kUiCardFrameVertices);
        used.insert({a, b, c});
        const float ex = v[b].x - v[a].x, ey = v[b].y - v[a].y, fx = v[c].x - v[a].x, fy = v[c].y - v[a].y;
        EXPECT_LT(ex * fy - ey * fx, -1e-7f);
    }
    EXPECT_EQ(kUiCardFrameVertices, used.size());
}

}  // namespace
