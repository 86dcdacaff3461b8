#include "FrCodes.h"
#include "UiShellRecorder.h"
#include "UiContext.h"
#include "Url.h"
#include "CharCreate.h"
#include "UiChSelect.h"
#include "ConstMission.h"
#include "CommCli.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "FrContent.h"
#include "Param.h"
#include "PrApi.h"
#include "UiContext.h"
#include "CtlDropList.h"
#include "DlgMsg.h"
#include "UiDistrict.h"
#include "UiOptions.h"
#include "UiDistrictLocal.h"
#include "ActDlgLogin.h"
#include "ActFrLogin.h"
#include "UiPregame.h"
#include "UiPregameLocal.h"
#include "ActCodes.h"
#include "ActTestSupport.h"
#include "CrCodes.h"
#include "UiChSelector.h"
#include "UiCardPage.h"
#include "CtlButton.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include "LogLines.h"
#include <gtest/gtest.h>

using namespace UiShellTest;

// One time step of the frame layer: frames that listen to code 61 get it.
static void Step() {
    uint32_t ms = 16;
    EvtInfo info = {0, kEvtTimeStep, 4, nullptr, nullptr};
    FrOnTimeStep(&info, &ms);
}

struct UiGameFixture : UiShellFixture {
    HFrame root = 0, game = 0;
    void SetUp() override {
        UiShellFixture::SetUp();
        root = MakeRoot();
        game = Game(root);
        Take();
    }
    void TearDown() override {
        if (root)
            FrDestroy(root);
        ParamParseText(L"");
        UiShellFixture::TearDown();
    }
    HFrame Child(int32_t id) { return FrGetChild(game, id); }
    HFrame Make(int32_t id) {
        const UiShellProcs& p = UiShellGetServices()->procs;
        static const struct {
            int32_t id;
            uint32_t style;
            FrProc UiShellProcs::*proc;
        } kScreens[] = {{kUiGameChildLoading, 0, &UiShellProcs::loading},
                        {kUiGameChildAccountEdit, 0, &UiShellProcs::accountEdit},
                        {kUiGameChildCharCreate, 128, &UiShellProcs::charCreate},
                        {kUiGameChildPregame, 128, &UiShellProcs::pregame},
                        {kUiGameChildView, 128, &UiShellProcs::gameView},
                        {kUiGameChildEntryWait, 0, &UiShellProcs::netWait},
                        {kUiGameChildTravelWait, 0, &UiShellProcs::netWait},
                        {kUiGameChildReconnect, 0, &UiShellProcs::reconnect},
                        {kUiGameChildReconnect2, 0, &UiShellProcs::reconnect},
                        {kUiGameChildYesNo, 0, &UiShellProcs::dialog},
                        {kUiGameChildError16, 0, &UiShellProcs::error},
                        {kUiGameChild15, 0, &UiShellProcs::error},
                        {kUiGameChildAccountCreate, 0, &UiShellProcs::accountCreate}};
        for (const auto& s : kScreens)
            if (s.id == id)
                return UiGameCreateChild(game, id, s.style, p.*s.proc, 0, 0);
        ADD_FAILURE() << "no screen " << id;
        return 0;
    }
    // Back to a screen manager with only the screens named.
    void Only(std::initializer_list<int32_t> ids, uint32_t entryFlags = 0) {
        FrDestroyChildren(game);
        for (int32_t id : ids)
            Make(id);
        UiGameSetEntryFlags(entryFlags);
        Take();
    }
};

TEST(UiTravelRecord, LayoutAndConstructors) {
    static_assert(sizeof(UiTravelRecord) == 36);
    static_assert(offsetof(UiTravelRecord, district) == 16 && offsetof(UiTravelRecord, language) == 20 &&
                  offsetof(UiTravelRecord, mission) == 24 && offsetof(UiTravelRecord, territory) == 28 &&
                  offsetof(UiTravelRecord, kind) == 32);
    const uint32_t target[4] = {1, 2, 3, 4};
    static const struct {
        const char* name;
        UiTravelRecord record;
        uint32_t kind, district;
        int32_t language, mission, territory;
        uint32_t target0;
    } kCases[] = {{"empty", UiTravelEmpty(), 3, 0, -1, 877, -3, 0},
                  {"mission", UiTravelToMission(12), 1, 0, -1, 12, -3, 0},
                  {"district", UiTravelToDistrict(12, 4, 3, 2), 1, 4, 3, 12, 2, 0},
                  {"target", UiTravelToTarget(target), 0, 0, -1, 877, -3, 1},
                  {"back", UiTravelBackRecord(), 2, 0, -1, 877, -3, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, c.record.kind);
        EXPECT_EQ(c.district, c.record.district);
        EXPECT_EQ(c.language, c.record.language);
        EXPECT_EQ(c.mission, c.record.mission);
        EXPECT_EQ(c.territory, c.record.territory);
        EXPECT_EQ(c.target0, c.record.target[0]);
    }
}

// The screen state: first match wins; a screen on its way out does not count.
TEST_F(UiGameFixture, ScreenStateFirstMatch) {
    static const struct {
        std::vector<int32_t> screens;
        uint32_t entryFlags, pregameAnswer, state;
    } kCases[] = {
        {{kUiGameChildView, kUiGameChildCharCreate, kUiGameChildLoading}, 0, 3, 4},
        {{kUiGameChildView, kUiGameChildLoading}, 8, 3, 9},
        {{kUiGameChildView, kUiGameChildLoading}, 4, 3, 8},
        {{kUiGameChildLoading, kUiGameChildAccountEdit, kUiGameChildPregame}, 0, 3, 7},
        {{kUiGameChildAccountEdit, kUiGameChildPregame}, 0, 3, 0},
        {{kUiGameChildPregame}, 0, 2, 2},
        {{kUiGameChildPregame}, 0, 0, 5},
        {{}, 0, 3, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        FrDestroyChildren(game);
        for (int32_t id : c.screens)
            Make(id);
        UiGameSetEntryFlags(c.entryFlags);
        s_answers.pregameState = c.pregameAnswer;
        EXPECT_EQ(c.state, UiGetScreenState());
    }
    // Asked while the character creation goes: the pre-game scene answers.
    Only({kUiGameChildPregame, kUiGameChildCharCreate});
    s_answers.pregameState = 3;
    s_stateOnDestroy = true;
    FrDestroy(Child(kUiGameChildCharCreate));
    EXPECT_EQ(Lines{"charCreate destroy 3 state 3"}, Take());
}

// Logging in from the switches needs all three of e-mail, password and
// character name.
TEST_F(UiGameFixture, PregameLogsInOnlyWithAllThreeSwitches) {
    static const struct {
        const wchar_t *email, *password, *character;
        bool login;
    } kCases[] = {{L"a@b.c", L"secret", L"Hero", true},
                  {L"a@b.c", L"secret", L"", false},
                  {L"a@b.c", L"", L"Hero", false},
                  {L"", L"secret", L"Hero", false}};
    FrDestroy(root);
    root = 0;
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << UiShellTest::Narrow(c.email) << "/" << UiShellTest::Narrow(c.character));
        wcscpy(s_settings.email, c.email);
        wcscpy(s_settings.password, c.password);
        wcscpy(s_settings.characterName, c.character);
        s_login.clear();
        HFrame r = MakeRoot();
        Lines lines = TakeOnly({"pregame", "MsCliSetEmail"});
        Lines expected = {"MsCliSetEmail " + UiShellTest::Narrow(c.email), "pregame create 5 0x80"};
        if (c.login)
            expected.push_back("pregame 79");
        EXPECT_EQ(expected, lines);
        EXPECT_EQ(c.login ? std::string("a@b.c secret Hero") : std::string(), s_login);
        FrDestroy(r);
        Take();
    }
}

