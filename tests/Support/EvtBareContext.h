#pragma once
#include "EvtLocal.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>

// A bare context record made current on the test's thread: handler lists,
// queues and timers without the pump or the context clock.
struct EvtBareContext : testing::Test {
    PropContext* props = nullptr;
    EvtContext* context = nullptr;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(props);
        context = EvtContextRecordAlloc();
        PropSet(kPropSlotEventContext, context);
    }
    void TearDown() override {
        PropSet(kPropSlotEventContext, nullptr);
        EvtContextRecordFree(context);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};
