#include "TryClient.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The ways a player goes on from the map against the try servers, each as
// the player does it with keys and clicks: leaving the game and losing the
// game connection. Every step's picture is kept beside the test as
// TryPlay-<n>-<step>.png, each test's client log as TryPlay-<test>.log.
namespace {

using namespace TryWatch;

class TryPlay : public TryClientTest {
protected:
    TryPlay() : TryClientTest("TryPlay") {}

    // Each test's servers, on addresses of this machine's range.
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The client started against the servers and logged in with the test
    // account: its window on the select screen, or null with the failure
    // recorded.
    HWND LoggedIn(std::unique_ptr<Client>* vt, const std::wstring& more = L"") {
        return StartAndLogIn(servers, client, portal, log, vt, L"-windowed" + more);
    }
    // A character played from the select screen (the first, the login's
    // own, unless the second's portrait is chosen first), on the map once
    // its first frame is drawn and the loading screen gone. False, with the
    // failure recorded, when a step was not reached.
    bool ToTheMap(Client& vt, HWND window, uint32_t frames = 1, bool second = false) {
        vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
        if (second) {
            // The second character (in blue) stands on the scene once chosen.
            Click(window, 437, 488);
            if (!vt.WaitFor([&] { return Count(Capture(window), Blue, 0, 40, 800, 430) > 2000; })) {
                ADD_FAILURE() << "the second character was not chosen\n" << ReadAll(log);
                return false;
            }
        }
        Click(window, 720, 572);
        if (!vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= frames; }, 60)) {
            ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        if (!vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= frames; })) {
            ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
            return false;
        }
        return true;
    }
    // The leave dialog's buttons stand in a row below its question ("Quit
    // the game?"): Yes (quit), Character Select, No.
    static constexpr int kQuitX = 301, kCharacterSelectX = 400, kButtonsY = 337;
    // The leave dialog opened with its key, once its buttons' captions show.
    bool OpenLeave(Client& vt, HWND window) {
        Key(window, VK_F12);
        return vt.WaitFor([&] { return Count(Capture(window), Light, 270, 332, 530, 356) > 40; });
    }
    void DeleteCrashReports() {
        for (const std::wstring& report : CrashReports(client))
            DeleteFileW(report.c_str());
    }
    void ExpectNoCrashReport() {
        for (const std::wstring& report : CrashReports(client))
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(report.c_str()))
                << std::string(report.begin(), report.end()) << ":\n"
                << ReadAll(report);
    }
};

// Leaving: the leave dialog's Character Select goes back to the select
// screen with the character's summary stored; played again, the dialog's
// Quit ends the client with code 0, no crash report, the account server
// told of the logout and the game server of the goodbye.
TEST_F(TryPlay, LeaveToTheSelectScreenThenQuit) {
    DeleteCrashReports();
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(ToTheMap(vt, window));
    Picture(window, "map");
    // The login's own character, played without a play request, entered
    // its last map with the key the login gave.
    const std::vector<uint32_t> asked = servers.Auth().Ids();
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), 10u)) << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const TryWhere entered = servers.Where();
    EXPECT_EQ(kTryMap, entered.map);
    EXPECT_EQ(std::wstring(kTryCharacters[0]), entered.character);

    ASSERT_TRUE(OpenLeave(vt, window)) << ReadAll(log);
    Picture(window, "leave");
    size_t authBefore = servers.Auth().Messages().size();
    Click(window, kCharacterSelectX, kButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("UiPregame: the character select screen") == 2; }))
        << Heard(servers.Game()) << ReadAll(log);
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Shot select = Picture(window, "select-again");
    EXPECT_TRUE(PortraitsUp(select)) << StripRows(select, Red) << " and " << StripRows(select, Bluish)
                                     << " rows of the portraits";
    EXPECT_TRUE(vt.Window() != nullptr);
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
    auto heardAfter = [&](size_t before, uint32_t id) {
        const std::vector<AuthMessage> heard = servers.Auth().Messages();
        return std::any_of(heard.begin() + ptrdiff_t(std::min(before, heard.size())), heard.end(),
                           [id](const AuthMessage& m) { return m.id == id; });
    };
    EXPECT_TRUE(heardAfter(authBefore, 9)) << Heard(servers.Auth());

    // Played again, then Quit.
    ASSERT_TRUE(ToTheMap(vt, window, 2));
    ASSERT_TRUE(OpenLeave(vt, window)) << ReadAll(log);
    Picture(window, "leave-again");
    authBefore = servers.Auth().Messages().size();
    Click(window, kQuitX, kButtonsY);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_TRUE(vt.Ended());
    ExpectNoCrashReport();
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
    EXPECT_TRUE(servers.Auth().WaitUntil([&] { return servers.Auth().ClientGone(); })) << Heard(servers.Auth());
    EXPECT_TRUE(heardAfter(authBefore, 14)) << Heard(servers.Auth());
}

