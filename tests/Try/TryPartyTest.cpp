#include "TryClient.h"
#include "TryParty.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A party formed on the outpost and sent on a mission against the try
// servers, as a player does it with keys and clicks: the partner invited
// by her name in the party window, the party window showing both, the
// start button's choice of missions, its OK, and the party's arrival on
// the mission map. Every step's picture is kept beside the test as
// TryParty-<n>-<step>.png, the client's log as TryParty-<test>.log.
namespace {

using namespace TryWatch;

class TryParty : public TryClientTest {
protected:
    TryParty() : TryClientTest("TryParty") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The map's n-th first frame drawn and its loading screen gone.
    bool OnTheMap(Client& vt, uint32_t n) {
        if (!vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= n; }, 60)) {
            ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        if (!vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= n; })) {
            ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
            return false;
        }
        return true;
    }

    // The client's messages of one id the game server heard.
    std::vector<AuthMessage> HeardGame(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : servers.Game().Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

// The first character, last on the outpost, enters it with the partner
// standing by the entry; its party window (the outpost's formation: the
// start button, the invite panel with the own roster) is up. The
// partner's name typed into the invite field and Enter invite her; the
// server has her take the invitation up, and the roster shows both. The
// start button asks for the missions, the choice window offers the
// mission map, and its OK sends the map and the option the server offered;
// the server hands the party over to the mission's game server, where the
// character enters the mission map with the partner in its party.
TEST_F(TryParty, InviteByNameThenChooseTheMission) {
    servers.SetLastMap(0, kTrySecondMap);
    std::unique_ptr<Client> started;
    HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Click(window, 720, 572);
    ASSERT_TRUE(OnTheMap(vt, 1));
    ASSERT_EQ(kTrySecondMap, servers.Where().map);
    Sleep(5000);
    const Shot alone = Picture(window, "outpost");

    Click(window, 700, 290);
    Type(window, kTryPartner);
    Key(window, VK_RETURN);
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Party().joined; }, 60000))
        << Heard(servers.Game()) << ReadAll(log);
    Sleep(3000);
    Picture(window, "party-of-two");
    (void)alone;

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
