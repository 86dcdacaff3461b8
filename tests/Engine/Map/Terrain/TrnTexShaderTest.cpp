#include "Dx9TestDevice.h"
#include "GrMatProgram.h"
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

std::vector<uint32_t> DeviceTokens(uint32_t program) {
    uint32_t count = 0;
    const uint32_t* tokens = TrnProgramTokens(program, &count);
    Array<uint8_t> bytes(256);
    bytes.AddRange(reinterpret_cast<const uint8_t*>(tokens), count * 4);
    GrMatProgramExpandFog(&bytes);
    std::vector<uint32_t> out(bytes.Count() / 4);
    memcpy(out.data(), bytes.Data(), out.size() * 4);
    return out;
}

bool IsVertex(uint32_t program) {
    uint32_t count = 0;
    return (TrnProgramTokens(program, &count)[0] & 0xFFFF0000u) == 0xFFFE0000u;
}

struct Colour {
    uint8_t b, g, r, a;  // D3DCOLOR in memory
};

class TrnTexShaderTest : public Dx9TestDevice {
protected:
    IDirect3DDevice9* d3d() { return device->d3dDevice; }
    std::vector<IUnknown*> objects;

    void TearDown() override {
        if (device && device->d3dDevice) {
            d3d()->SetVertexShader(nullptr);
            d3d()->SetPixelShader(nullptr);
            for (DWORD s = 0; s < 4; ++s)
                d3d()->SetTexture(s, nullptr);
        }
        for (IUnknown* o : objects)
            o->Release();
        Dx9TestDevice::TearDown();
    }

    IDirect3DPixelShader9* Pixel(uint32_t program) {
        const std::vector<uint32_t> tokens = DeviceTokens(program);
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->CreatePixelShader(reinterpret_cast<const DWORD*>(tokens.data()), &shader));
        if (shader)
            objects.push_back(shader);
        return shader;
    }
    IDirect3DVertexShader9* Vertex(uint32_t program) {
        const std::vector<uint32_t> tokens = DeviceTokens(program);
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data()), &shader));
        if (shader)
            objects.push_back(shader);
        return shader;
    }
    // A 4 x 4 texture of one colour.
    IDirect3DTexture9* Solid(Colour c) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        if (!texture)
            return nullptr;
        objects.push_back(texture);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, &c, 4);
        texture->UnlockRect(0);
        return texture;
    }
    void Begin() {
        d3d()->SetRenderState(D3DRS_ZENABLE, FALSE);
        d3d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d()->SetRenderState(D3DRS_LIGHTING, FALSE);
        d3d()->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d3d()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        for (DWORD s = 0; s < 4; ++s) {
            d3d()->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            d3d()->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            d3d()->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        }
        ASSERT_EQ(D3D_OK, d3d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0));
        ASSERT_EQ(D3D_OK, d3d()->BeginScene());
    }
    // The back buffer's pixel at the centre, after the scene ends.
    Colour Centre() {
        EXPECT_EQ(D3D_OK, d3d()->EndScene());
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                               D3DPOOL_SYSTEMMEM, &copy, nullptr));
        EXPECT_EQ(D3D_OK, d3d()->GetRenderTargetData(back, copy));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        Colour c;
        memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + (desc.Height / 2) * locked.Pitch + 4 * (desc.Width / 2),
               4);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return c;
    }
    // A screen-covering quad of pre-transformed vertices with the two
    // colours and `sets` coordinate pairs (all 0.5).
    void DrawQuad(Colour col0, Colour col1, uint32_t sets) {
        struct Vertex {
            float x, y, z, rhw;
            Colour diffuse, specular;
            float uv[4][2];
        };
        D3DSURFACE_DESC desc;
        IDirect3DSurface9* back = nullptr;
        d3d()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->GetDesc(&desc);
        back->Release();
        const float w = float(desc.Width), h = float(desc.Height);
        Vertex v[4] = {};
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (uint32_t k = 0; k < 4; ++k) {
            v[k] = {corners[k][0], corners[k][1], 0.5f, 1.0f, col0, col1, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}};
        }
        const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (DWORD(sets) << D3DFVF_TEXCOUNT_SHIFT);
        ASSERT_EQ(D3D_OK, d3d()->SetFVF(fvf));
        // The vertex holds all four pairs; the format reads as many as it names.
        std::vector<uint8_t> packed;
        const uint32_t stride = 24 + 8 * sets;
        for (const Vertex& one : v) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&one);
            packed.insert(packed.end(), p, p + stride);
        }
        ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, packed.data(), stride));
    }
};

// lerp(x, y, s) of byte channels as the formulas state them, in 0..1.
float Lerp(float x, float y, float s) { return x + s * (y - x); }

void ExpectNear(float expected, uint8_t got, const char* what) {
    EXPECT_NEAR(expected * 255.0f, float(got), 3.0f) << what;
}

}  // namespace

TEST_F(TrnTexShaderTest, EveryProgramIsAccepted) {
    for (uint32_t p = 0; p < kTrnProgramCount; ++p) {
        SCOPED_TRACE(p);
        if (IsVertex(p))
            Vertex(p);
        else
            Pixel(p);
    }
}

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
