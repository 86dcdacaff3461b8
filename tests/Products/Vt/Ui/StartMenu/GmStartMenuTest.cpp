#include "CtlImage.h"
#include "FrCodes.h"
#include "GmStartMenuBase.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "Prop.h"
#include "GmStartMenuIcon.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrTip.h"
#include "PrApi.h"
#include "FrKey.h"
#include "GmViewLocal.h"
#include "MsCli.h"
#include "Prop.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include <algorithm>
#include <string>
#include <vector>

// The start menu's item rules over a map state of the test's own.
namespace {

using CtlTest::kLeft;
using CtlTest::kLeftBit;

struct MapState {
    uint32_t flag4, debug, type, flags, kindFive, missionMap, entry, scores, party;
};
MapState s_map;

const GmStartMenuServices kDouble = {
    [] { return s_map.flag4; },      [] { return s_map.debug; },   [] { return s_map.type; },
    [] { return s_map.flags; },      [] { return s_map.kindFive; }, [] { return s_map.missionMap; },
    [] { return s_map.entry; },      [] { return s_map.scores; },  [] { return s_map.party; },
};

class GmStartMenu : public UiTest::UiAllTexts {
protected:
    void SetUp() override {
        UiAllTexts::SetUp();
        s_map = {};
        GmStartMenuSetServices(&kDouble);
    }
    void TearDown() override {
        GmStartMenuSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    // The items that are shown, as a string of their numbers.
    static std::string Shown() {
        std::string out;
        for (uint32_t item = 0; item < kGmStartMenuItems; ++item)
            if (GmStartMenuIsItemShown(item))
                out += std::to_string(item) + " ";
        return out;
    }
    static std::u16string WordsOf(const uint16_t* text) {
        std::u16string out;
        for (; *text; ++text)
            out.push_back(char16_t(*text));
        return out;
    }
};

}  // namespace

// Outside instances the party search (14) shows, inside the party window
// (13); the observer items follow the map-entry flag.
TEST_F(GmStartMenu, ShownItemsFollowTheMap) {
    static const struct {
        uint32_t missionMap, entry;
        const char* shown;
    } kCases[] = {
        {0, 0, "0 1 2 3 4 5 6 7 8 9 10 12 14 15 16 "},
        {1, 0, "0 1 2 3 4 5 6 7 8 9 10 12 13 15 16 "},
        {0, 1, "0 1 2 3 4 5 6 7 8 9 11 12 14 15 16 "},
        {1, 1, "0 1 2 3 4 5 6 7 8 9 11 12 13 15 16 "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "instance " << c.missionMap << " entry " << c.entry);
        s_map.missionMap = c.missionMap;
        s_map.entry = c.entry;
        EXPECT_EQ(c.shown, Shown());
    }
}

// Each enable rule on its own, against an item that carries it.
TEST_F(GmStartMenu, EnableRules) {
    static const struct {
        const char* what;
        MapState map;
        uint32_t item, enabled;
    } kCases[] = {
        {"map type 4 disables the map", {0, 0, 4, 0, 0, 0, 0, 0, 0}, 9, 0},
        {"other map types leave it", {0, 0, 3, 0, 0, 0, 0, 0, 0}, 9, 1},
        {"map entry disables the deck", {0, 0, 0, 0, 0, 0, 1, 0, 0}, 2, 0},
        {"a kind-5 instance disables the inventory", {0, 0, 0, 0, 1, 1, 0, 0, 0}, 7, 0},
        {"kind 5 outside an instance leaves it", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 7, 1},
        {"observing only outside instances", {0, 0, 0, 0, 0, 1, 0, 0, 0}, 10, 0},
        {"map flag 0x80000 disables the search", {0, 0, 0, 0x80000, 0, 0, 0, 0, 0}, 14, 0},
        {"scores: none outside a flagged instance", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 0},
        {"scores: an entry enables", {0, 0, 0, 0, 0, 0, 0, 1, 0}, 16, 1},
        {"scores: a flagged instance enables", {0, 0, 0, 0x40000, 0, 1, 0, 0, 0}, 16, 1},
        {"scores: the flag outside an instance is not enough", {0, 0, 0, 0x40000, 0, 0, 0, 0, 0}, 16, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_map = c.map;
        EXPECT_EQ(c.enabled, GmStartMenuIsItemEnabled(c.item));
    }
}

TEST_F(GmStartMenu, PartySearchNeedsAnOwnParty) {
    EXPECT_EQ(0u, GmStartMenuIsItemUsable(14));
    s_map.party = 3;
    EXPECT_EQ(1u, GmStartMenuIsItemUsable(14));
    s_map.missionMap = 1;
    EXPECT_EQ(0u, GmStartMenuIsItemUsable(14)) << "hidden inside an instance";
    EXPECT_EQ(1u, GmStartMenuIsItemUsable(13));
    s_map.entry = 1;
    EXPECT_EQ(0u, GmStartMenuIsItemUsable(15)) << "shown but disabled";
}

TEST_F(GmStartMenu, ItemsByKeyAction) {
    static const struct {
        uint32_t action;
        std::vector<uint32_t> items;
    } kCases[] = {{194, {10, 11}}, {191, {13, 14}}, {184, {0}}, {189, {16}}, {999, {}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        std::vector<uint32_t> found;
        uint32_t count = 0;
        for (uint32_t item; (item = GmStartMenuFindItemByAction(c.action, &count)) != kGmStartMenuNone;)
            found.push_back(item);
        EXPECT_EQ(c.items, found);
        EXPECT_EQ(c.items.size(), count);
    }
}

TEST_F(GmStartMenu, KeyOfAnItemOrNone) {
    uint32_t map[kFrKeyMapCount] = {};
    for (uint32_t& action : map)
        action = 0;
    map[5] = 184;
    FrSetKeyMap(kFrKeyMapCount, map);
    uint32_t action = 0, key = 0;
    GmStartMenuGetItemKey(0, &action, &key);
    EXPECT_EQ(184u, action);
    EXPECT_EQ(5u, key);
    GmStartMenuGetItemKey(1, &action, &key);
    EXPECT_EQ(138u, action);
    EXPECT_EQ(kGmStartMenuNoKey, key);
    GmStartMenuGetItemKey(1, nullptr, nullptr);
}

TEST_F(GmStartMenu, DeckTextOnChapterFiveMaps) {
    EXPECT_EQ(WordsOf(TextEncodeString(35893)), WordsOf(GmStartMenuGetItemText(2)));
    s_map.kindFive = 1;
    EXPECT_EQ(WordsOf(TextEncodeString(78943)), WordsOf(GmStartMenuGetItemText(2)));
    EXPECT_EQ(WordsOf(TextEncodeString(843)), WordsOf(GmStartMenuGetItemText(0)));
}

using GmStartMenuDeathTest = UiFrameTest;

TEST_F(GmStartMenuDeathTest, ItemPastTheTable) { EXPECT_DEATH(GmStartMenuIsItemShown(17), "GmStartMenuBase"); }

// The game view offers a panel only when its item is usable here.
TEST_F(GmStartMenu, ViewOpensOnlyUsablePanels) {
    GmViewServices services = *GmViewGetServices();
    services.setCaption = [](HFrame, uint32_t) {};
    services.setShortcut = [](HFrame, uint32_t) {};
    services.inParty = [] { return 1u; };
    GmViewSetServices(&services);
    // The observer window (row 26) reads the map client's matches.
    MsCli::CContext* matches = MsCliContextCreate();
    PropSet(kPropSlotMission, matches);
    // The score chart reads the character client's score history.
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    HFrame view = FrCreate(parent, 0, 6, FrDefProc, 0, nullptr);
    static const struct {
        uint32_t panel, row, missionMap, scores;
        bool opens;
    } kCases[] = {
        {16, 41, 0, 0, false},  // the score chart without scores
        {16, 41, 0, 1, true},
        {10, 26, 1, 0, false},  // observing inside an instance
        {10, 26, 0, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << " instance " << c.missionMap);
        s_map.missionMap = c.missionMap;
        s_map.scores = c.scores;
        GmViewOpenPanel(view, c.panel);
        HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + c.row));
        EXPECT_EQ(c.opens, window != 0);
        if (window)
            FrDestroy(window);
    }
    FrDestroy(view);
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(matches);
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
    GmViewSetServices(nullptr);
}

// Outside a flagged instance the score chart is there to choose once the
// character client's score history holds a row: the real map and
// character clients, not the doubles.
TEST_F(GmStartMenu, TheScoreChartOnceTheScoreHistoryHoldsARow) {
    GmStartMenuSetServices(nullptr);
    MsCli::CContext* map = MsCliContextCreate();
    PropSet(kPropSlotMission, map);
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    constexpr uint32_t kScoreChart = 16;
    EXPECT_EQ(0u, GmStartMenuIsItemEnabled(kScoreChart));
    const uint32_t sample[3] = {5, 6, 7};
    ASSERT_TRUE(ScoreSamplesReset(1, 0b10, 3, sample));  // team 1, one sample
    EXPECT_EQ(1u, GmStartMenuIsItemEnabled(kScoreChart));
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
    // Without a character client there is no history to plot.
    EXPECT_EQ(0u, GmStartMenuIsItemEnabled(kScoreChart));
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(map);
}

// The item icons and their shortcuts under a parent of 1000 x 800.
namespace {

class GmStartMenuIcons : public GmStartMenu {
protected:
    HFrame host = 0;
    void SetUp() override {
        GmStartMenu::SetUp();
        host = FrCreate(parent, 0, 5, FrDefProc, 0, nullptr);
        FrSetRect(host, {0, 0}, {1000, 800});
        FrLayoutAll();
    }
    void TearDown() override {
        FrDestroy(host);
        GmStartMenu::TearDown();
    }
    static PrWindowPlacement Saved(uint32_t item) {
        PrWindowPlacement p{};
        PrGetWindowPlacement(GmStartMenuGetItem(item)->placement, &p);
        return p;
    }
};

}  // namespace

// Each axis anchors to its nearer edge, unless the centre is nearer still;
// a tie with the centre goes to the edge.
TEST_F(GmStartMenuIcons, AnchorsByTheNearestEdge) {
    static const struct {
        float x, y;
        uint32_t anchors;
    } kCases[] = {
        {244, 20, kFrAnchorLeft | kFrAnchorBottom},  // halfway between the left edge and the centre
        {245, 20, kFrAnchorBottom},                  // nearer the centre: centred
        {876, 20, kFrAnchorRight | kFrAnchorBottom},
        {10, 194, kFrAnchorLeft | kFrAnchorBottom},  // halfway between the bottom and the centre
        {10, 195, kFrAnchorLeft},
        {10, 700, kFrAnchorLeft | kFrAnchorTop},
        {488, 388, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(c.anchors, GmStartMenuIconAnchors({c.x, c.y}, {24, 24}, {1000, 800}));
    }
}

// A moved shortcut keeps its place: made again from the saved placement it
// stands where it was.
TEST_F(GmStartMenuIcons, MovedShortcutIsSavedAndComesBack) {
    HFrame icon = GmStartMenuIconMove(4, host, 118, {900, 30});
    FrLayoutAll();
    Vec2 at{}, size{};
    FrGetPlacementInfo(icon, &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(900.0f, at.x);
    EXPECT_FLOAT_EQ(30.0f, at.y);
    EXPECT_FLOAT_EQ(24.0f, size.x);
    const PrWindowPlacement saved = Saved(4);
    EXPECT_EQ(0x1u | 0x10u | 0x20u, saved.flags) << "saved, right and bottom";
    EXPECT_EQ(1u, GmStartMenuHasIcon(4));
    FrDestroy(icon);
    icon = GmStartMenuIconCreate(4, host, 118);
    FrLayoutAll();
    Vec2 again{};
    FrGetPlacementInfo(icon, &again, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(900.0f, again.x);
    EXPECT_FLOAT_EQ(30.0f, again.y);
}

// Removed, a shortcut is saved as flags 3 and zeros, and does not return.
TEST_F(GmStartMenuIcons, RemovedShortcutStaysAway) {
    GmStartMenuIconMove(7, host, 121, {100, 100});
    GmStartMenuIconRemove(7, host, 121);
    EXPECT_FALSE(FrGetChild(host, 121));
    const PrWindowPlacement saved = Saved(7);
    EXPECT_EQ(3u, saved.flags);
    EXPECT_EQ(0.0f, saved.left);
    EXPECT_EQ(0.0f, saved.bottom);
    EXPECT_EQ(0.0f, saved.right);
    EXPECT_EQ(0.0f, saved.top);
    EXPECT_EQ(0u, GmStartMenuHasIcon(7));
}

// A list icon shows the hand cursor and has no tooltip of its own; a
// shortcut has a tooltip and keeps the ordinary cursor.
TEST_F(GmStartMenuIcons, ListIconsHaveTheHandShortcutsATip) {
    HFrame inList = FrCreate(host, kGmStartMenuIconInList, 0, GmStartMenuIconProc, 3, nullptr);
    FrSetRect(inList, {100, 100}, {24, 24});
    HFrame shortcut = GmStartMenuIconMake(3, host, 117);
    FrSetRect(shortcut, {300, 100}, {24, 24});
    FrLayoutAll();
    EXPECT_FALSE(FrHasTip(inList));
    EXPECT_TRUE(FrHasTip(shortcut));
    Move({112, 80 + 112});
    const FrCursorImage* hand = FrGetRecord(inList)->cursor.image;
    ASSERT_TRUE(hand);
    EXPECT_EQ(7u, hand->hotX);
    EXPECT_EQ(14u, hand->hotY);
    Move({312, 80 + 112});
    EXPECT_FALSE(FrGetRecord(shortcut)->cursor.image);
    FrDestroy(inList);
}

// The drag image under the cursor: the item's first image of the shared
// list, 24 units square.
void ExpectDragImage(uint32_t item) {
    HFrame cursor = FrGetChild(0, -2);
    ASSERT_TRUE(cursor);
    uint32_t index = ~0u;
    FrSend(cursor, kCtlImageListGetIndex, {}, &index);
    EXPECT_EQ(4 * GmStartMenuGetItem(item)->icon, index);
    FrLayoutAll();
    Vec2 size = {};
    FrGetPlacementInfo(cursor, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(24, size.x);
    EXPECT_FLOAT_EQ(24, size.y);
}

// A shortcut's drag (kind 10) starts only once the pointer is 8 units away.
TEST_F(GmStartMenuIcons, ShortcutDragStartsAfterEightUnits) {
    HFrame icon = GmStartMenuIconMove(5, host, 119, {400, 300});
    FrLayoutAll();
    const Vec2 at = {412, 80 + 312};  // the parent stands at y 80 of the screen
    Move(at);
    Down(kLeft, at, kLeftBit);
    Move({at.x + 7, at.y}, kLeftBit);
    EXPECT_FALSE(FrIsDragging()) << "7 units";
    Move({at.x + 9, at.y}, kLeftBit);
    EXPECT_TRUE(FrIsDragging()) << "9 units";
    ExpectDragImage(5);
    FrDragCancel();
    Up(kLeft, {at.x + 9, at.y}, 0);
    EXPECT_TRUE(FrIsValid(icon));
    EXPECT_FALSE(FrGetChild(0, -2)) << "the drag image goes with the drag";
}

TEST_F(GmStartMenuIcons, LastIconClosesTheImageList) {
    EXPECT_EQ(0u, GmStartMenuIconListExists());
    HFrame a = GmStartMenuIconMake(1, host, 115);
    HFrame b = GmStartMenuIconMake(2, host, 116);
    EXPECT_EQ(1u, GmStartMenuIconListExists());
    FrDestroy(a);
    EXPECT_EQ(1u, GmStartMenuIconListExists());
    FrDestroy(b);
    EXPECT_EQ(0u, GmStartMenuIconListExists());
    GmStartMenuIconMake(1, host, 115);
    EXPECT_EQ(1u, GmStartMenuIconListExists()) << "made again";
}

TEST_F(GmStartMenuDeathTest, IconOfAnItemPastTheTable) {
    EXPECT_DEATH(GmStartMenuIconMake(17, 0, 131), "GmStartMenuIcon");
}

namespace {
uintptr_t NotifyingView(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code)
        GmViewOnChildNotify(m->frame, FrWParam(kFrCodeChildNotify, w));
    return FrDefProc(m, w, l);
}
}  // namespace

// The game view makes, moves and removes shortcuts on the start button's
// and the shortcuts' notifications.
TEST_F(GmStartMenuIcons, ViewFollowsTheShortcutFlow) {
    GmViewServices services = *GmViewGetServices();
    services.setCaption = [](HFrame, uint32_t) {};
    services.setShortcut = [](HFrame, uint32_t) {};
    GmViewSetServices(&services);
    HFrame view = FrCreate(host, 0, 6, NotifyingView, 0, nullptr);
    FrSetRect(view, {0, 0}, {1000, 800});
    HFrame bar = FrCreate(view, 0, int32_t(kGmViewChildStartMenu), FrDefProc, 0, nullptr);
    FrLayoutAll();
    const GmStartMenuDrop drop = {5, {30, 700}};
    FrNotify(bar, kGmStartMenuNotifyDropped, &drop);
    HFrame icon = FrGetChild(view, int32_t(kGmViewChildPanelFirst + 5));
    ASSERT_TRUE(icon);
    EXPECT_EQ(0x1u | 0x4u | 0x8u, Saved(5).flags) << "saved, left and top";
    const Vec2 moved = {600, 20};
    FrNotify(icon, kGmStartMenuIconNotifyMoved, &moved);
    icon = FrGetChild(view, int32_t(kGmViewChildPanelFirst + 5));
    ASSERT_TRUE(icon);
    EXPECT_EQ(0x1u | 0x20u, Saved(5).flags) << "saved, bottom, centred across";
    FrNotify(icon, kGmStartMenuIconNotifyRemove);
    EXPECT_FALSE(FrGetChild(view, int32_t(kGmViewChildPanelFirst + 5)));
    EXPECT_EQ(3u, Saved(5).flags);
    FrDestroy(view);
    GmViewSetServices(nullptr);
}

#include "GmStartMenu.h"

namespace {

// The start button in the lower-left corner of the fixture's parent, which
// hears its notifications.
class GmStartMenuButton : public GmStartMenuIcons {
protected:
    HFrame button = 0;
    void SetUp() override {
        GmStartMenuIcons::SetUp();
        button = FrCreate(parent, 0, kGmViewChildStartMenu, GmStartMenuButtonProc, 0, nullptr);
        FrSetRect(button, {20, 10}, {84, 21});
        FrLayoutAll();
    }
    HFrame Popup() const { return FrGetChild(button, kGmStartMenuPopup); }
    // The screen point of a point of the parent (it stands at y 80).
    static Vec2 Screen(Vec2 p) { return {p.x, 80 + p.y}; }
    // The screen point in the middle of an entry of the list.
    Vec2 EntryMiddle(uint32_t item) const {
        Vec2 low{}, size{};
        HFrame entry = FrGetChild(Popup(), int32_t(item));
        FrScreenToFrame(&low, entry, {0, 0}, 0);
        FrGetPlacementInfo(entry, nullptr, &size, nullptr, nullptr);
        return {low.x + size.x / 2, low.y + size.y / 2};
    }
    // The list's children from the bottom up, as ids.
    std::vector<int32_t> Stack() const {
        std::vector<std::pair<float, int32_t>> rows;
        for (HFrame c = FrGetChildByOrder(Popup(), kFrFirstChild, 0); c; c = FrGetChildByOrder(Popup(), kFrNextChild, c)) {
            Vec2 at{};
            FrGetPlacementInfo(c, &at, nullptr, nullptr, nullptr);
            rows.push_back({at.y, FrGetChildId(c)});
        }
        std::sort(rows.begin(), rows.end());
        std::vector<int32_t> ids;
        for (const auto& r : rows)
            ids.push_back(r.second);
        return ids;
    }
    std::vector<uintptr_t> Chosen() const {
        std::vector<uintptr_t> items;
        for (const CtlTest::Note& n : notes)
            if (n.frame == button && n.code == kGmStartMenuNotifyChosen.code)
                items.push_back(n.wparam);
        return items;
    }
};

}  // namespace

// The list holds the shown items in its order from the bottom up, with the
// three dividers; outside instances the party search (14) shows and the
// mission panel (13) does not, and the reverse inside; the observer
// dialog (11) only while entering a map.
TEST_F(GmStartMenuButton, ThePopupStacksTheShownItemsFromTheBottomUp) {
    s_map.party = 1;
    GmStartMenuToggleFrame(button);
    ASSERT_TRUE(Popup());
    FrLayoutAll();
    EXPECT_EQ((std::vector<int32_t>{3, 12, 6, 17, 16, 14, 5, 4, 18, 10, 9, 8, 19, 15, 2, 0, 7, 1}), Stack());
    GmStartMenuToggleFrame(button);
    EXPECT_FALSE(Popup());
    s_map.missionMap = 1;
    GmStartMenuToggleFrame(button);
    FrLayoutAll();
    EXPECT_TRUE(FrGetChild(Popup(), 13));
    EXPECT_FALSE(FrGetChild(Popup(), 14));
}

// The list is as wide as its widest entry (at least 180 units), whatever
// room its parent offers: the dividers take no width of their own, and the
// list's layout stretches them across it.
TEST_F(GmStartMenuButton, ThePopupIsAsWideAsItsWidestEntry) {
    GmStartMenuToggleFrame(button);
    ASSERT_TRUE(Popup());
    FrLayoutAll();
    float widest = 180;
    for (HFrame c = FrGetChildByOrder(Popup(), kFrFirstChild, 0); c; c = FrGetChildByOrder(Popup(), kFrNextChild, c)) {
        if (FrGetChildId(c) >= 17)
            continue;
        Vec2 size{};
        FrMeasure(&size, c, {1e6f, 1e6f});
        widest = std::max(widest, size.x);
    }
    Vec2 size{};
    FrGetPlacementInfo(Popup(), nullptr, &size, nullptr, nullptr);
    float insets[4] = {};
    FrGetInsets(insets, Popup());
    EXPECT_FLOAT_EQ(widest + insets[0] + insets[2], size.x);
    for (int32_t divider : {17, 18, 19}) {
        SCOPED_TRACE(divider);
        Vec2 line{};
        FrGetPlacementInfo(FrGetChild(Popup(), divider), nullptr, &line, nullptr, nullptr);
        EXPECT_FLOAT_EQ(widest, line.x);
    }
}

// Pressing the button and releasing over an entry chooses it; a press and
// release without moving leaves the list open; a disabled item is ignored.
TEST_F(GmStartMenuButton, PressDragAndReleaseChoosesTheEntry) {
    const Vec2 press = Screen({60, 20});
    Move(press);
    Down(kLeft, press, kLeftBit);
    Up(kLeft, {press.x + 2, press.y}, 0);
    ASSERT_TRUE(Popup()) << "released within 4 units: the list stays";
    EXPECT_TRUE(Chosen().empty());
    GmStartMenuToggleFrame(button);

    Move(press);
    Down(kLeft, press, kLeftBit);
    ASSERT_TRUE(Popup());
    FrLayoutAll();
    const Vec2 over = EntryMiddle(4);  // Friends
    Move(over, kLeftBit);
    Up(kLeft, over, 0);
    EXPECT_EQ((std::vector<uintptr_t>{4}), Chosen());
    EXPECT_FALSE(Popup()) << "a chosen entry closes the list";

    s_map.type = 4;  // the map window (9) is disabled on guild halls
    GmStartMenuToggleFrame(button);
    FrLayoutAll();
    Click(EntryMiddle(9));
    EXPECT_EQ((std::vector<uintptr_t>{4}), Chosen());
    EXPECT_TRUE(Popup()) << "a disabled entry leaves the list open";
}

// An entry pulled 4 units out of the list drags its item (kind 9) with its
// icon's image under the cursor.
TEST_F(GmStartMenuButton, AnEntryDragsItsItemWithItsIcon) {
    const Vec2 press = Screen({60, 20});
    Move(press);
    Down(kLeft, press, kLeftBit);
    Up(kLeft, press, 0);
    ASSERT_TRUE(Popup());
    FrLayoutAll();
    const Vec2 at = EntryMiddle(4);
    Move(at);
    Down(kLeft, at, kLeftBit);
    Move({at.x + 5, at.y}, kLeftBit);
    ASSERT_TRUE(FrIsDragging());
    ExpectDragImage(4);
    FrDragCancel();
    Up(kLeft, {at.x + 5, at.y}, 0);
    EXPECT_FALSE(FrGetChild(0, -2));
}

// A click on an entry of the open list chooses its item and closes the
// list: the lit frame behind the entry's parts leaves the click to it.
TEST_F(GmStartMenuButton, ClickOnAnEntryChoosesIt) {
    GmStartMenuToggleFrame(button);
    ASSERT_TRUE(Popup());
    FrLayoutAll();
    Click(EntryMiddle(3));
    EXPECT_EQ((std::vector<uintptr_t>{3}), Chosen());
    EXPECT_FALSE(Popup());
}

// Downward from a button in the upper half, upward otherwise; right-aligned
// on the right half, 15 units over the button.
TEST(GmStartMenuRules, PopupPlaceByTheButtonsQuarter) {
    static const struct {
        Vec2 at, expected;
    } kCases[] = {
        {{20, 10}, {0, 21 - 15}},             // lower left: upward, left-aligned
        {{900, 10}, {84 - 200, 21 - 15}},     // lower right: right-aligned
        {{20, 700}, {0, 15 - 300}},           // upper left: downward
        {{900, 700}, {84 - 200, 15 - 300}},
    };
    for (const auto& c : kCases) {
        const Vec2 place = GmStartMenuPopupPlace(c.at, {84, 21}, {1000, 800}, {200, 300});
        EXPECT_FLOAT_EQ(c.expected.x, place.x);
        EXPECT_FLOAT_EQ(c.expected.y, place.y);
    }
}

// An item without a bound key has no shortcut text and keeps 30 units for
// it; a bound key's name shows in the entry.
TEST_F(GmStartMenuButton, EntryKeepsRoomForAShortcut) {
    uint32_t keyMap[kFrKeyMapCount] = {};
    FrGetKeyMap(kFrKeyMapCount, keyMap);
    std::vector<uint32_t> none(keyMap, keyMap + kFrKeyMapCount);
    for (uint32_t& action : none)
        if (action == GmStartMenuGetItem(4)->keyAction)
            action = 0;
    FrSetKeyMap(kFrKeyMapCount, none.data());
    HFrame entry = FrCreate(parent, 0x300, 4, GmStartMenuEntryProc, 4, nullptr);
    EXPECT_EQ(0u, FrGetChild(entry, 3));
    Vec2 size{}, text{};
    FrMeasure(&size, entry, {1000, 100});
    FrMeasure(&text, FrGetChild(entry, 2), {1e6f, 24});
    EXPECT_FLOAT_EQ(24 + text.x + 4 + 30, size.x);
    EXPECT_FLOAT_EQ(24, size.y);
    FrDestroy(entry);
    std::vector<uint32_t> bound = none;
    bound['F'] = GmStartMenuGetItem(4)->keyAction;
    FrSetKeyMap(kFrKeyMapCount, bound.data());
    entry = FrCreate(parent, 0x300, 4, GmStartMenuEntryProc, 4, nullptr);
    EXPECT_NE(0u, FrGetChild(entry, 3));
    FrDestroy(entry);
    FrSetKeyMap(kFrKeyMapCount, keyMap);
}

namespace {

// The button's caption is a word of the test's own, so that it has glyphs.
class GmStartMenuCaption : public GmStartMenuButton {
protected:
    void SetUp() override {
        texts[842] = L"Menu";
        GmStartMenuButton::SetUp();
    }
    // The glyphs' extent across the button, {left, right}.
    std::pair<float, float> CaptionExtent() {
        FrClearContent(button);
        Paint();
        const Array<HHandle>& text = Layer(button, 6);
        EXPECT_LT(0u, text.Count());
        float left = 1e30f, right = -1e30f;
        for (HHandle glyphs : text) {
            const FrRect g = CtlTest::Bounds(CtlTest::Corners(glyphs), false);
            left = std::min(left, g.x0), right = std::max(right, g.x1);
        }
        return {left, right};
    }
};

}  // namespace

// On the left half of the screen the caption keeps 22 units clear of the
// button's left side, where the picture's emblem is, and 9 of its right;
// on the right half the picture is mirrored and so are the margins.
TEST_F(GmStartMenuCaption, TheCaptionKeepsClearOfThePicturesSide) {
    const auto left = CaptionExtent();
    EXPECT_GE(left.first, 22 - 0.5f);
    EXPECT_LE(left.second, 84 - 9 + 0.5f);
    FrSetRect(button, {1100, 10}, {84, 21});
    FrLayoutAll();
    const auto right = CaptionExtent();
    EXPECT_GE(right.first, 9 - 0.5f);
    EXPECT_LE(right.second, 84 - 22 + 0.5f);
    // The two margins differ by 13 units: the caption moved by that much.
    EXPECT_NEAR(13, left.first - right.first, 1);
}
