/*
 * Runs each terrain program through the fixture's Direct3D 9 device and checks that the device
 * accepts it. The tokens first pass through Dx9ShaderDeviceTokens. The plain pixel programs and
 * the reflection vertex program are then drawn over a quad, and each test reads the centre pixel
 * back. Expected colours are worked out in floating point from the formulas and compared within 3
 * of 255.
 */
#include "Dx9ShaderTest.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

// The terrain's shader programs on Wine's Direct3D 9: each is accepted as
// it reaches the device (the fog instruction expanded), the plain pixel
// programs blend as their formulas say, and the reflection program's
// coordinate is the eye vector reflected about the normal.

namespace {

// Converts the program's token stream into the form handed to the device.
std::vector<uint32_t> DeviceTokens(uint32_t program) {
    uint32_t count = 0;
    const uint32_t* tokens = TrnProgramTokens(program, &count);
    return Dx9ShaderDeviceTokens(tokens, count);
}

// The first token of Direct3D 9 shader bytecode is its version token, whose high word is 0xFFFE
// for a vertex shader and 0xFFFF for a pixel shader.
bool IsVertex(uint32_t program) {
    uint32_t count = 0;
    return (TrnProgramTokens(program, &count)[0] & 0xFFFF0000u) == 0xFFFE0000u;
}

using Colour = Dx9ShaderColour;

class TrnTexShaderTest : public Dx9ShaderTest {
protected:
    IDirect3DPixelShader9* Pixel(uint32_t program) { return Dx9ShaderTest::Pixel(DeviceTokens(program)); }
    IDirect3DVertexShader9* Vertex(uint32_t program) { return Dx9ShaderTest::Vertex(DeviceTokens(program)); }
};

// lerp(x, y, s) of byte channels as the formulas state them, in 0..1.
float Lerp(float x, float y, float s) { return x + s * (y - x); }

// The expected value is in 0..1 and is scaled to a byte before comparing, allowing 3 steps of
// rounding.
void ExpectNear(float expected, uint8_t got, const char* what) {
    EXPECT_NEAR(expected * 255.0f, float(got), 3.0f) << what;
}

}  // namespace

// Creating each program through the fixture's helpers is the check, so every index below
// kTrnProgramCount must create.
TEST_F(TrnTexShaderTest, EveryProgramIsAccepted) {
    for (uint32_t p = 0; p < kTrnProgramCount; ++p) {
        SCOPED_TRACE(p);
        if (IsVertex(p))
            Vertex(p);
        else
            Pixel(p);
    }
}

// The far program multiplies the texel by each vertex colour and blends the two products by the
// light map's alpha. In case 2, alpha 255 gives texel times col1: red 200 x 64 / 255, about 50.
TEST_F(TrnTexShaderTest, PlainFarPixelProgram) {
    static const struct { Colour texel, col0, col1; uint8_t lightAlpha; } kCases[] = {
        {{200, 100, 50, 255}, {255, 255, 255, 255}, {64, 64, 64, 255}, 0},
        {{200, 100, 50, 255}, {255, 255, 255, 255}, {64, 64, 64, 255}, 255},
        {{40, 160, 240, 255}, {128, 200, 255, 255}, {10, 20, 30, 255}, 128},
    };
    IDirect3DPixelShader9* shader = Pixel(kTrnProgramFarPixel);
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.lightAlpha));
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(c.texel));
        d3d()->SetTexture(1, Solid({255, 255, 255, c.lightAlpha}));
        DrawQuad(c.col0, c.col1, 2);
        const Colour got = Centre();
        const float s = c.lightAlpha / 255.0f;
        ExpectNear(Lerp(c.texel.r / 255.0f * c.col0.r / 255.0f, c.texel.r / 255.0f * c.col1.r / 255.0f, s), got.r, "r");
        ExpectNear(Lerp(c.texel.g / 255.0f * c.col0.g / 255.0f, c.texel.g / 255.0f * c.col1.g / 255.0f, s), got.g, "g");
        ExpectNear(Lerp(c.texel.b / 255.0f * c.col0.b / 255.0f, c.texel.b / 255.0f * c.col1.b / 255.0f, s), got.b, "b");
    }
}

