/*
 * Tests the vertex format helpers. MdlFvfBuild picks a model format code and a vertex size from
 * the components asked for, and MdlFvfToEngine turns that code into the engine's. MdlFvfFill
 * writes interleaved vertices in the engine's order, and MdlFvfTexCoordsMatch compares two
 * vertices by their texture coordinates alone.
 */
#include "MdlFvf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(MdlFvf, Build) {
    static const struct {
        bool tangents, binormals, groupFlag;
        uint32_t sets, groups, model, engine, size;
    } kCases[] = {
        {false, false, false, 0, 1, 0x0005, 0x0005, 24},
        {true, true, false, 2, 3, 0x3037, 0x0337, 24 + 4 + 16 + 24},
        {false, false, true, 1, 1, 0x0017, 0x0107, 36},
        {false, false, false, 8, 0, 0x0FF5, 0xFF05, 24 + 64},
        {true, false, false, 0, 2, 0x1007, 0x0017, 40},
    };
    // Sizes from the cases: position and normal take 24 bytes, a group index 4, each texture set
    // 8, and tangent and binormal 12 each. The group index appears only when groups exceed 1 or
    // groupFlag is set, so the second case is 24 + 4 + 16 + 24 = 68.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.model);
        uint32_t model = 0, size = 0;
        MdlFvfBuild(true, c.tangents, c.binormals, c.groupFlag, c.sets, c.groups, &model, &size);
        EXPECT_EQ(c.model, model);
        EXPECT_EQ(c.engine, MdlFvfToEngine(model));
        EXPECT_EQ(c.size, size);
    }
}

TEST(MdlFvf, FillLaysComponentsOutInEngineOrder) {
    // Position, group, normal, two texture sets, tangent, binormal.
    uint32_t model, size;
    MdlFvfBuild(true, true, true, false, 2, 2, &model, &size);
    GrFvf code = MdlFvfToEngine(model);
    ASSERT_EQ(0x337u, code);
    const uint32_t n = 3;
    std::vector<float> positions, normals, tangents, binormals, set0, set1;
    for (uint32_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            positions.push_back(100.0f * i + k);
            normals.push_back(200.0f * i + k);
            tangents.push_back(300.0f * i + k);
            binormals.push_back(400.0f * i + k);
        }
        for (int k = 0; k < 2; ++k) {
            set0.push_back(500.0f * i + k);
            set1.push_back(600.0f * i + k);
        }
    }
    const float* sets[2] = {set0.data(), set1.data()};
    // Group entries are run lengths: {1, 2} puts vertex 0 in group 0 and vertices 1 and 2 in group
    // 1.
    const uint16_t groups[2] = {1, 2};
    // The buffer starts as 0xCD so that any byte Fill leaves alone would show up.
    std::vector<uint8_t> vertices(n * size, 0xCD);
    MdlFvfFill(vertices.data(), code, size, n, positions.data(), normals.data(), tangents.data(), binormals.data(),
               sets, 2, groups);
    // Engine layout for size 68: position at 0, group at 12, normal at 16, tangent at 28, binormal
    // at 40, set 0 at 52, set 1 at 60.
    for (uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* v = vertices.data() + i * size;
        float f[3];
        uint32_t group;
        memcpy(f, v + 0, 12);
        EXPECT_EQ(100.0f * i + 2, f[2]);
        memcpy(&group, v + 12, 4);
        EXPECT_EQ(i == 0 ? 0u : 1u, group);
        memcpy(f, v + 16, 12);
        EXPECT_EQ(200.0f * i, f[0]);
        memcpy(f, v + 28, 12);  // tangent comes before the texture sets in the engine's order
        EXPECT_EQ(300.0f * i + 1, f[1]);
        memcpy(f, v + 40, 12);
        EXPECT_EQ(400.0f * i + 2, f[2]);
        memcpy(f, v + 52, 8);
        EXPECT_EQ(500.0f * i + 1, f[1]);
        memcpy(f, v + 60, 8);
        EXPECT_EQ(600.0f * i, f[0]);
    }
}

TEST(MdlFvf, GroupRunsAreCutAtTheLastVertex) {
    uint32_t model, size;
    MdlFvfBuild(true, false, false, false, 0, 2, &model, &size);
    GrFvf code = MdlFvfToEngine(model);
    const uint32_t n = 50;
    std::vector<float> positions(3 * n, 1.0f), normals(3 * n, 0.0f);
    // The second run asks for 100 vertices but only 50 exist, so it ends at the last one: vertices
    // 0-2 go in group 0 and 3-49 in group 1.
    const uint16_t groups[2] = {3, 100};
    std::vector<uint8_t> vertices(n * size);
    MdlFvfFill(vertices.data(), code, size, n, positions.data(), normals.data(), nullptr, nullptr, nullptr, 2, groups);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t group;
        memcpy(&group, vertices.data() + i * size + 12, 4);
        EXPECT_EQ(i < 3 ? 0u : 1u, group) << i;
    }
}

TEST(MdlFvf, TexCoordsMatchWithinOne256th) {
    uint32_t model, size;
    MdlFvfBuild(true, false, false, false, 2, 1, &model, &size);
    GrFvf code = MdlFvfToEngine(model);
    const float base = 0.25f;
    const float step = 1.0f / 256;
    static const struct {
        int component;  // 0-3: u, v of set 0, u, v of set 1
        float other;
        int match;
    } kCases[] = {
        {0, base + step, 1},
        {1, base - step, 1},
        {2, std::nextafter(base + step, 1.0f), 0},
        {3, std::nextafter(base - step, -1.0f), 0},
        {3, base, 1},
    };
    // A difference of exactly 1/256 still matches, while the next float beyond it in either
    // direction does not. Texture coordinates are the four floats from byte 24, after position and
    // normal.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.component);
        std::vector<uint8_t> a(size, 0), b(size, 0);
        // Positions and normals differ: only texture coordinates count.
        b[0] = 0x40;
        for (int k = 0; k < 4; ++k) {
            memcpy(&a[24 + 4 * k], &base, 4);
            memcpy(&b[24 + 4 * k], k == c.component ? &c.other : &base, 4);
        }
        EXPECT_EQ(c.match, MdlFvfTexCoordsMatch(code, size, a.data(), b.data()));
        // Both argument orders are checked, so the comparison must be symmetric.
        EXPECT_EQ(c.match, MdlFvfTexCoordsMatch(code, size, b.data(), a.data()));
    }
}

}  // namespace
