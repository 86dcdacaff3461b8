#include "AvFoot.h"
#include "Dx9ShaderTest.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

// The footprints' shader form on Wine's Direct3D 9: both programs are
// accepted, the vertex program's two colours are the light's direction in
// the print's frame and the normal in the world's, and the pixel program
// lights the texture's normals against the flat ground around 0.5.

namespace {

using Colour = Dx9ShaderColour;

std::vector<uint32_t> Tokens(bool pixel) {
    uint32_t count = 0;
    const uint32_t* tokens = AvFootShaderTokens(pixel, &count);
    return std::vector<uint32_t>(tokens, tokens + count);
}

struct V3 {
    float x, y, z;
};
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Unit(V3 a) {
    const float n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}
// A unit vector as a texel or colour byte: 0.5 + 0.5 v.
uint8_t Byte(float v) { return uint8_t(std::lround((0.5f + 0.5f * v) * 255.0f)); }
// And back, as the _bx2 modifier reads it.
float Expand(uint8_t b) { return 2.0f * b / 255.0f - 1.0f; }

void ExpectNear(float expected, uint8_t got, const char* what) {
    EXPECT_NEAR(std::fmin(1.0f, std::fmax(0.0f, expected)) * 255.0f, float(got), 4.0f) << what;
}

using AvFootShaderTest = Dx9ShaderTest;

}  // namespace

TEST_F(AvFootShaderTest, BothProgramsAreAccepted) {
    EXPECT_TRUE(Vertex(Tokens(false)));
    EXPECT_TRUE(Pixel(Tokens(true)));
}

TEST_F(AvFootShaderTest, PixelProgramLightsTheNormalMapAgainstTheGround) {
    // n from the texel, l from colour 0: 0.5 + n . l - l.z; a flat texel
    // gives 0.5 whatever the light.
    const V3 l = Unit({0.3f, -0.2f, 0.93f});
    static const struct { const char* name; V3 n; } kCases[] = {
        {"flat", {0, 0, 1}},
        {"towards the light", {0.3f, -0.2f, 0.93f}},
        {"away from it", {-0.5f, 0.3f, 0.81f}},
        {"sideways", {0, 0.6f, 0.8f}},
    };
    IDirect3DPixelShader9* shader = Pixel(Tokens(true));
    ASSERT_TRUE(shader);
    const Colour light = {Byte(l.z), Byte(l.y), Byte(l.x), 255};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const V3 n = Unit(c.n);
        const Colour texel = {Byte(n.z), Byte(n.y), Byte(n.x), 255};
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(texel));
        DrawQuad(light, light, 1);
        const Colour got = Centre();
        const V3 nb = {Expand(texel.r), Expand(texel.g), Expand(texel.b)};
        const V3 lb = {Expand(light.r), Expand(light.g), Expand(light.b)};
        const float expected = 0.5f + Dot(nb, lb) - lb.z;
        ExpectNear(expected, got.r, "r");
        ExpectNear(expected, got.g, "g");
        ExpectNear(expected, got.b, "b");
    }
}

TEST_F(AvFootShaderTest, VertexProgramColoursAreTheLightInTheFrameAndTheNormal) {
    // World rows W0-W2 turn the scene a quarter about z; the light L; a
    // tilted frame. colour 0 = 0.5 + 0.5 (T . s, B . s, N . s) with
    // s = -(L.x W0 + L.y W1 + L.z W2); colour 1 = 0.5 + 0.5 (N . W0,
    // N . W1, N . W2).
    const V3 w[3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    const V3 L = Unit({-0.4f, 0.5f, -0.77f});
    const V3 N = Unit({0.3f, 0, 0.95f}), T = Unit({0.95f, 0, -0.3f}), B = {0, 0.5f, 0};
    float constants[14][4] = {};
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}};  // clip from P
    memcpy(constants[0], rows, sizeof rows);
    constants[6][2] = 1;  // view's third row: depth along z
    for (uint32_t r = 0; r < 3; ++r) {
        constants[7 + r][0] = w[r].x;
        constants[7 + r][1] = w[r].y;
        constants[7 + r][2] = w[r].z;
    }
    constants[10][0] = L.x, constants[10][1] = L.y, constants[10][2] = L.z;
    constants[11][3] = 1;  // no haze: the fog factor stays 1
    constants[12][3] = 1;
    constants[13][0] = 0.5f, constants[13][1] = 1;  // the material image defines it: (0.5, 1, 0, 0)
    IDirect3DVertexShader9* vertex = Vertex(Tokens(false));
    ASSERT_TRUE(vertex);
    // ps_1_1: mov r0, v0 (then v1).
    const DWORD show[2][5] = {{0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF},
                              {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40001, 0x0000FFFF}};
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},  {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},  {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
        {0, 48, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, d3d()->CreateVertexDeclaration(elements, &declaration));
    objects.push_back(declaration);
    AvFootShaderVertex quad[4] = {};
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (uint32_t k = 0; k < 4; ++k)
        quad[k] = {{corners[k][0], corners[k][1], 0}, {{N.x, N.y, N.z}, {T.x, T.y, T.z}, {B.x, B.y, B.z}}, 0, 0};
    const V3 s = {-(L.x * w[0].x + L.y * w[1].x + L.z * w[2].x), -(L.x * w[0].y + L.y * w[1].y + L.z * w[2].y),
                  -(L.x * w[0].z + L.y * w[1].z + L.z * w[2].z)};
    const V3 expected[2] = {{Dot(T, s), Dot(B, s), Dot(N, s)}, {Dot(N, w[0]), Dot(N, w[1]), Dot(N, w[2])}};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        IDirect3DPixelShader9* pixel = nullptr;
        ASSERT_EQ(D3D_OK, d3d()->CreatePixelShader(show[k], &pixel));
        objects.push_back(pixel);
        Begin();
        d3d()->SetVertexDeclaration(declaration);
        d3d()->SetVertexShader(vertex);
        d3d()->SetPixelShader(pixel);
        d3d()->SetVertexShaderConstantF(0, &constants[0][0], 14);
        ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]));
        const Colour got = Centre();
        ExpectNear(0.5f + 0.5f * expected[k].x, got.r, "x");
        ExpectNear(0.5f + 0.5f * expected[k].y, got.g, "y");
        ExpectNear(0.5f + 0.5f * expected[k].z, got.b, "z");
    }
}
