#include "MdlImpostor.h"
#include <gtest/gtest.h>

namespace {

TEST(Impostor, OctantsOfDirections) {
    static const struct {
        float x, y;
        uint32_t octant;
    } kCases[] = {
        {1, 0, 4}, {0, 1, 2}, {-1, -1, 6}, {-1, 0, 7}, {0, -1, 5}, {1, 1, 2}, {-1, 1, 1},
        {2, 1, 3}, {-2, 1, 0}, {2, -1, 4}, {-2, -1, 7}, {0, 0, 5},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        EXPECT_EQ(k.octant, ImpostorOctant(k.x, k.y));
    }
}

TEST(Impostor, PictureSizesFromBounds) {
    static const struct {
        float bounds[3];
        uint32_t width, height;
    } kCases[] = {
        {{36, 72, 0}, 32, 32}, {{100, 0, 20}, 64, 32}, {{50, 300, 0}, 32, 64}, {{50, 0, 40}, 64, 64},
        {{45, 90, 0}, 32, 32}, {{46, 0, 0}, 64, 32},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.bounds[0] << "," << k.bounds[1] << "," << k.bounds[2]);
        uint32_t w = 0, h = 0;
        ImpostorPictureSize(k.bounds, &w, &h);
        EXPECT_EQ(k.width, w);
        EXPECT_EQ(k.height, h);
    }
}

TEST(Impostor, WithoutPicturesNoInstanceIsFar) {
    EXPECT_EQ(0u, ImpostorsEnabled());
    EXPECT_EQ(nullptr, ImpostorRegister(nullptr, nullptr, Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}, 8, 0));
    uint32_t used = 1;
    EXPECT_EQ(0u, ImpostorUpdate(nullptr, Vec3{0, 0, 0}, 0.0f, 0, 0, &used));
    EXPECT_EQ(0u, used);
    EXPECT_EQ(-1, ImpostorGetBlend(nullptr));
}

}  // namespace