// A lost game connection: the second character, asked for with a play
// request, enters its last map, the town (where the client keeps a
// reconnect file), with the key the play gave; the game server drops the
// client there, the client offers to reconnect, and reconnecting puts the
// character back on the map, on a new game connection the server enters
// it on.
TEST_F(TryPlay, LostConnectionReconnects) {
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(ToTheMap(vt, window, 1, true));
    const std::vector<AuthMessage> asked = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const AuthMessage& m) {
        return m.id == 10 && m.Text(8, 20) == kTryCharacters[1];
    })) << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const TryWhere first = servers.Where();
    EXPECT_EQ(1u, first.connection);
    EXPECT_EQ(kTryTownMap, first.map);
    EXPECT_EQ(std::wstring(kTryCharacters[1]), first.character);
    const Shot town = Picture(window, "map");

    servers.DropGame();
    const bool offered = vt.WaitForLog("UiGame: child 9 shown");
    // The picture once the offer's dialog stands over the view.
    vt.WaitFor([&] { return Changed(town, Capture(window), 250, 200, 550, 400) > 5000; });
    Picture(window, "reconnect-offer");
    ASSERT_TRUE(offered) << Heard(servers.Game()) << ReadAll(log);
    Key(window, VK_RETURN);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") == 2; }, 60))
        << Heard(servers.Game()) << ReadAll(log);
    vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") == 2; });
    vt.WaitFor([&] { return Changed(town, Capture(window), 80, 0, 640, 90) < 50; });
    Picture(window, "reconnected");
    const TryWhere back = servers.Where();
    EXPECT_EQ(2u, back.connection);
    EXPECT_EQ(first.map, back.map);
    EXPECT_EQ(first.character, back.character);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// Character creation from the select screen: with a free slot, "Create"
// opens the card page; the role-playing card chosen (a double click) sends
// the entry without a character (the default transfer, no name, no key),
// whose game connection the game server answers with creation's map info
// and, once the client has it, creation's start, and the client opens
// character creation on its preview.
TEST_F(TryPlay, CreationStartsFromTheCardPage) {
    servers.SetExtraSlots(1);
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Picture(window, "create-select");
    const size_t authBefore = servers.Auth().Messages().size();
    Click(window, 591, 568);
    // The card page once its two cards' bronze frames have flipped in.
    ASSERT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Bronze, 40, 140, 360, 460) > 3000 && Count(now, Bronze, 460, 160, 740, 440) > 3000;
    })) << ReadAll(log);
    Picture(window, "create-cards");
    Click(window, 200, 300);
    Click(window, 200, 300);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 3 shown", 60)) << Heard(servers.Auth()) << Heard(servers.Game())
                                                              << ReadAll(log);
    // The preview of the new character stands on the scene.
    vt.WaitFor([&] { return Count(Capture(window), Red, 0, 0, 800, 600) > 2000; });
    Picture(window, "creation");

    // The entry named no character: the default transfer (region 11, no
    // map), and a hello without a key, which the game server took as the
    // entry to creation rather than a refused one.
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(heard.begin() + ptrdiff_t(std::min(authBefore, heard.size())), heard.end(),
                            [](const AuthMessage& m) { return m.id == 41 && m.U32(1) == 11 && m.U32(2) == 0; }))
        << Heard(servers.Auth());
    EXPECT_FALSE(std::any_of(heard.begin(), heard.end(), [](const AuthMessage& m) { return m.id == 10; }))
        << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const std::vector<uint32_t> ids = servers.Game().Ids();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 0x8Fu)) << Heard(servers.Game());
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 0x90u)) << Heard(servers.Game());
    EXPECT_EQ(TryWhere{}.connection, servers.Where().connection);  // no character entered a map

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// The reconnect file a client leaves when it ends on a town map without
// leaving the world (killed there) is offered at a later login only when
// it is the file of the character the login makes current: not after a
// login whose current character is another of the account's, and after
// one that asks for that character by name. Each later client is killed
// in turn, so that the file stays for the next.
TEST_F(TryPlay, ReconnectFileOnlyForItsCharacter) {
    {
        std::unique_ptr<Client> started;
        HWND window = LoggedIn(&started);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(ToTheMap(*started, window, 1, true));
        ASSERT_EQ(kTryTownMap, servers.Where().map);
        Picture(window, "town");
    }  // the client killed on the map, its reconnect file left behind
    const struct {
        const char* name;
        std::wstring more;
        bool offered;
    } kCases[] = {
        {"the login's current character is the first", L"", false},
        {"the login asks for the town's character", std::wstring(L" -character \"") + kTryCharacters[1] + L"\"", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Client> started;
        HWND window = LoggedIn(&started, c.more);
        ASSERT_NE(nullptr, window);
        // The offer is made with the account's data, before the select
        // screen's portraits come up (the town's character's in blue,
        // chosen or not).
        started->WaitFor([&] { return StripRows(Capture(window), Bluish) >= kPortraitRows; });
        Picture(window, c.offered ? "offered" : "not-offered");
        EXPECT_EQ(c.offered ? 1u : 0u, started->LogCount("UiGame: child 10 shown")) << ReadAll(log);
        // Killed again: a client that ends cleanly deletes the file.
    }
}

}  // namespace
