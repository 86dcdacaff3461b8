/*
 * Supplies the PvP tests with fixed item, upgrade and item-type tables, a preferences profile of
 * their own, and helpers that create a PvP item list and read back its rows. The ConstTableSwap
 * members are built with the fixture, so the tables are already in place when SetUp runs. SetUp
 * then starts the base test, the preferences, the inventory, the controlled agent (kOwn) and the
 * parent frame, in that order. TearDown undoes these in reverse order, and every list a test
 * creates is a child of that parent.
 */
#pragma once
#include "GmItemsTestSupport.h"
#include "AcctCliApi.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "GmItemHelpers.h"
#include "ItemName.h"
#include "Pvp.h"
#include "PvpItemCreate.h"
#include "PrTestSupport.h"
#include <vector>

// The PvP windows over the test's own PvP tables and item types: items of
// types 5 (page 0), 7 (page 4) and 16 (page 3), upgrades of the three kinds
// for type 5 and one that only type 12 takes. The character (agent 7) owns
// the player's inventory; agent 9 is a hero of none.
namespace PvpTest {

constexpr uint32_t kOwn = 7, kHero = 9;
constexpr uint32_t kAnyProfession = 11;

// Builds an enabled row (id 1) of the given item type. The kinds default to 1; row 6 of Items
// passes 0 for its "no kind in common" case.
inline ConstItem::CPvpItem Item(uint32_t type, uint32_t profession = kAnyProfession, uint32_t kinds = 1) {
    ConstItem::CPvpItem row{};
    row.id = 1;
    row.words[0] = type;
    row.profession = profession;
    row.moreWords[1] = kinds;
    return row;
}
// The upgrade's class goes in words[0], its kind in words[2], the left-out flag in words[3] and
// the key in moreWords[0].
inline ConstItem::CPvpUpgrade Upgrade(uint32_t itemClass, uint32_t kind, uint32_t key, uint32_t leftOut = 0,
                                      uint32_t profession = kAnyProfession) {
    ConstItem::CPvpUpgrade row{};
    row.id = 1;
    row.words[0] = itemClass;
    row.words[2] = kind;
    row.words[3] = leftOut;
    row.profession = profession;
    row.moreWords[0] = key;
    return row;
}

inline std::vector<ConstItem::CPvpItem> Items() {
    // Rows are looked up by position, so rows 9 to 11 stay value-initialized like row 0.
    std::vector<ConstItem::CPvpItem> rows(12);  // row 0 is nothing
    rows[1] = Item(5);
    rows[2] = Item(5, 3);   // another profession's
    rows[3] = Item(16);
    rows[4] = Item(7);
    rows[5] = Item(5);
    rows[6] = Item(5, kAnyProfession, 0);  // no kind in common
    rows[7] = Item(7);
    rows[8] = Item(5);
    rows[8].id = 0;  // disabled
    return rows;
}
inline std::vector<ConstItem::CPvpUpgrade> Upgrades() {
    std::vector<ConstItem::CPvpUpgrade> rows(12);
    rows[1] = Upgrade(5, kPvpUpgradeKindA, 30);
    rows[2] = Upgrade(37, kPvpUpgradeKindA, 10);   // a further class of type 5
    rows[3] = Upgrade(5, kPvpUpgradeKindA, 20);
    rows[4] = Upgrade(5, kPvpUpgradeKindA, 5, 1);  // left out
    rows[5] = Upgrade(5, kPvpUpgradeKindB, 1);
    rows[6] = Upgrade(12, kPvpUpgradeKindC, 1);    // type 12's only
    rows[7] = Upgrade(5, kPvpUpgradeKindA, 40, 0, 3);
    return rows;
}
inline std::vector<ItemTypeRow> Types() {
    // All 20 types start without a slot; only types 5, 7, 12 and 16 are given one.
    std::vector<ItemTypeRow> rows(20, ItemTypeRow{kItemSlotNone, 0, 0});
    rows[5].slot = 0;
    rows[7].slot = 2;
    rows[12].slot = 1;
    rows[16].slot = 4;
    return rows;
}

// The preferences that the dialogs' frames read (their close key), with
// their defaults, in a profile file of the test's own.
struct PrefsForDialogs {
    std::wstring path;
    GrBackEndDouble* graphics = nullptr;
    void Start() {
        graphics = new GrBackEndDouble;
        graphics->answer = PrTest::AnswerAdapter;
        PrResetForTest();
        PrSetServices(&PrTest::kServices);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The counter and the process id give each Start a new file, for example
        // PvpTestPrefs1234-2.ini. Repeated tests and concurrent processes therefore never share a
        // profile, and deleting the file first means PrInit reads only defaults.
        static uint32_t s_number = 0;
        path = std::wstring(temp) + L"PvpTestPrefs" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++s_number) + L".ini";
        DeleteFileW(path.c_str());
        PrSetLocalPath(path.c_str());
        PrInit();
    }
    void Stop() {
        // The preferences are reset while their services and path are still set; only after that
        // are the services and path cleared, the backend deleted and the file removed.
        PrResetForTest();
        PrSetServices(nullptr);
        PrSetLocalPath(nullptr);
        delete graphics;
        graphics = nullptr;
        DeleteFileW(path.c_str());
    }
};

}  // namespace PvpTest

