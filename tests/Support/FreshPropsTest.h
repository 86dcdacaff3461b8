#pragma once
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>

// A fresh interactive property set made current for each test, so that
// the contexts kept in its slots start empty.
class FreshPropsTest : public testing::Test {
protected:
    PropContext* props = nullptr;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
    }
    void TearDown() override {
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};
