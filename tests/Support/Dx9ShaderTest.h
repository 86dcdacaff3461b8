/*
 * Helpers for tests that compile shader token streams and draw with them on the recording device
 * of Dx9TestDevice. Dx9ShaderDeviceTokens runs a program's tokens through GrMatProgramExpandFog
 * and returns the words that result. Pixel, Vertex and Solid each create one object and append it
 * to `objects`, and TearDown releases all of them. A test calls Begin, binds its shaders and
 * textures, calls DrawQuad, then Centre, which ends the scene and returns one pixel.
 */
#pragma once
#include "Dx9TestDevice.h"
#include "GrMatProgram.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// A program's tokens as the device gets them: the fog instruction expanded.
inline std::vector<uint32_t> Dx9ShaderDeviceTokens(const uint32_t* tokens, uint32_t count) {
    Array<uint8_t> bytes(256);
    bytes.AddRange(reinterpret_cast<const uint8_t*>(tokens), count * 4);
    // The expansion works on bytes and may change the length, so the word count of the result
    // comes from bytes.Count() afterwards, not from `count`.
    GrMatProgramExpandFog(&bytes);
    std::vector<uint32_t> out(bytes.Count() / 4);
    memcpy(out.data(), bytes.Data(), out.size() * 4);
    return out;
}

struct Dx9ShaderColour {
    // Four bytes copied from an A8R8G8B8 texel or pixel fill these fields directly. For example,
    // {0, 0, 255, 255} is opaque red.
    uint8_t b, g, r, a;  // D3DCOLOR in memory
};

// The device of Dx9TestDevice with what a program test draws with: shaders
// and one-colour textures it releases at the end, a plain scene of point
// sampling on four stages, a screen-covering quad and the centre pixel
// read back.
class Dx9ShaderTest : public Dx9TestDevice {
protected:
    // Calls through d3d() reach the recorder that Dx9TestDevice::SetUp put in place of the real
    // device, so the recorder sees them.
    IDirect3DDevice9* d3d() { return device->d3dDevice; }
    // Every shader and texture created by this fixture, each holding one reference that TearDown
    // releases.
    std::vector<IUnknown*> objects;

    void TearDown() override {
        // The device can be null when SetUp failed before creating it. Shaders and textures are
        // unbound from stages 0 to 3 first, so the device no longer holds them when the fixture
        // releases its own references.
        if (device && device->d3dDevice) {
            d3d()->SetVertexShader(nullptr);
            d3d()->SetPixelShader(nullptr);
            for (DWORD s = 0; s < 4; ++s)
                d3d()->SetTexture(s, nullptr);
        }
        for (IUnknown* o : objects)
            o->Release();
        // The base TearDown destroys the device, so it runs only after every object has been
        // released.
        Dx9TestDevice::TearDown();
    }

    IDirect3DPixelShader9* Pixel(const std::vector<uint32_t>& tokens) {
        IDirect3DPixelShader9* shader = nullptr;
        // EXPECT rather than ASSERT, so a failed create still returns. It returns null, and
        // nothing is recorded for release.
        EXPECT_EQ(D3D_OK, d3d()->CreatePixelShader(reinterpret_cast<const DWORD*>(tokens.data()), &shader));
        if (shader)
            objects.push_back(shader);
        return shader;
    }
    IDirect3DVertexShader9* Vertex(const std::vector<uint32_t>& tokens) {
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data()), &shader));
        if (shader)
            objects.push_back(shader);
        return shader;
    }
    // A 4 x 4 texture of one colour.
    IDirect3DTexture9* Solid(Dx9ShaderColour c) {
        IDirect3DTexture9* texture = nullptr;
        // One level, no usage flags, managed pool, so the texture can be locked and filled
        // directly.
        EXPECT_EQ(D3D_OK, d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        if (!texture)
            return nullptr;
        objects.push_back(texture);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        // Each row starts at locked.Pitch bytes from the last, which may be more than the 16 bytes
        // of texel data in a row.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, &c, 4);
        texture->UnlockRect(0);
        return texture;
    }
    void Begin() {
        // Depth, culling, lighting, fog and blending are all off, so the drawn pixel is the
        // shader's output alone.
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
        // An ASSERT in a void helper returns from the helper only. The target is cleared to opaque
        // black, so undrawn pixels read {0, 0, 0, 255}.
        ASSERT_EQ(D3D_OK, d3d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0));
        ASSERT_EQ(D3D_OK, d3d()->BeginScene());
    }
    // The back buffer's pixel at the centre, after the scene ends.
    Dx9ShaderColour Centre() {
        EXPECT_EQ(D3D_OK, d3d()->EndScene());
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(D3D_OK, d3d()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        // The back buffer itself is not lockable here. Its contents are copied into a
        // system-memory surface of the same size and format, and that copy is read.
        EXPECT_EQ(D3D_OK, d3d()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                               D3DPOOL_SYSTEMMEM, &copy, nullptr));
        EXPECT_EQ(D3D_OK, d3d()->GetRenderTargetData(back, copy));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        Dx9ShaderColour c;
        // The offset assumes four bytes per pixel. On a 64 x 64 buffer it is 32 * Pitch + 128, row
        // 32 and column 32.
        memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + (desc.Height / 2) * locked.Pitch + 4 * (desc.Width / 2),
               4);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return c;
    }
    // A screen-covering quad of pre-transformed vertices with the two
    // colours and `sets` coordinate pairs (all 0.5).
    void DrawQuad(Dx9ShaderColour col0, Dx9ShaderColour col1, uint32_t sets) {
        // The fields follow the FVF order: position and rhw (16 bytes), diffuse, specular (4
        // each), then texture pairs from byte 24.
        struct Vertex {
            float x, y, z, rhw;
            Dx9ShaderColour diffuse, specular;
            float uv[4][2];
        };
        D3DSURFACE_DESC desc;
        IDirect3DSurface9* back = nullptr;
        d3d()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->GetDesc(&desc);
        back->Release();
        const float w = float(desc.Width), h = float(desc.Height);
        Vertex v[4] = {};
        // In triangle-strip order, the corners (0,0), (w,0), (0,h) and (w,h) give two triangles
        // that cover the whole target.
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (uint32_t k = 0; k < 4; ++k) {
            v[k] = {corners[k][0], corners[k][1], 0.5f, 1.0f, col0, col1, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}};
        }
        // TEXCOUNT alone leaves every set two-dimensional, matching the eight bytes per pair
        // counted in the stride.
        const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (DWORD(sets) << D3DFVF_TEXCOUNT_SHIFT);
        ASSERT_EQ(D3D_OK, d3d()->SetFVF(fvf));
        // The vertex holds all four pairs; the format reads as many as it names.
        std::vector<uint8_t> packed;
        // Only the first stride bytes of each vertex are packed. With sets = 2 that is 24 + 16 =
        // 40 bytes of every 56-byte Vertex.
        const uint32_t stride = 24 + 8 * sets;
        for (const Vertex& one : v) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&one);
            packed.insert(packed.end(), p, p + stride);
        }
        // Two strip triangles consume the four packed vertices.
        ASSERT_EQ(D3D_OK, d3d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, packed.data(), stride));
    }
};
