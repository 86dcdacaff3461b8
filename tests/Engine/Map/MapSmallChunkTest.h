#pragma once
#include "ExeTime.h"
#include "LiveObjectCheck.h"
#include "MapData.h"
#include "MapLocal.h"
#include "MsProgress.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <string>

// The small chunk modules make lights and textures, which only the
// interactive thread may: each test makes its thread so, with a property
// set of its own and an empty map slot. What they made is gone when the
// test ends.
class MapSmallChunkTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    MsProgress progress;
    LiveObjectCheck live;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        live.Start(LiveGraphicsKinds());
        MsProgressInit(&progress, nullptr, nullptr);
    }
    void TearDown() override {
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    MapRecord* Load(const std::string& file) {
        return MapFileLoad(kMapContextClient, L"Small.map", 0, uint32_t(file.size()),
                           reinterpret_cast<const uint8_t*>(file.data()), &progress);
    }
    static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
};