// Which travel UiGamePlay asks for.
TEST_F(UiGameFixture, UiGamePlayChoosesTheTravel) {
    std::vector<ConstMission::CMap> rows(10);
    rows[3].type = 21;
    rows[4].type = 2;
    ConstTableSwap<ConstMission::CMap> swap(ConstMissionTable(), rows);
    PrSetNumber(4, 2);  // the last district: territory 2, language 3
    PrSetNumber(3, 3);
    static const struct {
        const char* name;
        int32_t mission;
        uint32_t target0;
        bool resetMap;
        uint32_t known, lastTarget0;
        int32_t lastMission, accountTerritory;
        const char* travel;  // MsCliTravel kind list  record kind target0 district language mission territory
    } kCases[] = {
        {"target instance", 877, 7, false, 1, 9, 5, 0, "MsCliTravel 0 2 0 7 0 -1 877 -3"},
        {"resetmap", 877, 0, true, 1, 9, 5, 0, "MsCliTravel 1 5 1 0 0 -1 0 -3"},
        {"last target", 877, 0, false, 1, 9, 5, 0, "MsCliTravel 0 2 0 9 0 -1 877 -3"},
        {"chosen district", 877, 0, false, 1, 0, 5, 0, "MsCliTravel 1 5 1 0 0 3 5 2"},
        {"district not for the account", 877, 0, false, 1, 0, 5, 5, "MsCliTravel 1 5 1 0 0 -1 5 -3"},
        {"no last location", 877, 0, false, 0, 0, 5, 0, "MsCliTravel 1 5 1 0 0 -1 0 -3"},
        {"a mission", 6, 0, false, 1, 9, 5, 0, "MsCliTravel 1 5 1 0 0 -1 6 -3"},
        {"mission type 21", 3, 0, false, 0, 0, 877, 0, "MsCliTravel 1 5 1 0 0 -1 0 -3"},
        {"no map above 876", 900, 0, false, 0, 0, 877, 0, "MsCliTravel 1 5 1 0 0 -1 0 -3"},
        {"mission type 2", 4, 0, false, 0, 0, 877, 0, "MsCliTravel 1 7 1 0 0 -1 4 -3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ParamParseText(c.resetMap ? L"-resetmap" : L"");
        s_answers.lastKnown = c.known;
        s_answers.lastTarget[0] = c.lastTarget0;
        s_answers.lastMission = c.lastMission;
        s_answers.accountTerritory = c.accountTerritory;
        const uint32_t target[4] = {c.target0, 0, 0, 0};
        UiGamePlay(game, c.mission, target, 4, 0, 0);
        EXPECT_EQ((Lines{"FrBroadcast 0x10000050 1 0", "FriendSetStatus 1", "StoreLastLocation 4", c.travel}),
                  TakeOnly({"FrBroadcast 0x10000050", "FriendSetStatus", "StoreLastLocation", "MsCliTravel"}));
    }
}

// The party client travels when the map client lets it; else the map
// client does, behind the network wait dialog.
TEST_F(UiGameFixture, UiGameTravelRoutes) {
    static const struct {
        uint32_t party, entryFlag, busy;
        bool byParty;
    } kCases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {1, 0, 1, false}, {0, 0, 0, false}};
    const uint32_t target[4] = {8, 0, 0, 0};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.party << c.entryFlag << c.busy);
        s_answers.partyTravels = c.party;
        s_answers.mapEntryFlag = c.entryFlag;
        s_answers.busy = c.busy;
        Only({kUiGameChildPregame});
        UiGameTravel(game, UiTravelToTarget(target), 1);
        UiGameTravel(game, UiTravelToDistrict(6, 2, 3, 1), 0);
        UiGameTravel(game, UiTravelBackRecord(), 1);
        Lines expected;
        if (c.byParty) {
            expected = {"PyCliTravel 0 1 0 8 0 -1 877 -3", "PyCliTravel 1 0 1 0 2 3 6 1", "PyCliTravel 2 1 2 0 0 -1 877 -3"};
        } else {
            expected = {"netWait create 13 0x0", "MsCliTravel 0 2 0 8 0 -1 877 -3",
                        "netWait destroy 13",    "netWait create 13 0x0",
                        "MsCliTravel 1 5 1 0 2 3 6 1", "netWait destroy 13",
                        "netWait create 13 0x0", "MsCliTravel 2 1 2 0 0 -1 0 -3"};
            EXPECT_FALSE(FrIsEnabled(Child(kUiGameChildPregame)));
        }
        EXPECT_EQ(expected, TakeOnly({"PyCliTravel", "MsCliTravel", "netWait"}));
        EXPECT_EQ(kUiTravelBack, UiGameGetState()->travel.kind);
    }
}

// A mission whose map has no district list kind (type 21 has none, and a
// map past the table none either) is refused before the wait dialog is
// up: the screens stay enabled and the travel held stays. The list kind is
// the map client's own answer.
TEST_F(UiGameFixture, AMissionWithoutADistrictListIsRefusedBeforeTheWait) {
    std::vector<ConstMission::CMap> rows(10);
    rows[4].type = 1;
    rows[6].type = 21;
    ConstTableSwap<ConstMission::CMap> swap(ConstMissionTable(), rows);
    struct KindBack {
        decltype(UiShellServices::msCliListKindFor) kind = UiShellGetServices()->msCliListKindFor;
        ~KindBack() { UiShellGetServices()->msCliListKindFor = kind; }
    } kindBack;
    UiShellGetServices()->msCliListKindFor = UiShellRealServices().msCliListKindFor;
    s_answers.partyTravels = 0;
    Only({kUiGameChildPregame});
    const UiTravelRecord held = UiGameGetState()->travel;
    for (int32_t mission : {6, 900}) {
        SCOPED_TRACE(mission);
        LogLines log;
        UiGameTravel(game, UiTravelToDistrict(mission, 2, 3, 1), 0);
        EXPECT_EQ(Lines{}, TakeOnly({"MsCliTravel", "netWait"}));
        EXPECT_FALSE(Child(kUiGameChildTravelWait));
        EXPECT_TRUE(FrIsEnabled(Child(kUiGameChildPregame)));
        EXPECT_EQ(0, memcmp(&held, &UiGameGetState()->travel, sizeof held));
        const std::wstring line =
            L"UiGameTravel(): mission " + std::to_wstring(mission) + L" has no district list (kind 17)";
        EXPECT_EQ(1, log.Count(line.c_str(), 2));
    }
    // A map with a kind travels behind the dialog.
    UiGameTravel(game, UiTravelToDistrict(4, 2, 3, 1), 0);
    const Lines made = TakeOnly({"MsCliTravel", "netWait"});
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ("netWait create 13 0x0", made[0]);
    EXPECT_EQ(0u, made[1].rfind("MsCliTravel 1 ", 0)) << made[1];
    EXPECT_EQ(std::string::npos, made[1].find(" 17 ")) << made[1];
    EXPECT_EQ(4, UiGameGetState()->travel.mission);
    Only({});
}

// The download mode goes to the download layer on the second time step.
TEST_F(UiGameFixture, DownloadModeOnTheSecondTimeStep) {
    static const struct {
        uint32_t mode;
        Lines lines;
    } kCases[] = {{0, {"DnSetMode 0"}},
                  {1, {"DnSetMode 1", "DnRequestStartLists 2"}},
                  {2, {"DnSetMode 2"}},
                  {3, {"DnSetMode 3"}},
                  {4, {"DnSetMode 4"}}};
    Step();
    Step();
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        UiGameSetDownloadMode(game, c.mode);
        Step();
        EXPECT_EQ(Lines{}, TakeOnly({"Dn"}));
        Step();
        EXPECT_EQ(c.lines, TakeOnly({"Dn"}));
        Step();
        EXPECT_EQ(Lines{}, TakeOnly({"Dn"}));
    }
}

