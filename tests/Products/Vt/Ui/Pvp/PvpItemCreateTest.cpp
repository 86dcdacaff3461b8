#include "PvpTestSupport.h"
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "DlgMsg.h"
#include "GmCommanderCodes.h"
#include "GmCtlColorPick.h"
#include "FrRect.h"
#include "FrText.h"
#include <utility>
#include <vector>

namespace {

using namespace PvpTest;

struct Made {
    uint32_t inventory, item;
    std::vector<uint32_t> upgrades;
    uint32_t colour, slot, flag;
    bool operator==(const Made&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Made& m) {
    out << "inv " << m.inventory << " item " << m.item << " {";
    for (uint32_t u : m.upgrades)
        out << " " << u;
    return out << " } colour " << m.colour << " slot " << m.slot << " flag " << m.flag;
}

std::vector<Made> s_made;
uint32_t s_agent = kOwn;
PvpEquipmentRecord s_record{};

// The agent picker the window is given: it writes s_agent as its
// selection, as the posse roster answers.
uintptr_t PickerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmPosseGetSelected.code) {
        if (uint32_t* out = FrLParam(kGmPosseGetSelected, l))
            *out = s_agent;
        return 0;
    }
    return FrDefProc(m, w, l);
}

const PvpItemCreateServices kDouble = {
    [] { return 1u; },
    [] { return 1u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) {},
    [](uint32_t, PvpEquipmentRecord* out) {
        *out = s_record;
        return 1u;
    },
    [](uint32_t inventory, uint32_t item, uint32_t count, const uint32_t* upgrades, uint32_t colour, uint32_t slot,
       uint32_t flag) {
        s_made.push_back({inventory, item, std::vector<uint32_t>(upgrades, upgrades + count), colour, slot, flag});
    },
    PickerProc,
};

constexpr uint32_t kHeroInv = 2;

struct PvpItemCreate : PvpFixture {
    HFrame window = 0;
    void SetUp() override {
        PvpFixture::SetUp();
        s_made.clear();
        s_agent = kOwn;
        s_record = {};
        PvpItemCreateSetServices(&kDouble);
        // A hero with an inventory of its own, of profession 2; the
        // character's profession is 1.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kHeroInv, 1}).Data(), nullptr);
        AddBag(kHeroInv, 2, 0, 200, 9);
        ASSERT_TRUE(ChCliRecvHeroActivate(30, kHero, kHeroInv, 0));
        ChCliRecvProfessions(kOwn, 1, 0, 0);
        ChCliRecvProfessions(kHero, 2, 0, 0);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        PvpItemCreateSetServices(nullptr);
        PvpFixture::TearDown();
    }
    void Open() {
        window = FrCreate(parent, 0, 38, PvpItemCreateProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 480});
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    HFrame Page(uint32_t i) const {
        HFrame page = 0;
        FrSend(Child(kPvpCreatePages), kCtlPageGetFrame, i, &page);
        return page;
    }
    void SelectPage(uint32_t i) {
        FrSend(Child(kPvpCreatePages), kCtlPageSelect, i);
        FrNotify(Child(kPvpCreatePages), kCtlPageNotifySelected, i);
    }
    void ChooseItem(uint32_t page, uint32_t index) {
        HFrame list = FrGetChild(Page(page), kPvpPageItems);
        FrSend(list, kPvpListSelect, int32_t(index));
        FrNotify(list, kPvpListNotifyChosen, int32_t(index));
    }
    void PickAgent(uint32_t agent) {
        s_agent = agent;
        FrNotify(Child(kPvpCreateAgents), kGmPosseNotifySelected, agent);
    }
    void Create() { Click(Child(kPvpCreateButton)); }
    bool CheckShown() const { return FrIsShown(Child(kPvpCreateCheck)) != 0; }
};

