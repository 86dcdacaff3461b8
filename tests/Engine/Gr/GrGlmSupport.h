#pragma once
// GLM (Debian's libglm-dev) as the float32 reference for the matrix tests:
// an outside implementation of products, inverses, rotations and cameras.
// GLM stores columns: g[column][row].
#include "GrMatrix.h"
#include <ext/matrix_clip_space.hpp>
#include <ext/matrix_transform.hpp>
#include <glm.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

inline glm::mat4 GrToGlm(const GrXform& x) {
    glm::mat4 g(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            g[c][r] = x.m[r][c];
    return g;
}

inline GrXform GrFromGlm(const glm::mat4& g, uint32_t flags) {
    GrXform x;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            x.m[r][c] = g[c][r];
    x.flags = flags;
    return x;
}

// Every entry within tolerance times (1 + the expected entry's size).
inline void GrExpectNear(const glm::mat4& expected, const GrXform& actual, float tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected[c][r], actual.m[r][c], tolerance * (1 + std::fabs(expected[c][r])))
                << "row " << r << " column " << c;
    // The fourth row stays (0, 0, 0, 1): an affine matrix.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(c == 3 ? 1.0f : 0.0f, expected[c][3], 1e-6f) << "reference row 3, column " << c;
}

inline void GrExpectSame(const GrXform& expected, const GrXform& actual) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected.m[r][c], actual.m[r][c]) << "row " << r << " column " << c;
    EXPECT_EQ(expected.flags, actual.flags);
}

// A random rotation (about a random unit axis) with a translation, from GLM.
inline glm::mat4 GrRandomRigid(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    glm::vec3 axis;
    do
        axis = {unit(random), unit(random), unit(random)};
    while (glm::length(axis) < 0.1f);
    glm::mat4 r = glm::rotate(glm::mat4(1.0f), unit(random) * 3.0f, glm::normalize(axis));
    r[3] = glm::vec4(unit(random) * 5, unit(random) * 5, unit(random) * 5, 1);
    return r;
}
