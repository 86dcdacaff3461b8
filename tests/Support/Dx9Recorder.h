/*
 * Records, in order, the render, sampler and texture stage states, shader constants, shader binds
 * and draws made on a device, then forwards each call, so a test can compare what reached the
 * device with what it expected. Each call becomes a Call whose index, type and value fields are
 * read according to its kind, and Of picks out one kind. Shader creation and draws can be made to
 * fail through counters the test sets before the calls. The counts of requested creations and
 * draws rise whether or not the call failed. The recorder holds the caller's reference to the
 * inner device and drops it when its own count reaches zero.
 */
#pragma once
#include <windows.h>
#include <d3d9.h>
#include "Dx9DeviceForward.h"
#include <cstdint>
#include <vector>

// Stands in front of a device (it takes over the caller's reference) and
// writes down the state, shader and constant calls that reach it, in
// order, before forwarding them. Shader creation can be refused from a
// count of calls on.
class Dx9Recorder final : public Dx9DeviceForward {
public:
    // The kind decides how a Call's index, type and value fields are to be read.
    enum Kind : uint32_t {
        RenderState,
        SamplerState,
        StageState,
        VertexConstant,
        PixelConstant,
        SetVertexShaderCall,
        SetPixelShaderCall,
        DrawCall,         // index: first vertex; type: triangles
        DrawIndexedCall,  // index: base vertex; type: triangles; value: start index
    };
    struct Call {
        Kind kind;
        uint32_t index;  // stage or sampler, or the first register
        uint32_t type;   // state, or the register count
        uint32_t value;  // state value; the first constant's x as bits
        std::vector<float> floats;
        const void* shader;
        // Equality looks at kind, index, type and value only; floats and shader are ignored, so a
        // constant call matches on its first register, its count and the bits of the first x.
        bool operator==(const Call& o) const {
            return kind == o.kind && index == o.index && type == o.type && value == o.value;
        }
    };
    // Holds every call in arrival order, including draws that were made to fail, and state calls
    // whatever Wine answered.
    std::vector<Call> calls;
    // CreateVertexShader and CreatePixelShader: the next so many calls are
    // refused (Wine takes shaders a driver would not).
    uint32_t refuseVertexShaders = 0;
    uint32_t refusePixelShaders = 0;
    uint32_t vertexShadersAsked = 0;
    uint32_t pixelShadersAsked = 0;
    // Draw calls from this count on answer drawFailure without reaching Wine.
    uint32_t failDrawsFrom = 0xFFFFFFFFu;
    HRESULT drawFailure = D3DERR_DRIVERINTERNALERROR;
    // Counts every draw call, failed or not, and is compared against failDrawsFrom.
    uint32_t draws = 0;
    std::vector<std::vector<DWORD>> vertexShaderTokens;  // of every call, refused or not

    explicit Dx9Recorder(IDirect3DDevice9* inner) : Dx9DeviceForward(inner) {}

    // Only the calls of one kind.
    std::vector<Call> Of(Kind kind) const {
        // Returns copies of the matching calls in recorded order, or an empty vector when none
        // match.
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DDevice9))) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(InterlockedIncrement(&m_references)); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = InterlockedDecrement(&m_references);
        if (left == 0) {
            // At zero the inner device's reference, taken over at construction, is released before
            // the recorder deletes itself.
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE type, UINT first, UINT count) override {
        calls.push_back({DrawCall, uint32_t(first), uint32_t(count), 0, {}, nullptr});
        // The draw count is compared before it rises. With failDrawsFrom = 2, the first two draws
        // reach Wine, and the third (count 2) and every later draw return drawFailure; each is
        // still recorded.
        if (draws++ >= failDrawsFrom)
            return drawFailure;
        return m_inner->DrawPrimitive(type, first, count);
    }
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE type, INT base, UINT minimum, UINT vertices, UINT start,
                                    UINT count) override {
        // The start index goes in value. A negative base vertex wraps when cast to uint32_t, so -1
        // becomes 0xFFFFFFFF.
        calls.push_back({DrawIndexedCall, uint32_t(base), uint32_t(count), uint32_t(start), {}, nullptr});
        if (draws++ >= failDrawsFrom)
            return drawFailure;
        return m_inner->DrawIndexedPrimitive(type, base, minimum, vertices, start, count);
    }
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) override {
        calls.push_back({RenderState, 0, uint32_t(state), uint32_t(value), {}, nullptr});
        return m_inner->SetRenderState(state, value);
    }
    STDMETHOD(SetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        calls.push_back({SamplerState, uint32_t(sampler), uint32_t(type), uint32_t(value), {}, nullptr});
        return m_inner->SetSamplerState(sampler, type, value);
    }
    STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        calls.push_back({StageState, uint32_t(stage), uint32_t(type), uint32_t(value), {}, nullptr});
        return m_inner->SetTextureStageState(stage, type, value);
    }
    STDMETHOD(SetVertexShaderConstantF)(UINT reg, const float* data, UINT count) override {
        calls.push_back(Constant(VertexConstant, reg, data, count));
        return m_inner->SetVertexShaderConstantF(reg, data, count);
    }
    STDMETHOD(SetPixelShaderConstantF)(UINT reg, const float* data, UINT count) override {
        calls.push_back(Constant(PixelConstant, reg, data, count));
        return m_inner->SetPixelShaderConstantF(reg, data, count);
    }
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* shader) override {
        calls.push_back({SetVertexShaderCall, 0, 0, 0, {}, shader});
        return m_inner->SetVertexShader(shader);
    }
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* shader) override {
        calls.push_back({SetPixelShaderCall, 0, 0, 0, {}, shader});
        return m_inner->SetPixelShader(shader);
    }
    STDMETHOD(CreateVertexShader)(const DWORD* tokens, IDirect3DVertexShader9** shader) override {
        std::vector<DWORD> copy;
        // Copies tokens up to and including the end token 0x0000FFFF, so the record holds the
        // whole program whether or not creation is refused.
        for (const DWORD* t = tokens; t; ++t) {
            copy.push_back(*t);
            if (*t == 0x0000FFFF)
                break;
        }
        vertexShaderTokens.push_back(copy);
        ++vertexShadersAsked;
        // A refused call sets *shader to null and returns D3DERR_INVALIDCALL without reaching
        // Wine.
        if (refuseVertexShaders) {
            --refuseVertexShaders;
            *shader = nullptr;
            return D3DERR_INVALIDCALL;
        }
        return m_inner->CreateVertexShader(tokens, shader);
    }
    STDMETHOD(CreatePixelShader)(const DWORD* tokens, IDirect3DPixelShader9** shader) override {
        // Pixel shader tokens are not kept; only the number of requested creations is counted.
        ++pixelShadersAsked;
        if (refusePixelShaders) {
            --refusePixelShaders;
            *shader = nullptr;
            return D3DERR_INVALIDCALL;
        }
        return m_inner->CreatePixelShader(tokens, shader);
    }

private:
    ~Dx9Recorder() = default;
    static Call Constant(Kind kind, UINT reg, const float* data, UINT count) {
        // Copies four floats per register, so data must hold 4 * count floats. Value takes the bit
        // pattern of the first float, so 1.0f gives 0x3F800000.
        Call c = {kind, uint32_t(reg), uint32_t(count), 0, std::vector<float>(data, data + 4 * count), nullptr};
        memcpy(&c.value, data, 4);
        return c;
    }
    LONG m_references = 1;
};