// A page of 600 × 400 below its heading (a line high) splits into cells
// of half its size less half a line: the items on the left, the shown
// upgrade lists (of A, B and C in that order) on the right, the third one
// below the items, and the colour picker a tenth of a cell high at the
// left along the bottom, the list above it making room. Frames stand at
// their bottom-left corner.
TEST_F(PvpItemCreate, APagePlacesItsListsByWhichAreShown) {
    const PvpPageParam param = {kOwn, 0};
    HFrame page = FrCreate(parent, 0, 9, PvpItemPageProc, uintptr_t(&param), nullptr);
    FrSetRect(page, {0, 0}, {600, 400});
    const float line = FrGetFontHeight(page);
    ASSERT_GT(line, 0.0f);
    const float width = 600, height = 400 - line;  // below the heading
    const float cellW = width / 2 - line / 2, cellH = height / 2 - line / 2;
    struct Place {
        float x, y, w, h;  // h < 0: not checked
    };
    auto at = [](HFrame f) {
        Vec2 p{}, size{};
        FrGetPlacementInfo(f, &p, &size, nullptr, nullptr);
        return Place{p.x, p.y, size.x, size.y};
    };
    static const struct {
        const char* name;
        bool picker, a, b, c;
    } kCases[] = {
        {"no upgrade lists", false, false, false, false},
        {"one list", false, false, true, false},
        {"two lists", false, true, false, true},
        {"three lists", false, true, true, true},
        {"the picker and one list", true, true, false, false},
        {"the picker and three lists", true, true, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FrShow(FrGetChild(page, kPvpPageColour), c.picker);
        FrShow(FrGetChild(page, kPvpPageUpgradesA), c.a);
        FrShow(FrGetChild(page, kPvpPageUpgradesB), c.b);
        FrShow(FrGetChild(page, kPvpPageUpgradesC), c.c);
        FrRequestLayout(page);
        FrLayoutAll();
        const bool all = c.a && c.b && c.c;
        const float pickerH = c.picker ? cellH * 0.1f : 0;
        std::vector<std::pair<int32_t, Place>> want;
        // The items: a cell high at the top beside all three lists, above
        // the picker with it, else the whole left column.
        if (all)
            want.push_back({kPvpPageItems, {0, height - cellH, cellW, cellH}});
        else if (c.picker)
            want.push_back({kPvpPageItems, {0, pickerH + line / 2, cellW, height - pickerH - line / 2}});
        else
            want.push_back({kPvpPageItems, {0, 0, cellW, height}});
        if (c.picker)
            want.push_back({kPvpPageColour, {0, 0, cellW, pickerH}});
        std::vector<int32_t> shown;
        for (auto [id, on] : {std::pair{kPvpPageUpgradesA, c.a}, std::pair{kPvpPageUpgradesB, c.b},
                               std::pair{kPvpPageUpgradesC, c.c}})
            if (on)
                shown.push_back(id);
        if (shown.size() == 1)
            want.push_back({shown[0], {width - cellW, 0, cellW, height}});
        if (shown.size() >= 2) {
            want.push_back({shown[0], {width - cellW, height - cellH, cellW, cellH}});
            want.push_back({shown[1], {width - cellW, 0, cellW, cellH}});
        }
        if (shown.size() == 3)
            want.push_back({shown[2], {0, c.picker ? pickerH + line / 2 : 0, cellW, c.picker ? -1 : cellH}});
        for (const auto& [id, w] : want) {
            SCOPED_TRACE(id);
            const Place got = at(FrGetChild(page, id));
            EXPECT_NEAR(w.x, got.x, 0.01f);
            EXPECT_NEAR(w.y, got.y, 0.01f);
            EXPECT_NEAR(w.w, got.w, 0.01f);
            if (w.h >= 0)
                EXPECT_NEAR(w.h, got.h, 0.01f);
        }
    }
    FrDestroy(page);
}

// For a hero there is no choice of keeping the item: it goes into the
// page's slot.
TEST_F(PvpItemCreate, AHerosItemGoesIntoThePagesSlot) {
    Open();
    PickAgent(kHero);
    // The hero's equipment record arrives.
    FrBroadcast(kItCliEventEquipmentRecord.code, 0, 0);
    SelectPage(0);
    ChooseItem(0, 1);
    EXPECT_FALSE(CheckShown());
    EXPECT_TRUE(FrIsShown(Child(kPvpCreateNote)));
    Create();
    EXPECT_EQ((std::vector<Made>{{kHeroInv, 1, {}, 9, 0, 0}}), s_made);
    EXPECT_FALSE(FrIsEnabled(Child(kPvpCreateButton)));
}

// The character keeps the choice; without the tick the item is made
// unequipped.
TEST_F(PvpItemCreate, ClearingTheCheckBoxMakesTheItemUnequipped) {
    Open();
    SelectPage(0);
    ChooseItem(0, 5);
    ASSERT_TRUE(CheckShown());
    uint32_t ticked = 0;
    FrSend(Child(kPvpCreateCheck), kCtlBtnGetChecked, {}, &ticked);
    EXPECT_EQ(1u, ticked);
    FrSend(Child(kPvpCreateCheck), kCtlBtnSetChecked, 0);
    Create();
    EXPECT_EQ((std::vector<Made>{{kInv, 5, {}, 9, 9, 255}}), s_made);
}

// Over an ordinary item the window asks first; over an item of PvP
// equipment that may not be replaced it only informs and sends nothing.
TEST_F(PvpItemCreate, AsksBeforeReplacingAnOrdinaryItem) {
    Carried(500, 1, kEquipBag, 0, 5);
    Open();
    SelectPage(0);
    ChooseItem(0, 1);
    Create();
    EXPECT_TRUE(s_made.empty());
    ASSERT_TRUE(Child(kPvpCreateAsk));
    // The player agrees.
    FrNotify(Child(kPvpCreateAsk), kDlgMsgNotifyButton6);
    EXPECT_EQ((std::vector<Made>{{kInv, 1, {}, 9, 0, 0}}), s_made);

}

TEST_F(PvpItemCreate, OnlyInformsOverAKeptPvpItem) {
    Carried(501, 1, kEquipBag, 0, 5, 0x10000000 | 0x10);
    Open();
    SelectPage(0);
    ChooseItem(0, 1);
    Create();
    EXPECT_TRUE(s_made.empty());
    EXPECT_TRUE(Child(kPvpCreateInform));
    EXPECT_FALSE(Child(kPvpCreateAsk));
}

// A colour picked on the shown page is set on every page.
TEST_F(PvpItemCreate, AColourPickedOnOnePageIsSetOnAll) {
    Open();
    SelectPage(1);
    HFrame picker = FrGetChild(Page(1), kPvpPageColour);
    FrSend(picker, kColorPickPress, 3);
    for (uint32_t i = 0; i < kPvpPages; ++i) {
        int32_t swatch = -1;
        FrSend(FrGetChild(Page(i), kPvpPageColour), kColorPickGetSelection, {}, &swatch);
        EXPECT_EQ(3, swatch) << "page " << i;
    }
    PvpPageChoice choice{};
    FrSend(Page(2), kPvpPageGetChoice, {}, &choice);
    EXPECT_EQ(kPvpColours[3], choice.colour);
}

// The equipment record's entry for the slot selects its item and upgrades.
TEST_F(PvpItemCreate, TheEquipmentRecordSelectsItsItemAndUpgrades) {
    Unlock(3);
    Unlock(5);
    s_record.count = 1;
    s_record.entries[0] = {0, 5, 2, {3, 5, 0}, 0};
    Open();
    PvpPageChoice choice{};
    FrSend(Page(0), kPvpPageGetChoice, {}, &choice);
    EXPECT_EQ(5u, choice.item);
    EXPECT_EQ(3u, choice.upgrades[0]);
    EXPECT_EQ(5u, choice.upgrades[1]);
    EXPECT_EQ(0u, choice.upgrades[2]);
    // No upgrade of the third kind fits type 5: that list hides.
    EXPECT_FALSE(FrIsShown(FrGetChild(Page(0), kPvpPageUpgradesC)));
    SelectPage(0);
    Create();
    ASSERT_EQ(1u, s_made.size());
    EXPECT_EQ((std::vector<uint32_t>{3, 5}), s_made[0].upgrades);
}

// A character without the PvP flag gets an empty window.
TEST_F(PvpItemCreate, NothingForACharacterWithoutPvp) {
    PvpItemCreateServices none = kDouble;
    none.isPvpCharacter = [] { return 0u; };
    PvpItemCreateSetServices(&none);
    Open();
    EXPECT_FALSE(FrGetChildByOrder(window, 0, 0));
}

}  // namespace
