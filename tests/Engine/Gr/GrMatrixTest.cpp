/*
 * Checks GrXform, three rows of four floats plus a flags word, against GLM matrices: products,
 * translations, inverses, scale, stripping, flags derived from rows, 2-D forms and the look-along
 * camera. GrFromGlm and the GrExpect helpers convert and compare, and random matrices come from
 * fixed-seed generators so every run sees the same values. Products or together their operands'
 * flags, and most other calls keep the flags they are given, so the expected flag words can be
 * read off the inputs.
 */
#include "GrGlmSupport.h"
#include "GrMatrix.h"
#include <gtest/gtest.h>

namespace {

// Takes twelve values row by row, so the fifth value lands in m[1][0].
GrXform Rows(std::initializer_list<float> values, uint32_t flags) {
    GrXform x;
    auto it = values.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            x.m[r][c] = *it++;
    x.flags = flags;
    return x;
}

// A general affine matrix with some scale and shear.
glm::mat4 RandomAffine(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    // GLM indexes column first: only rows 0 to 2 are filled, and the bottom row stays 0, 0, 0, 1
    // from the identity, so the matrix stays affine. Diagonal entries fall in 0.5 to 2.5 and all
    // others in -1 to 1.
    glm::mat4 g(1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            g[c][r] = (c == r ? 1.5f : 0.0f) + unit(random);
    return g;
}

TEST(GrMatrix, Identity) {
    // Every entry and the flags start non-zero, so Identity must write all of them, flags
    // included.
    GrXform m = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 31);
    GrMatrixIdentity(&m);
    GrExpectSame(GrFromGlm(glm::mat4(1.0f), 0), m);
}

TEST(GrMatrix, ProductsMatchGlm) {
    std::mt19937 random(54);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        glm::mat4 a = RandomAffine(random), b = RandomAffine(random);
        GrXform xa = GrFromGlm(a, 0x1), xb = GrFromGlm(b, 0x6);
        GrXform out;
        GrMatrixMultiply(&out, &xa, &xb);
        GrExpectNear(a * b, out, 1e-5f);
        // Flags are or'ed: 0x1 | 0x6 = 0x7; the row forms or in the flag passed with the rows, 0x1
        // | 0x8 = 0x9 and 0x10 | 0x6 = 0x16.
        EXPECT_EQ(0x7u, out.flags);

        GrMatrixMultiplyRowsRight(&out, &xa, xb.m[0], xb.m[1], xb.m[2], 0x8);
        GrExpectNear(a * b, out, 1e-5f);
        EXPECT_EQ(0x9u, out.flags);

        GrMatrixMultiplyRowsLeft(&out, xa.m[0], xa.m[1], xa.m[2], 0x10, &xb);
        GrExpectNear(a * b, out, 1e-5f);
        EXPECT_EQ(0x16u, out.flags);

        // The result may be written over an operand.
        GrXform alias = xa;
        // Both operand positions are tried as the output.
        GrMatrixMultiply(&alias, &alias, &xb);
        GrExpectNear(a * b, alias, 1e-5f);
        alias = xb;
        GrMatrixMultiply(&alias, &xa, &alias);
        GrExpectNear(a * b, alias, 1e-5f);
    }
}

TEST(GrMatrix, Translations) {
    std::mt19937 random(7);
    glm::mat4 a = RandomAffine(random);
    GrXform xa = GrFromGlm(a, 0x3), out;
    glm::vec3 v(2.5f, -1, 0.25f);
    // The local translation moves in a's frame (a times T), while the world one applies T after a;
    // neither changes the flags.
    GrMatrixTranslateLocal(&out, &xa, {v.x, v.y, v.z});
    GrExpectNear(a * glm::translate(glm::mat4(1.0f), v), out, 1e-6f);
    EXPECT_EQ(0x3u, out.flags);
    GrMatrixTranslateWorld(&out, {v.x, v.y, v.z}, &xa);
    GrExpectNear(glm::translate(glm::mat4(1.0f), v) * a, out, 1e-6f);
    EXPECT_EQ(0x3u, out.flags);
}

