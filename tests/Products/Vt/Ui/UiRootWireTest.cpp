#include "../Client/GcGameTestSupport.h"
#include "MsCli.h"
#include "UiGame.h"
#include "UiRootLocal.h"

// The root's real services against a game connection to the game server
// double: what the map client is told of the world being left reaches the
// server. The clock is the system's: waits are bounded pumps.
namespace {

class UiRootWire : public GcGame {
protected:
    void SetUp() override {
        GcGame::SetUp();
        PropSet(kPropSlotMission, MsCliContextCreate());
        StartWith();
        Connect();
    }
};

// The leave request (to character select, or out of the game) says
// goodbye to the game server; the word that only the view went, and the
// map client's other events, leave the connection alone. A message sent
// after them is the fence: the goodbye would have come before it.
TEST_F(UiRootWire, TheLeaveRequestSaysGoodbyeToTheGameServer) {
    const UiShellServices& real = UiShellRealServices();
    static const uint32_t kViewGone[2] = {0, 0};
    real.msCliPassEvent(kUiEvtWorldReady, uintptr_t(kViewGone));
    real.msCliPassEvent(kUiEvtMapClient8D, 0);
    MsCliSend8F();
    ASSERT_TRUE(PumpFor(0x8F));
    EXPECT_EQ(0u, Count(9));
    static const uint32_t kToSelect[2] = {1, 1};
    real.msCliPassEvent(kUiEvtWorldReady, uintptr_t(kToSelect));
    EXPECT_TRUE(PumpFor(9));
}

}  // namespace
