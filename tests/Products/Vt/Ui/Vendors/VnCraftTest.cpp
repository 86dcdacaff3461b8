#include "CtlButton.h"
#include "CtlText.h"
#include "VnTestSupport.h"
#include "FrTip.h"

// The crafter's page with its cost displays: the most the player can pay
// for, the stacks a craft hands over, the rows that cost again when a
// material, the gold or the skill points change, and the material slots'
// counts, colours, icons and tooltips.

namespace {

constexpr uint32_t kBagId0 = 201;
constexpr uint32_t kMaterial = 11;

class VnCraft : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> offered;
    VnListRecord record{};
    // Formula materials stay where the formulas point.
    std::map<uint32_t, std::vector<ConstItem::CIngredient>> needs;

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0, 64);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        EXPECT_FALSE(VnElementCacheExists()) << "the page keeps the cache only while it lives";
        VnElementCacheDestroy();
        VnTest::TearDown();
    }
    // Formula n: gold and skill points an item, materials {element, amount}.
    void Formula(uint32_t n, uint32_t gold, uint32_t points, std::vector<std::pair<uint32_t, uint32_t>> materials) {
        std::vector<ConstItem::CIngredient>& list = needs[n];
        list.clear();
        for (auto [element, amount] : materials)
            list.push_back({element, amount, {}});
        formulas[n] = {0, {gold, points}, uint32_t(list.size()), list.empty() ? nullptr : list.data()};
    }
    // An item the crafter offers, of formula f with multiplier m.
    static void Offer(uint32_t id, uint32_t f, uint32_t m, uint32_t flags = 0) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, f + 1, m, flags, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, 1});
        r.Text(4, TextEncodeString(5));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    static void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t slot) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, kMaterial, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(5)).Group(5, 1, {592u << 20 | element << 8});
        ItCliOnMsg164(r.Data(), nullptr);
        Place(kInv, id, kBagId0, slot);
    }
    static void SetGold(uint32_t gold) {
        const uint32_t now = ItCliGetGoldCharacter();
        if (gold > now)
            GoldCarried(kInv, gold - now);
        else if (gold < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - gold}).Data(), nullptr);
    }
    static void SetUnspent(int32_t points) {
        stats[13] = points;
        FrBroadcast(kChCliEventStat.code, 13, 0);
    }
    void Open(std::vector<uint32_t> items) {
        offered = std::move(items);
        record = {{kVnCraft, 77, 0, 1}, 0, uint32_t(offered.size()), offered.data()};
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 420});
        FrSend(window, kVnFrameAddPage, &record.head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame List() const { return CtlViewGetContent(Child(kVnCraftChildList)); }
    HFrame Row(uint32_t item) const { return CtlFrameListGetItem(List(), int32_t(item)); }
    HFrame Detail() const { return Child(kVnCraftChildDetail); }
    HFrame CraftButton() const { return Child(kVnCraftChildCraft); }
    static uint32_t Craftable(HFrame row) {
        uint32_t craftable = 99;
        FrSend(row, kVnCraftItemGetCraftable, {}, &craftable);
        return craftable;
    }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static void Done(uint32_t kind) { FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&kind), 0); }
};

}  // namespace

// Gold, skill points and each material bound the count.
TEST_F(VnCraft, MaxCountByGoldPointsAndMaterials) {
    const struct {
        const char* what;
        uint32_t gold, unspent, held, amount, multiplier, most;
    } kCases[] = {
        {"gold and points", 350, 2, 0, 0, 1, 2},
        {"gold alone", 350, 9, 0, 0, 1, 3},
        {"a material of 5 at 2 each", 350, 9, 5, 1, 2, 2},
        {"a material of 3 at 2 each", 350, 9, 3, 2, 1, 1},
        {"no gold", 99, 9, 0, 0, 1, 0},
        {"no points", 350, 0, 0, 0, 1, 0},
    };
    uint32_t id = 100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.amount)
            Formula(1, 100, 1, {{5, c.amount}});
        else
            Formula(1, 100, 1, {});
        SetGold(c.gold);
        stats[13] = int32_t(c.unspent);
        if (c.held)
            Material(++id, 5, c.held, id - 100);
        VnElementCacheBuild();
        EXPECT_EQ(c.most, VnCraftMaxCount(1, c.multiplier));
        VnElementCacheDestroy();
        if (c.held)
            ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, id}).Data(), nullptr);
    }
    EXPECT_EQ(0u, VnCraftMaxCount(kVnFormulas, 1)) << "no formula";
}

