#include "Agent.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>

namespace {

// The connection lives in the agent context of the current slot set: each
// set has its own, and taking it back leaves null.
TEST(Ag, GameConnectionIsKeptPerContext) {
    PropContext* first = PropContextCreate(kPropInteractive | kPropNoCreate);
    PropContext* second = PropContextCreate(kPropInteractive | kPropNoCreate);
    auto* connection = reinterpret_cast<CMsgConn*>(uintptr_t(0x1000));

    ExeThreadSetSlots(first);
    EXPECT_EQ(nullptr, AgGetConnection());
    AgSetConnection(nullptr);  // nothing to take back: no context made
    EXPECT_EQ(nullptr, PropGet(kPropSlotAgents));
    AgSetConnection(connection);
    EXPECT_EQ(connection, AgGetConnection());
    EXPECT_NE(nullptr, PropGet(kPropSlotAgents));

    ExeThreadSetSlots(second);
    EXPECT_EQ(nullptr, AgGetConnection());

    ExeThreadSetSlots(first);
    AgSetConnection(nullptr);
    EXPECT_EQ(nullptr, AgGetConnection());

    ExeThreadSetSlots(nullptr);
    // The context made for the first set goes with it.
    PropContextDestroy(first);
    PropContextDestroy(second);
}

}  // namespace
