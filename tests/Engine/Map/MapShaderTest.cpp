/*
 * Checks that the sky and water shader programs, once turned into the tokens the device gets, are
 * accepted by the Direct3D 9 device, and that the sky dome, sky haze and first water pass pixel
 * programs blend their texture and constant inputs as the reference formulas in each test compute.
 * Each colour test binds one-texel solid textures, draws a quad, reads the centre pixel and
 * compares every channel on a 0..255 scale. Each case calls Begin again before it binds state, so
 * no case inherits the previous case's target.
 */
#include "Dx9ShaderTest.h"
#include "EnvSky.h"
#include "WaterLocal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// The sky's and the water's shader programs on Wine's Direct3D 9: each is
// accepted as it reaches the device (the fog instruction expanded), and
// the pixel programs combine their textures as their formulas say.

namespace {

// Looks up the sky program's stored tokens and returns them as the device will receive them.
std::vector<uint32_t> Sky(uint32_t program) {
    uint32_t count = 0;
    const uint32_t* tokens = EnvSkyProgramTokens(program, &count);
    return Dx9ShaderDeviceTokens(tokens, count);
}

std::vector<uint32_t> Water(uint32_t program) {
    uint32_t count = 0;
    const uint32_t* tokens = WaterProgramTokens(program, &count);
    return Dx9ShaderDeviceTokens(tokens, count);
}

// Direct3D 9 shader version tokens carry 0xFFFE in the high word for vertex shaders and 0xFFFF for
// pixel shaders, so the first token is enough to choose the creation call.
bool IsVertex(const std::vector<uint32_t>& tokens) { return (tokens[0] & 0xFFFF0000u) == 0xFFFE0000u; }

using Colour = Dx9ShaderColour;

class MapShaderTest : public Dx9ShaderTest {};

// s = 0 gives x and s = 1 gives y, matching the shader's lerp.
float Lerp(float x, float y, float s) { return x + s * (y - x); }
// Maps a colour byte to 0..1; for example, 128 gives about 0.502.
float F(uint8_t byte) { return byte / 255.0f; }

// The expected value is scaled back to 0..255 and allowed 3 steps either way to absorb the 8-bit
// rounding of textures and target.
void ExpectNear(float expected, uint8_t got, const char* what) {
    EXPECT_NEAR(expected * 255.0f, float(got), 3.0f) << what;
}

}  // namespace

TEST_F(MapShaderTest, EveryProgramIsAccepted) {
    for (uint32_t p = 0; p < kEnvSkyProgramCount; ++p) {
        SCOPED_TRACE(testing::Message() << "sky " << p);
        const std::vector<uint32_t> tokens = Sky(p);
        // Both creation calls are cast to void* so the conditional has one type; a non-null result
        // means the device accepted the program.
        EXPECT_TRUE(IsVertex(tokens) ? static_cast<void*>(Vertex(tokens)) : static_cast<void*>(Pixel(tokens)));
    }
    for (uint32_t p = 0; p < kWaterProgramCount; ++p) {
        SCOPED_TRACE(testing::Message() << "water " << p);
        const std::vector<uint32_t> tokens = Water(p);
        EXPECT_TRUE(IsVertex(tokens) ? static_cast<void*>(Vertex(tokens)) : static_cast<void*>(Pixel(tokens)));
    }
}

