/*
 * Renders the party window and the observed-parties strip on the CtlScreen fixture and checks the
 * drawn pixels against frame rectangles. The party code gets its services from the kSeen table.
 * Its captureless lambdas return fixed answers or read the test's Seen through s_seen, and
 * GmNameLabel and GmAgentStatus services are swapped likewise. SetUp borrows missing property
 * slots from a full interactive context, registers strings and installs the services; TearDown
 * undoes each step, destroying frames while the services are still installed. Deliver packs raw
 * party messages for the client's receive handlers, which seed the party before a window is
 * created. Each test then settles layout and text, draws, and measures ink inside and outside
 * frames.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "UiTestNames.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "ExeTime.h"
#include "GameMsg.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "PartyMsgLocal.h"
#include "Prop.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <map>
#include <string>
#include <vector>

// The party window drawn on Wine's Direct3D over a seeded party client,
// saved as "PtOnScreen-<case>.png" to be looked at; the checks compare the
// drawn regions with the windows' frames.
namespace {

using namespace CtlTest;

// kStringFile is both the string file's id and the base TearDown moves s_fileId past.
constexpr uint32_t kStringFile = 7133, kStrings = 100300;

// Per-test answers read by the service lambdas; `heroes` is a flat array, record i starting at
// word 30·i.
struct Seen {
    uint32_t missionMap = 0, mapFlags = 0, observer = 0;
    std::vector<uint32_t> observed;
    std::vector<uint32_t> heroes;  // hero records, 30 words each
};
// The lambdas cannot capture, so they reach the test's Seen through this pointer, set in SetUp and
// nulled in TearDown.
Seen* s_seen = nullptr;

// Players 1 to 3 have names; 4 and above all read "Someone".
const wchar_t* PlayerName(uint32_t player) {
    static const wchar_t* kNames[] = {L"", L"Ada Stone", L"Bo Reed", L"Cy Vale"};
    return player < 4 ? kNames[player] : L"Someone";
}
// Player 1 maps to agent 11; the lambda in kSeen taking agents 11 to 19 maps them back to players
// 1 to 9.
uint32_t PlayerAgent(uint32_t player) { return player ? 10 + player : 0; }

// Positional aggregate: each lambda's place must match PtServices' member order.
const PtServices kSeen = {
    [] { return 5u; },
    [] { return 0u; },
    [] { return s_seen->mapFlags; },
    [] { return s_seen->missionMap; },
    [] { return s_seen->observer; },
    [] { return 1u; },
    [] { return int32_t(0); },
    [](uint32_t) { return 8u; },
    [](uint32_t) { return 0u; },
    [](uint32_t party) { return TextEncodeStringArgs(8, 7, party == 101 ? L"Red Team" : L"Blue Team", 0); },
    [](uint32_t agent) { return agent > 10 && agent < 20 ? agent - 10 : 0u; },
    [](uint32_t) { return 0u; },
    PlayerAgent,
    [] { return 11u; },
    [](uint32_t player) { return UiTestEncodedName(PlayerName(player)); },
    [](uint32_t agent) { return UiTestEncodedName(agent == 30 ? L"Koss" : L"Dunkoro"); },
    [](uint32_t) { return TextEncodeStringArgs(8, 7, L"W/Mo 20", 0); },
    [] { return 0u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) {},
    [](uint32_t) { return 0u; },
    [](uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t* cursor) -> const uint32_t* {
        // n counts whole records. With 60 words n = 2: cursor 0 yields &heroes[0] and becomes 1,
        // cursor 1 yields &heroes[30], cursor 2 yields null.
        const uint32_t n = uint32_t(s_seen->heroes.size() / 30);
        return *cursor < n ? &s_seen->heroes[30 * (*cursor)++] : nullptr;
    },
    [](uint32_t) { return 0u; },
    [] { return 7u; },
    [](uint32_t hero) { return 9100 + hero; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) { return 0u; },
    [](uint32_t) {},
    [] { return 0u; },
    [] { return 1u; },
    [](uint32_t party) { return party == 101 ? 1u : 2u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t, PtMapRow* out) {
        *out = {0, 0, 8, 8, 9001};
        // Every map row lookup succeeds with the same row.
        return true;
    },
    [](Array<uint32_t>* ids) {
        // Observed party ids come from seen.observed, in order.
        for (uint32_t id : s_seen->observed)
            ids->Add(id);
    },
    [](uint32_t id) { return id + 100; },
    [] {},
    [](uint32_t) -> const uint32_t* { return nullptr; },
};

// Player and agent names match kSeen's, so labels and rosters name everyone alike.
const GmNameLabelServices kNames = {
    [](uint32_t) -> uint32_t { return 219; },
    [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = 1, *secondary = 5; },
    [](uint32_t) -> uint32_t { return 20; },
    PlayerAgent,
    [](uint32_t player) { return UiTestEncodedName(PlayerName(player)); },
    [](uint32_t agent) { return UiTestEncodedName(agent == 30 ? L"Koss" : L"Dunkoro"); },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
};

template <size_t N>
void Deliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) {
    // The record is sized by the format; its first four bytes copy the format's first word, and
    // the values go, four bytes each, to the offsets of fields 1, 2, 3 in the order given.
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (uint32_t value : fields)
        memcpy(record.data() + GameMsgFieldOffset(format, n++), &value, 4);
    routine(record.data(), nullptr);
}

class PtOnScreen : public CtlScreen {
protected:
    // A full interactive context, the source of borrowed slots; destroyed in TearDown.
    PropContext* full = nullptr;
    // Slot indices copied into the thread's own context, nulled again in TearDown.
    std::vector<uint32_t> borrowed;
    Seen seen;

    void SetUp() override {
        CtlScreen::SetUp();
        full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        // The full context is made current only long enough to read its slots, then the own one is
        // restored.
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i) && i != kPropSlotText) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L""}, {4, L"%num1%"}, {8, L"%str1%"}, {1207, L"Party"},
                                    {1209, L"Kick"}, {1212, L"Leave"}, {1222, L"%str1% %str2%"},
                                    {31437, L"Enter Mission"}, {50539, L"Add Hero"}, {51862, L"Commanded"},
                                    {52068, L"Party %num1%/%num2%"}, {52266, L"Party Search"},
                                    {56559, L"Allies"}, {1234, L"More"}, {9101, L"Koss"}, {9102, L"Dunkoro"}},
                                   kStrings);
        // s_seen is set before the services go in, so any service call made from then on finds the
        // test's Seen.
        s_seen = &seen;
        PtSetServices(&kSeen);
        GmNameLabelSetServices(&kNames);
        // Real services with a few entries overridden: every agent is a character with a view, and
        // no agent is selected.
        GmAgentStatusServices d = GmAgentStatusRealServices();
        d.isCharacter = [](uint32_t) { return true; };
        d.hasView = [](uint32_t) { return true; };
        d.health = [](uint32_t, GmStatusBarRecord* out) { *out = {0.8f, 480, 0, 1.0f, 0}; };
        d.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.6f, 30, 0, 1.0f, 0}; };
        d.selected = [] { return 0u; };
        d.missionMap = [] { return s_seen->missionMap; };
        d.playerAgent = PlayerAgent;
        *GmAgentStatusGetServices() = d;
    }
    void TearDown() override {
        // Children are destroyed first, while the services are still installed.
        FrDestroyChildren(parent);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        GmNameLabelSetServices(nullptr);
        PtSetServices(nullptr);
        s_seen = nullptr;
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        // The full context is made current again for its destruction, then the own one is
        // restored.
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
    }
    // The own party of two players, each with a hero, and a hero left in
    // the pool of the local player.
    void TwoPlayersTwoHeroes() {
        Deliver(PyCliOnMsg1D7, PartyMsg::kS1D7, {9});
        for (uint32_t player : {1u, 2u})
            Deliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {9, player, 1});
        // Hero 30 for player 1 and hero 31 for player 2; the outpost test later finds 30 in player
        // 1's entry.
        Deliver(PyCliOnMsg1C7, PartyMsg::kS1C7, {9, 1, 30, 1, 0});
        Deliver(PyCliOnMsg1C7, PartyMsg::kS1C7, {9, 2, 31, 2, 0});
        Deliver(PyCliOnMsg1D8, PartyMsg::kS1D8, {9});
        Deliver(PyCliOnMsg1B7, PartyMsg::kS1B7, {9, 1});
        // Two 30-word pool records, handed out in order by the hero iterator in kSeen.
        seen.heroes.assign(60, 0);
        seen.heroes[0] = 1, seen.heroes[1] = 30, seen.heroes[2] = 20, seen.heroes[3] = 1;
        seen.heroes[30] = 3, seen.heroes[32] = 20, seen.heroes[33] = 4;
    }
    // Four rounds of a text cache tick followed by layout, so that texts the cache resolves on a
    // tick are laid out before drawing.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    // Size from the placement; the low corner is the point {0, 0} converted for the frame.
    static FrRect RectOf(HFrame frame) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    uint32_t InkIn(const FrRect& r) const {
        // Coordinates are clamped to the screen, so a rect reaching past an edge counts only its
        // visible part.
        const auto clamp = [](float v, uint32_t limit) { return uint32_t(std::max(0.0f, std::min(v, float(limit)))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight), 100);
    }
    uint32_t InkOutside(const FrRect& r) const {
        // Ink on the whole screen minus ink inside r; 0 means nothing drawn outside r.
        return Ink(0, 0, kScreenWidth, kScreenHeight, 100) - InkIn(r);
    }
};

// An outpost: the caption with the party's size, the roster with both
// players, their heroes and the add-hero list, the invite field and the
// formation's buttons.
TEST_F(PtOnScreen, OutpostWindow) {
    TwoPlayersTwoHeroes();
    HFrame window = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
    FrSetRect(window, {40, 200}, {320, 460});
    Settle();
    Draw("PtOnScreen-Outpost");
    HFrame formation = FrGetChild(window, kPtFrameFormation);
    ASSERT_TRUE(formation);
    HFrame invite = FrGetChild(formation, kPtFormInvite);
    // The roster is the content of the view under the invite panel, not a direct child.
    HFrame roster = CtlViewGetContent(FrGetChild(invite, kPtInviteRoster));
    ASSERT_TRUE(roster);
    HFrame players = FrGetChild(roster, kPtRosterPlayers);
    HFrame own = CtlFrameListGetItem(players, 1);
    ASSERT_TRUE(own);
    EXPECT_TRUE(FrGetChild(own, 30 + kPtPlayerHeroFirst));
    EXPECT_TRUE(FrGetChild(own, kPtPlayerHeroAdd));
    // The add-hero list's first child must be shown, since the pool still holds a hero.
    EXPECT_TRUE(FrIsShown(FrGetChild(FrGetChild(own, kPtPlayerHeroAdd), 0)));
    EXPECT_GT(InkIn(RectOf(own)), 50u) << "the own entry is drawn";
    EXPECT_GT(InkIn(RectOf(CtlFrameListGetItem(players, 2))), 50u) << "the second player is drawn";
    EXPECT_GT(InkIn(RectOf(FrGetChild(formation, kPtFormMain))), 20u) << "the mission button";
    EXPECT_EQ(0u, InkOutside(RectOf(window))) << "nothing outside the window";
}

// Observer mode: one button per observed party above the chosen party's
// roster, and the strip of rosters in its host's lower right corner.
TEST_F(PtOnScreen, ObserverWindowAndStrip) {
    seen.observer = 1;
    seen.missionMap = 1;
    // With seen.observed = {1, 2}, the panel's buttons are children 102 and 103, as the asserts
    // below show.
    seen.observed = {1, 2};
    HFrame window = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
    FrSetRect(window, {40, 300}, {300, 300});
    HFrame host = FrCreate(parent, 0, 88, PtObservedPartiesHostProc, 0, L"ObservedPartiesHud");
    FrSetRect(host, {560, 40}, {440, 220});
    FrBroadcast(kPyCliEventObservedParty.code, 0, 0);
    const uint32_t ids[2] = {1, 2};
    const ChCliObserverRanking ranking = {2, ids};
    FrBroadcast(kChCliEventObserverRanking, &ranking);
    Settle();
    Draw("PtOnScreen-Observer");
    HFrame panel = FrGetChild(window, kPtFrameObserver);
    ASSERT_TRUE(panel);
    HFrame sw = FrGetChild(panel, 0);
    ASSERT_TRUE(FrGetChild(sw, 102));
    ASSERT_TRUE(FrGetChild(sw, 103));
    // Each party's button in its team's tint: team 1 blue, team 2 red.
    auto middle = [&](HFrame f) {
        const FrRect r = RectOf(f);
        // The colour at the centre of the frame's rect.
        return At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
    };
    const uint32_t first = middle(FrGetChild(sw, 102)), second = middle(FrGetChild(sw, 103));
    EXPECT_GT(Blue(first), Red(first) + 40) << std::hex << first;
    EXPECT_GT(Red(second), Blue(second) + 40) << std::hex << second;
    HFrame strip = FrGetChild(host, 0);
    ASSERT_TRUE(strip);
    Vec2 position = {0, 0}, size = {0, 0};
    FrGetPlacementInfo(strip, &position, &size, nullptr, nullptr);
    // The host is 440 wide, so x plus width at 440 means the right edge; y 0 is the lower edge.
    EXPECT_FLOAT_EQ(440.0f, position.x + size.x) << "at the host's right edge";
    EXPECT_FLOAT_EQ(0.0f, position.y) << "at the host's lower edge";
    EXPECT_GT(InkIn(RectOf(strip)), 20u) << "the strip's rosters are drawn";
}

// A map without party forming: the fixed window of 150 by 50.
TEST_F(PtOnScreen, FixedWindow) {
    TwoPlayersTwoHeroes();
    seen.mapFlags = 0x80000;
    HFrame window = FrCreate(parent, 32, 89, PtFrameProc, 0, L"Party");
    // Only the position is set; the window chooses its own size.
    FrSetPosition(window, {60, 500});
    Settle();
    Draw("PtOnScreen-Fixed");
    const FrRect r = RectOf(window);
    EXPECT_FLOAT_EQ(150.0f, r.x1 - r.x0);
    EXPECT_GE(r.y1 - r.y0, 50.0f);
    // The allowed area extends 8 units past each side and 30 past y1.
    EXPECT_EQ(0u, InkOutside({r.x0 - 8, r.y0 - 8, r.x1 + 8, r.y1 + 30}));
}

}  // namespace
