#pragma once
#include "EvtBareContext.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest.h>
#include <vector>

// The frame framework on a bare context with a 1280 x 960 screen, for the
// product's frame procedures; every frame, model, material and texture a
// test makes is gone when it ends.
struct UiFrameTest : EvtBareContext {
    LiveObjectCheck live;
    void SetUp() override {
        EvtBareContext::SetUp();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void TearDown() override {
        FrShutdown();
        live.Finish();
        EvtBareContext::TearDown();
    }
    // Where the frame sits in its parent's client rect.
    static Vec2 PositionOf(HFrame frame) {
        Vec2 position{};
        FrGetPlacementInfo(frame, &position, nullptr, nullptr, nullptr);
        return position;
    }
    static Vec2 SizeOf(HFrame frame) {
        Vec2 size{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        return size;
    }
};
