#pragma once
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9DevLocal.h"
#include "Dx9Proxy.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "OsInput.h"
#include <gtest/gtest.h>
#include <functional>

// A hidden device on Wine's Direct3D behind the proxy, for the tests of
// the buffers and textures. The front end's callbacks are the test's own:
// settings of the hidden mode and whatever slots a test fills.
class Dx9DeviceFixture : public testing::Test {
protected:
    static constexpr uint32_t kIndex = 5;
    static Dx9DeviceFixture*& Current() {
        static Dx9DeviceFixture* current;
        return current;
    }

    GrDdiCallbacks callbacks = {};
    Dx9Device* device = nullptr;
    uint32_t settings[26] = {};
    uint32_t settingsSet = 0;
    uint32_t perf[32] = {};
    struct Resident {
        uint32_t type, id;
    };
    std::vector<Resident> resident;

    void SetUp() override {
        Current() = this;
        Dx9Proxy::Answers() = {};
        static const Dx9BindTestHook kHook = {nullptr, nullptr, Dx9Proxy::Create};
        Dx9BindSetTestHook(&kHook);
        OsInputReset();
        callbacks.getSetting = [](uint32_t, uint32_t setting, uint32_t* value) -> uint32_t {
            if (!(Current()->settingsSet >> setting & 1))
                return 0;
            *value = Current()->settings[setting];
            return 1;
        };
        callbacks.getMode = [](uint32_t, uint32_t* mode) -> uint32_t {
            *mode = 1;  // hidden: no window shown, the desktop stays free
            return 1;
        };
        callbacks.getParentWindow = [](uint32_t) -> void* { return nullptr; };
        callbacks.getTitle = [](uint32_t) { return "Veltrane"; };
        callbacks.setSetting = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {};
        callbacks.setMode = [](uint32_t, uint32_t, uint32_t) {};
        callbacks.reportReset = [](uint32_t) {};
        callbacks.resourcesLost = [](uint32_t) {};
        callbacks.perfAdd = [](uint32_t counter, uint32_t amount) -> uint32_t {
            Current()->perf[counter] += amount;
            return 0;
        };
        callbacks.markResident = [](uint32_t, uint32_t type, uint32_t id) {
            Current()->resident.push_back({type, id});
        };
        Set(10, 64);
        Set(11, 64);
    }
    void TearDown() override {
        if (device) {
            // The class is the process's: the next test's windows start
            // with its own invisible cursor, not the arrow an apply set.
            Dx9WindowSetClassCursor(device, nullptr);
            Dx9DeviceDestroy(device);
            Dx9DeviceFree(device);
            device = nullptr;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        Dx9BindSetTestHook(nullptr);
        EXPECT_EQ(0, Dx9Proxy::Live());
        Dx9Proxy::Answers() = {};
        OsInputReset();
        Current() = nullptr;
    }
    void Set(uint32_t setting, uint32_t value) {
        settings[setting] = value;
        settingsSet |= 1u << setting;
    }
    // The record and its Direct3D device: false when Wine made none.
    bool Make() {
        device = Dx9DeviceNew(kIndex, &callbacks);
        if (Dx9DeviceCreate(device, 0) != kGrResultDone)
            return false;
        GrPacketWordRecord apply = {{sizeof apply, kGrPacketApplySettings}, ~0x80000u};
        return Dx9DeviceExecute(device, &apply.header) == kGrResultDone && device->d3dDevice;
    }
    uint32_t EndFrame() {
        GrPacketWordRecord record = {{sizeof record, kGrPacketEndFrame}, 0};
        return Dx9DeviceExecute(device, &record.header);
    }
};
