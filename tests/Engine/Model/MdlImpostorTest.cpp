/*
 * Unit tests pin the impostor helpers to exact numbers: the octant picked for a horizontal
 * direction, the picture size picked from bounds, the far test, the blend step and alpha split of
 * the cross-fade, and the inset of a picture's texture rectangle. A handle of 0 must behave like a
 * model with no impostor. A fixture on the texture test support then checks that setup makes
 * sheets only when the device features allow it, that shutdown frees their textures, and that a
 * second setup asserts.
 */
#include "MdlImpostor.h"
#include "MdlTexTestSupport.h"
#include <gtest/gtest.h>

namespace {

// Each case is a horizontal direction and its expected octant; even the zero vector (0, 0) must
// land in an octant, 5.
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

// Each case maps three bounds to a width and height of 32 or 64; the pairs 45 and 46 bracket where
// the width steps up.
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

// With no impostor, the update reports none used, the blend reads -1, there is no quad, and the
// alpha comes back unchanged with nothing taken over.
TEST(Impostor, NoUserIsAnsweredAsAModelWithoutImpostor) {
    uint32_t used = 1;
    EXPECT_EQ(0u, ImpostorUpdate(0, Vec3{0, 0, 0}, 0.0f, 0, 0, &used));
    EXPECT_EQ(0u, used);
    EXPECT_EQ(-1, ImpostorGetBlend(0));
    EXPECT_EQ(nullptr, ImpostorGetQuad(0));
    uint32_t takenOver = 1;
    EXPECT_EQ(200u, ImpostorSetAlpha(0, 200, &takenOver));
    EXPECT_EQ(0u, takenOver);
}

TEST(Impostor, AnInstanceAtTheDistanceIsFar) {
    // Both arguments are squared distances, and equality counts as far.
    EXPECT_EQ(1u, ImpostorIsFar(400.0f * 400.0f, 400.0f * 400.0f, 1));
    EXPECT_EQ(0u, ImpostorIsFar(399.0f * 399.0f, 400.0f * 400.0f, 1));
    EXPECT_EQ(0u, ImpostorIsFar(900.0f * 900.0f, 400.0f * 400.0f, 0));  // no picture to show
}

TEST(Impostor, TheBlendFillsInOneAndAHalfSeconds) {
    // From -1, meaning no blend yet, the first step jumps straight to full (150000) when far or to
    // 0 when near, whatever time has passed.
    EXPECT_EQ(150000, ImpostorBlendStep(-1, 1, 0));
    EXPECT_EQ(0, ImpostorBlendStep(-1, 0, 5000));
    // Near at first, then far: 1.5 s of 0.1 s updates fill the blend and
    // the real model is left no alpha.
    int32_t m = ImpostorBlendStep(-1, 0, 0);
    // Fourteen far steps of 10000 add exactly that much each: 14 x 10000 = 140000.
    for (int k = 0; k < 14; ++k)
        m = ImpostorBlendStep(m, 1, 10000);
    EXPECT_EQ(140000, m);
    uint32_t quad = 0, over = 0;
    EXPECT_EQ(17u, ImpostorSplitAlpha(255, m, &quad, &over));  // 255 x 14 / 15 = 238 to the quad
    EXPECT_EQ(238u, quad);
    EXPECT_EQ(0u, over);
    // The fifteenth step reaches 150000, leaving the model 0 alpha and the quad all 255, with over
    // set to 1.
    m = ImpostorBlendStep(m, 1, 10000);
    EXPECT_EQ(150000, m);
    EXPECT_EQ(0u, ImpostorSplitAlpha(255, m, &quad, &over));
    EXPECT_EQ(255u, quad);
    EXPECT_EQ(1u, over);
    EXPECT_EQ(150000, ImpostorBlendStep(m, 1, 10000));
    // A near step subtracts the time and clamps at 0: 5000 - 10000 gives 0.
    EXPECT_EQ(0, ImpostorBlendStep(5000, 0, 10000));
}

TEST(Impostor, ThePictureIsInsetOnEverySide) {
    // The expected scales of 0.113 against the rectangle's 0.125 span show the inset, and the
    // negative second scale flips v.
    const float rect[4] = {0.25f, 0.5f, 0.375f, 0.625f};  // a 32 x 32 picture at (64, 128)
    float t[2], s[2];
    ImpostorPictureTransform(rect, t, s);
    EXPECT_FLOAT_EQ(0.256f, t[0]);
    EXPECT_FLOAT_EQ(0.494f, t[1]);
    EXPECT_FLOAT_EQ(0.113f, s[0]);
    EXPECT_FLOAT_EQ(-0.113f, s[1]);
}

class ImpostorSetupTest : public MdlTexTest {
protected:
    ImpostorSetupTest() : MdlTexTest(L"ImpostorSetup") {}
    // Shutdown runs before the base teardown, so sheets left by a test are released first.
    void TearDown() override {
        ImpostorShutdown();
        MdlTexTest::TearDown();
    }
};

TEST_F(ImpostorSetupTest, NothingIsMadeUnlessTheDeviceAllowsImpostors) {
    // Without the 0x100000 feature bit, setup makes no sheets even when asked for 14.
    SetFeatures(0x8000);
    ImpostorSetup(device, 14, 256, 256);
    EXPECT_EQ(0u, ImpostorsEnabled());
    EXPECT_EQ(0u, ImpostorSheetCount());
    ImpostorShutdown();
    SetFeatures(0x100000);
    const uint32_t textures = GrTex2dLiveCount();
    ImpostorSetup(device, 3, 256, 256);
    EXPECT_EQ(1u, ImpostorsEnabled());
    EXPECT_EQ(3u, ImpostorSheetCount());
    ImpostorShutdown();
    EXPECT_EQ(0u, ImpostorsEnabled());
    EXPECT_EQ(0u, ImpostorSheetCount());
    // The pages (and the white picture's texture) went with the sheets.
    EXPECT_EQ(textures, GrTex2dLiveCount());
}

TEST_F(ImpostorSetupTest, SettingUpTwiceAsserts) {
    ImpostorSetup(device, 1, 256, 256);
    // The death message must name the impostor source file.
    EXPECT_DEATH(ImpostorSetup(device, 1, 256, 256), "MdlImpostor\\.cpp");
}

}  // namespace
