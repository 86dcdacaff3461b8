/*
 * Drives the ground-cover vertex and pixel programs on a Direct3D 9 device through the
 * Dx9ShaderTest fixture, and checks the pixels they produce against the same formulas worked on
 * the CPU. Each draw calls Begin, binds shaders, textures and constants, draws, ends the scene and
 * reads the 64 x 64 back buffer with Dx9TestReadBack, in that order. The pixel test compares the
 * centre pixel's three colour channels. The sway test draws one point twice, with a projection
 * that maps one world unit to one pixel. It then compares the centroid of the lit pixels with the
 * expected swayed position.
 */
#include "Dx9ShaderTest.h"
#include "MapShaderTokens.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

// The ground cover's programs on Wine's Direct3D 9: the pixel program's
// light-map blend read back from the screen, and the vertex program's sway
// read back from where single points land on the 64 x 64 back buffer.

namespace {

// Fetches the program's tokens and their count (the tests pass 1 for the pixel program, 0 for the
// vertex program) and returns them after Dx9ShaderDeviceTokens, the form Pixel and Vertex are
// given.
std::vector<uint32_t> DeviceTokens(uint32_t pixel) {
    uint32_t count = 0;
    const uint32_t* tokens = ZnClusterProgramTokens(pixel, &count);
    return Dx9ShaderDeviceTokens(tokens, count);
}

using Colour = Dx9ShaderColour;

// Maps a byte into the 0 to 1 range the shader sees, so 255 gives 1.0 and 128 gives about 0.502.
float F(uint8_t byte) { return byte / 255.0f; }

class ZnClusterShaderTest : public Dx9ShaderTest {};

}  // namespace

// Creation alone: Pixel and Vertex yield null when the device rejects the token stream.
TEST_F(ZnClusterShaderTest, ProgramsAreAccepted) {
    EXPECT_TRUE(Pixel(DeviceTokens(1)));
    EXPECT_TRUE(Vertex(DeviceTokens(0)));
}

// result = a (c x ambient) + (1 - a)(c x diffuse plus ambient), c = the
// sheet texel x the colour constant, a the light map's alpha.
TEST_F(ZnClusterShaderTest, LightMapDarknessBlendsAmbientAndDiffuse) {
    // Each case is a solid sheet texel and the light map's alpha byte; only red, green and blue
    // are compared, so the sheet alpha of 200 in one case does not enter the check.
    static const struct {
        Colour sheet;
        uint8_t darkness;
    } kCases[] = {
        {{200, 100, 50, 255}, 255},  // fully dark: ambient alone
        {{200, 100, 50, 255}, 0},    // fully lit
        {{40, 160, 240, 200}, 128},
        {{255, 255, 255, 255}, 64},
    };
    // These arrays go to pixel constant registers 0, 1 and 2 below, and the expected value reads
    // the same arrays, so the two stay in step.
    const float colour[4] = {0.9f, 0.8f, 1.0f, 1.0f}, ambient[4] = {0.3f, 0.35f, 0.4f, 1};
    const float diffuse[4] = {1.0f, 0.9f, 0.7f, 1};
    IDirect3DPixelShader9* shader = Pixel(DeviceTokens(1));
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.darkness));
        Begin();
        d3d()->SetPixelShader(shader);
        // Stage 0 is the light map, carrying only alpha, and stage 1 the sheet; both are
        // single-coloured, so any texture coordinate reads the same texel.
        d3d()->SetTexture(0, Solid({0, 0, 0, c.darkness}));
        d3d()->SetTexture(1, Solid(c.sheet));
        d3d()->SetPixelShaderConstantF(0, colour, 1);
        d3d()->SetPixelShaderConstantF(1, ambient, 1);
        d3d()->SetPixelShaderConstantF(2, diffuse, 1);
        struct V {
            float x, y, z, rhw;
            float uv[2][2];
        };
        // Pre-transformed quad covering the whole 64 x 64 target as a two-triangle strip, with
        // both coordinate sets at the texture centre.
        V v[4] = {{0, 0, 0.5f, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}}},
                  {64, 0, 0.5f, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}}},
                  {0, 64, 0.5f, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}}},
                  {64, 64, 0.5f, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}}}};
        ASSERT_EQ(D3D_OK, d3d()->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2));
        ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)));
        ASSERT_EQ(D3D_OK, d3d()->EndScene());
        const std::vector<uint32_t> pixels = Dx9TestReadBack(device);
        ASSERT_EQ(64u * 64u, pixels.size());
        // Centre pixel, well inside both triangles; the shifts below read red from bits 16 to 23,
        // green from 8 to 15 and blue from 0 to 7.
        const uint32_t got = pixels[32 * 64 + 32];
        const float a = F(c.darkness);
        // Worked for red of the first case: t = 200/255 x 0.9 and a = 1, so the expected value is
        // 255 x t x 0.3 = 54; with darkness 0 it becomes 255 x t x 1.0 = 180.
        auto channel = [&](uint8_t texel, int k) {
            const float t = F(texel) * colour[k];
            return a * t * ambient[k] + (1 - a) * t * diffuse[k];
        };
        // A tolerance of 3 absorbs rounding between the float formula and the 8-bit target.
        EXPECT_NEAR(channel(c.sheet.r, 0) * 255, float(got >> 16 & 255), 3.0f) << "r";
        EXPECT_NEAR(channel(c.sheet.g, 1) * 255, float(got >> 8 & 255), 3.0f) << "g";
        EXPECT_NEAR(channel(c.sheet.b, 2) * 255, float(got & 255), 3.0f) << "b";
    }
}