TEST(GrMatrix, InvertMatchesGlm) {
    std::mt19937 random(3);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        glm::mat4 a = RandomAffine(random);
        // Nearly singular draws are skipped so the 1e-4 tolerance is not swamped by a large
        // inverse.
        if (std::fabs(glm::determinant(a)) < 0.05f)
            continue;
        GrXform x = GrFromGlm(a, 0xC);
        GrMatrixInvert(&x);
        GrExpectNear(glm::inverse(a), x, 1e-4f);
        EXPECT_EQ(0xCu, x.flags);
    }
}

// A mirror has an inverse like any other matrix; only a singular one
// (|determinant| at most 1e-8) gives zeros.
TEST(GrMatrix, InvertMirrorsAndSingulars) {
    static const struct {
        const char* name;
        glm::mat4 m;
    } kMirrors[] = {
        {"x mirror", glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1))},
        {"texture flip", glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1))},
        {"rotated mirror", glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.6f, 0, 0.8f)) *
                               glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, -2))},
    };
    for (const auto& c : kMirrors) {
        SCOPED_TRACE(c.name);
        // Each case must be a true mirror, with a negative determinant, for the test to mean
        // anything.
        ASSERT_LT(glm::determinant(c.m), 0.0f);
        GrXform x = GrFromGlm(c.m, 0x4);
        GrMatrixInvert(&x);
        GrExpectNear(glm::inverse(c.m), x, 1e-6f);
    }

    const GrXform kZero = Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x2);
    static const struct {
        const char* name;
        glm::mat4 m;
    } kSingulars[] = {
        {"flattened", glm::scale(glm::mat4(1.0f), glm::vec3(1, 0, 1))},
        {"tiny", glm::scale(glm::mat4(1.0f), glm::vec3(1e-3f, 1e-3f, 1e-3f))},       // determinant 1e-9
        {"tiny mirror", glm::scale(glm::mat4(1.0f), glm::vec3(-1e-3f, 1e-3f, 1e-3f))},  // -1e-9
    };
    for (const auto& c : kSingulars) {
        SCOPED_TRACE(c.name);
        // Translated first, so the zero result covers the translation column too; the flags, 0x2,
        // are kept.
        GrXform x = GrFromGlm(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * c.m, 0x2);
        GrMatrixInvert(&x);
        GrExpectSame(kZero, x);
    }
}

TEST(GrMatrix, InvertRigid) {
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        glm::mat4 a = GrRandomRigid(random);
        // Odd draws add a uniform scale of 3 and flag 0x2 with it; even draws are rigid with flag
        // 0x1 only.
        if (i & 1)
            a = a * glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
        GrXform x = GrFromGlm(a, i & 1 ? 0x3 : 0x1);
        GrMatrixInvertRigid(&x);
        GrExpectNear(glm::inverse(a), x, 1e-5f);
    }
    // A uniform scale of 2 inverts exactly.
    GrXform x = Rows({2, 0, 0, 4, 0, 2, 0, -6, 0, 0, 2, 1}, 0x2);
    GrMatrixInvertRigid(&x);
    GrExpectSame(Rows({0.5f, 0, 0, -2, 0, 0.5f, 0, 3, 0, 0, 0.5f, -0.5f}, 0x2), x);
}

TEST(GrMatrixDeathTest, InvertRigidRefusesNonUniformOrSheared) {
    // Scales 1, 2 and 3 on the diagonal with flags 0x6: the call exits with code 1 naming
    // GrMatrix.cpp, and with flags 0x8 on the same rows it exits the same way.
    GrXform x = Rows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0}, 0x6);
    EXPECT_EXIT(GrMatrixInvertRigid(&x), testing::ExitedWithCode(1), "GrMatrix.cpp");
    x.flags = 0x8;
    EXPECT_EXIT(GrMatrixInvertRigid(&x), testing::ExitedWithCode(1), "GrMatrix.cpp");
}

