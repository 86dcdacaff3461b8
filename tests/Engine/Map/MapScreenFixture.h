#pragma once
#include "ExeTime.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrScreenShot.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapFrameOpsKeeper.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "Prop.h"
#include "SndTest.h"
#include "TestMachineLock.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

constexpr uint32_t kMapScreenWidth = 320, kMapScreenHeight = 240;
constexpr uint32_t kMapScreenClear = 0xFFFF00FF;  // magenta
constexpr float kMapScreenGroundZ = -100;          // the default ground's height (z grows downward)

// A default map (6144 x 6144 about the origin) drawn through the map's
// frame on Wine's Direct3D at 320 x 240. A test opens the device, creates
// the map, puts in what it draws, then starts the frame; the frames it
// draws are saved beside the test as PNG files to be looked at.
class MapScreenFixture : public LiveCheckedTest {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    MapFrameOpsKeeper keeper;
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    HGrTexture sheetTexture = nullptr;
    HGrMaterial sheetMaterial = nullptr;
    HGrModel sheet = nullptr;

    // The frame's callbacks of the layers the test draws; a test of the
    // client's own wiring keeps the table as the modules filled it.
    virtual bool KeepsClientWiring() const { return false; }
    virtual void RegisterFrameOps() { TrnRegisterFrameOps(); }

    void OpenDevice() {
        GrTestResetTransforms();
        SndTestResetState();
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        device = GrTestOpenScreen(kMapScreenWidth, kMapScreenHeight);
        ASSERT_NE(nullptr, device);
        GrDeviceSetDefault(device);
    }
    void CreateMap() {
        MapVisSetHeightSource(nullptr);
        MapVisSetRowCulling(nullptr);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        ASSERT_TRUE(map && map->terrain);
    }
    // Makes the map current with the frame's callbacks, the terrain drawn
    // in the texture mode given, and the projection set.
    void StartFrame(uint32_t terrainTextureMode) {
        MapSetCurrent(map);
        if (!KeepsClientWiring()) {
            *MapFrameGetOps() = {};
            RegisterFrameOps();
        }
        TrnSetTextureMode(map->terrain, terrainTextureMode);
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.05f, 40000.0f,
                               float(kMapScreenWidth) / float(kMapScreenHeight));
    }
    // A sheet of one colour over the whole default map, a quarter unit
    // above its white ground (overlays lie half a unit above it): what is
    // drawn on the ground shows against a colour that neither a white
    // decal nor a darkening one can hide in. Frames add it to their lists.
    HGrModel LaySheet(uint32_t colour) {
        sheetTexture = GrBuildSolidTexture(colour, 0);
        const uint32_t op = 0;
        // Material flags: no face is culled (0x80), and no fog (0x100): the
        // sheet reads back in its own colour whatever the map's haze.
        const uint32_t flags = 0x80 | 0x100;
        sheetMaterial =
            sheetTexture ? GrMaterialCreate(1, &sheetTexture, &op, nullptr, nullptr, nullptr, flags, 0) : nullptr;
        sheet = sheetMaterial ? GrBuildQuadModel(-3072, -3072, 3072, 3072, 0, kMapScreenGroundZ - 0.25f, sheetMaterial)
                              : nullptr;
        EXPECT_TRUE(sheet);
        if (sheet) {
            GrTransformPush(kGrTransformWorld);
            GrTransformIdentity(kGrTransformWorld);
            GrModelSetTransform(sheet, 0);
            GrTransformPop(kGrTransformWorld, 1);
        }
        return sheet;
    }
    void TearDown() override {
        HandleCloseIfSet(sheet);
        HandleCloseIfSet(sheetMaterial);
        HandleCloseIfSet(sheetTexture);
        sheet = nullptr;
        sheetMaterial = nullptr;
        sheetTexture = nullptr;
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        if (props)
            PropContextDestroy(props);
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(device);
        GrTestResetTransforms();
        LiveCheckedTest::TearDown();
    }
    // The models drawn over the clear colour, read back and saved as
    // name.png.
    std::vector<uint32_t> Draw(const Array<HGrModel>& list, const char* name) {
        std::vector<uint32_t> pixels =
            GrTestDrawAndRead(device, kMapScreenClear, list.Count(), list.Data(), kMapScreenWidth, kMapScreenHeight);
        GrTestSaveOpaque(&pixels, std::string(name) + ".png", kMapScreenWidth, kMapScreenHeight);
        return pixels;
    }
    // The texture drawn on a quad over the whole screen, read back and saved
    // as name.png; the transforms are left as they were.
    std::vector<uint32_t> ShowTexture(HGrTexture texture, const char* name) {
        GrTransformPush(kGrTransformProjection);
        GrTransformPush(kGrTransformView);
        const float screen[4] = {0, 0, float(kMapScreenWidth), float(kMapScreenHeight)};
        GrTransformIdentity(kGrTransformProjection);
        GrTransformOrtho(kGrTransformProjection, screen, 1);
        GrTransformIdentity(kGrTransformView);
        const uint32_t op = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        HGrModel quad =
            material ? GrBuildQuadModel(0, 0, float(kMapScreenWidth), float(kMapScreenHeight), 1, 0.5f, material)
                     : nullptr;
        EXPECT_TRUE(material && quad);
        Array<HGrModel> one{1};
        if (quad) {
            GrModelSetTransform(quad, 0);
            GrModelAttachCurrentView(quad);
            one.Add(quad);
        }
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        std::vector<uint32_t> pixels = Draw(one, name);
        HandleCloseIfSet(quad);
        HandleCloseIfSet(material);
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
        return pixels[y * kMapScreenWidth + x];
    }
};
