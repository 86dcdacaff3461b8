#include "UiTestNames.h"
#include "FrCodes.h"
#include "../../Client/Server/GcGameTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTime.h"
#include "LogLines.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "GmSelectMission.h"
#include "GmViewLocal.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PrApi.h"
#include "PyCli.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"

// The party window over a game connection to the game server double: the
// server's party messages fill the roster, and the window's requests
// arrive as the server reads them. Waits are bounded pumps, never timed
// checks.

namespace {

constexpr uint32_t kStrings = 131072, kStringFile = 7104;

// The outpost around the window: the local player is player 1, the world
// holds player 7's character (agent 107).
uint32_t s_hovered = 0;
const PtServices* Outpost() {
    static PtServices s = [] {
        PtServices o = *PtGetServices();
        o.mapId = [] { return 5u; };
        o.mapType = [] { return 0u; };
        o.mapFlags = [] { return 0u; };
        o.missionMap = [] { return 0u; };
        o.observerEntry = [] { return 0u; };
        o.playerNumber = [] { return 1u; };
        o.mapPartyLimit = [](uint32_t) { return 8u; };
        o.mapRow = [](uint32_t, PtMapRow* out) {
            *out = {0, 0, 8, 8, 9001};
            return true;
        };
        o.charPlayerNumber = [](uint32_t agent) { return agent == 107 ? 7u : 0u; };
        o.charRecordFlag4 = [](uint32_t) { return 0u; };
        o.playerAgent = [](uint32_t player) { return player ? 100 + player : 0u; };
        o.controlledAgent = [] { return 101u; };
        o.playerName = [](uint32_t) { return UiTestEncodedName(L"Ada"); };
        o.agentName = [](uint32_t) { return UiTestEncodedName(L"Koss"); };
        o.professionText = [](uint32_t) { return TextEncodeString(3); };
        o.selectedOrHover = [] { return s_hovered; };
        o.nextHeroRecord = [](uint32_t*) -> const uint32_t* { return nullptr; };
        o.heroLimit = [] { return 7u; };
        o.searchOffered = [] { return 1u; };
        o.modeAvailable = [] { return 0u; };
        o.isCommandable = [](uint32_t) { return 0u; };
        o.npcFlags = [](uint32_t) { return 0u; };
        return o;
    }();
    return &s;
}

// The game view's frame around the party window: its child notifications go
// to the game view's own handler, which opens and answers the mission
// selection window.
uintptr_t GameViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code)
        GmViewOnChildNotify(m->frame, FrWParam(kFrCodeChildNotify, w));
    return FrDefProc(m, w, l);
}