TEST(GrMatrix, Scale) {
    GrXform identity;
    GrMatrixIdentity(&identity);
    EXPECT_EQ(1.0f, GrMatrixScale(&identity));
    // Without flag 2 the rows are not even looked at.
    GrXform unflagged = Rows({5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0}, 0x1);
    EXPECT_EQ(1.0f, GrMatrixScale(&unflagged));

    std::mt19937 random(5);
    glm::mat4 r = GrRandomRigid(random);
    GrXform twice = GrFromGlm(r * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 0x3);
    // A tolerance of 1/256 of the value: the scale may be an approximation.
    EXPECT_NEAR(2.0f, GrMatrixScale(&twice), 2.0f / 256);
    // Non-uniform: the longest row.
    GrXform uneven = Rows({1, 0, 0, 0, 0, 0, 3, 0, 0, 2, 0, 0}, 0x7);
    EXPECT_NEAR(3.0f, GrMatrixScale(&uneven), 3.0f / 256);
    uneven.flags = 0x3;  // uniform by its flags: row 0
    EXPECT_NEAR(1.0f, GrMatrixScale(&uneven), 1.0f / 256);
}

TEST(GrMatrix, Strip) {
    // Each row is a unit axis times a length, 2, 3 and 4, with translation (7, 8, 9).
    const GrXform source = Rows({0, 2, 0, 7, -3, 0, 0, 8, 0, 0, 4, 9}, 0x7);
    GrXform x = source;
    // Mode 0x1 zeroes the translation column and keeps m[0][1] and the flags.
    GrMatrixStrip(&x, 0x1);
    EXPECT_EQ(0.0f, x.m[0][3]);
    EXPECT_EQ(0.0f, x.m[1][3]);
    EXPECT_EQ(0.0f, x.m[2][3]);
    EXPECT_EQ(2.0f, x.m[0][1]);
    EXPECT_EQ(0x7u, x.flags);

    x = source;
    GrMatrixStrip(&x, 0x2);  // rotation out: the row lengths on the diagonal
    EXPECT_NEAR(2.0f, x.m[0][0], 2.0f / 256);
    EXPECT_NEAR(3.0f, x.m[1][1], 3.0f / 256);
    EXPECT_NEAR(4.0f, x.m[2][2], 4.0f / 256);
    EXPECT_EQ(0.0f, x.m[0][1]);
    EXPECT_EQ(0.0f, x.m[1][0]);
    EXPECT_EQ(8.0f, x.m[1][3]);
    // Flag 0x1 goes with the rotation.
    EXPECT_EQ(0x6u, x.flags);

    x = source;
    GrMatrixStrip(&x, 0x6);  // rotation and scale out
    GrExpectSame(Rows({1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9}, 0x0), x);

    x = source;
    GrMatrixStrip(&x, 0x4);  // scale out: unit rows, rotation kept
    EXPECT_NEAR(1.0f, x.m[0][1], 1.0f / 256);
    EXPECT_NEAR(-1.0f, x.m[1][0], 1.0f / 256);
    EXPECT_NEAR(1.0f, x.m[2][2], 1.0f / 256);
    EXPECT_EQ(0.0f, x.m[0][0]);
    // With the scale gone, flag bits 0x2 and 0x4 are cleared, leaving 0x1.
    EXPECT_EQ(0x1u, x.flags);
}

