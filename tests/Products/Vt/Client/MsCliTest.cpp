/*
 * Checks that MsCli named values are kept per property context: an unset name returns the caller's
 * default, any set value (negative included) reads back, names match case-sensitively, and a fresh
 * context starts without values.
 */
#include "ExeTime.h"
#include "MsCli.h"
#include "Prop.h"
#include <gtest/gtest.h>

TEST(MsCli, NamedValuesLiveInTheContext) {
    void* saved = ExeThreadGetSlots();
    PropContext* context = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(context);
    EXPECT_EQ(16, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", 40));
    EXPECT_EQ(40, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", -3));
    EXPECT_EQ(-3, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_EQ(7, MsCliGetNamedValue(L"msgqueueflushms", 7));  // names compare exactly

    // Another context has values of its own.
    PropContext* other = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(other);
    EXPECT_EQ(16, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    ExeThreadSetSlots(context);
    PropContextDestroy(other);
    ExeThreadSetSlots(context);
    EXPECT_EQ(-3, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    // The earlier slots go back first, so the thread is not left on the context destroyed next.
    ExeThreadSetSlots(saved);
    PropContextDestroy(context);
}