// A picked-up stack costs again only the rows whose formula takes its
// element: row 21's gold is stale (list rows do not follow the gold) until
// its own element moves.
TEST_F(VnCraft, APickUpRefreshesOnlyTheRowsUsingItsElement) {
    Formula(1, 0, 0, {{5, 1}});
    Formula(2, 100, 0, {{6, 1}});
    Offer(20, 1, 1);
    Offer(21, 2, 1);
    Material(30, 6, 1, 0);
    Open({20, 21});
    EXPECT_EQ(0u, Craftable(Row(20)));
    EXPECT_EQ(0u, Craftable(Row(21)));
    SetGold(500);
    Material(31, 5, 1, 1);
    EXPECT_EQ(1u, Craftable(Row(20)));
    EXPECT_EQ(0u, Craftable(Row(21))) << "not costed again";
    Material(32, 6, 2, 2);
    EXPECT_EQ(1u, Craftable(Row(21)));
    // A stack leaving costs its rows again too.
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 31}).Data(), nullptr);
    EXPECT_EQ(0u, Craftable(Row(20)));
}

// The walk hands over the smallest stacks first until the need is met; the
// item comes with the chosen quantity.
TEST_F(VnCraft, CraftHandsOverTheSmallestStacksThatCoverTheNeed) {
    Formula(1, 40, 0, {{5, 10}});
    Offer(20, 1, 1);
    Material(30, 5, 8, 0);
    Material(31, 5, 3, 1);
    Material(32, 5, 4, 2);
    Material(33, 5, 9, 3);
    SetGold(100);
    Open({20});
    ASSERT_TRUE(FrIsEnabled(CraftButton()));
    Press(CraftButton());
    const VnSentTransaction sent = {kVnCraft, 40, {31, 32, 30}, {}, 0, {20}, {1}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sent}, TakeTransactions());
}

TEST_F(VnCraft, SeventeenStacksAreTooMany) {
    Formula(1, 0, 0, {{5, 17}});
    Offer(20, 1, 1);
    for (uint32_t i = 0; i < 17; ++i)
        Material(30 + i, 5, 1, i);
    Open({20});
    Press(CraftButton());
    EXPECT_TRUE(TakeTransactions().empty());
    EXPECT_TRUE(Child(kVnCraftChildError));
}

// Class flag 0x2: one item, whatever the player can pay; the server judges.
TEST_F(VnCraft, ClassFlag2IsCraftableOnce) {
    Formula(1, 100, 0, {});
    Offer(20, 1, 1, 0x2);
    Open({20});
    EXPECT_EQ(1u, Craftable(Row(20)));
    EXPECT_EQ(1u, Craftable(Detail()));
    EXPECT_TRUE(FrIsEnabled(CraftButton()));
    EXPECT_FALSE(FrIsShown(FrGetChild(Detail(), kVnCraftItemChildQuantity)));
}

// Unspent skill points cost every row again.
TEST_F(VnCraft, UnspentSkillPointsCostEveryRowAgain) {
    Formula(1, 0, 1, {});
    Formula(2, 0, 3, {});
    Offer(20, 1, 1);
    Offer(21, 2, 1);
    Open({20, 21});
    EXPECT_EQ(0u, Craftable(Row(20)));
    EXPECT_EQ(0u, Craftable(Row(21)));
    SetUnspent(3);
    EXPECT_EQ(1u, Craftable(Row(20)));
    EXPECT_EQ(1u, Craftable(Row(21)));
    EXPECT_TRUE(FrIsEnabled(CraftButton()));
    HFrame points = FrGetChild(Row(21), kVnCraftItemChildPoints);
    EXPECT_TRUE(FrIsShown(points));
}

// One craft at a time: the button stays off while one waits, whatever the
// detail says, and follows the detail once the result is in.
TEST_F(VnCraft, OneCraftAtATime) {
    Formula(1, 100, 0, {});
    Offer(20, 1, 1);
    SetGold(300);
    Open({20});
    // The detail offers up to 3.
    HFrame edit = FrGetChild(FrGetChild(Detail(), kVnCraftItemChildQuantity), kVnQuantityChildEdit);
    Type(edit, L"2");
    Press(CraftButton());
    const VnSentTransaction sent = {kVnCraft, 200, {}, {}, 0, {20}, {2}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sent}, TakeTransactions());
    EXPECT_FALSE(FrIsEnabled(CraftButton()));
    SetGold(400);
    EXPECT_FALSE(FrIsEnabled(CraftButton()));
    Failed(kVnCraft, 3);
    EXPECT_TRUE(Child(kVnCraftChildError));
    EXPECT_TRUE(FrIsEnabled(CraftButton()));
    Press(CraftButton());
    TakeTransactions();
    SetGold(50);  // below one item meanwhile
    Done(kVnCraft);
    EXPECT_TRUE(Played(144760));
    EXPECT_FALSE(FrIsEnabled(CraftButton()));
}