// Single points through the vertex program, 1 unit to a pixel: where each
// lands gives its swayed x and y (then its z, with the rows swapped).
TEST_F(ZnClusterShaderTest, SwayFollowsTheWindPhase) {
    using namespace MapShader;
    // Pixel program that writes constant register 0, set to white below, so only the pixels the
    // point covers are lit.
    static const uint32_t kWhite[] = {kPixelVersion, kMov, Rd(0), C(0), kEnd};
    IDirect3DPixelShader9* white = Pixel(std::vector<uint32_t>(std::begin(kWhite), std::end(kWhite)));
    IDirect3DVertexShader9* shader = Vertex(DeviceTokens(0));
    ASSERT_TRUE(white && shader);
    const float *one, *two, *three;
    // The three fixed constant rows feeding the program's sine; they go to registers 5, 6 and 4,
    // as set below.
    ZnClusterConstants(&one, &two, &three);
    // Register 7's x is the height offset at full weight, so the expected z is the point's z plus
    // weight x 12.
    const float zhot[4] = {12, 0, 0, 0};
    static const struct {
        float p[3];
        float v;     // sheet v: the weight is 1 - v
        float s[2];  // sway inputs
        float phase;
    } kCases[] = {
        {{32, 32, 20}, 0.0f, {0, 0}, 1.2f},
        {{30, 34, 20}, 0.0f, {13, -40}, 4.0f},
        {{32, 30, 16}, 0.5f, {100, 7}, 2.5f},
        {{33, 31, 20}, 1.0f, {5, 5}, 0.3f},  // the foot: no sway
        {{31, 33, 22}, 0.25f, {-61, 250}, 6.0f},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.s[0] << " " << k.s[1] << " phase " << k.phase << " v " << k.v);
        // Worked for the first case: weight 1 and sin(0 + 1.2) is about 0.932, so x and y land
        // near 32 + 14.9 = 46.9 and z at 20 + 12 = 32; with v = 1 the weight is 0 and the point
        // stays where it is.
        const float w = 1 - k.v;
        const float expected[3] = {k.p[0] + w * 16 * std::sin(0.2f * k.s[0] + k.phase),
                                   k.p[1] + w * 16 * std::sin(0.2f * k.s[1] + k.phase), k.p[2] + w * zhot[0]};
        // Pass 0 reads x and y; pass 1 puts z on the screen rows instead, since the screen has
        // only two axes.
        for (int pass = 0; pass < 2; ++pass) {
            Begin();
            d3d()->SetVertexShader(shader);
            d3d()->SetPixelShader(white);
            const float white4[4] = {1, 1, 1, 1};
            d3d()->SetPixelShaderConstantF(0, white4, 1);
            // Register 3 holds the amplitude 16 and frequency 0.2 that the expected formula uses,
            // and the wind phase in w.
            const float afs[4] = {16, 0.2f, 0, k.phase};
            d3d()->SetVertexShaderConstantF(3, afs, 1);
            d3d()->SetVertexShaderConstantF(4, three, 1);
            d3d()->SetVertexShaderConstantF(5, one, 1);
            d3d()->SetVertexShaderConstantF(6, two, 1);
            d3d()->SetVertexShaderConstantF(7, zhot, 1);
            // Clip x from world x; clip y from world y (pass 0) or z
            // (pass 1); pixel centres on whole units.
            const float rows[4][4] = {{2.0f / 64, 0, 0, -1 + 1.0f / 64},
                                      {0, pass ? 0.0f : -2.0f / 64, pass ? -2.0f / 64 : 0.0f, 1 - 1.0f / 64},
                                      {0, 0, 0, 0.5f},
                                      {0, 0, 0, 1}};
            // Four rows from register 8: world x 0 gives clip -1 + 1/64, the centre of column 0,
            // and each unit adds 2/64, one column; y (or z) runs down from row 0 the same way;
            // depth stays 0.5 and w 1.
            d3d()->SetVertexShaderConstantF(8, &rows[0][0], 4);
            const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
            d3d()->SetVertexShaderConstantF(12, &identity[0][0], 3);
            d3d()->SetVertexShaderConstantF(15, &identity[0][0], 2);
            struct V {
                float x, y, z;
                float uv[2];
                float s[2];
            } v = {k.p[0], k.p[1], k.p[2], {0.5f, k.v}, {k.s[0], k.s[1]}};
            ASSERT_EQ(D3D_OK, d3d()->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2));
            ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(V)));
            ASSERT_EQ(D3D_OK, d3d()->EndScene());
            const std::vector<uint32_t> pixels = Dx9TestReadBack(device);
            float sx = 0, sy = 0;
            uint32_t lit = 0;
            // Averages the coordinates of every pixel whose blue byte exceeds 128, so the check
            // holds whether the point covers one pixel or a few.
            for (uint32_t y = 0; y < 64; ++y)
                for (uint32_t x = 0; x < 64; ++x)
                    if ((pixels[y * 64 + x] & 0xFF) > 128) {
                        sx += float(x);
                        sy += float(y);
                        ++lit;
                    }
            // A point pushed off the target leaves nothing lit; this stops the division by zero
            // below.
            ASSERT_GT(lit, 0u);
            sx /= float(lit);
            sy /= float(lit);
            // The 1.01 allows one pixel of rounding when the projection snaps the point to pixel
            // centres.
            EXPECT_NEAR(expected[0], sx, 1.01f) << "x, pass " << pass;
            EXPECT_NEAR(expected[pass ? 2 : 1], sy, 1.01f) << (pass ? "z" : "y");
        }
    }
}