TEST_F(MapShaderTest, SkyDomeOneSource) {
    static const struct { Colour first, second; } kCases[] = {
        {{200, 100, 50, 255}, {10, 20, 30, 0}},      // the first layer alone
        {{200, 100, 50, 128}, {10, 20, 240, 255}},   // the second covers it
        {{40, 160, 240, 200}, {250, 90, 30, 96}},
    };
    IDirect3DPixelShader9* shader = Pixel(Sky(kEnvSkyDomePixel1));
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.second.a));
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(c.first));
        d3d()->SetTexture(1, Solid(c.second));
        DrawQuad({255, 255, 255, 255}, {255, 255, 255, 255}, 2);
        const Colour got = Centre();
        // First case: a = 1 and s = 0, so the first layer shows alone (r = 200). Second case: s =
        // 1, so the second layer replaces it (b = 240).
        const float a = F(c.first.a), s = F(c.second.a);
        ExpectNear(Lerp(F(c.first.r) * a, F(c.second.r), s), got.r, "r");
        ExpectNear(Lerp(F(c.first.g) * a, F(c.second.g), s), got.g, "g");
        ExpectNear(Lerp(F(c.first.b) * a, F(c.second.b), s), got.b, "b");
    }
}

TEST_F(MapShaderTest, SkyDomeTwoSources) {
    static const struct { Colour a0, a1, b0, b1; float w; } kCases[] = {
        {{200, 100, 50, 255}, {0, 0, 0, 0}, {10, 220, 90, 255}, {0, 0, 0, 0}, 0.7f},
        {{200, 100, 50, 255}, {90, 90, 250, 128}, {10, 220, 90, 200}, {250, 10, 10, 64}, 0.25f},
        {{60, 70, 80, 128}, {30, 200, 100, 255}, {10, 20, 30, 255}, {200, 100, 0, 0}, 1.0f},
    };
    IDirect3DPixelShader9* shader = Pixel(Sky(kEnvSkyDomePixel2));
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.w);
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(c.a0));
        d3d()->SetTexture(1, Solid(c.a1));
        d3d()->SetTexture(2, Solid(c.b0));
        d3d()->SetTexture(3, Solid(c.b1));
        // Only the w component of pixel constant 7 carries the weight: w = 1 keeps the a textures
        // alone, and w = 0 keeps the b textures alone.
        const float weights[4] = {0, 0, 0, c.w};
        d3d()->SetPixelShaderConstantF(7, weights, 1);
        DrawQuad({255, 255, 255, 255}, {255, 255, 255, 255}, 4);
        const Colour got = Centre();
        auto channel = [&](uint8_t a0, uint8_t a1, uint8_t b0, uint8_t b1) {
            const float A = F(a0) * F(c.a0.a), B = F(b0) * F(c.b0.a);
            const float S = F(a1) * F(c.a1.a), U = F(b1) * F(c.b1.a);
            const float base = Lerp(B, A, c.w), top = Lerp(U, S, c.w);
            const float topAlpha = Lerp(F(c.b1.a), F(c.a1.a), c.w);
            // Each colour is premultiplied by its own texture's alpha, and the top layer is laid
            // over the base with its blended alpha. First case: both top alphas are 0, so r =
            // lerp(10, 200, 0.7) = 143.
            return base * (1 - topAlpha) + top;
        };
        ExpectNear(channel(c.a0.r, c.a1.r, c.b0.r, c.b1.r), got.r, "r");
        ExpectNear(channel(c.a0.g, c.a1.g, c.b0.g, c.b1.g), got.g, "g");
        ExpectNear(channel(c.a0.b, c.a1.b, c.b0.b, c.b1.b), got.b, "b");
    }
}

TEST_F(MapShaderTest, SkyHazeOneSource) {
    // rgb = lerp(colour, T, colour.a) x T.a.
    static const struct { Colour texel, colour; } kCases[] = {
        {{200, 100, 50, 255}, {10, 20, 30, 0}},
        {{200, 100, 50, 128}, {10, 200, 30, 255}},
        {{40, 160, 240, 200}, {250, 90, 30, 100}},
    };
    IDirect3DPixelShader9* shader = Pixel(Sky(kEnvSkyHazePixel1));
    ASSERT_TRUE(shader);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.colour.a));
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, Solid(c.texel));
        DrawQuad(c.colour, {255, 255, 255, 255}, 1);
        const Colour got = Centre();
        // Second case: colour.a = 1 selects the texel (r = 200), and the texel alpha 128 then
        // halves it to about 100.
        const float s = F(c.colour.a), t = F(c.texel.a);
        ExpectNear(Lerp(F(c.colour.r), F(c.texel.r), s) * t, got.r, "r");
        ExpectNear(Lerp(F(c.colour.g), F(c.texel.g), s) * t, got.g, "g");
        ExpectNear(Lerp(F(c.colour.b), F(c.texel.b), s) * t, got.b, "b");
    }
}

