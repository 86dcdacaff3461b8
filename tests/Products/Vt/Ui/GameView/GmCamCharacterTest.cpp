#include "CharacterViewsTest.h"
#include "ChCliBase.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "GmCamLocal.h"
#include <gtest/gtest.h>

// The camera's own table of services over the real character client: the
// follow camera turns behind a character the player steered a moment ago,
// and the character hidden by the camera carries the UI's action flag.

namespace {

constexpr uint32_t kOwnPlayer = 3;
constexpr AgentId kOwn = 41, kOther = 42;
constexpr uint32_t kControl = 1;         // the server's control flags: the player steers it
constexpr uint32_t kActionFlagUi = 1u << 2;  // the action flag the UI keeps

class GmCamCharacter : public CharacterViewsTest {
protected:
    void SetUp() override {
        CharacterViewsTest::SetUp();
        GmCamSetServices(nullptr);
        ownPlayer = kOwnPlayer;
        ASSERT_TRUE(ChCliRecvPlayer(kOwnPlayer, kOwn, 0, 0, 0, 0, L"Wren"));
        ChCliTestMakeCharacter(kOwn, kChCliRefPlayer + kOwnPlayer);
        AgNotifyFlush();
        AgNotifyPost(kAgNotifyServerEvent, kOwn, kOwn, kControl);
        AgNotifyFlush();
        ASSERT_EQ(kOwn, ChCliGetControlledAgentId());
    }
};

}  // namespace

// A command that stops the character to act (here on another agent) is
// the player's steering too; without a game connection the message itself
// is dropped with a line.
TEST_F(GmCamCharacter, SteeringReadsAsRecent) {
    const GmCamServices* real = GmCamGetServices();
    EXPECT_EQ(0u, real->steeredRecently()) << "never steered";
    AgWorldSetTime(kAgWorldServer, 1000);  // at 0 no steering is kept
    ChCliSend39(kOther);
    EXPECT_EQ(1u, real->steeredRecently());
}

TEST_F(GmCamCharacter, TheHiddenCharacterCarriesTheUisActionFlag) {
    const GmCamServices* real = GmCamGetServices();
    const CharBase* own = ChCliGetOwnCharacter();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0u, own->actionFlags & kActionFlagUi);
    real->setCameraHidden(1);
    EXPECT_EQ(kActionFlagUi, own->actionFlags & kActionFlagUi);
    real->setCameraHidden(0);
    EXPECT_EQ(0u, own->actionFlags & kActionFlagUi);
}
