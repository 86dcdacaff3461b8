#include "../../../../Engine/AgentView/AvArchiveSupport.h"
#include "AvItem.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include <gtest/gtest.h>

// Items of the item client shown in the world: the item views read their
// looks from the client, and an item whose names have not come yet shows
// no label rather than stopping the client.

namespace {

class ItCliItemView : public AvArchiveTest {
protected:
    void SetUp() override {
        AvArchiveTest::SetUp();
        AvItemPlugIn();
        AvPutModel(0x5700, AvSequenceData({{kAvItemIdleSequence, 100000, 0}}));
    }
    void TearDown() override {
        AvManagerShutdown();
        ItCliReset();
        AvArchiveTest::TearDown();
    }
};

}  // namespace

TEST_F(ItCliItemView, LooksComeFromTheItemClient) {
    ItCliTestPutItem(5, {0x5700, 2, 0, 57400, 0, 0});
    Agent(60, 600, 0, 1);
    AvCreateItemView(60, 5);
    IAgentView* v = AvGetItemView(60);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->model);
    EXPECT_EQ(5u, AvGetItemId(60));
    EXPECT_TRUE(AvItemIsLanded(60));
    EXPECT_EQ(0x5700u, AvItemModelFile(5));
    EXPECT_EQ(0u, AvItemModelFile(6)) << "an item the client does not hold";
    AvLabelRecord main, second;
    v->GetLabel(&main, &second);
    EXPECT_EQ(nullptr, main.text) << "its names have not come";
    EXPECT_EQ(nullptr, second.text);
}