TEST_F(MapShaderTest, WaterFirstPassColour) {
    // A flat bump map leaves the reflection where it is.
    static const struct { Colour reflection, water; uint8_t fresnel, fog; } kCases[] = {
        {{200, 100, 50, 255}, {10, 20, 30, 0}, 255, 255},     // the reflection alone
        {{200, 100, 50, 255}, {90, 200, 30, 255}, 128, 255},  // the opaque pattern over it
        {{200, 150, 100, 255}, {40, 80, 120, 100}, 200, 128}, // half way into the fog
    };
    // The w of the absorption constant scales the fresnel alpha, and the w of the pattern constant
    // scales the water texture's alpha.
    const float absorption[4] = {0.8f, 0.6f, 0.9f, 0.7f}, pattern[4] = {1, 0.5f, 0.75f, 1};
    const float fog[4] = {0.25f, 0.5f, 1, 1}, one[4] = {1, 1, 1, 1};
    IDirect3DPixelShader9* shader = Pixel(Water(kWaterFirstPixel));
    ASSERT_TRUE(shader);
    IDirect3DTexture9* flat = nullptr;
    // V8U8 is a signed two-byte bump format, and all-zero texels give no offset to the reflection
    // lookup.
    ASSERT_EQ(D3D_OK, d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &flat, nullptr));
    objects.push_back(flat);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, flat->LockRect(0, &locked, nullptr, 0));
    // Each of the 4 rows holds 4 texels of 2 bytes. Rows are addressed through Pitch because a row
    // in memory may be wider than 8 bytes.
    for (uint32_t y = 0; y < 4; ++y)
        memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, 8);
    flat->UnlockRect(0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.fog));
        Begin();
        d3d()->SetPixelShader(shader);
        d3d()->SetTexture(0, flat);
        d3d()->SetTexture(1, Solid(c.reflection));
        d3d()->SetTexture(2, Solid({0, 0, 0, c.fresnel}));
        d3d()->SetTexture(3, Solid(c.water));
        d3d()->SetPixelShaderConstantF(0, absorption, 1);
        d3d()->SetPixelShaderConstantF(1, pattern, 1);
        d3d()->SetPixelShaderConstantF(2, fog, 1);
        d3d()->SetPixelShaderConstantF(3, one, 1);
        // The vertex alpha carries the fog factor: 255 leaves the water colour unfogged, and lower
        // values move toward the fog constant.
        DrawQuad({255, 255, 255, c.fog}, {255, 255, 255, 255}, 4);
        const Colour got = Centre();
        const float Aa = F(c.fresnel) * absorption[3];
        const float Ta = F(c.water.a) * pattern[3];
        auto channel = [&](uint8_t r, uint8_t w, float absorb, float pat, float fogChannel) {
            const float A = F(r) * absorb * Aa, T = F(w) * pat;
            // First case: water alpha 0 leaves only the reflection, so r = 200 × 0.8 × 0.7 = 112,
            // and fog 255 keeps it unchanged.
            return Lerp(fogChannel, Lerp(A, T, Ta), F(c.fog));
        };
        ExpectNear(channel(c.reflection.r, c.water.r, absorption[0], pattern[0], fog[0]), got.r, "r");
        ExpectNear(channel(c.reflection.g, c.water.g, absorption[1], pattern[1], fog[1]), got.g, "g");
        ExpectNear(channel(c.reflection.b, c.water.b, absorption[2], pattern[2], fog[2]), got.b, "b");
    }
}
