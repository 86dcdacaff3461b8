#pragma once
#include "AmetFileWriter.h"
#include "GrDdi.h"
#include "GrDevice.h"
#include "GrMatLocal.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "ImgFmt.h"
#include "MdlArchiveTest.h"
#include "MdlTex.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// A scratch archive, a null-back-end device in display mode 2, the model
// material defaults, and both effect tables emptied again afterwards.
class MdlTexTest : public MdlArchiveTest {
protected:
    HGrDevice device = nullptr;
    bool defaults = true;

    explicit MdlTexTest(const wchar_t* name) : MdlArchiveTest(name) {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        SetEnvironmentVariableW(L"ArtRoot", nullptr);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, 2);
        if (defaults)
            MdlTexCreateDefaults();
    }
    void TearDown() override {
        ModelEffectsLoad(0, nullptr);
        MdlTexFreeDefaults();
        ModelSetLightingMode(0);
        MdlTexSetPurgeHook(nullptr);
        if (device)
            HandleClose(device);
        SetEnvironmentVariableW(L"ArtRoot", nullptr);
        MdlArchiveTest::TearDown();
    }
    void SetFeatures(uint32_t bits) { GrDeviceSetSetting(device, 2, 19, bits); }

    // The colour of texel (0, 0) of level 0 as an ARGB word.
    static uint32_t Texel(HGrTexture texture) {
        uint32_t texels[16] = {};
        GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(texture), texels, IMG_FORMAT_ARGB_8888, 16, 0);
        return texels[0];
    }
    // Colour channels survive the block format within a step of 5 or 6
    // bits; alpha is stored whole. A transparent texel has no colour.
    static void ExpectColour(uint32_t expected, HGrTexture texture) {
        uint32_t got = Texel(texture);
        for (int shift : {0, 8, 16}) {
            if (!(expected >> 24))
                break;
            int a = int(expected >> shift & 0xFF), b = int(got >> shift & 0xFF);
            EXPECT_NEAR(a, b, 8) << "channel " << shift / 8 << " of " << std::hex << got;
        }
        EXPECT_EQ(expected >> 24, got >> 24) << std::hex << got;
    }
    static GrMaterial* Object(HGrMaterial m) { return m ? GrMaterialFromHandle(m) : nullptr; }
};
