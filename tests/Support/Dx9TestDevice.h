#pragma once
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9DevLocal.h"
#include "Dx9Proxy.h"
#include "Dx9Recorder.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// RGB of the device's back buffer, row after row (the buffer has no alpha).
inline std::vector<uint32_t> Dx9TestReadBack(Dx9Device* device) {
    IDirect3DDevice9* d3d = device->d3dDevice;
    uint32_t w = device->backBufferWidth, h = device->backBufferHeight;
    std::vector<uint32_t> out;
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;
    EXPECT_EQ(D3D_OK, d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    EXPECT_EQ(D3D_OK, d3d->CreateOffscreenPlainSurface(w, h, D3DFORMAT(device->backBufferFormat), D3DPOOL_SYSTEMMEM,
                                                       &copy, nullptr));
    D3DLOCKED_RECT locked;
    if (back && copy && SUCCEEDED(d3d->GetRenderTargetData(back, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t p;
                memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
                out.push_back(p & 0xFFFFFF);
            }
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    if (back)
        back->Release();
    return out;
}

// A hidden 64 x 64 device on Wine's Direct3D, whose calls a recorder sees.
// The front end behind the callbacks has display settings (mode 1 only)
// and device constants that a test sets.
class Dx9TestDevice : public testing::Test {
protected:
    static constexpr uint32_t kIndex = 3;

    struct FrontEnd {
        uint32_t settings[32] = {};
        uint32_t set = 0;
        std::vector<GrDeviceConstant> constants;
        void Set(uint32_t setting, uint32_t value) {
            settings[setting] = value;
            set |= 1u << setting;
        }
    };
    static FrontEnd*& Front() {
        static FrontEnd* front;
        return front;
    }

    // The device's window stays hidden and the test reads only its own
    // buffers: the desktop is shared with other such tests.
    TestMachineLock m_desktop{L"VtTestDesktop", TestMachineLock::kShared};
    FrontEnd front;
    GrDdiCallbacks callbacks = {};
    Dx9Device* device = nullptr;
    Dx9Recorder* recorder = nullptr;

    // Settings and callbacks a test fills before the device is made.
    virtual void Prepare() {}

    void SetUp() override {
        static const Dx9BindTestHook proxy = {nullptr, nullptr, Dx9Proxy::Create};
        Dx9Proxy::Answers() = {};
        Dx9BindSetTestHook(&proxy);
        Front() = &front;
        front.Set(10, 64);
        front.Set(11, 64);
        callbacks.resourcesLost = [](uint32_t) {};
        callbacks.getConstants = [](uint32_t, uint32_t* count) -> const GrDeviceConstant* {
            *count = uint32_t(Front()->constants.size());
            return Front()->constants.data();
        };
        callbacks.getSetting = [](uint32_t, uint32_t setting, uint32_t* value) -> uint32_t {
            if (setting >= 32 || !(Front()->set >> setting & 1))
                return 0;
            *value = Front()->settings[setting];
            return 1;
        };
        callbacks.getMode = [](uint32_t, uint32_t* mode) -> uint32_t {
            *mode = 1;  // hidden
            return 1;
        };
        callbacks.getParentWindow = [](uint32_t) -> void* { return nullptr; };
        callbacks.getTitle = [](uint32_t) { return "Veltrane"; };
        callbacks.setSetting = [](uint32_t, uint32_t, uint32_t setting, uint32_t value, uint32_t) {
            if (setting < 32)
                Front()->Set(setting, value);
        };
        callbacks.setMode = [](uint32_t, uint32_t, uint32_t) {};
        callbacks.reportReset = [](uint32_t) {};
        callbacks.perfAdd = [](uint32_t, uint32_t) -> uint32_t { return 0; };
        Prepare();
        device = Dx9DeviceNew(kIndex, &callbacks);
        ASSERT_EQ(kGrResultDone, Dx9DeviceCreate(device, 0));
        GrPacketWordRecord apply = {{sizeof apply, kGrPacketApplySettings}, ~0x80000u};
        ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &apply.header));
        ASSERT_NE(nullptr, device->d3dDevice);
        recorder = new Dx9Recorder(device->d3dDevice);
        device->d3dDevice = recorder;
    }

    void TearDown() override {
        if (device) {
            // Applying set the arrow as the device windows' class cursor:
            // the next device of the process starts with the invisible one.
            Dx9WindowSetClassCursor(device, nullptr);
            Dx9DeviceDestroy(device);
            Dx9DeviceFree(device);
        }
        // The last window's going ends the game's loop.
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        Dx9BindSetTestHook(nullptr);
        Dx9Proxy::Answers() = {};
        Front() = nullptr;
    }

    // Render, sampler or stage state calls as (index, type, value) triples.
    std::vector<Dx9Recorder::Call> States(Dx9Recorder::Kind kind) const { return recorder->Of(kind); }
};

inline Dx9Recorder::Call RenderCall(uint32_t state, uint32_t value) {
    return {Dx9Recorder::RenderState, 0, state, value, {}, nullptr};
}
inline Dx9Recorder::Call SamplerCall(uint32_t sampler, uint32_t type, uint32_t value) {
    return {Dx9Recorder::SamplerState, sampler, type, value, {}, nullptr};
}
inline Dx9Recorder::Call StageCall(uint32_t stage, uint32_t type, uint32_t value) {
    return {Dx9Recorder::StageState, stage, type, value, {}, nullptr};
}

// gtest prints calls readably.
inline void PrintTo(const Dx9Recorder::Call& c, std::ostream* out) {
    *out << "{kind " << c.kind << ", " << c.index << ", " << c.type << ", 0x" << std::hex << c.value << std::dec
         << "}";
}
