/*
 * Tests the minion roster and the strip of observed parties' rosters, both driven through
 * PtFixture's party client and its `world` of stub answers. PtMinions builds a roster under the
 * fixture's parent, then adds and removes minions and reads which lists hold them and where the
 * parts are placed. PtHud creates the strip's host, broadcasts the observed-party event and lays
 * it out. It then feeds observer rankings as broadcasts and reads back which rosters the strip
 * shows. Host must run before Rank, Shown or Strip, since they all read the host's first child.
 */
#include "PtTestSupport.h"
#include "UiCtlTip.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "PtWindow.h"
#include <vector>

// The minion roster and the observers' strip of rosters.
namespace {

using namespace PtTest;

class PtMinions : public PtFixture {
protected:
    HFrame Roster() {
        // Frame id 6 under the fixture's parent; `made` collects every created frame.
        HFrame roster = FrCreate(parent, 0, 6, PtMinionRosterProc, 0, nullptr);
        FrSetRect(roster, {100, 100}, {300, 400});
        // Layout runs here so that children already have placements when a test queries them.
        FrLayoutAll();
        made.push_back(roster);
        return roster;
    }
};

// A commanded minion shows here and in the party roster's commanded list;
// spirits have their own group, whose header follows them.
TEST_F(PtMinions, MinionsAndSpiritsInTheirGroups) {
    // Agent 70 is commanded; its flags put it in the minion list, 71's put it among the spirits,
    // and 72 with no flags shows in neither.
    world.commanded = {70};
    world.npcFlags = {{70, 0x100}, {71, 0x4000}, {72, 0}, {73, 0x4000}};
    Party(9, {{1, 1}});
    for (uint32_t agent : {70u, 71u, 72u})
        PyCliAddMinion(9, agent);
    HFrame minions = Roster();
    HFrame party = FrCreate(parent, 0, 7, PtRosterProc, 0, nullptr);
    made.push_back(party);
    EXPECT_TRUE(CtlFrameListGetItem(FrGetChild(minions, kPtMinionList), 70));
    EXPECT_TRUE(CtlFrameListGetItem(FrGetChild(party, kPtRosterCommanded), 70));
    EXPECT_TRUE(CtlFrameListGetItem(FrGetChild(minions, kPtMinionSpirits), 71));
    EXPECT_FALSE(CtlFrameListGetItem(FrGetChild(minions, kPtMinionList), 72));
    EXPECT_TRUE(FrIsShown(FrGetChild(minions, kPtMinionSpiritsHeader)));
    // 73 carries the spirits flag, so it joins before 71 leaves: the group never empties and its
    // header stays shown until 73 leaves too.
    PyCliAddMinion(9, 73);
    PyCliRemoveMinion(9, 71);
    EXPECT_TRUE(FrIsShown(FrGetChild(minions, kPtMinionSpiritsHeader)));
    PyCliRemoveMinion(9, 73);
    EXPECT_FALSE(FrIsShown(FrGetChild(minions, kPtMinionSpiritsHeader)));
    EXPECT_TRUE(FrIsShown(FrGetChild(minions, kPtMinionListHeader)));
    EXPECT_EQ(1u, FrSend(minions, kPtRosterTakeChanged));
}

// Every header and list sits 5 units above its running place; the measure
// leaves those out.
TEST_F(PtMinions, PlacesEachPartFiveUnitsUp) {
    world.npcFlags = {{70, 0x100}, {71, 0x4000}};
    Party(9, {{1, 1}});
    PyCliAddMinion(9, 70);
    PyCliAddMinion(9, 71);
    HFrame minions = Roster();
    // y starts at the roster's height of 400 and drops by each part's measured height; a part is
    // expected 5 above that, e.g. a header measuring 20 gives y = 380 and an expected position of
    // 385.
    float y = 400, total = 0;
    for (int32_t id : {kPtMinionListHeader, kPtMinionList, kPtMinionSpiritsHeader, kPtMinionSpirits}) {
        SCOPED_TRACE(id);
        HFrame part = FrGetChild(minions, id);
        Vec2 size = {0, 0}, position = {0, 0};
        FrMeasure(&size, part, {300, 400});
        FrGetPlacementInfo(part, &position, nullptr, nullptr, nullptr);
        y -= size.y;
        total += size.y;
        EXPECT_FLOAT_EQ(y + 5, position.y);
    }
    Vec2 measured = {0, 0};
    // The roster's own measure is the plain sum of the parts' heights, without the 5-unit offsets.
    FrMeasure(&measured, minions, {300, 400});
    EXPECT_FLOAT_EQ(total, measured.y);
}

// ---- the strip ----

class PtHud : public PtFixture {
protected:
    HFrame host = 0;
    HFrame Strip() const { return FrGetChild(host, 0); }
    void Host(Vec2 position, Vec2 size) {
        host = FrCreate(parent, 0, 88, PtObservedPartiesHostProc, 0, L"ObservedPartiesHud");
        made.push_back(host);
        FrSetRect(host, position, size);
        // The observed-party event comes before the first layout, so layout sees whatever the host
        // does in answer to it.
        FrBroadcast(kPyCliEventObservedParty.code, 0, 0);
        FrLayoutAll();
    }
    static void Rank(std::vector<uint32_t> ids) {
        // The record points into `ids`, which lives until Rank returns and so outlives the
        // broadcast.
        const ChCliObserverRanking record = {uint32_t(ids.size()), ids.data()};
        FrBroadcast(kChCliEventObserverRanking, &record);
        FrLayoutAll();
    }
    // Child ids less kPtHudRosterBase, in child order; in these tests ranked id 1 comes back as
    // 101.
    std::vector<int32_t> Shown() const {
        std::vector<int32_t> out;
        for (HFrame c = FrGetChildByOrder(Strip(), kFrFirstChild, 0); c;
             c = FrGetChildByOrder(Strip(), kFrNextChild, c))
            if (FrIsShown(c))
                out.push_back(FrGetChildId(c) - kPtHudRosterBase);
        return out;
    }
};

// The strip draws the faint framed border, whose insets are the plain
// panel's.
TEST_F(PtHud, TheStripStandsOnTheFaintFrameBorder) {
    Host({0, 0}, {700, 300});
    EXPECT_TRUE(FrHasHandler(Strip(), UiFrameBorderProc));
    EXPECT_FALSE(FrHasHandler(Strip(), UiCtlPanelProc));
    float insets[4] = {};
    FrGetInsets(insets, Strip());
    EXPECT_EQ((std::vector<float>{6, 4, 6, 4}), std::vector<float>(insets, insets + 4));
}

// 700 units hold four rosters of 175 each; the others wait.
TEST_F(PtHud, WideStripShowsAtMostFour) {
    Host({0, 0}, {700, 300});
    float insets[4];
    FrGetInsets(insets, Strip());
    // Widening the host by the left and right insets gives the strip exactly 700 inside, room for
    // four rosters of 175.
    FrSetRect(host, {0, 0}, {700 + insets[0] + insets[2], 300});
    // One ranking request is counted already after Host, before any Rank.
    EXPECT_EQ(1u, world.rankings);
    Rank({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(FrIsShown(Strip()));
    EXPECT_EQ((std::vector<int32_t>{101, 102, 103, 104}), Shown());
    Vec2 size = {0, 0}, position = {0, 0}, second = {0, 0};
    FrGetPlacementInfo(FrGetChild(Strip(), 101 + kPtHudRosterBase), &position, &size, nullptr, nullptr);
    FrGetPlacementInfo(FrGetChild(Strip(), 102 + kPtHudRosterBase), &second, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(175.0f, size.x);
    EXPECT_FLOAT_EQ(0.0f, position.x);
    // The first roster is at 0 and 175 wide, so the second at 179 leaves 4 between them.
    EXPECT_FLOAT_EQ(179.0f, second.x);
}

// Under the mouse the strip keeps what it shows; after the mouse left the
// next ranking applies. The same ranking again changes nothing.
TEST_F(PtHud, UpdatesWaitForTheMouseAndRepeatsChangeNothing) {
    Host({0, 0}, {700, 300});
    Rank({1, 2});
    EXPECT_EQ((std::vector<int32_t>{101, 102}), Shown());
    HFrame first = FrGetChild(Strip(), 101 + kPtHudRosterBase);
    // Hover change with the roster as wparam; the swapped call below reports the mouse leaving it.
    FrBroadcastFramework(kFrCodeHoverChanged, uintptr_t(first), 0);
    Rank({3});
    EXPECT_EQ((std::vector<int32_t>{101, 102}), Shown());
    FrBroadcastFramework(kFrCodeHoverChanged, 0, uintptr_t(first));
    Rank({1, 2});
    // A repeated ranking keeps the same frame handle, not only the same ids.
    EXPECT_EQ(first, FrGetChild(Strip(), 101 + kPtHudRosterBase));
    EXPECT_EQ((std::vector<int32_t>{101, 102}), Shown());
    Rank({2, 3});
    EXPECT_EQ((std::vector<int32_t>{102, 103}), Shown());
}

// A host in the lower right quarter keeps the strip in its lower right
// corner; in the upper left quarter in its upper left one.
TEST_F(PtHud, StripInTheHostsCornerNearestTheEdge) {
    Vec2 screen = {0, 0};
    // The parent's size serves as the screen size that the case fractions scale.
    FrGetPlacementInfo(parent, nullptr, &screen, nullptr, nullptr);
    static const struct {
        float x, y;
        bool right, lower;
    } kCases[] = {{0.7f, 0.1f, true, true}, {0.05f, 0.7f, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        Host({screen.x * c.x, screen.y * c.y}, {400, 200});
        Rank({1});
        float insets[4];
        FrGetInsets(insets, Strip());
        Vec2 position = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(Strip(), &position, &size, nullptr, nullptr);
        // One ranked roster makes the strip 280 wide plus its horizontal insets.
        EXPECT_FLOAT_EQ(280.0f + insets[0] + insets[2], size.x);
        // Right-hand: x = 400 − width; left-hand: 0. Lower: y = 0; upper: 200 − height.
        EXPECT_FLOAT_EQ(c.right ? 400.0f - size.x : 0.0f, position.x);
        EXPECT_FLOAT_EQ(c.lower ? 0.0f : 200.0f - size.y, position.y);
        FrDestroy(host);
    }
}

}  // namespace