TEST_F(UiGameFixture, LoadStartShowsTheLoadingScreen) {
    Only({kUiGameChildPregame, kUiGameChildEntryWait}, 3);
    MsCliConnectStartEvent start = {33, 1, 2};
    FrBroadcast(kMsCliEventConnectStart.code, uintptr_t(&start), 0);
    // An entry request runs: ignored.
    EXPECT_EQ(Lines{}, TakeOnly({"pregame", "loading", "netWait", "LoadingIndicatorAllow"}));
    EXPECT_NE(0u, Child(kUiGameChildPregame));
    UiGameSetEntryFlags(2);
    FrBroadcast(kMsCliEventConnectStart.code, uintptr_t(&start), 0);
    EXPECT_EQ((Lines{"LoadingIndicatorAllow 0", "netWait destroy 8", "pregame destroy 5", "loading create 0 0x80 33 1 2"}),
              TakeOnly({"pregame", "loading", "netWait", "LoadingIndicatorAllow"}));
    EXPECT_EQ(0u, UiGameGetState()->entryFlags);
    EXPECT_EQ(kUiStateLoading, UiGetScreenState());
    Step();
    Step();
    EXPECT_EQ(Lines{"DnSetMode 3"}, TakeOnly({"Dn"}));
}

// The seven steps of the map load, the result going back into the event.
TEST_F(UiGameFixture, MapLoadInOrder) {
    uintptr_t result = 99;
    MsCliMapFileEvent event = {L"ab", 42, 0, 10.0f, 20.0f, 0.5f, 5, &result};
    UiGameSetDownloadMode(game, 3);
    FrBroadcast(kMsCliEventMapFile.code, uintptr_t(&event), 0);
    EXPECT_EQ((Lines{"DnSetMode 4", "SndStopAll 500", "MapLoad ab", "MapSetMapId 42", "SndSetMapId 42",
                     "SndSetMusicState 1", "AgSetWorldBounds -100 400", "AgentViewInit", "PlaceCamera 10 20",
                     "MapPreload 10 20", "GrDeviceFlush"}),
              Take());
    EXPECT_EQ(1u, result);
    EXPECT_EQ(5u, UiGameGetState()->loadFlags);
    // The download mode set before is not applied after the load.
    Step();
    Step();
    EXPECT_EQ(Lines{}, TakeOnly({"Dn"}));
    // A failed load stops after the load and keeps the old flags.
    s_answers.mapLoads = 0;
    event.missionMap = 7;
    event.loadFlags = 0;
    result = 99;
    FrBroadcast(kMsCliEventMapFile.code, uintptr_t(&event), 0);
    EXPECT_EQ((Lines{"DnSetMode 4", "SndStopAll 500", "MapLoad ab"}), Take());
    EXPECT_EQ(0u, result);
    EXPECT_EQ(5u, UiGameGetState()->loadFlags);
}

// The character's agent reports in: the game view replaces the dialogs,
// the loading screen fades, the district goes into the preferences.
TEST_F(UiGameFixture, AgentInitCreatesTheGameView) {
    static const struct {
        uint32_t loadFlags, debug, mapType;
        int32_t territory;
        bool fade, prefs, both;
    } kCases[] = {{0, 0, 1, 3, true, true, true},   {1, 0, 1, 3, false, true, true},
                  {0, 0, 1, -2, true, true, false}, {0, 1, 1, 3, true, false, false},
                  {0, 0, 4, 3, true, false, false}, {0, 0, 19, 3, true, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.loadFlags << " " << c.debug << " " << c.mapType << " " << c.territory);
        // The map comes while the loading screen is up, the last case's
        // view gone, as the server's entry after a travel has it.
        Only({kUiGameChildLoading, kUiGameChildTravelWait, kUiGameChildYesNo});
        uintptr_t result = 0;
        MsCliMapFileEvent event = {L"ab", 42, 0, 0, 0, 0, c.loadFlags, &result};
        FrBroadcast(kMsCliEventMapFile.code, uintptr_t(&event), 0);
        for (uint32_t pref : {3, 4, 5, 6})
            PrSetNumber(pref, 1);
        s_answers.debug = c.debug;
        s_answers.mapType = c.mapType;
        s_answers.territory = c.territory;
        s_answers.districtLanguage = 21;
        FrBroadcast(kChCliEventMapReset.code, 0, 0);
        Lines expected = {"dialog destroy 12", "netWait destroy 13", "gameView create 6 0x80 " + std::to_string(c.loadFlags)};
        if (c.fade)
            expected.push_back("loading 70");
        expected.push_back("LoadingIndicatorAllow 1");
        EXPECT_EQ(expected, TakeOnly({"dialog", "netWait", "gameView", "loading", "LoadingIndicatorAllow"}));
        EXPECT_EQ(-1, FrGetPriority(Child(kUiGameChildView)));
        EXPECT_EQ(c.prefs ? 17u : 1u, PrGetNumber(3));
        EXPECT_EQ(c.prefs ? uint32_t(c.territory) : 1u, PrGetNumber(4));
        EXPECT_EQ(c.both ? 17u : 1u, PrGetNumber(5));
        EXPECT_EQ(c.both ? uint32_t(c.territory) : 1u, PrGetNumber(6));
        // The loading screen's own event fades it when it waited for the agent.
        FrBroadcast(kCiCliEventBegin.code, 0, 0);
        EXPECT_EQ(c.loadFlags & 1 ? Lines{"loading 70"} : Lines{}, TakeOnly({"loading"}));
    }
}

// From the server, at the wrong moment: logged and ignored (a second agent
// init), or logged and gone on without the fade (no loading screen).
TEST_F(UiGameFixture, AgentInitAtTheWrongMoment) {
    Only({kUiGameChildView});
    FrBroadcast(kChCliEventMapReset.code, 0, 0);
    EXPECT_EQ(Lines{}, TakeOnly({"gameView", "LoadingIndicatorAllow"}));
    EXPECT_TRUE(Logged(L"UiGameOnAgentInit(): the game view exists already"));
    Only({});
    FrBroadcast(kChCliEventMapReset.code, 0, 0);
    EXPECT_EQ((Lines{"gameView create 6 0x80 0", "LoadingIndicatorAllow 1"}),
              TakeOnly({"gameView", "loading", "LoadingIndicatorAllow"}));
    EXPECT_TRUE(Logged(L"UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = 0) "
                       L"(s_missionConnectFlags = 0)"));
}