struct PvpFixture : GmItemsTest {
    ConstTableSwap<ConstItem::CPvpItem> items{ConstItemPvpItemTable(), PvpTest::Items()};
    ConstTableSwap<ConstItem::CPvpUpgrade> upgrades{ConstItemPvpUpgradeTable(), PvpTest::Upgrades()};
    ConstTableSwap<ItemTypeRow> types{ItemTypeTable(), PvpTest::Types()};
    HFrame parent = 0;
    PvpTest::PrefsForDialogs prefs;

    void SetUp() override {
        GmItemsTest::SetUp();
        prefs.Start();
        OwnInventory();
        GmItemHelpersSetControlledAgent([] { return PvpTest::kOwn; });
        parent = MakeParent();
    }
    void TearDown() override {
        FrDestroy(parent);
        GmItemHelpersSetControlledAgent(nullptr);
        prefs.Stop();
        GmItemsTest::TearDown();
    }
    // The account call must report 1. On failure the ASSERT ends only Unlock, not the calling
    // test.
    static void Unlock(uint32_t upgrade) { ASSERT_EQ(1u, AcctCliRecvSetUpgrade(upgrade, 1, 0, nullptr)); }
    // Collects the indices of the rows flagged shown, while All keeps every row. Both stop at 64
    // even when the list reports more.
    static std::vector<uint32_t> Shown(HFrame list) {
        PvpListRow rows[64];
        const uint32_t n = PvpListGetRows(list, rows, 64);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n && i < 64; ++i)
            if (rows[i].shown)
                out.push_back(rows[i].index);
        return out;
    }
    static std::vector<uint32_t> All(HFrame list) {
        PvpListRow rows[64];
        const uint32_t n = PvpListGetRows(list, rows, 64);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n && i < 64; ++i)
            out.push_back(rows[i].index);
        return out;
    }
    // Gives 0 when no row carries the index.
    static HFrame RowOf(HFrame list, uint32_t index) {
        PvpListRow rows[64];
        const uint32_t n = PvpListGetRows(list, rows, 64);
        for (uint32_t i = 0; i < n && i < 64; ++i)
            if (rows[i].index == index)
                return rows[i].frame;
        return 0;
    }
    static int32_t Selection(HFrame list) {
        // -2 stays if the list writes no selection.
        int32_t index = -2;
        FrSend(list, kPvpListGetSelection, {}, &index);
        return index;
    }
    HFrame List(uint32_t agent, uint32_t mask, uint32_t mode) {
        const PvpListParam param = {agent, mask, mode};
        // The list is a child of the fixture's parent and is created with the agent, mask and mode
        // passed in, at a size of 300 by 400.
        HFrame list = FrCreate(parent, 0, 4, PvpItemListProc, uintptr_t(&param), nullptr);
        FrSetRect(list, {0, 0}, {300, 400});
        return list;
    }
};
