/*
 * Tests the district selector and the district drop against a global World that answers every
 * service the controls call and records counts requests and travel events. SetUp fills the text
 * cache with empty strings, resets w and s_told, installs kDoubles and hooks Parent onto the
 * parent frame, so notifications reach s_told. Open makes a fresh selector and initialises it from
 * a record. PlayerOpens and PlayerChooses first send the list message and then the notification,
 * in the order a player's action produces them. UiDistrictDrop reuses this setup, and its Make
 * creates the drop as child 5, the only id whose chosen notification Parent keeps.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "DlgMsg.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "LogLines.h"
#include "UiCtlDialog.h"
#include "UiCtlLook.h"
#include "UiDistrict.h"
#include "UiDistrictLocal.h"
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

// The account, where the player is and the district counts, as the
// selector asks for them.
struct Counts {
    // Returned by the counts-state service; a map and territory with no entry in counts reads as
    // 0.
    uint32_t state = 0;
    // Districts per language; the per-language service uses at(), so asking for a key with no
    // entry throws std::out_of_range, and the language must be below 11.
    uint32_t perLanguage[11] = {};
};
struct World {
    int32_t account = 0;
    int32_t current = 0;
    // Keyed by {map, territory}, the same pair the services and UiDistrictCountsEvent use.
    std::map<std::pair<int32_t, int32_t>, Counts> counts;
    // Each counts request in call order, so a test can check that a second opening asks nothing
    // new.
    std::vector<std::pair<int32_t, int32_t>> requests;
    // Answered for preference numbers 6 and 5 respectively; every other number reads as 0.
    uint32_t prefTerritory = 0, prefLanguage = 0;
    uint32_t uiLanguage = 0;
    uint32_t mapType = 0;
    // Fields in order map, territory, language, district, as the travel record is copied below;
    // these three are answered by the player services.
    UiDistrictRecord player = {877, 0, 0, -1};
    std::vector<UiDistrictRecord> travels;
};
// Global so the captureless lambdas in kDoubles can reach it; SetUp assigns a fresh World before
// each test.
World w;

// Aggregate initialisation, so the lambdas must stay in the declaration order of
// UiDistrictServices' members.
const UiDistrictServices kDoubles = {
    [] { return w.account; },
    [] { return w.current; },
    [](int32_t map, int32_t territory) -> uint32_t {
        auto found = w.counts.find({map, territory});
        return found == w.counts.end() ? 0 : found->second.state;
    },
    [](int32_t map, int32_t territory, uint32_t language) -> uint32_t {
        return w.counts.at({map, territory}).perLanguage[language];
    },
    [](int32_t map, int32_t territory) { w.requests.push_back({map, territory}); },
    [](uint32_t number) -> uint32_t { return number == 6 ? w.prefTerritory : number == 5 ? w.prefLanguage : 0; },
    [] { return w.uiLanguage; },
    [](uint32_t) { return w.mapType; },
    [] { return w.player.map; },
    [] { return w.player.language; },
    [] { return w.player.district; },
    [](uint32_t code, uintptr_t wp, uintptr_t) {
        // Only travel events are recorded; every other event code is dropped.
        if (code == kUiEvtTravelDistrict.code) {
            const UiDistrictTravel* t = FrWParam(kUiEvtTravelDistrict, wp);
            w.travels.push_back({t->map, t->territory, t->language, t->district});
        }
    },
};

// What the selector told its parent: {code, record}.
struct Told {
    uint32_t code;
    UiDistrictRecord record;
};
// Cleared in SetUp and read by tests after the actions that should notify.
std::vector<Told> s_told;
uintptr_t Parent(const FrMessage* m, uintptr_t wp, uintptr_t lp) {
    if (m->code == kFrCodeChildNotify.code) {
        auto* n = reinterpret_cast<const FrNotifyRecord*>(wp);
        // Codes 70 to 72 come from the selector (Ok, Cancel, language change); the drop's chosen
        // code is kept only from child id 5, the id Make gives the drop.
        if ((n->code >= 70 && n->code <= 72) || (n->code == kUiDistrictDropNotifyChosen.code && n->childId == 5))
            s_told.push_back({n->code, n->wparam ? *reinterpret_cast<const UiDistrictRecord*>(n->wparam)
                                                 : UiDistrictRecord{0, 0, 0, -9}});
    }
    // Every message still goes to the default handler, so the parent behaves normally.
    return FrDefProc(m, wp, lp);
}

class UiDistrict : public CtlControls, protected TestStrings {
protected:
    HFrame selector = 0;

    void SetUp() override {
        CtlControls::SetUp();
        // The test strings with files enough to reach the district texts,
        // none there but the first.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        // File slot 0 gets kFileId and all 1099 others kFileId + 1, which together cover the ids
        // of the district texts.
        s_fileId = kFileId;
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        // Static, so the name pointers handed to TextCacheSetFiles stay valid after SetUp returns.
        static wchar_t names[1100][4];
        static const wchar_t* files[1100];
        for (uint32_t i = 0; i < 1100; ++i) {
            FileIdToName(i ? kFileId + 1 : kFileId, names[i]);
            files[i] = names[i];
        }
        TextCacheSetFiles(0, 1100, files);
        StringFileWriter writer;
        // One empty string per id, so every text lookup finds an entry.
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Empty();
        s_file = {writer.Bytes(), true};
        TextCacheTick(32);
        w = World();
        s_told.clear();
        *UiDistrictGetServices() = kDoubles;
        FrAddHandler(parent, Parent, 0);
    }
    void TearDown() override {
        *UiDistrictGetServices() = UiDistrictRealServices();
        Stop();
        CtlControls::TearDown();
        StopFiles();
    }
    // The account is set before the control is created, so the regions it builds already follow
    // it.
    void Open(int32_t account, UiDistrictRecord record, uint32_t style = 0) {
        w.account = account;
        // Ok and Cancel destroy the selector themselves, so it is destroyed here only while its
        // handle is still valid.
        if (selector && FrIsValid(selector))
            FrDestroy(selector);
        selector = Control(UiCtlDistrictSelectorProc, style, 0, 100, 600);
        FrSend(selector, kUiDistrictSelectorInit, &record);
        FrLayoutAll();
    }
    HFrame List(int32_t id) const { return FrGetChild(selector, id); }
    // Reads the item values by index, in the list's display order.
    std::vector<uint32_t> Values(int32_t id) const {
        std::vector<uint32_t> values;
        for (uint32_t i = 0, n = FrAsk(List(id), kCtlDropListGetCount); i < n; ++i)
            values.push_back(CtlDropListGetValue(List(id), i));
        return values;
    }
    uint32_t SelectedValue(int32_t id) const {
        int32_t index = FrAsk(List(id), kCtlDropListGetSelection);
        // ~0u marks no selection, so it can never equal a real item value.
        return index < 0 ? ~0u : CtlDropListGetValue(List(id), uint32_t(index));
    }
    // The list counts as open while it has a child frame, its dropped-down part.
    bool IsOpen(int32_t id) const { return FrGetChild(List(id), 0) != 0; }
    bool Enabled(int32_t id) const { return FrIsEnabled(List(id)) != 0; }
    // The player opens a list (it opens, then tells its parent).
    void PlayerOpens(int32_t id) {
        FrSend(List(id), kCtlDropListOpen);
        FrNotify(List(id), kCtlDropListNotifyOpened);
    }
    // Looks the value up among the items, selects its index, then notifies with that index; a
    // missing value fails the test rather than choosing anything.
    void PlayerChooses(int32_t id, uint32_t value) {
        std::vector<uint32_t> values = Values(id);
        for (uint32_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                FrSend(List(id), kCtlDropListSelect, int32_t(i));
                FrNotify(List(id), kCtlDropListNotifyChosen, i);
                return;
            }
        }
        ADD_FAILURE() << "no item " << value;
    }
};

using ValueList = std::vector<uint32_t>;

// Each row checks one territory both ways: territory 3 is in region 3, whose name is 68162,
// language 0 becomes choice 6 there, and region 3 with choice 6 leads back to territory 3.
TEST(UiDistrictTables, RegionsTerritoriesAndLanguageChoices) {
    struct Territory {
        int32_t territory;
        uint32_t region, nameId, choiceOfLanguage0;
    } territories[] = {
        {0, 0, 68161, 0}, {1, 3, 68162, 1}, {2, 4, 68163, 0}, {3, 3, 68162, 6},
        {4, 3, 68162, 8}, {5, 2, 68162, 7}, {6, 1, 68162, 7}, {-2, 5, 68164, 0},
    };
    for (const Territory& t : territories) {
        SCOPED_TRACE(t.territory);
        EXPECT_EQ(t.region, UiDistrictRegionOf(t.territory));
        EXPECT_EQ(t.nameId, UiDistrictRegionNameId(t.region));
        EXPECT_EQ(t.choiceOfLanguage0, UiDistrictChoiceOf(t.territory, 0));
        EXPECT_EQ(t.territory, UiDistrictTerritoryOf(t.region, t.choiceOfLanguage0));
    }
    // Unlike the rows above, territory 2 passes language 5 through as choice 5.
    EXPECT_EQ(5u, UiDistrictChoiceOf(2, 5)) << "territory 2 keeps its languages";
    EXPECT_EQ(7, UiDistrictTerritoryOf(3, 0)) << "region 3 without a choice of its own";
    // Territory 7 lies outside the table and falls into region 6.
    EXPECT_EQ(6u, UiDistrictRegionOf(7));
}

// The record's territory equals the account, so the selected region is the account's own region;
// the region list is enabled only when it offers more than one region.
TEST_F(UiDistrict, RegionsAreWhatTheAccountMayEnter) {
    struct Case {
        int32_t account;
        ValueList regions;
    } cases[] = {
        {5, {2}},  // 5 and 6 may not enter the international districts
        {6, {1}},
        {0, {0, 4, 3, 5}},
        {2, {0, 4, 3, 5}},
        {4, {0, 4, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        w.current = c.account;
        Open(c.account, {100, c.account, 0, 0});
        EXPECT_EQ(c.regions, Values(kUiDistrictRegionList));
        EXPECT_EQ(UiDistrictRegionOf(c.account), SelectedValue(kUiDistrictRegionList));
        // Accounts 5 and 6 offer a single region, so their region list is disabled.
        EXPECT_EQ(c.regions.size() > 1, Enabled(kUiDistrictRegionList));
        EXPECT_TRUE(FrIsShown(List(kUiDistrictLanguageList)));
    }
}

// The selector wears the product dialog frame and its lists the product
// drop-list look; the number list drops down 150 wide, whatever its width.
TEST_F(UiDistrict, ProductLooksAndTheNumberListsDropDownWidth) {
    // Checks the handlers on the selector itself and on each list, then the drop-down width at two
    // list widths.
    Open(0, {100, 0, 0, 0});
    HFrame selector = FrGetParent(List(kUiDistrictNumberList));
    EXPECT_TRUE(FrHasHandler(selector, UiCtlDialogProc));
    for (int32_t id : {kUiDistrictNumberList, kUiDistrictLanguageList, kUiDistrictRegionList}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FrHasHandler(List(id), UiCtlDropListProc));
    }
    for (float width : {60.0f, 220.0f}) {
        SCOPED_TRACE(width);
        FrSetRect(List(kUiDistrictNumberList), {0, 0}, {width, 24});
        FrLayoutAll();
        Vec2 size{};
        FrGetPlacementInfo(List(kUiDistrictNumberList), nullptr, &size, nullptr, nullptr);
        CtlDropListPlace place{};
        FrSend(List(kUiDistrictNumberList), kCtlDropListPlacement, {}, &place);
        // The drop-down's width is the list width less a1 plus a2; it must come to 150 both for a
        // 60-wide and for a 220-wide list.
        EXPECT_FLOAT_EQ(150.0f, size.x - place.a1 + place.a2);
        EXPECT_EQ(UiCtlDropDownProc, place.proc) << "the product drop-down";
    }
}

// Each case opens on one territory and checks the offered language choices, which one is selected,
// and whether the language list is shown at all.
TEST_F(UiDistrict, LanguagesOfEachRegion) {
    struct Case {
        const char* what;
        int32_t territory;
        uint32_t language;
        ValueList choices;
        bool shown;
    } cases[] = {
        {"region 4", 2, 9, {0, 2, 3, 4, 5, 9, 10}, true},
        {"region 3", 3, 0, {1, 6, 8}, true},
        {"region 0", 0, 0, {0}, true},
        {"international", -2, 0, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.current = 0;
        Open(0, {100, c.territory, c.language, 0});
        EXPECT_EQ(c.choices, Values(kUiDistrictLanguageList));
        EXPECT_EQ(UiDistrictChoiceOf(c.territory, c.language), SelectedValue(kUiDistrictLanguageList));
        EXPECT_EQ(c.shown, FrIsShown(List(kUiDistrictLanguageList)) != 0);
        UiDistrictSelectionRecord s;
        // The selection reads back exactly the territory and language the selector was opened
        // with, not the choice value.
        UiDistrictSelection(selector, &s);
        EXPECT_EQ(c.territory, s.territory);
        EXPECT_EQ(c.language, s.language);
    }
}

// With no counts entry the state reads 0, and the number list offers only 0 and 1.
TEST_F(UiDistrict, NumbersWithoutCountsOfferAnyAndTheFirst) {
    w.current = 5;
    Open(5, {100, 5, 0, 0});
    EXPECT_EQ((ValueList{0, 1}), Values(kUiDistrictNumberList));
    EXPECT_EQ(0u, SelectedValue(kUiDistrictNumberList));
    EXPECT_TRUE(Enabled(kUiDistrictNumberList));
    EXPECT_FALSE(Enabled(kUiDistrictRegionList));
    EXPECT_FALSE(Enabled(kUiDistrictLanguageList));
}

// Four districts for language 4 give 0 through 4, and the requested 9 is appended after them and
// selected.
TEST_F(UiDistrict, RequestedNumberPastTheCountsIsAddedAfterThem) {
    w.counts[{100, 2}].state = 1;
    w.counts[{100, 2}].perLanguage[4] = 4;
    Open(2, {100, 2, 4, 9});
    EXPECT_EQ((ValueList{0, 1, 2, 3, 4, 9}), Values(kUiDistrictNumberList));
    EXPECT_EQ(9u, SelectedValue(kUiDistrictNumberList));
}

// The state reads 0 here, so the first opening asks for counts and keeps the list shut.
TEST_F(UiDistrict, FirstOpeningAsksForTheCountsAndReopensWhenTheyCome) {
    w.current = 2;
    Open(2, {100, 2, 4, 0});
    PlayerOpens(kUiDistrictNumberList);
    EXPECT_FALSE(IsOpen(kUiDistrictNumberList));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{100, 2}}), w.requests);
    // Every list stays disabled until the counts arrive.
    for (int32_t id : {kUiDistrictNumberList, kUiDistrictLanguageList, kUiDistrictRegionList})
        EXPECT_FALSE(Enabled(id)) << id;
    // Counts of another map or territory are not these.
    w.counts[{100, 2}].state = 1;
    w.counts[{100, 2}].perLanguage[4] = 3;
    // One case differs in map and the other in territory; neither may unlock the selector.
    const UiDistrictCountsEvent others[2] = {{101, 2}, {100, 0}};
    for (const UiDistrictCountsEvent& key : others) {
        FrBroadcast(kUiEvtDistrictCounts, &key);
        EXPECT_FALSE(Enabled(kUiDistrictNumberList));
    }
    const UiDistrictCountsEvent key = {100, 2};
    FrBroadcast(kUiEvtDistrictCounts, &key);
    // Three districts for language 4 give 0 through 3, and the list drops open by itself.
    EXPECT_EQ((ValueList{0, 1, 2, 3}), Values(kUiDistrictNumberList));
    EXPECT_TRUE(IsOpen(kUiDistrictNumberList));
    EXPECT_TRUE(Enabled(kUiDistrictNumberList));
    EXPECT_TRUE(Enabled(kUiDistrictLanguageList));
    // With fresh counts an opening only rebuilds.
    FrSend(List(kUiDistrictNumberList), kCtlDropListClose);
    w.counts[{100, 2}].perLanguage[4] = 2;
    PlayerOpens(kUiDistrictNumberList);
    // State 1 is already set, so this opening sends no new request and only rebuilds from the new
    // count of 2.
    EXPECT_EQ(1u, w.requests.size());
    EXPECT_EQ((ValueList{0, 1, 2}), Values(kUiDistrictNumberList));
    EXPECT_TRUE(IsOpen(kUiDistrictNumberList));
}

// Five districts for language 9 allow district 3, and Ok reports the record unchanged as code 70.
TEST_F(UiDistrict, OkAndCancelTellTheParentAndClose) {
    w.counts[{100, 2}].state = 1;
    w.counts[{100, 2}].perLanguage[9] = 5;
    w.current = 2;
    Open(2, {100, 2, 9, 3});
    FrNotify(List(kUiDistrictOk), kCtlBtnNotifyClicked);
    ASSERT_EQ(1u, s_told.size());
    EXPECT_EQ(70u, s_told[0].code);
    EXPECT_EQ(100u, s_told[0].record.map);
    EXPECT_EQ(2, s_told[0].record.territory);
    EXPECT_EQ(9u, s_told[0].record.language);
    EXPECT_EQ(3, s_told[0].record.district);
    EXPECT_FALSE(FrIsValid(selector));

    s_told.clear();
    Open(2, {100, 2, 9, 3});
    // Choosing a language reports code 72 straight away, with the district reset to 0.
    PlayerChooses(kUiDistrictLanguageList, 5);
    ASSERT_EQ(1u, s_told.size());
    EXPECT_EQ(72u, s_told[0].code);
    EXPECT_EQ(5u, s_told[0].record.language);
    EXPECT_EQ(0, s_told[0].record.district) << "the number list was built again";
    FrNotify(List(kUiDistrictCancel), kCtlBtnNotifyClicked);
    ASSERT_EQ(2u, s_told.size());
    EXPECT_EQ(71u, s_told[1].code);
    EXPECT_FALSE(FrIsValid(selector));
}

// Region 3 offers choices 1, 6 and 8, and choosing it reports territory 1, the table's territory
// for region 3 at choice 1.
TEST_F(UiDistrict, RegionChangeRebuildsTheOtherLists) {
    w.current = 0;
    Open(0, {100, 0, 0, 0});
    PlayerChooses(kUiDistrictRegionList, 3);
    EXPECT_EQ((ValueList{1, 6, 8}), Values(kUiDistrictLanguageList));
    ASSERT_EQ(1u, s_told.size());
    EXPECT_EQ(1, s_told[0].record.territory);
    // Region 5 is the international one: it reports territory -2 and hides the language list.
    PlayerChooses(kUiDistrictRegionList, 5);
    EXPECT_FALSE(FrIsShown(List(kUiDistrictLanguageList)));
    EXPECT_EQ(-2, s_told.back().record.territory);
}

// The server may have put the player where the account's rules do not
// reach.
TEST_F(UiDistrict, DistrictsTheAccountCannotListAreLoggedNotAsserted) {
    // Each case logs one matching message, and lines counts all messages from the selector
    // procedure; the second case logs twice.
    struct Case {
        const char* what;
        int32_t account, current;
        UiDistrictRecord record;
        const wchar_t* logged;
        int lines;
    } cases[] = {
        {"current territory", 5, 0, {100, 5, 0, 0}, L"region of the current territory 0", 1},
        // and then its language choice is not offered either
        {"record's region", 5, 5, {100, -2, 0, 0}, L"region of territory -2", 2},
        {"record's language", 2, 2, {100, 2, 7, 0}, L"language 7 of territory 2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.current = c.current;
        LogLines log;
        Open(c.account, c.record);
        EXPECT_EQ(1, log.Count(c.logged, 2));
        EXPECT_EQ(c.lines, log.Count(L"UiCtlDistrictSelectorProc()", 2));
        // Even when logged, a region stays selected and the language list selects its first item.
        EXPECT_GE(FrAsk(List(kUiDistrictRegionList), kCtlDropListGetSelection), 0);
        EXPECT_EQ(0, FrAsk(List(kUiDistrictLanguageList), kCtlDropListGetSelection));
    }
}

// The cases show the packing: territory in the top byte (-2 gives 0xFE), language in the next byte
// (18 gives 0x12), kind in bits 12 and 13, and district in the low 12 bits, so 3, 2, 9, 7 packs to
// 0x02093007.
TEST(UiDistrictItems, ValuePacking) {
    struct Case {
        uint32_t kind;
        int32_t territory, language, district;
        uint32_t value;
    } cases[] = {
        {0, -2, 0, 0, 0xFE000000u},
        {3, 2, 9, 7, 0x02093007u},
        {2, 7, 18, 0, 0x07122000u},
        {3, 0, 0, 0xFFF, 0x00003FFFu},
        {1, 6, 7, 0, 0x06071000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.value, UiDistrictItemValue(c.kind, c.territory, c.language, c.district));
        // Every output starts as 99, so a field that decoding leaves unwritten fails the check.
        uint32_t kind = 99;
        int32_t territory = 99, language = 99, district = 99;
        UiDistrictItemDecode(c.value, &kind, &territory, &language, &district);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.territory, territory);
        EXPECT_EQ(c.language, language);
        EXPECT_EQ(c.district, district);
    }
}

class UiDistrictDrop : public UiDistrict {
protected:
    HFrame drop = 0;

    void Make(uint32_t style, UiDistrictRecord current) {
        // Child id 5 is the one Parent keeps chosen notifications from.
        drop = Control(UiCtlDistrictDropProc, style, 0, 100, 300, 5);
        FrSend(drop, kUiDistrictDropSetCurrent, &current);
        FrLayoutAll();
    }
    HFrame DropList() const { return FrGetChild(drop, kUiDistrictDropList); }
    std::vector<uint32_t> Items() const {
        std::vector<uint32_t> values;
        for (uint32_t i = 0, n = FrAsk(DropList(), kCtlDropListGetCount); i < n; ++i)
            values.push_back(CtlDropListGetValue(DropList(), i));
        return values;
    }
    uint32_t Selected() const {
        int32_t index = FrAsk(DropList(), kCtlDropListGetSelection);
        return index < 0 ? ~0u : CtlDropListGetValue(DropList(), uint32_t(index));
    }
    void Choose(uint32_t value) {
        std::vector<uint32_t> values = Items();
        for (uint32_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                FrSend(DropList(), kCtlDropListSelect, int32_t(i));
                FrNotify(DropList(), kCtlDropListNotifyChosen, i);
                return;
            }
        }
        // Item values are packed fields, so they print in hex.
        ADD_FAILURE() << std::hex << "no item " << value;
    }
};

uint32_t Item(uint32_t kind, int32_t territory, int32_t language, int32_t district) {
    return UiDistrictItemValue(kind, territory, language, district);
}
// The entry that opens the full selector; every drop list tested ends with it.
const uint32_t kMore = Item(kUiDistrictItemMore, 7, 18, 0);

// The current place is international; the item just before More is the remembered territory and
// language when the account may use them, and otherwise a fallback.
TEST_F(UiDistrictDrop, InternationalOffersTheRememberedChoiceWhenValid) {
    struct Case {
        const char* what;
        int32_t account;
        uint32_t prefTerritory, prefLanguage;
        uint32_t offered;
    } cases[] = {
        {"remembered territory 2, language 9", 2, 2, 9, Item(0, 2, 9, 0)},
        {"remembered territory 0", 4, 0, 0, Item(0, 0, 0, 0)},
        {"account may not enter 5", 2, 5, 0, Item(0, 2, 4, 0)},
        {"language 1 is no district language of 2", 2, 2, 1, Item(0, 2, 4, 0)},
        {"territory out of range", 0, 9, 0, Item(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.account = c.account;
        // An invalid preference falls back to territory 2 with the interface language 4 for
        // account 2, and to territory 0 for account 0.
        w.prefTerritory = c.prefTerritory, w.prefLanguage = c.prefLanguage;
        w.uiLanguage = 4;
        Make(0, {100, -2, 0, 0});
        std::vector<uint32_t> items = Items();
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(kMore, items.back());
        EXPECT_EQ(c.offered, items[items.size() - 2]);
        EXPECT_EQ(Item(0, -2, 0, 0), Selected());
        FrDestroy(drop);
    }
}

// Order: the current territory and language, its three districts, the other entries of territory
// 2, international, then More; district 2 is selected.
TEST_F(UiDistrictDrop, OutpostListsItsDistrictsAndTheOtherEntries) {
    w.account = 2;
    w.uiLanguage = 4;
    w.counts[{100, 2}].state = 1;
    w.counts[{100, 2}].perLanguage[9] = 3;
    Make(0, {100, 2, 9, 2});
    EXPECT_EQ((ValueList{Item(0, 2, 9, 0), Item(3, 2, 9, 1), Item(3, 2, 9, 2), Item(3, 2, 9, 3), Item(0, 2, 0, 0),
                         Item(0, 2, 4, 0), Item(0, -2, 0, 0), kMore}),
              Items());
    EXPECT_EQ(Item(3, 2, 9, 2), Selected());
    EXPECT_TRUE(FrIsEnabled(DropList()));
}

// Choosing More opens the selector as a child of the drop, seeded with the current territory and
// language, and disables the drop list while it is open.
TEST_F(UiDistrictDrop, MoreChoicesOpensTheSelectorAndCancelRestores) {
    w.account = 2;
    w.current = 2;
    Make(0, {100, 2, 9, 2});
    Choose(kMore);
    HFrame selector = FrGetChild(drop, kUiDistrictDropSelector);
    ASSERT_TRUE(selector);
    UiDistrictSelectionRecord s;
    UiDistrictSelection(selector, &s);
    EXPECT_EQ(2, s.territory);
    EXPECT_EQ(9u, s.language);
    EXPECT_FALSE(FrIsEnabled(DropList()));
    FrNotify(FrGetChild(selector, kUiDistrictCancel), kCtlBtnNotifyClicked);
    EXPECT_FALSE(FrIsValid(selector));
    // Cancel destroys the selector, and the drop goes back to the district it showed before More.
    EXPECT_EQ(Item(3, 2, 9, 2), Selected());
    EXPECT_TRUE(FrIsEnabled(DropList()));
}

// Choosing the district the player already stands in neither asks for confirmation nor travels.
TEST_F(UiDistrictDrop, TravelToWhereThePlayerIsDoesNothing) {
    w.account = 0;
    w.current = 0;
    w.player = {100, 0, 0, 1};
    Make(kUiDistrictDropTravel, {100, 0, 0, 1});
    Choose(Item(3, 0, 0, 1));
    EXPECT_FALSE(FrGetChild(drop, kUiDistrictDropConfirm));
    EXPECT_TRUE(w.travels.empty());
    EXPECT_TRUE(FrIsEnabled(DropList()));
}

// Each case ends a confirmed travel with a different event; a state event with value 5 leaves the
// drop disabled, and every other case re-enables it.
TEST_F(UiDistrictDrop, TravelIsConfirmedThenRequestedUntilItEnds) {
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t value;
        bool ends;
    } cases[] = {
        {"refused", kUiEvtTravelCancelled.code, 0, true},
        {"done", kPyCliEventResult.code, 0, true},
        {"failed with 0", kPyCliEventState.code, 0, true},
        {"failed with 5", kPyCliEventState.code, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.account = 0;
        w.current = 0;
        w.player = {100, 0, 0, 1};
        w.travels.clear();
        Make(kUiDistrictDropTravel, {100, 0, 0, 1});
        Choose(Item(0, -2, 0, 0));
        HFrame confirm = FrGetChild(drop, kUiDistrictDropConfirm);
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(FrHasHandler(confirm, UiCtlMsgBoxProc));
        EXPECT_EQ(0x254000u, FrTestStyle(confirm, 0x254000));
        EXPECT_FALSE(FrIsEnabled(DropList())) << "while the player decides";
        EXPECT_TRUE(w.travels.empty());
        // Button 6 confirms and sends exactly one travel, to international with district 0.
        FrNotify(confirm, kDlgMsgNotifyButton6);
        ASSERT_EQ(1u, w.travels.size());
        EXPECT_EQ(-2, w.travels[0].territory);
        EXPECT_EQ(0, w.travels[0].district);
        EXPECT_FALSE(FrIsEnabled(DropList()));
        if (c.code == kPyCliEventState.code)
            FrBroadcast(kPyCliEventState, &c.value);
        else
            FrBroadcast(c.code, 0, 0);
        EXPECT_EQ(c.ends, FrIsEnabled(DropList()) != 0);
        if (c.ends)
            EXPECT_EQ(Item(3, 0, 0, 1), Selected());
        FrDestroy(drop);
    }
}

// States 1 and 2 both come with zero districts for language 9, so choosing district 1 reports
// district 0.
TEST_F(UiDistrictDrop, NoDistrictsOfTheLanguageSendsDistrictZero) {
    for (uint32_t state : {1u, 2u}) {
        SCOPED_TRACE(state);
        w.account = 2;
        w.counts[{100, 2}].state = state;  // 1 also while the query is pending
        s_told.clear();
        Make(0, {100, 2, 9, 0});
        Choose(Item(3, 2, 9, 1));
        ASSERT_EQ(1u, s_told.size());
        EXPECT_EQ(kUiDistrictDropNotifyChosen.code, s_told[0].code);
        EXPECT_EQ(9u, s_told[0].record.language);
        EXPECT_EQ(0, s_told[0].record.district);
        FrDestroy(drop);
    }
    // Without an entry the number goes as chosen.
    w.counts.clear();
    s_told.clear();
    Make(0, {100, 2, 9, 0});
    Choose(Item(3, 2, 9, 1));
    ASSERT_EQ(1u, s_told.size());
    EXPECT_EQ(1, s_told[0].record.district);
}

}  // namespace
