#pragma once
#include "ExeTime.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include <gtest/gtest.h>

// A fresh interactive property set made current for each test, so that
// the contexts kept in its slots start empty; the graphics objects that the
// test made are all gone when it ends.
class FreshPropsTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};