TEST(GrMatrix, FlagsFromRows) {
    static const struct {
        const char* name;
        float r[3][4];
        uint32_t flags;
    } kCases[] = {
        {"identity", {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}, 0x0},
        {"off-diagonal", {{1, 1e-6f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0x1},
        {"row 1.004 long", {{1.004f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0x0},  // squared 1.008
        {"row 1.006 long", {{1.006f, 0, 0, 0}, {0, 1.006f, 0, 0}, {0, 0, 1.006f, 0}}, 0x2},  // squared 1.012
        {"uniform 2", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, 0x2},
        {"uneven", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.1f, 0}}, 0x6},  // 1.21 against 1
        {"rotated", {{0.6f, 0.8f, 0, 0}, {-0.8f, 0.6f, 0, 0}, {0, 0, 1, 0}}, 0x1},
        {"uneven within tolerance of 1", {{0.995f, 0, 0, 0}, {0, 1.004f, 0, 0}, {0, 0, 1, 0}}, 0x4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrXform x;
        GrMatrixFromRows(&x, c.r[0], c.r[1], c.r[2]);
        // Squared row lengths decide the scale flags: 1.004 squared, about 1.008, counts as 1,
        // while 1.006 squared, 1.012, gives 0x2. Rows of 0.995 and 1.004 square to about 0.990 and
        // 1.008, each close enough to 1 to avoid 0x2 but far enough apart to give 0x4. Any
        // non-zero off-diagonal entry, even 1e-6, gives 0x1, and translation sets nothing.
        EXPECT_EQ(c.flags, x.flags);
        // The rows are copied exactly, whatever flags they produce.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(c.r[r][k], x.m[r][k]);
    }
}

TEST(GrMatrix, From2d) {
    static const struct {
        const char* name;
        float r0[3], r1[3];
        uint32_t flags;
    } kCases[] = {
        {"translation", {1, 0, 3}, {0, 1, -4}, 0x0},
        {"rotation", {0.6f, -0.8f, 0}, {0.8f, 0.6f, 0}, 0x1},
        {"scale", {2, 0, 0}, {0, 2, 0}, 0x2},
        {"uneven", {2, 0, 0}, {0, 0.5f, 0}, 0x6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GrXform x;
        GrMatrixFrom2d(&x, c.r0, c.r1);
        // Each 2-D row a, b, t becomes a, b, 0, t, and the third row is the unit z row with no
        // translation.
        GrExpectSame(Rows({c.r0[0], c.r0[1], 0, c.r0[2], c.r1[0], c.r1[1], 0, c.r1[2], 0, 0, 1, 0}, c.flags), x);
    }
}

// GLM's left-handed camera has the same rows: x = up x forward, y =
// forward x x, z = forward.
TEST(GrMatrix, LookAlongMatchesGlm) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        glm::vec3 eye(unit(random) * 10, unit(random) * 10, unit(random) * 10);
        glm::vec3 forward = glm::normalize(glm::vec3(unit(random), unit(random), unit(random)));
        glm::vec3 up = glm::normalize(glm::cross(forward, glm::vec3(unit(random), unit(random), unit(random))));
        GrXform x;
        GrMatrixLookAlong(&x, {eye.x, eye.y, eye.z}, {forward.x, forward.y, forward.z}, {up.x, up.y, up.z});
        GrExpectNear(glm::lookAtLH(eye, eye + forward, up), x, 1e-5f);
        EXPECT_EQ(0x1u, x.flags);

        // The forward row is taken as given, length and all.
        glm::vec3 longer = forward * 3.0f;
        GrMatrixLookAlong(&x, {eye.x, eye.y, eye.z}, {longer.x, longer.y, longer.z}, {up.x, up.y, up.z});
        glm::mat4 camera = glm::lookAtLH(eye, eye + forward, up);
        // Rows 0 and 1 come out unit length, matching the camera built from the unit forward; row
        // 2 is the longer forward as given, and its translation is minus its dot product with the
        // eye.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(camera[c][0], x.m[0][c], 1e-5f);
            EXPECT_NEAR(camera[c][1], x.m[1][c], 1e-5f);
            EXPECT_EQ(longer[c], x.m[2][c]);
        }
        EXPECT_NEAR(-glm::dot(longer, eye), x.m[2][3], 1e-4f);
    }
}

}  // namespace