// A lost connection, by error word and what is on screen.
TEST_F(UiGameFixture, DisconnectByErrorAndState) {
    static const struct {
        const char* name;
        uint32_t error, entryFlags, reconnect, taken, charCreate;
        Lines tail;  // after the common first steps
    } kCases[] = {
        {"taken by the query", 3, 0, 0, 1, 0, {}},
        {"taken by the map client", 3, 0, 0, 2, 0, {}},
        {"character creation open", 0, 0, 0, 0, 1,
         {"charCreate destroy 3", "pregame 70"}},
        {"error 7 with a reconnect record", 7, 0, 1, 0, 0, {"reconnect create 9 0x0 0 47342"}},
        {"error 7 without one", 7, 0, 0, 0, 0,
         {"FriendSetStatus 0", "FrBroadcast 0x10000050 0 0", "pregame destroy 5", "pregame create 5 0x80",
          "ShowRequestError 17 31 7 0", "error create 17 0x0 0 31 7 0"}},
        {"entry request running", 1, 1, 0, 0, 0,
         {"FriendSetStatus 0", "GcSessionReset", "FrBroadcast 0x10000050 0 0", "pregame destroy 5", "pregame create 5 0x80",
          "FrBroadcast 0x10000143"}},
        {"leaving", 0, 4, 1, 0, 0,
         {"FriendSetStatus 0", "GcSessionReset", "FrBroadcast 0x10000050 0 0", "pregame destroy 5", "pregame create 5 0x80",
          "FrBroadcast 0x10000143"}},
        {"plain", 1, 8, 0, 0, 0,
         {"FriendSetStatus 0", "FrBroadcast 0x10000050 0 0", "pregame destroy 5", "pregame create 5 0x80"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Only({kUiGameChildPregame, kUiGameChildView}, c.entryFlags);
        if (c.charCreate)
            Make(kUiGameChildCharCreate);
        Take();
        s_answers.hasReconnect = c.reconnect;
        s_answers.disconnectTaken = c.taken == 1;
        s_answers.takesDisconnect = c.taken == 2;
        s_answers.charCreateOpen = c.charCreate;
        s_answers.mapLoaded = 1;
        FrBroadcast(kMsCliEventConnectionLost.code, c.error, 0);
        Lines lines = TakeOnly({"gameView", "IconCache", "SendSummary", "CpsClearCurrent", "AgentViewShutdown",
                                "MapUnload", "GrFontsRelease", "charCreate", "pregame", "reconnect", "error",
                                "ShowRequestError", "FriendSetStatus", "GcSessionReset", "FrBroadcast 0x10000050",
                                "FrBroadcast 0x10000143"});
        Lines expected = {"gameView destroy 6", "IconCache 1 0"};
        if (!(c.entryFlags & 1) && !c.charCreate)
            expected.push_back("SendSummary 100 2 0 1");
        for (const char* line : {"CpsClearCurrent", "AgentViewShutdown", "MapUnload", "GrFontsRelease"})
            expected.push_back(line);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(expected, lines);
        if (!(c.entryFlags & 1) || c.taken || c.charCreate)
            continue;
        EXPECT_EQ(0u, UiGameGetState()->entryFlags & 5);
    }
    s_answers.charCreateOpen = 0;
}

// A lost connection offers the reconnect file written for the character
// on the map (the account's current one, the summary's id 9), not for the
// one the login recorded when the player chose another to play.
TEST_F(UiGameFixture, DisconnectOffersTheFileOfTheCharacterOnTheMap) {
    static const uint32_t kLoginKey[4] = {5, 0, 0, 0};
    static const struct {
        const char* name;
        uint32_t fileFor;
        bool offered;
    } kCases[] = {{"the character on the map", 9, true}, {"the login's character", 5, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UiContextSetAccount(kLoginKey);
        Only({kUiGameChildPregame, kUiGameChildView});
        Take();
        s_answers.hasReconnect = 1;
        s_answers.reconnectFor = c.fileFor;
        FrBroadcast(kMsCliEventConnectionLost.code, 7, 0);
        const Lines lines = TakeOnly({"reconnect", "pregame create"});
        EXPECT_EQ(c.offered ? Lines{"reconnect create 9 0x0 0 47342"} : Lines{"pregame create 5 0x80"}, lines);
    }
}

// A failed connect or travel request, by error.
TEST_F(UiGameFixture, RequestFailedByError) {
    static const struct {
        const char* name;
        uint32_t error, entryFlags, reconnect;
        Lines lines;
    } kCases[] = {
        {"no error", 0, 0, 0, {"netWait destroy 13"}},
        {"5 with a reconnect record", 5, 0, 1,
         {"netWait destroy 13", "netWait destroy 8", "reconnect create 9 0x0 1 47343", "MsCliDropPending"}},
        {"187 with a reconnect record", 187, 0, 1,
         {"netWait destroy 13", "netWait destroy 8", "reconnect create 9 0x0 1 47343", "MsCliDropPending"}},
        {"5 without one", 5, 0, 0,
         {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending", "ShowRequestError 16 29 5 77",
          "error create 16 0x0 0 29 5 77"}},
        {"1 outside an entry", 1, 0, 0,
         {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending", "GcSessionReset", "pregame destroy 5",
          "pregame create 5 0x80"}},
        {"1 in an entry", 1, 1, 0, {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending"}},
        {"106", 106, 0, 0,
         {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending", "pregame 83 0", "accountEdit create 2 0x4000",
          "error create 14 0x0 1260 0 106 77"}},
        {"116", 116, 0, 0,
         {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending", "pregame 83 0", "accountEdit create 2 0x4000",
          "error create 14 0x0 1260 0 116 77"}},
        {"other", 9, 0, 1,
         {"netWait destroy 13", "netWait destroy 8", "MsCliDropPending", "ShowRequestError 16 29 9 77",
          "error create 16 0x0 0 29 9 77"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Only({kUiGameChildPregame, kUiGameChildEntryWait, kUiGameChildTravelWait}, c.entryFlags);
        s_answers.hasReconnect = c.reconnect;
        MsCliResultEvent result = {c.error, {}, 77};
        FrBroadcast(kMsCliEventConnectResult.code, uintptr_t(&result), 0);
        EXPECT_EQ(c.lines, TakeOnly({"netWait", "reconnect", "MsCliDropPending", "ShowRequestError", "error",
                                     "GcSessionReset", "pregame", "accountEdit"}));
    }
}

// Entering character creation: only while an entry request runs, and only
// from the character select screen; refused events change nothing.
TEST_F(UiGameFixture, CharacterCreationEntry) {
    static const struct {
        const char* name;
        uint32_t entryFlags, pregameState;
        bool open, enters;
        const wchar_t* log;
    } kCases[] = {
        {"entering", 3, 3, false, true, nullptr},
        {"no entry request", 2, 3, false, false, nullptr},
        {"already open", 1, 3, true, false, L"UiGameOnCharCreate(): character creation is open already"},
        {"not character select", 1, 1, false, false, L"UiGameOnCharCreate(): screen state 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Only({kUiGameChildPregame, kUiGameChildEntryWait}, c.entryFlags);
        if (c.open)
            Make(kUiGameChildCharCreate);
        s_answers.pregameState = c.pregameState;
        Step();
        Step();
        Take();
        uint32_t modeBefore = UiGameGetState()->downloadMode;
        FrBroadcast(kMsCliEventCharCreate.code, 0, 0);
        Lines lines = TakeOnly({"netWait", "DnStopManifest", "pregame", "charCreate"});
        if (c.enters) {
            EXPECT_EQ((Lines{"netWait destroy 8", "DnStopManifest", "pregame 71", "charCreate create 3 0x80"}), lines);
            EXPECT_EQ(1, FrGetPriority(Child(kUiGameChildCharCreate)));
            Step();
            Step();
            EXPECT_EQ(Lines{"DnSetMode 2"}, TakeOnly({"DnSetMode"}));
            continue;
        }
        EXPECT_EQ(Lines{"netWait destroy 8"}, lines);
        EXPECT_EQ(modeBefore, UiGameGetState()->downloadMode);
        Step();
        Step();
        EXPECT_EQ(Lines{}, TakeOnly({"DnSetMode"}));
        if (c.log)
            EXPECT_TRUE(Logged(c.log));
    }
}

// The summary's appearance comes from the server: refused when it is wrong.
TEST_F(UiGameFixture, SendSummaryRefusesABadAppearance) {
    static const struct {
        uint32_t profession, itemsValid, mapId, mapType, mapKind, guild;
        uint32_t map, sent;
        const char* line;
        const wchar_t* log;
    } kCases[] = {
        {10, 1, 100, 1, 0, 0, 877, 1, "SendSummary 100 2 0 1", nullptr},
        {11, 1, 100, 1, 0, 0, 877, 0, nullptr, L"Character summary profession invalid"},
        {3, 0, 100, 1, 0, 0, 877, 0, nullptr, L"Character summary item invalid"},
        {3, 1, 877, 1, 0, 0, 877, 0, nullptr, nullptr},
        {3, 1, 100, 1, 0, 0, 55, 1, "SendSummary 55 2 0 1", nullptr},
        {3, 1, 100, 1, 1, 0, 877, 1, "SendSummary 100 2 0 0", nullptr},
        {3, 1, 100, 0, 0, 0, 877, 1, "SendSummary 100 2 0 0", nullptr},
        {3, 1, 100, 4, 0, 1, 877, 1, "SendSummary 100 2 0 1 guild", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.profession << " " << c.itemsValid << " " << c.mapId);
        s_answers.profession = c.profession;
        s_answers.itemsValid = c.itemsValid;
        s_answers.mapId = c.mapId;
        s_answers.mapType = c.mapType;
        s_answers.mapKind = c.mapKind;
        s_answers.guildTarget = c.guild;
        EXPECT_EQ(c.sent, UiGameSendSummary(c.map, 2, 0));
        EXPECT_EQ(c.line ? Lines{c.line} : Lines{}, TakeOnly({"SendSummary"}));
        if (c.log)
            EXPECT_TRUE(Logged(c.log));
    }
}

// The select screen's play record as it sends it: the online status chosen
// there becomes the friend status and the status of the stored location,
// whatever the length of the character's summary before it.
TEST_F(UiGameFixture, PlayTakesTheSelectScreensRecord) {
    CharSelectPlayRecord play = {{1, 2, 3, 4}, L"Hero", 37, {6, 0, 40}, 2};
    Only({5});
    Take();
    UiGameSetEntryFlags(1);
    FrNotifyParent(Child(5), kUiPregameNotifyPlay.code, uintptr_t(&play), 0);
    EXPECT_EQ((Lines{"MsCliTakeAccount Hero", "FriendSetStatus 2", "StoreLastLocation 2"}),
              TakeOnly({"MsCliTake", "FriendSetStatus", "StoreLastLocation"}));
}

// The screens' notifications, each row once.
TEST_F(UiGameFixture, ChildNotifications) {
    CharSelectPlayRecord play = {{1, 2, 3, 4}, L"Hero", 0, {}, 2};
    CharCreatePlayRecord created = {{1, 2, 3, 4}, L"Hero", 7, 0, {}};
    static const wchar_t kEmail[] = L"x@y.z";
    static const wchar_t kCharacter[] = L"Hero";
    struct Case {
        const char* name;
        std::vector<int32_t> screens;
        int32_t child;
        uint32_t code;
        uintptr_t wparam, lparam;
        Lines lines;
    };
    const Case kCases[] = {
        {"account creation done", {5, 1}, 1, 6, 0, 0, {"pregame 83 1"}},
        {"account window done", {5, 2}, 2, 6, 0, 0, {"pregame 83 1"}},
        {"character creation cancelled", {5, 3}, 3, 6, 0, 0, {"GcSessionReset", "FrBroadcast 0x10000050 0 0"}},
        {"character creation back", {5, 3}, 3, 7, 0, 0, {"FrBroadcast 0x1000009B 0 0"}},
        {"character created", {5, 3}, 3, 8, uintptr_t(&created), 0, {"MsCliTakeAccount Hero", "FrBroadcast 0x10000050 1 0",
                                                                     "netWait create 13 0x0", "MsCliTravel 1 5 1 0 0 -1 0 -3"}},
        {"pre-game: new account", {5}, 5, 6, 4, 0, {"pregame 83 0", "accountCreate create 1 0x0"}},
        {"pre-game: account window", {5}, 5, 7, 0, 0, {"pregame 83 0", "accountEdit create 2 0x0"}},
        {"pre-game: account offer", {5}, 5, 8, 0, 0, {"pregame 83 0", "accountCreate create 1 0x8000"}},
        {"pre-game: account page", {5}, 5, 9, 0, 0, {"pregame 83 0", "accountEdit create 2 0x2000"}},
        {"pre-game: play", {5}, 5, 12, uintptr_t(&play), 0, {"MsCliTakeAccount Hero", "FrBroadcast 0x10000050 1 0",
                                                             "netWait create 13 0x0", "MsCliTravel 1 5 1 0 0 -1 0 -3"}},
        {"pre-game: e-mail", {5}, 5, 13, uintptr_t(kEmail), 0, {"MsCliSetEmail x@y.z"}},
        {"pre-game: creation's card, no name", {5}, 5, 14, 1, 0, {"netWait create 8 0x0", "MsCliSendEntry 0"}},
        {"entry wait cancelled", {5, 8}, 8, 7, 0, 0, {"MsCliDropPending", "netWait destroy 8"}},
        {"reconnect declined", {5, 9}, 9, 7, 0, 0, {"MsCliClearReconnect", "GcSessionReset", "FrBroadcast 0x10000050 0 0", "reconnect destroy 9"}},
        {"reconnect accepted", {5, 9}, 9, 6, 0, 0, {"reconnect destroy 9", "MsCliReconnect"}},
        {"second reconnect declined", {5, 10}, 10, 7, 0, 0, {"reconnect destroy 10", "MsCliClearReconnect"}},
        {"second reconnect accepted", {5, 10}, 10, 6, 0, 0, {"reconnect destroy 10", "MsCliTakeAccount Last",
                                                              "FrBroadcast 0x10000050 1 0", "MsCliReconnect"}},
        {"yes/no: travel again", {5, 12}, 12, 11, 0, 0, {"netWait create 13 0x0", "MsCliTravel 2 1 2 0 0 -1 0 -3"}},
        {"yes/no: no", {5, 12}, 12, 9, 0, 0, {"FrBroadcast 0x10000171"}},
        {"travel wait cancelled", {5, 13}, 13, 7, 0, 0, {"MsCliDropPending", "netWait destroy 13", "FrBroadcast 0x10000171"}},
        {"error 15: logout", {5, 15}, 15, 6, 0, 0, {"GcSessionReset", "FrBroadcast 0x10000050 0 0"}},
        {"error 15: back", {5, 15}, 15, 7, 0, 0, {"FrBroadcast 0x10000050 0 0"}},
        {"error 16: logout", {5, 16}, 16, 6, 0, 0, {"GcSessionReset", "FrBroadcast 0x10000050 0 0", "FrBroadcast 0x10000171"}},
        {"error 16: retry", {5, 16}, 16, 7, 0, 0, {"netWait create 13 0x0", "MsCliRepeatConnect"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Only({});
        for (int32_t id : c.screens)
            Make(id);
        // The stored travel is back to the last outpost, through the party.
        s_answers.partyTravels = 1;
        UiGameTravel(game, UiTravelBackRecord(), 0);
        s_answers.partyTravels = 0;
        Take();
        UiGameSetEntryFlags(1);
        FrNotifyParent(Child(c.child), c.code, c.wparam, c.lparam);
        EXPECT_EQ(c.lines, TakeOnly({"pregame 83", "accountCreate create", "accountEdit create", "GcSessionReset",
                                     "FrBroadcast 0x10000050", "FrBroadcast 0x1000009B", "FrBroadcast 0x10000171",
                                     "MsCliTake", "MsCliTravel", "MsCliDrop", "MsCliClear", "MsCliReconnect",
                                     "MsCliRepeat", "MsCliSet", "MsCliSendEntry", "netWait", "reconnect"}));
    }
    // Character creation's notification 7 and 8 end the entry request.
    Only({5, 3}, 1);
    FrNotifyParent(Child(3), kCharCreateNotifyCancelled.code, 0, 0);
    EXPECT_EQ(0u, UiGameGetState()->entryFlags & 1);
    // A wait dialog that goes (notification 3) gives the screens back.
    for (int32_t id : {kUiGameChildEntryWait, kUiGameChildTravelWait}) {
        SCOPED_TRACE(id);
        Only({kUiGameChildPregame, kUiGameChildView, id});
        UiGameEnableScreens(game, 0);
        ASSERT_FALSE(FrIsEnabled(Child(kUiGameChildPregame)));
        FrDestroy(Child(id));
        EXPECT_TRUE(FrIsEnabled(Child(kUiGameChildPregame)));
        EXPECT_TRUE(FrIsEnabled(Child(kUiGameChildView)));
    }
}

// The account window's link notice opens web address 48: the manager asks
// for it as any window asks for an address.
TEST_F(UiGameFixture, AccountWindowsLinkNoticeOpensItsAddress) {
    static std::vector<std::string> asked;
    asked.clear();
    const FrReceiver hear = [](uint32_t, uintptr_t w, uintptr_t) {
        asked.push_back(FrWParam(kUiEvtRequestUrl, w));
    };
    FrRegisterBroadcast(hear, kUiEvtRequestUrl);
    Only({kUiGameChildPregame, kUiGameChildAccountEdit});
    FrNotify(Child(kUiGameChildAccountEdit), kActEditNotifyOpenLink);
    FrUnregisterBroadcast(hear, kUiEvtRequestUrl);
    char built[256];
    UrlBuild(48, sizeof built, built);
    EXPECT_EQ(std::vector<std::string>{built}, asked);
}

// The real wait dialog under the screen manager: its one button gives the
// request up, which the manager hears as the dialog's notice, drops the
// pending request, gives the screens back and closes the dialog.
TEST_F(UiGameFixture, TheWaitDialogsButtonGivesTheRequestUp) {
    struct ProcBack {
        FrProc proc = UiShellGetServices()->procs.netWait;
        ~ProcBack() { UiShellGetServices()->procs.netWait = proc; }
    } procBack;
    UiShellGetServices()->procs.netWait = UiNetWaitProc;
    // The dialog's texts: every id of one file in memory, each string empty.
    TestTextFile::ServeEmptyFile(7103, 131072);
    static const struct {
        int32_t id;
        Lines lines;
    } kCases[] = {{kUiGameChildEntryWait, {"MsCliDropPending"}},
                  {kUiGameChildTravelWait, {"MsCliDropPending", "FrBroadcast 0x10000171"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        Only({kUiGameChildPregame, c.id});
        ASSERT_TRUE(FrHasHandler(Child(c.id), UiNetWaitProc));
        UiGameEnableScreens(game, 0);
        Take();
        HFrame button = FrGetChild(Child(c.id), kDlgMsgChildButton2);
        ASSERT_TRUE(button);
        FrSend(button, kCtlBtnClick);
        EXPECT_EQ(c.lines, TakeOnly({"MsCliDrop", "FrBroadcast"}));
        EXPECT_FALSE(Child(c.id));
        EXPECT_TRUE(FrIsEnabled(Child(kUiGameChildPregame)));
    }
    Only({});
}

// The leave requests' bits, and the server's text dialogs.
TEST_F(UiGameFixture, WorldReadyBitsAndTextDialogs) {
    static const struct {
        uint32_t before, words[2], after;
    } kCases[] = {{0, {1, 1}, 8}, {4, {1, 1}, 8}, {0, {1, 0}, 12}, {1, {0, 1}, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.words[0] << c.words[1]);
        UiGameSetEntryFlags(c.before);
        FrBroadcast(kUiEvtWorldReady.code, uintptr_t(c.words), 0);
        EXPECT_EQ(c.after, UiGameGetState()->entryFlags);
    }
    Only({kUiGameChildPregame});
    const uint16_t* text = TextEncodeString(500);
    const uintptr_t message[1] = {uintptr_t(text)};
    FrBroadcast(kPyCliEventText.code, uintptr_t(message), 0);
    const uintptr_t question[2] = {3, uintptr_t(text)};
    FrBroadcast(kPyCliEventSubResult.code, uintptr_t(question), 0);
    const uintptr_t empty[2] = {3, 0};
    FrBroadcast(kPyCliEventSubResult.code, uintptr_t(empty), 0);
    EXPECT_EQ((Lines{"dialog create 11 0x288000", "dialog 72", "dialog 77", "dialog create 12 0x294000", "dialog 72",
                     "dialog 76", "dialog 78"}),
              TakeOnly({"dialog"}));
    EXPECT_EQ(WordsOf(TextEncodeString(500)), s_texts[(std::pair<int32_t, uint32_t>{12, 72})]);
    EXPECT_EQ(WordsOf(TextEncodeString(26)), s_texts[(std::pair<int32_t, uint32_t>{12, 76})]);
    EXPECT_EQ(WordsOf(TextEncodeString(25)), s_texts[(std::pair<int32_t, uint32_t>{12, 78})]);
    EXPECT_EQ(WordsOf(TextEncodeString(23)), s_texts[(std::pair<int32_t, uint32_t>{11, 77})]);
}

// The travel events and their records and flags.
TEST_F(UiGameFixture, TravelEvents) {
    s_answers.partyTravels = 1;
    const uint32_t target[4] = {6, 0, 0, 0};
    const int32_t district[4] = {30, 2, 4, 1};
    static const struct {
        uint32_t code;
        int32_t stored;
        const char* line;  // null: no travel
    } kCases[] = {
        {kUiEvtTravelFixedMission.code, 877, "PyCliTravel 1 1 1 0 0 -1 549 -3"},
        {kUiEvtTravelTarget.code, 877, "PyCliTravel 0 1 0 6 0 -1 877 -3"},
        {kUiEvtTravelStored.code, 877, nullptr},
        {kUiEvtTravelStored.code, 12, "PyCliTravel 1 0 1 0 0 -1 12 -3"},
        {kUiEvtTravelBack.code, 877, "PyCliTravel 2 1 2 0 0 -1 877 -3"},
        {kUiEvtTravelDistrict.code, 877, "PyCliTravel 1 1 1 0 2 4 30 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Hex(c.code));
        s_answers.storedMission = c.stored;
        uintptr_t payload = c.code == kUiEvtTravelTarget.code     ? uintptr_t(target)
                            : c.code == kUiEvtTravelDistrict.code ? uintptr_t(district)
                                                             : 0;
        FrBroadcast(c.code, payload, 0);
        EXPECT_EQ(c.line ? Lines{c.line} : Lines{}, TakeOnly({"PyCliTravel"}));
    }
    // Playing the settings' account: its e-mail is the map client's name.
    wcscpy(s_settings.email, L"me@here");
    FrBroadcast(kUiEvtPlayStored.code, 0, 0);
    EXPECT_EQ((Lines{"MsCliSetEmail me@here", "MsCliTakeAccount me@here", "FriendSetStatus 1",
                     "PyCliTravel 1 0 1 0 0 -1 0 -3"}),
              TakeOnly({"MsCliSetEmail", "MsCliTakeAccount", "FriendSetStatus", "PyCliTravel"}));
}

// The district drop list's travel request, confirmed by the player, reaches
// the screen manager as the travel it asks for: the drop list's choice of
// the international district (territory -2, district 0) of map 100.
TEST_F(UiGameFixture, TheDistrictDropListsTravelIsTheOneMade) {
    s_answers.partyTravels = 1;
    const UiDistrictServices saved = *UiDistrictGetServices();
    UiDistrictServices* d = UiDistrictGetServices();
    // The player is in district 1 of map 100, language 0; no counts known.
    d->accountTerritory = [] { return int32_t(0); };
    d->currentTerritory = [] { return int32_t(0); };
    d->countsState = [](int32_t, int32_t) { return 0u; };
    d->countsGet = [](int32_t, int32_t, uint32_t) { return 0u; };
    d->countsRequest = [](int32_t, int32_t) {};
    d->prGetNumber = [](uint32_t) { return 0u; };
    d->uiLanguage = [] { return 0u; };
    d->mapType = [](uint32_t) { return 0u; };
    d->playerMap = [] { return 100u; };
    d->playerLanguage = [] { return 0u; };
    d->playerDistrict = [] { return int32_t(1); };
    d->frBroadcast = [](uint32_t code, uintptr_t wparam, uintptr_t lparam) { FrBroadcast(code, wparam, lparam); };
    // The drop list's and its dialog's texts: every id of one file in
    // memory, each string empty.
    TestTextFile::ServeEmptyFile(7103, 131072);
    HFrame drop = FrCreate(root, kUiDistrictDropTravel, 40, UiCtlDistrictDropProc, 0, nullptr);
    FrSetRect(drop, {0, 100}, {300, 20});
    const UiDistrictRecord current = {100, 0, 0, 1};
    FrSend(drop, kUiDistrictDropSetCurrent, &current);
    FrLayoutAll();
    HFrame list = FrGetChild(drop, kUiDistrictDropList);
    const uint32_t international = UiDistrictItemValue(0, -2, 0, 0);
    bool chosen = false;
    for (uint32_t i = 0, n = FrAsk(list, kCtlDropListGetCount); i < n && !chosen; ++i) {
        if (CtlDropListGetValue(list, i) == international) {
            FrSend(list, kCtlDropListSelect, int32_t(i));
            FrNotify(list, kCtlDropListNotifyChosen, i);
            chosen = true;
        }
    }
    ASSERT_TRUE(chosen);
    HFrame confirm = FrGetChild(drop, kUiDistrictDropConfirm);
    ASSERT_TRUE(confirm);
    Take();
    FrNotify(confirm, kDlgMsgNotifyButton6);
    // Kind 1 to mission 100, district 0, language 0, territory -2.
    EXPECT_EQ(Lines{"PyCliTravel 1 1 1 0 0 0 100 -2"}, TakeOnly({"PyCliTravel"}));
    FrDestroy(drop);
    *UiDistrictGetServices() = saved;
    TextCacheSetFileOps(nullptr);
}

// The account's data has arrived with its character list.
TEST_F(UiGameFixture, CharacterListSteps) {
    static const struct {
        const char* name;
        int32_t territory;
        uint64_t content, feature;
        uint32_t reconnect, offer;
        Lines lines;
    } kCases[] = {
        {"plain", 2, 0, 0, 0, 0, {"AccountOnList", "MsCliSetEmail a@b", "pregame 80", "InSetTerritory 2"}},
        {"no territory yet", -1, 0, 0, 0, 0,
         {"AccountOnList", "MsCliSetEmail a@b", "pregame 80", "pregame 83 0", "accountEdit create 2 0x4000",
          "InSetTerritory -1"}},
        {"no territory, content bits set", -1, 1, 0, 0, 0,
         {"AccountOnList", "MsCliSetEmail a@b", "pregame 80", "InSetTerritory -1"}},
        {"no territory, a high feature bit set", -1, 0, uint64_t(1) << 40, 0, 0,
         {"AccountOnList", "MsCliSetEmail a@b", "pregame 80", "InSetTerritory -1"}},
        {"reconnect record and offer", 2, 0, 0, 1, 1,
         {"AccountOnList", "MsCliSetEmail a@b", "pregame 80", "InSetTerritory 2", "reconnect create 10 0x0 0 47344",
          "accountOffer create 7 0x0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Only({kUiGameChildPregame});
        s_answers.accountTerritory = c.territory;
        s_answers.contentBits = c.content;
        s_answers.featureBits = c.feature;
        s_answers.hasReconnect = c.reconnect;
        PrSetFlag(37, c.offer);
        // The login frame's value as the pre-game scene passes it on.
        GcLoginResult reply = {};
        wcscpy(reply.accountName, L"a@b");
        const GcLoginResult* copy = &reply;
        FrNotify(Child(kUiGameChildPregame), kUiPregameNotifyLoggedIn, &copy);
        EXPECT_EQ(c.lines, TakeOnly({"AccountOnList", "MsCliSetEmail", "pregame", "accountEdit", "InSetTerritory",
                                     "reconnect", "accountOffer"}));
        // The key is the current character's id (the recorder's id 9).
        EXPECT_EQ(9u, UiContextGet()->accountKey[0]);
    }
    PrSetFlag(37, 0);
}

// The client's stand-in for the pre-game scene keeps the codes it gets and
// sends the notifications it is told to.
TEST_F(UiGameFixture, StandInScreenKeepsCodesAndNotifies) {
    FrDestroy(root);
    Take();
    UiShellGetServices()->procs.pregame = UiStandInScreenProc;
    wcscpy(s_settings.email, L"a@b.c");
    wcscpy(s_settings.password, L"secret");
    wcscpy(s_settings.characterName, L"Hero");
    root = MakeRoot();
    game = Game(root);
    HFrame pregame = Child(kUiGameChildPregame);
    ASSERT_NE(0u, pregame);
    // No answer of its own: the screen state is "none" of the pre-game scene.
    EXPECT_EQ(5u, UiGetScreenState());
    GcLoginResult reply = {};
    wcscpy(reply.accountName, L"a@b.c");
    const GcLoginResult* copy = &reply;
    UiStandInNotify(pregame, kUiPregameNotifyLoggedIn, &copy);
    uint32_t codes[20] = {};
    ASSERT_EQ(3u, UiStandInGetCodes(pregame, codes, 20));
    EXPECT_EQ((std::vector<uint32_t>{kUiPregameAutoLogin.code, kUiPregameScreenState.code, kUiPregameCharacterData.code}),
              std::vector<uint32_t>(codes, codes + 3));
    Take();
    // Creation's choice: the player-versus-player card. The entry starts
    // without a character.
    UiStandInNotify(pregame, kUiPregameNotifyCreate, 1u);
    EXPECT_EQ((Lines{"netWait create 8 0x0", "MsCliSendEntry 0"}), TakeOnly({"netWait", "MsCliSendEntry"}));
    EXPECT_EQ(0u, FrIsEnabled(pregame));
    // The card's kind goes on to creation: entry running, in player versus
    // player (bit 1, creation's mode flag).
    EXPECT_EQ(3u, UiGameGetState()->entryFlags & 3);
    // More codes than it keeps: the last sixteen, oldest first.
    for (uint32_t code = 100; code < 120; ++code)
        FrSendMessage(pregame, code, 0, 0);
    ASSERT_EQ(16u, UiStandInGetCodes(pregame, codes, 20));
    EXPECT_EQ(104u, codes[0]);
    EXPECT_EQ(119u, codes[15]);
}

static std::string FileName(uint32_t id) {
    wchar_t name[4];
    FileIdToName(id, name);
    return UiShellTest::Narrow(name);
}

// The pre-game scene over an empty archive: no file is there, none is
// fetched and no music plays.
const UiPregameFileServices kNoFiles = {
    [](uint32_t) { return false; },
    [](uint32_t, const uint32_t*) {},
    [](uint32_t, Array<uint32_t>*) {},
    [](uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t) { return false; },
    [](uint32_t, uint32_t) {},
};

// The real pre-game scene and the screens in it, with every string id the
// product's windows use (each empty) to decode. Whatever way a test leaves,
// the screens it made go first, then the scene's children, files, texts and
// the card page's chapter source are as they were.
// The login screens' own outside services (registry, installation, account
// client) are the account tests' recorder.
struct RealPregame {
    HFrame& root;
    UiPregameServices saved = *UiPregameGetServices();
    ActLoginServices savedLogin = *ActGetServices();
    explicit RealPregame(HFrame& screens) : root(screens) {
        UiPregameSetFileServices(&kNoFiles);
        TestTextFile::ServeEmptyFile(7103, 131072);
        ActTest::Reset();
        *ActGetServices() = ActTest::Double();
        CtlEditSetImeOps(&ActTest::kNoIme);
    }
    ~RealPregame() {
        if (root)
            FrDestroy(root);
        root = 0;
        CtlEditSetImeOps(nullptr);
        *ActGetServices() = savedLogin;
        TextCacheSetFileOps(nullptr);
        *UiPregameGetServices() = saved;
        UiPregameSetFileServices(nullptr);
        UiCardPageSetChapterSource(nullptr);
    }
};

// A login the real login frame completes reaches the real screen manager
// through the real pre-game scene: the e-mail address is the login reply's
// account name, the key the current character's id and the state words the
// account's content and feature bits, low words first; an account with no
// state at all is asked for its details.
TEST_F(UiGameFixture, LoginReachesTheScreenManagerThroughThePregameScene) {
    static const struct {
        const char* name;
        uint64_t content, feature;
        bool accountEdit;
    } kCases[] = {
        {"an account with nothing yet", 0, 0, true},
        {"content bits", 0x0000000500000021ull, 0, false},
        {"a high feature bit", 0, uint64_t(1) << 33, false},
    };
    const RealPregame real(root);
    UiPregameGetServices()->charSelect = UiStandInScreenProc;
    UiPregameGetServices()->connIndicator = UiStandInScreenProc;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FrDestroy(root);
        Take();
        UiShellGetServices()->procs.pregame = UiPregameProc;
        s_answers.accountTerritory = -1;
        s_answers.contentBits = c.content;
        s_answers.featureBits = c.feature;
        root = MakeRoot();
        game = Game(root);
        HFrame pregame = Child(kUiGameChildPregame);
        ASSERT_TRUE(pregame);
        HFrame login = FrGetChild(pregame, kUiPregameChildLogin);
        ASSERT_TRUE(login);
        HFrame dialog = FrGetChild(login, kActFrLoginFirstDialog + kActRowLogin);
        ASSERT_TRUE(dialog);
        Take();
        // The login dialog reports the account server's reply; nothing
        // further is due (no card, no newer agreement, address validated).
        LoginReply reply = {};
        wcscpy(reply.accountName, L"served@example.com");
        const ActLoginSuccess success = {&reply, 0};
        FrNotify(dialog, kActDlgLoginNotifyDone, &success);
        EXPECT_EQ((Lines{"MsCliSetEmail served@example.com"}), TakeOnly({"MsCliSetEmail"}));
        const uint32_t key[4] = {9, 0, 0, 0};
        EXPECT_EQ(0, memcmp(key, UiContextGet()->accountKey, sizeof key));
        EXPECT_EQ(c.accountEdit, FrGetChild(game, kUiGameChildAccountEdit) != 0);
        // The scene took the account's data: character select follows.
        EXPECT_EQ(2u, uint32_t(FrSend(pregame, kUiPregameGetState)));
    }
}

// The kind of a new character chosen on the real card page reaches the real
// screen manager through the real pre-game scene as a card number: the
// entry starts without a character, whichever card it is.
TEST_F(UiGameFixture, CreationsCardReachesTheScreenManagerThroughThePregameScene) {
    static const UiCardPageChapters kBothCards = {[] { return 1u; }, [] { return 1u; }};
    const RealPregame real(root);
    UiCardPageSetChapterSource(&kBothCards);
    UiPregameGetServices()->loginFrame = UiStandInScreenProc;
    UiPregameGetServices()->charSelect = UiStandInScreenProc;
    UiPregameGetServices()->connIndicator = UiStandInScreenProc;
    UiPregameGetServices()->createPreview = UiCardPageProc;
    for (int32_t card : {0, 1}) {
        SCOPED_TRACE(card);
        FrDestroy(root);
        Take();
        UiShellGetServices()->procs.pregame = UiPregameProc;
        root = MakeRoot();
        game = Game(root);
        // Back from a map: the scene opens on the select list.
        UiGameReturnToPregame(game);
        HFrame pregame = Child(kUiGameChildPregame);
        ASSERT_TRUE(pregame);
        // The select list adds an empty slot and asks for the creation view
        // in it.
        HFrame select = FrGetChild(pregame, kUiPregameChildSelect);
        ASSERT_TRUE(select);
        const CharSelectorAddRecord blank = {nullptr, nullptr};
        FrNotify(select, kCharSelectNotifyAddEntry, &blank);
        FrNotify(select, kCharSelectNotifyCreate, 0);
        HFrame page = FrGetChild(pregame, kUiPregameChildCreate);
        ASSERT_TRUE(page);
        HFrame selector = FrGetChild(page, kUiCardPageSelector), next = FrGetChild(page, kUiCardPageNext);
        ASSERT_TRUE(selector);
        ASSERT_TRUE(next);
        FrSend(selector, kUiCardPreselect, card);
        Take();
        FrSend(next, kCtlBtnClick);
        EXPECT_EQ((Lines{"netWait create 8 0x0", "MsCliSendEntry 0"}), TakeOnly({"netWait", "MsCliSendEntry"}));
    }
}

// The bullet icon is added to content layer 0 only when that layer is
// painted; the default handling runs after it either way.
TEST_F(UiGameFixture, IconPaintAndBanner) {
    static bool s_passed;
    HFrame text = FrCreate(game, 0, 30, [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kFrCodePaint.code)
            s_passed = true;
        return FrDefProc(m, w, l);
    }, 0, nullptr);
    uint32_t index = FrAddHandler(text, UiGameIconPaintProc, 0);
    static const struct {
        uint32_t layers;
        bool icon;
    } kCases[] = {{1, true}, {3, true}, {2, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layers);
        s_passed = false;
        FrPaintInfo paint = {c.layers, 100, 40, {}, {}, {}};
        FrMessage m = {text, kFrCodePaint.code, nullptr, 0, kFrHandlerCreated, index};
        UiGameIconPaintProc(&m, uintptr_t(&paint), 0);
        EXPECT_TRUE(s_passed);
        EXPECT_EQ(c.icon ? Lines{"FrAddTexture " + FileName(192402) + " 84 28 100 44 16 16 0 0 16 16 4 0 0"} : Lines{},
                  TakeOnly({"FrAddTexture"}));
    }
    FrPaintInfo paint = {1, 300, 200, {}, {}, {}};
    UiGameDrawBanner(text, &paint, 5);
    EXPECT_EQ(Lines{"FrAddTexture " + FileName(164426) + " 0 0 300 64 256 64 0 0 256 64 7 18 5"},
              TakeOnly({"FrAddTexture"}));
    FrDestroy(text);
}

// A server's text that is no encoded string opens no dialog, and a chat
// line like it goes nowhere.
TEST_F(UiGameFixture, InvalidServerTextsAreRefused) {
    static const uint16_t kBad[] = {1, 0};
    ASSERT_FALSE(TextIsValid(kBad));
    Only({kUiGameChildPregame});
    const uintptr_t message[1] = {uintptr_t(kBad)};
    FrBroadcast(kPyCliEventText.code, uintptr_t(message), 0);
    const uintptr_t question[2] = {0, uintptr_t(kBad)};
    FrBroadcast(kPyCliEventSubResult.code, uintptr_t(question), 0);
    EXPECT_EQ(Lines{}, TakeOnly({"dialog"}));
    EXPECT_TRUE(Logged(L"UiGameProc(): the text of dialog 11 is no valid encoded string"));
    EXPECT_TRUE(Logged(L"UiGameProc(): the text of dialog 12 is no valid encoded string"));
    const uint32_t entered[2] = {1, 0};
    FrBroadcast(kUiEvtGameEntered.code, uintptr_t(entered), 0);
    CommCliChatLine chat = {4, kBad};
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&chat), 0);
    EXPECT_EQ(Lines{}, TakeOnly({"ChatLogAddLine"}));
    EXPECT_TRUE(Logged(L"UiRootProc(): chat line 1000007e is no valid encoded string"));
}