// ---- The cost displays ------------------------------------------------------

TEST_F(VnCraft, ElementImages) {
    const uint32_t kCases[][2] = {{0, 0}, {12, 12}, {37, 37}, {38, 40}, {39, 39}, {40, 38}, {41, 41}, {90, 41}};
    for (const auto& c : kCases)
        EXPECT_EQ(c[1], VnCraftElementImage(c[0])) << c[0];
}

// Two materials: slots 0 and 1 shown, and only they measured. Need 6 with
// 4 held: red, and the tooltip names the 2 missing.
TEST_F(VnCraft, MaterialRowShowsItsMaterials) {
    Formula(1, 0, 0, {{5, 3}, {38, 1}});
    Material(30, 5, 4, 0);
    VnElementCacheBuild();
    const VnCraftRecord cost = {1, 2, 1};
    HFrame row = FrCreate(parent, 0x3300, 4, VnCraftMaterialsProc, uintptr_t(&cost), nullptr);
    for (uint32_t j = 0; j < kVnCraftSlots; ++j)
        EXPECT_EQ(j < 2, FrIsShown(FrGetChild(row, int32_t(j)))) << j;
    Vec2 all{}, one{}, two{};
    FrMeasure(&all, row, {400, 20});
    FrMeasure(&one, FrGetChild(row, 0), {400, 20});
    FrMeasure(&two, FrGetChild(row, 1), {400, 20});
    EXPECT_FLOAT_EQ(one.x + two.x, all.x);
    HFrame count = FrGetChild(FrGetChild(row, 0), kVnCraftSlotChildCount);
    ASSERT_TRUE(count);
    Words shown = LabelWords(count);
    if (!shown.empty() && !shown.back())
        shown.pop_back();
    EXPECT_EQ(Encoded(TextEncodeStringArgs(4, 1, 6, 0)), shown);
    uint32_t colour = 0;
    FrSend(count, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFC423Bu, colour);
    EXPECT_TRUE(FrHasTip(FrGetChild(row, 0)));
    const uint16_t* what = TextEncodeStringArgs(2506, 1, 6, 0);
    EXPECT_EQ(Encoded(TextEncodeStringArgs(974, 10, what, 1, 2, 0)), Encoded(VnCraftCostTip(what, 6, 4)));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(973, 10, what, 0)), Encoded(VnCraftCostTip(what, 6, 6)));
    // Enough held: the count in gold.
    Material(31, 5, 2, 1);
    VnElementCacheAdd(31);
    FrSend(row, kVnCraftCostSet, &cost);
    FrSend(count, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFEAB8u, colour);
    FrDestroy(row);
    VnElementCacheDestroy();
}

// A slot of height 10 draws its icon 10 x 10; element 41 has none.
TEST_F(VnCraft, SlotIconFitsTheHeight) {
    const VnCraftMaterialRecord slotRecord = {3, 2, 0};
    HFrame slot = FrCreate(parent, 0x1300, 0, VnCraftMaterialProc, uintptr_t(&slotRecord), nullptr);
    FrSetRect(slot, {0, 0}, {60, 10});
    FrLayoutAll();
    Vec2 size{};
    FrGetPlacementInfo(FrGetChild(slot, kVnCraftSlotChildIcon), nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(10, size.x);
    EXPECT_FLOAT_EQ(10, size.y);
    const VnCraftMaterialRecord none = {41, 2, 0};
    FrSend(slot, kVnCraftSlotSet, &none);
    EXPECT_FALSE(FrIsShown(FrGetChild(slot, kVnCraftSlotChildIcon)));
    FrDestroy(slot);
}

// Skill points exactly the need are white; one short is red.
TEST_F(VnCraft, SkillPointsColour) {
    stats[13] = 3;
    HFrame points = FrCreate(parent, 0x300, 7, VnCraftSkillPointProc, 0, nullptr);
    uint32_t colour = 0;
    FrSend(points, kVnCraftPointsSet, 3);
    FrSend(points, kVnCraftCostGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFFFFFu, colour);
    EXPECT_TRUE(FrHasTip(points));
    FrSend(points, kVnCraftPointsSet, 4);
    FrSend(points, kVnCraftCostGetColour, {}, &colour);
    EXPECT_EQ(0xFFFF0000u, colour);
    FrDestroy(points);
}