class PtWire : public GcGame {
protected:
    PropContext* full = nullptr;
    std::vector<uint32_t> borrowed;
    HFrame parent = 0, window = 0;

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterChatAndPartyRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(props);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        StringFileWriter writer;
        for (uint32_t i = 0; i < kStrings; ++i)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        parent = FrCreate(0, 0x20, 1, FrDefProc, 0, nullptr);
        FrSetRect(parent, {0, 0}, {1280, 960});
        s_hovered = 0;
        PtSetServices(Outpost());
        GmAgentStatusServices d = GmAgentStatusRealServices();
        d.isCharacter = [](uint32_t) { return true; };
        d.hasView = [](uint32_t) { return true; };
        d.health = [](uint32_t, GmStatusBarRecord* out) { *out = {1.0f, 100, 0, 1.0f, 0}; };
        d.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {1.0f, 20, 0, 1.0f, 0}; };
        d.selected = [] { return 0u; };
        d.missionMap = [] { return 0u; };
        d.playerAgent = [](uint32_t player) { return player ? 100 + player : 0u; };
        *GmAgentStatusGetServices() = d;
    }
    void TearDown() override {
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        PtSetServices(nullptr);
        GmViewSetServices(nullptr);
        PrResetForTest();
        Stop();
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
    // The server names the own party: players 1 and 2, a hero each.
    void OwnParty() {
        game->Send({0x1D7, 9});
        game->Send({0x1D0, 9, 1, 1});
        game->Send({0x1D0, 9, 2, 1});
        game->Send({0x1C7, 9, 1, 30, 5, 0});
        game->Send({0x1C7, 9, 2, 31, 6, 0});
        game->Send({0x1D8, 9});
        game->Send({0x1B7, 9, 1});
        ASSERT_TRUE(Pump([] { return PyCliGetOwnPartyId() == 9 && PyCliIsLeader(); }));
    }
    HFrame Roster() const {
        HFrame formation = FrGetChild(window, kPtFrameFormation);
        HFrame invite = formation ? FrGetChild(formation, kPtFormInvite) : 0;
        return invite ? CtlViewGetContent(FrGetChild(invite, kPtInviteRoster)) : 0;
    }
    // The game view around the party window over the server's own party
    // (OwnParty), with the registry's windows' shown state in the
    // preferences; null with the failure recorded.
    HFrame PartyInTheGameView() {
        static GmViewServices services;
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        StartWith();
        Connect();
        OwnParty();
        if (HasFatalFailure())
            return 0;
        HFrame view = FrCreate(parent, 0, 6, GameViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {1280, 960});
        window = FrCreate(view, 32, int32_t(kGmViewChildParty), PtFrameProc, 0, L"Party");
        FrLayoutAll();
        EXPECT_TRUE(FrGetChild(window, kPtFrameFormation));
        return view;
    }
    std::vector<AuthMessage> Sent(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

// The roster follows the server's party; the invite button's request and
// the kick of a member reach the server.
TEST_F(PtWire, RosterFollowsTheServerAndRequestsReachIt) {
    StartWith();
    Connect();
    OwnParty();
    window = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
    FrLayoutAll();
    HFrame roster = Roster();
    ASSERT_TRUE(roster);
    HFrame players = FrGetChild(roster, kPtRosterPlayers);
    ASSERT_TRUE(CtlFrameListGetItem(players, 1));
    ASSERT_TRUE(CtlFrameListGetItem(players, 2));
    EXPECT_TRUE(FrGetChild(CtlFrameListGetItem(players, 2), 31 + kPtPlayerHeroFirst));

    // A third player joins, then leaves.
    game->Send({0x1D0, 9, 3, 1});
    ASSERT_TRUE(Pump([&] { return CtlFrameListGetItem(players, 3) != 0; }));
    game->Send({0x1D5, 9, 3});
    ASSERT_TRUE(Pump([&] { return CtlFrameListGetItem(players, 3) == 0; }));

    // The world's player 7 is invited with the invite button.
    s_hovered = 107;
    const uintptr_t hover[1] = {107};
    FrBroadcast(kAvEventSelection.code, uintptr_t(hover), 0);
    HFrame formation = FrGetChild(window, kPtFrameFormation);
    HFrame invite = FrGetChild(FrGetChild(formation, kPtFormInvite), kPtInviteButton);
    FrSend(invite, kPtActionPress);
    ASSERT_TRUE(PumpFor(0xA7));
    EXPECT_EQ(7u, Sent(0xA7)[0].U32(0));

    // Player 2 chosen in the roster is kicked with the member button.
    FrNotifyParent(FrGetChild(CtlFrameListGetItem(players, 2), 0), kGmStatusNotifySelected.code, 1, 0);
    HFrame member = FrGetChild(formation, kPtFormMember);
    ASSERT_TRUE(FrIsEnabled(member));
    FrSend(member, kPtActionPress);
    ASSERT_TRUE(PumpFor(0xB0));
    EXPECT_EQ(2u, Sent(0xB0)[0].U32(0));
    ASSERT_FALSE(game->ParseFailed());
}

// A mission offer from the server goes from the formation through the party
// window to the game view, which opens the selection window on it; the
// player's OK goes back the same way and the request reaches the server
// with the chosen map and option.
TEST_F(PtWire, MissionChoiceGoesToTheGameViewAndBack) {
    std::vector<ConstMission::CMap> rows(20);
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), rows};
    HFrame view = PartyInTheGameView();
    ASSERT_TRUE(view);

    // The offer: map 12, option value 40.
    static const uint16_t kMaps[] = {12};
    game->Send({0x1DC, 1, uintptr_t(kMaps), 1, 40, 0, 0});
    HFrame choice = 0;
    ASSERT_TRUE(Pump([&] { return (choice = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 42))) != 0; }));
    FrLayoutAll();
    HFrame list = CtlViewGetContent(FrGetChild(choice, kGmSelectMissionChildList));
    EXPECT_TRUE(CtlFrameListGetItem(list, 12)) << "the window lists the offer's map";

    FrSend(FrGetChild(choice, kGmSelectMissionChildOk), kCtlBtnClick);
    EXPECT_FALSE(FrIsValid(choice));
    ASSERT_TRUE(PumpFor(0xAD));
    EXPECT_EQ(12u, Sent(0xAD)[0].U32(0));
    EXPECT_EQ(40u, Sent(0xAD)[0].U32(1));
    ASSERT_FALSE(game->ParseFailed());
    FrDestroy(view);
}

// The options' names and descriptions are string ids the selection window
// shows as they are: an option whose name or description lies past the
// string files is left out with a line as the offer arrives, the others
// are offered (behind the random choice) and the first of them is sent
// back; an offer left without options opens no window.
TEST_F(PtWire, AMissionOptionWithoutTextIsLeftOut) {
    std::vector<ConstMission::CMap> rows(20);
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), rows};
    HFrame view = PartyInTheGameView();
    ASSERT_TRUE(view);
    static const uint16_t kMaps[] = {12};
    ::LogLines lines;

    // Option 40's name and option 42's description have no string.
    game->Send({0x1DC, 1, uintptr_t(kMaps), 3, 40, 200000, 5, 41, 6, 7, 42, 8, kStrings});
    HFrame choice = 0;
    ASSERT_TRUE(Pump([&] { return (choice = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 42))) != 0; }));
    FrLayoutAll();
    EXPECT_EQ(1, lines.Count(L"PyCliOnMsg1DC(): option 40: text 200000 or 5 has no string; ignored", 2));
    EXPECT_EQ(1, lines.Count(L"PyCliOnMsg1DC(): option 42: text 8 or 131072 has no string; ignored", 2));
    HFrame drop = FrGetChild(FrGetChild(choice, kGmSelectMissionChildOptions), kGmMissionOptionChildDrop);
    uint32_t offered = 0;
    FrSend(drop, kCtlDropListGetCount, &offered);
    EXPECT_EQ(2u, offered) << "the random choice and option 41";
    FrSend(drop, kCtlDropListSelect, 1);
    FrSend(FrGetChild(choice, kGmSelectMissionChildOk), kCtlBtnClick);
    ASSERT_TRUE(PumpFor(0xAD));
    EXPECT_EQ(41u, Sent(0xAD)[0].U32(1));

    // Nothing but options without text.
    game->Send({0x1DC, 1, uintptr_t(kMaps), 1, 43, 200000, 0});
    ASSERT_TRUE(Pump([&] { return lines.Count(L"PyCliOnMsg1DC(): option 43", 2) == 1; }));
    FrLayoutAll();
    EXPECT_FALSE(FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 42)));
    ASSERT_FALSE(game->ParseFailed());
    FrDestroy(view);
}

}  // namespace
