/*
 * Tests the weapon bar in two ways. First, tables of cases check the pure grid and label helpers.
 * Then a fixture builds a live bar window with every weapon-set preference flag on. The window
 * tests drive it by notifying its parent from a slot, sending select and cycle messages, and
 * broadcasting the item client's confirm, refuse and item events. They read results back through
 * the get-state messages of the bar and its slots, and because highlights animate, those checks
 * draw several times first.
 */
#include "GmWeaponBar.h"
#include "UiOptionsTestSupport.h"
#include "FrBroadcast.h"
#include "ItCli.h"
#include "LogLines.h"
#include "PrApi.h"
#include "Prop.h"
#include "Str.h"

namespace {

// Slots overlap by a quarter, so n cells span one cell plus 0.75 of a cell for each further one:
// 52 + 3 × 39 = 169 across, and the square case fits two per side with a cell of 100 / 1.75 ≈
// 57.14.
TEST(GmWeaponBarGrid, ColumnsFollowTheShape) {
    static const struct {
        const char* name;
        float w, h;
        uint32_t columns, rows;
        float cell, width, height;
    } kCases[] = {
        {"wide: one row", 208, 52, 4, 1, 52, 169, 52},
        {"near 4 wide", 230, 60, 4, 1, 60, 195, 60},
        {"square: 2 by 2", 100, 100, 2, 2, 100 / 1.75f, 100, 100},
        {"tall: one column", 50, 200, 1, 4, 50, 50, 162.5f},
        {"no height", 100, 0, 4, 1, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GmWeaponGrid g;
        GmWeaponBarGrid(c.w, c.h, &g);
        EXPECT_EQ(c.columns, g.columns);
        EXPECT_EQ(c.rows, g.rows);
        EXPECT_FLOAT_EQ(c.cell, g.cell);
        EXPECT_FLOAT_EQ(c.width, g.width);
        EXPECT_FLOAT_EQ(c.height, g.height);
    }
    // Set 0 in the top-left cell, then along the row, a quarter overlapped.
    GmWeaponGrid g;
    GmWeaponBarGrid(100, 100, &g);
    const float s = g.cell;
    static const uint32_t kSets[] = {0, 1, 2, 3};
    // Y grows upward from the bar's bottom edge: the top row sits at 100 - s ≈ 42.86, the second
    // row three quarters of a cell lower.
    const float kX[] = {0, 0.75f * s, 0, 0.75f * s}, kY[] = {100 - s, 100 - s, 100 - 1.75f * s, 100 - 1.75f * s};
    for (uint32_t set : kSets) {
        SCOPED_TRACE(set);
        float x, y;
        GmWeaponBarSlotPosition(&g, 100, set, &x, &y);
        EXPECT_FLOAT_EQ(kX[set], x);
        EXPECT_FLOAT_EQ(kY[set], y);
    }
}

// Keys 49 to 57 and 96 to 104 both give cells 0 to 8, 48 and 95 give cell 9, and 32 gives cell 10;
// keys outside these ranges, such as 0, 44 or 117, fall to cell 24.
TEST(GmWeaponBarLabel, KeyIdsToAtlasCells) {
    static const struct {
        uint32_t key, cell;
    } kCases[] = {{49, 0},  {57, 8},  {48, 9},  {95, 9},  {96, 0},  {104, 8}, {32, 10},
                  {43, 21}, {44, 24}, {47, 24}, {105, 24}, {0, 24}, {117, 24}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.cell, GmWeaponLabelCell(c.key));
    }
}

struct GmWeaponBarWindow : UiOptionsFixture {
    HFrame bar = 0;
    uint32_t keyMap[kFrKeyMapCount] = {};
    void SetUp() override {
        UiOptionsFixture::SetUp();
        // The bar reads items through the context put in this prop slot; TearDown destroys that
        // context and clears the slot again.
        PropSet(kPropSlotItem, ItCliContextCreate());
        // The key map is global, so it is saved here and restored in TearDown, since some tests
        // rewrite it.
        FrGetKeyMap(kFrKeyMapCount, keyMap);
        for (uint32_t set = 0; set < kGmWeaponSets; ++set)
            PrSetFlag(kGmWeaponPrefFirst + set, 1);
        bar = FrCreate(0, 0, 113, GmWeaponBarProc, 0, L"WeaponBar");
        // 208 by 52 is the wide shape: one row of four 52-unit cells.
        FrSetRect(bar, {100, 100}, {208, 52});
    }
    void TearDown() override {
        if (FrIsValid(bar))
            FrDestroy(bar);
        FrSetKeyMap(kFrKeyMapCount, keyMap);
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        UiOptionsFixture::TearDown();
    }
    // Gives a null handle once a preference flag has removed that set's slot, which Active and the
    // tests rely on.
    HFrame Slot(uint32_t set) const { return FrGetChild(bar, kGmWeaponSlotBase + int32_t(set)); }
    GmWeaponBarState Bar() const {
        GmWeaponBarState s{};
        EXPECT_EQ(1u, FrSend(bar, kGmWeaponBarGetState, {}, &s));
        return s;
    }
    GmWeaponSlotState SlotState(uint32_t set) const {
        GmWeaponSlotState s{};
        EXPECT_TRUE(Slot(set));
        if (Slot(set))
            FrSend(Slot(set), kGmWeaponSlotGetState, {}, &s);
        return s;
    }
    std::vector<uint32_t> Active() const {
        std::vector<uint32_t> sets;
        for (uint32_t set = 0; set < kGmWeaponSets; ++set)
            if (Slot(set) && SlotState(set).active)
                sets.push_back(set);
        return sets;
    }
    static void Confirm(uint32_t set) {
        // The confirmed set index travels in the event's second word.
        uint32_t words[2] = {0, set};
        FrBroadcast(kItCliEventActiveWeaponSet.code, uintptr_t(words), 0);
    }
    // Twenty draws step the highlight animation to its resting values before they are read.
    void Settle() {
        for (int i = 0; i < 20; ++i)
            Draw(50);
    }
};

// A click lights the new slot at once and asks the server; further clicks
// wait for the answer, and a confirmation for another set only ends the
// wait.
TEST_F(GmWeaponBarWindow, SwitchWaitsForTheAnswer) {
    EXPECT_EQ(0u, Bar().current);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ(std::vector<uint32_t>{0}, Active());
    LogLines log;
    FrNotifyParent(Slot(3), kGmWeaponSlotNotifyPicked.code, 3, 0);
    EXPECT_EQ(3u, Bar().pending);
    EXPECT_EQ(std::vector<uint32_t>{3}, Active());
    EXPECT_EQ(1, log.Count(L"ChCliSelectWeaponSet"));  // no game connection here: refused, but asked
    FrNotifyParent(Slot(2), kGmWeaponSlotNotifyPicked.code, 2, 0);
    EXPECT_EQ(3u, Bar().pending);
    EXPECT_EQ(std::vector<uint32_t>{3}, Active());
    EXPECT_EQ(1, log.Count(L"ChCliSelectWeaponSet"));

    // Pending was 3, so this confirmation only clears the wait; current stays 0 rather than
    // becoming 1.
    Confirm(1);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ(0u, Bar().current);

    FrSend(bar, kGmWeaponBarSelect, 2u);
    Confirm(2);
    EXPECT_EQ(2u, Bar().current);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ(std::vector<uint32_t>{2}, Active());
    // A set index from the server above 3 ends the wait and matches no slot.
    FrSend(bar, kGmWeaponBarSelect, 1u);
    Confirm(7);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ(2u, Bar().current);
    // The items of a set above 3 match no slot.
    const std::vector<uint32_t> lit = Active();
    uint32_t items[2] = {0, 7};
    FrBroadcast(kItCliEventWeaponSet.code, uintptr_t(items), 0);
    EXPECT_EQ(lit, Active());
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
}

// A refused switch lights the current set again, and the highlights move
// there.
TEST_F(GmWeaponBarWindow, RefusalRestoresTheHighlight) {
    Settle();
    EXPECT_FLOAT_EQ(1.0f, SlotState(0).highlight);
    EXPECT_FLOAT_EQ(0.75f, SlotState(2).highlight);
    FrSend(bar, kGmWeaponBarSelect, 2u);
    Settle();
    EXPECT_FLOAT_EQ(0.75f, SlotState(0).highlight);
    EXPECT_FLOAT_EQ(1.0f, SlotState(2).highlight);
    // The refusal clears the pending switch and lights the current set 0 again without any
    // confirmation.
    FrBroadcast(kItCliEventWeaponSetRefused.code, 0, 0);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ(std::vector<uint32_t>{0}, Active());
    Settle();
    EXPECT_FLOAT_EQ(1.0f, SlotState(0).highlight);
    EXPECT_FLOAT_EQ(0.75f, SlotState(2).highlight);
}

// Preference flag 14 off removes Slot2 and cycling skips set 1; on again
// brings it back.
TEST_F(GmWeaponBarWindow, PreferenceFlagRemovesSlotAndCyclingSkipsIt) {
    ASSERT_EQ(Slot(1), FrFindChildByName(bar, StrHashNoCaseW(L"Slot2")));
    ASSERT_TRUE(Slot(1));
    PrSetFlag(14, 0);
    EXPECT_FALSE(Slot(1));
    // Cycling with 1 from set 0 skips the removed set 1 and asks for 2; cycling with 0 from set 2
    // goes the other way, back to 0 rather than on to 3.
    FrSend(bar, kGmWeaponBarCycle, 1u);
    EXPECT_EQ(2u, Bar().pending);
    Confirm(2);
    FrSend(bar, kGmWeaponBarCycle, 0u);
    EXPECT_EQ(0u, Bar().pending);
    Confirm(0);
    FrSend(bar, kGmWeaponBarSelect, 1u);  // disabled: nothing
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    PrSetFlag(14, 1);
    ASSERT_TRUE(Slot(1));
    EXPECT_EQ(std::vector<uint32_t>{0}, Active());
}

// A key id 95 bound to set 1's action shows label cell 9 on Slot2.
TEST_F(GmWeaponBarWindow, KeyLabelFollowsTheKeyMap) {
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    // Actions 129 to 132 are cleared from every key, so no set has a key: labelKey then reads
    // kFrKeyMapCount and the label falls to cell 24.
    for (uint32_t& action : map)
        if (action >= 129 && action <= 132)
            action = 0;
    FrSetKeyMap(kFrKeyMapCount, map);
    EXPECT_EQ(uint32_t(kFrKeyMapCount), SlotState(1).labelKey);
    EXPECT_EQ(24u, SlotState(1).labelCell);
    // Binding key 95 to action 130 gives set 1 its label, cell 9 as in the label table, while set
    // 0 stays unbound at cell 24.
    map[95] = 130;
    FrSetKeyMap(kFrKeyMapCount, map);
    EXPECT_EQ(95u, SlotState(1).labelKey);
    EXPECT_EQ(9u, SlotState(1).labelCell);
    EXPECT_EQ(24u, SlotState(0).labelCell);
}

// The slots sit in the grid of the bar's shape.
TEST_F(GmWeaponBarWindow, SlotsFillTheGrid) {
    FrLayoutAll();
    for (uint32_t set = 0; set < kGmWeaponSets; ++set) {
        SCOPED_TRACE(set);
        Vec2 position{}, size{};
        FrGetPlacementInfo(Slot(set), &position, &size, nullptr, nullptr);
        // Each slot starts three quarters of a 52-unit cell, that is 39, to the right of the
        // previous one.
        EXPECT_FLOAT_EQ(39.0f * float(set), position.x);
        EXPECT_FLOAT_EQ(0.0f, position.y);
        EXPECT_FLOAT_EQ(52.0f, size.x);
        EXPECT_FLOAT_EQ(1.0f, SlotState(set).scale);
    }
}

}  // namespace