// The near program lays layer 1 over layer 0 by layer 1's alpha, then layer 2 by its alpha, and
// lights the result like the far program. In case 1, red is 10 x 250 / 255, about 10.
TEST_F(TrnTexShaderTest, PlainNearPixelProgram) {
    static const struct { Colour layer0, layer1, layer2; uint8_t lightAlpha; } kCases[] = {
        {{10, 20, 30, 255}, {200, 100, 50, 0}, {90, 180, 250, 0}, 0},      // layer 0 alone
        {{10, 20, 30, 255}, {200, 100, 50, 255}, {90, 180, 250, 0}, 64},   // layer 1 over it
        {{10, 20, 30, 255}, {200, 100, 50, 128}, {90, 180, 250, 64}, 200}, // a mix of all three
    };
    const Colour col0 = {250, 240, 230, 255}, col1 = {60, 80, 100, 255};
    IDirect3DPixelShader9* shader = Pixel(kTrnProgramNearPixel);
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.lightAlpha));
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(c.layer0));
        d3d()->SetTexture(1, Solid(c.layer1));
        d3d()->SetTexture(2, Solid(c.layer2));
        d3d()->SetTexture(3, Solid({255, 255, 255, c.lightAlpha}));
        DrawQuad(col0, col1, 4);
        const Colour got = Centre();
        auto channel = [&](uint8_t l0, uint8_t l1, uint8_t l2, uint8_t c0, uint8_t c1) {
            const float a1 = c.layer1.a / 255.0f, a2 = c.layer2.a / 255.0f;
            const float colour = Lerp(Lerp(l0 / 255.0f, l1 / 255.0f, a1), l2 / 255.0f, a2);
            return Lerp(colour * c0 / 255.0f, colour * c1 / 255.0f, c.lightAlpha / 255.0f);
        };
        ExpectNear(channel(c.layer0.r, c.layer1.r, c.layer2.r, col0.r, col1.r), got.r, "r");
        ExpectNear(channel(c.layer0.g, c.layer1.g, c.layer2.g, col0.g, col1.g), got.g, "g");
        ExpectNear(channel(c.layer0.b, c.layer1.b, c.layer2.b, col0.b, col1.b), got.b, "b");
    }
}

TEST_F(TrnTexShaderTest, ReflectionCoordinate) {
    // World = identity, the camera far along E from the quad, the normal
    // straight up: R = 2 (E . N) N - E = (-E.x, -E.y, E.z), which a pixel
    // program of its own shows as the colour.
    const float e[3] = {-0.6f, -0.48f, 0.64f};
    float constants[15][4] = {};
    // Rows 0 to 3 pass x and y through and give every vertex depth 0.5 at w 1, so the quad from -1
    // to 1 fills the view.
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}};  // clip from P
    memcpy(constants[0], rows, sizeof rows);
    const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    memcpy(constants[4], world, sizeof world);
    for (uint32_t k = 0; k < 3; ++k)
        constants[11][k] = 100000.0f * e[k];
    constants[11][3] = 1;
    IDirect3DVertexShader9* vertex = Vertex(kTrnProgramReflectionVertex);
    ASSERT_TRUE(vertex);
    // ps_1_1: texcoord t0; mov r0, t0.
    const DWORD show[] = {0xFFFF0101, 0x00000040, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(D3D_OK, d3d()->CreatePixelShader(show, &pixel));
    // Handed to the fixture's object list for release.
    objects.push_back(pixel);
    Begin();
    d3d()->SetVertexShader(vertex);
    d3d()->SetPixelShader(pixel);
    d3d()->SetVertexShaderConstantF(0, &constants[0][0], 15);
    struct { float p[3], n[3]; } quad[4] = {
        {{-1, -1, 0}, {0, 0, 1}}, {{-1, 1, 0}, {0, 0, 1}}, {{1, -1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 0, 1}}};
    ASSERT_EQ(D3D_OK, d3d()->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL));
    ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]));
    const Colour got = Centre();
    ExpectNear(-e[0], got.r, "x");
    ExpectNear(-e[1], got.g, "y");
    ExpectNear(e[2], got.b, "z");
}
