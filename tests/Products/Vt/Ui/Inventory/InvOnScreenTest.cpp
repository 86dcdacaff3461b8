#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "UiTestNames.h"
#include "InvTestSupport.h"
#include "InvAccount.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "CtlFrameList.h"
#include "PrApi.h"
#include "ScratchArchive.h"
#include "GrBuild.h"
#include "UiIconLocal.h"
#include "FrForm.h"
#include "GmAgentDoll.h"
#include "Templates.h"
#include "GrTex2d.h"
#include "FrMouse.h"
#include "CtlPage.h"
#include "FrCursor.h"
#include "ItemMsgRecord.h"
#include "GmGold.h"

// The inventory windows drawn on Wine's Direct3D over an item client of
// the test's own: the Inventory with its open bag, the all-bags window
// plain and compact, and the storage window. Each is saved as
// "InvOnScreen-<name>.png" to be looked at; probes at slot rects check that
// an occupied slot shows its item and an empty one does not.
namespace {

using namespace CtlTest;
using namespace InvTest;

// The item image's plate, frame and digit sheets: a mid-grey plate, the
// drop target's frame (cell 1) a yellow rim, digits as light blocks.
constexpr uint32_t kPlateFile = 108152, kFrameFile = 108154, kDigitFile = 107278;
constexpr uint32_t kDropRim = 0xFFD000;
// Item icons come from the items' models: a solid blue stands in for each.
constexpr uint32_t kIcon = 0x2080E0;
HGrTexture SolidIcon(uint32_t, uint32_t, uint32_t, uint32_t) { return GrBuildSolidTextureDefault(0xFF000000u | kIcon); }

class InvOnScreen : public CtlScreenOn<InvFixture> {
protected:
    enum : uint32_t { kBagId = 60, kBagItem = 40 };
    static constexpr uint32_t kSlots[5] = {12, 10, 5, 5, 5};
    std::vector<HHandle> art;

    void SetUp() override {
        CtlScreenOn::SetUp();
        for (uint32_t style : {2u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, (L"Style" + std::to_wstring(style)).c_str());
        // Each 52 x 64 cell of the plate sheet is mid grey with a dark rim,
        // so that neighbouring slots stay apart in the pictures.
        PutReadyTexture(kPlateFile, 128, 128, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x % 52, cy = y % 64;
            return cx < 3 || cy < 3 || cx > 48 || cy > 60 ? 0xFF303030u : 0xFF606060u;
        }, &art);
        PutReadyTexture(kFrameFile, 128, 128, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x - 52, cy = y;
            const bool rim = x >= 52 && x < 104 && y < 64 && (cx < 4 || cy < 4 || cx > 46 || cy > 58);
            return rim ? 0xFF000000u | kDropRim : 0u;
        }, &art);
        PutReadyTexture(kDigitFile, 128, 64, [](uint32_t x, uint32_t y) {
            return x % 20 > 4 && x % 20 < 15 && y % 20 > 2 && y % 20 < 17 ? 0xFFF0F0F0u : 0u;
        }, &art);
        UiIconGetServices()->loadUiTexture = SolidIcon;
        // Bags 0 to 4: bag 0 holds 12 slots; a single item, a stack of 7
        // and a material in it, a stack of 25 in bag 1.
        for (uint32_t b = 0; b < 5; ++b) {
            Item(kBagItem + b, 3);
            AddBag(kKindCarried, b, kBagId + b, kSlots[b], kBagItem + b);
        }
        Item(20, 11);
        Item(21, 11, 0, 7);
        Item(22, 11, 0, 25);
        Item(23, 11, 0, 3);
        Place(20, kBagId + 0, 0);
        Place(21, kBagId + 0, 4);
        Place(23, kBagId + 0, 11);
        Place(22, kBagId + 1, 2);
        Gold(1234567 % 100000, 1234567);
    }
    void TearDown() override {
        for (HHandle h : art)
            HandleClose(h);
        art.clear();
        CtlScreenOn::TearDown();
        *UiIconGetServices() = UiIconRealServices();
    }
    // How many light (a drawn digit), plate-grey and icon-blue pixels the
    // middle half of a frame's rect shows, across: an icon is drawn a little
    // wider than its plate, over the next slot's left edge.
    struct Looks {
        uint32_t light, plate, icon;
    };
    Looks LooksOf(HFrame frame) const {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        Looks l = {0, 0, 0};
        for (uint32_t y = uint32_t(std::max(0.0f, low.y)); y < uint32_t(low.y + size.y) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, low.x + size.x * 0.25f));
                 x < uint32_t(low.x + size.x * 0.75f) && x < kScreenWidth; ++x) {
                l.light += Near(0xF0F0F0, At(x, y), 30);
                l.plate += Near(0x606060, At(x, y), 12);
                l.icon += Near(kIcon, At(x, y), 24);
            }
        return l;
    }
    uint32_t CountIn(HFrame frame, uint32_t colour) const {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        uint32_t count = 0;
        for (uint32_t y = uint32_t(std::max(0.0f, low.y)); y < uint32_t(low.y + size.y) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, low.x)); x < uint32_t(low.x + size.x) && x < kScreenWidth; ++x)
                count += Near(colour, At(x, y), 12);
        return count;
    }
    static HFrame SlotOf(HFrame pane, uint32_t i) { return FrGetChild(pane, kInvBagFirstSlot + int32_t(i)); }
};

// The Inventory with bag 0 open: its 12 slots as a grid of rows of five,
// each on its plate; an item shows its icon, a stack its quantity too.
TEST_F(InvOnScreen, InventoryShowsTheOpenBagsItems) {
    HFrame window = Put(InventoryProc, 0, {100, 60, 500, 700}, 17, 0x20);
    FrSend(window, kInvOpenBag, InvBagIndex(0));
    FrLayoutAll();
    Draw("InvOnScreen-Inventory");
    HFrame pane = FrGetChild(window, 0);
    ASSERT_TRUE(pane);
    const Looks single = LooksOf(SlotOf(pane, 0)), stack = LooksOf(SlotOf(pane, 4)), empty = LooksOf(SlotOf(pane, 1));
    EXPECT_GT(single.icon, 400u) << "an item's icon";
    EXPECT_EQ(0u, single.light) << "a single item shows no quantity";
    EXPECT_GT(stack.icon, 400u);
    EXPECT_GT(stack.light, 10u) << "the stack's 7";
    EXPECT_EQ(0u, empty.icon + empty.light) << "an empty slot";
    EXPECT_GT(empty.plate, 400u) << "on its plate";
    // Rows of five: slot 5 sits over slot 0, slot 1 beside it.
    Vec2 at0{}, at1{}, at5{};
    FrScreenToFrame(&at0, SlotOf(pane, 0), {0, 0}, 0);
    FrScreenToFrame(&at1, SlotOf(pane, 1), {0, 0}, 0);
    FrScreenToFrame(&at5, SlotOf(pane, 5), {0, 0}, 0);
    EXPECT_FLOAT_EQ(at0.x, at5.x);
    EXPECT_NE(at0.y, at5.y);
    EXPECT_FLOAT_EQ(at0.y, at1.y);
}

// A drag in progress: the slot's item pressed and moved 10 units, then
// carried over the right half of an empty slot. The item's image follows
// the mouse in a frame of its own under the root, and the slot under it
// shows the drop frame where the image leaves it uncovered.
TEST_F(InvOnScreen, ADragInProgressShowsTheItemUnderTheMouse) {
    HFrame window = Put(InventoryProc, 0, {100, 60, 500, 700}, 17, 0x20);
    FrSend(window, kInvOpenBag, InvBagIndex(0));
    FrLayoutAll();
    HFrame pane = FrGetChild(window, 0);
    ASSERT_TRUE(pane);
    auto middle = [](HFrame slot) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(slot, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, slot, {0, 0}, 0);
        return Vec2{low.x + size.x / 2, low.y + size.y / 2};
    };
    const Vec2 from = middle(SlotOf(pane, 0)), over = {middle(SlotOf(pane, 7)).x + 14, middle(SlotOf(pane, 7)).y};
    Down(kLeft, from, kLeftBit);
    Move({from.x + 10, from.y}, kLeftBit);
    ASSERT_TRUE(FrIsDragging());
    Move(over, kLeftBit);
    HFrame image = FrGetChild(0, -2);
    ASSERT_TRUE(image) << "the dragged item's image";
    Draw("InvOnScreen-Drag");
    EXPECT_GT(LooksOf(image).icon, 300u) << "the item's icon under the mouse";
    Vec2 at{};
    FrScreenToFrame(&at, image, {0, 0}, 0);
    EXPECT_NEAR(over.x, at.x + 19.5f, 1.0f);
    EXPECT_NEAR(over.y, at.y + 24.0f, 1.0f);
    auto rim = [&](HFrame slot) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(slot, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, slot, {0, 0}, 0);
        uint32_t n = 0;
        for (uint32_t y = uint32_t(low.y); y < uint32_t(low.y + size.y); ++y)
            for (uint32_t x = uint32_t(low.x); x < uint32_t(low.x + size.x); ++x)
                n += Near(kDropRim, At(x, y), 40);
        return n;
    };
    EXPECT_GT(rim(SlotOf(pane, 7)), 60u) << "the drop target's frame";
    EXPECT_EQ(0u, rim(SlotOf(pane, 9))) << "another empty slot";
    Up(kLeft, over, 0);
    EXPECT_FALSE(FrGetChild(0, -2));
}

// The all-bags window lists every bag; compact (flag preference 87), bag 1
// continues in the last row of bag 0, after its two slots there: its third
// slot moves two columns to the right.
TEST_F(InvOnScreen, AllBagsPlainAndCompact) {
    Vec2 at[2] = {}, before = {};
    for (uint32_t compact : {0u, 1u}) {
        SCOPED_TRACE(compact);
        PrSetFlag(kInvPrefCompact, compact);
        HFrame window = Put(InvAggregateProc, 0, {600, 40, 811, 740}, 19, 0x20);
        FrLayoutAll();
        Draw(compact ? "InvOnScreen-AllBagsCompact" : "InvOnScreen-AllBags");
        HFrame list = InvAggregateGetList(window);
        HFrame bag1 = CtlFrameListGetItem(list, 1);
        ASSERT_TRUE(bag1);
        HFrame stackSlot = SlotOf(bag1, 2);
        ASSERT_TRUE(stackSlot);
        EXPECT_GT(LooksOf(stackSlot).light, 10u) << "the stack of 25 in bag 1";
        FrScreenToFrame(&at[compact], stackSlot, {0, 0}, 0);
        if (!compact)
            FrScreenToFrame(&before, SlotOf(bag1, 1), {0, 0}, 0);
        FrDestroy(window);
    }
    const float pitch = at[0].x - before.x;
    EXPECT_GT(pitch, 30.0f);
    EXPECT_NEAR(at[0].x + 2 * pitch, at[1].x, 0.5f);
}


// The storage window: two pages of storage, the page tabs past the
// account's allowance dimmed. Probes:
// a dimmed tab is darker than a usable one; an occupied storage slot shows
// its item, an empty one its plate.
TEST_F(InvOnScreen, StorageWithItsPageTabs) {
    enum : uint32_t { kStorageId = 80 };
    for (uint32_t i = 0; i < 2; ++i)
        AddBag(kKindStorage, kInvStorageBagFirst + i, kStorageId + i, 20);
    Item(24, 11, 0, 12);
    Place(24, kStorageId, 1);
    ItCliOnMsg144(ItemMsgRecord(ItemMsgFormat::kRecv144, {kInv, 45000}).Data(), nullptr);
    s_accessBits = 0x1;
    // The page control's tab art: checked, plain and the body, light enough
    // that dimming shows.
    for (uint32_t file : {134720u, 134721u, 134722u})
        PutReadyTexture(file, 64, 64, [](uint32_t, uint32_t) { return 0xFFA0A0A0u; }, &art);
    // The gold display's icons: platinum white-blue, gold yellow.
    constexpr uint32_t kGoldIcons = 122674, kPlatColour = 0xC0E0FF, kGoldColour = 0xFFC020;
    PutReadyTexture(kGoldIcons, 64, 32, [](uint32_t x, uint32_t) { return 0xFF000000u | (x < 32 ? kPlatColour : kGoldColour); },
                    &art);
    const InvAccountParam param = {0, 0, 0};
    HFrame window = Put(InvAccountProc, uintptr_t(&param), {100, 60, 700, 700}, 18, 0x20);
    FrLayoutAll();
    Draw("InvOnScreen-Storage");
    HFrame pages = FrGetChild(window, kInvAccountChildPages);
    ASSERT_TRUE(pages);
    HFrame usable = FrGetChild(pages, ~0), dimmed = FrGetChild(pages, ~5);
    ASSERT_TRUE(usable && dimmed);
    auto brightness = [&](HFrame tab) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(tab, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, tab, {0, 0}, 0);
        uint64_t sum = 0;
        for (uint32_t y = uint32_t(low.y); y < uint32_t(low.y + size.y); ++y)
            for (uint32_t x = uint32_t(low.x); x < uint32_t(low.x + size.x); ++x) {
                const uint32_t c = At(x, y);
                sum += (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
            }
        return sum;
    };
    EXPECT_LT(brightness(dimmed), brightness(usable)) << "a tab past the allowance is dimmed";
    // 45 platinum: both icons of the storage's gold show.
    HFrame gold = FrGetChild(window, kInvAccountChildGold);
    ASSERT_TRUE(gold);
    EXPECT_GT(CountIn(FrGetChild(gold, kGmGoldChildPlatIcon), kPlatColour), 200u) << "the platinum icon";
    EXPECT_GT(CountIn(FrGetChild(gold, kGmGoldChildGoldIcon), kGoldColour), 200u) << "the gold icon";
    HFrame pane = 0;  // the first page is the storage bag's pane itself
    FrSend(pages, kCtlPageGetFrame, 0, &pane);
    ASSERT_TRUE(pane);
    EXPECT_GT(LooksOf(SlotOf(pane, 1)).icon, 400u) << "the stored stack's icon";
    EXPECT_GT(LooksOf(SlotOf(pane, 1)).light, 10u) << "its 12";
    EXPECT_EQ(0u, LooksOf(SlotOf(pane, 0)).icon) << "an empty storage slot";
}

// The salvage window over the sword with two components: each component's
// entry shows its icon; the upgrade question shows the result's icon.
TEST_F(InvOnScreen, SalvageAndUpgradeDialogs) {
    Item(51, 8);
    Item(52, 8);
    Item(45, 8, 0, 1, {Modifier(603, 1)});
    const InvSalvageRecord salvage = {20, {51, 52, 0}, 20, 45};
    HFrame window = Put(InvSalvageProc, uintptr_t(&salvage), {60, 60, 460, 460}, 40, 0x20);
    const InvUpgradeRecord upgrade = {20, 2, 21, 45};
    HFrame question = Put(InvUpgradeProc, uintptr_t(&upgrade), {520, 60, 920, 360}, 22, 0x20);
    FrLayoutAll();
    Draw("InvOnScreen-SalvageUpgrade");
    HFrame list = FrGetChild(window, kInvSalvageChildList);
    for (int32_t entry : {0, 1}) {
        SCOPED_TRACE(entry);
        HFrame item = CtlFrameListGetItem(list, entry);
        ASSERT_TRUE(item);
        EXPECT_GT(LooksOf(FrGetChild(item, 0)).icon, 200u);
    }
    EXPECT_GT(LooksOf(FrGetChild(question, kInvUpgradeChildImage)).icon, 400u) << "the result";
}

// The equipment pane and the bag bar placed by forms of the test's own (the
// game's form files are not in the scratch archive): the pane's background
// is a dark green sheet, so a hidden slot's rect shows green.
constexpr uint32_t kPaneSheet = 134757, kHeroSheet = 229440, kPaneGreen = 0x205020;
constexpr uint32_t kPlayer = 5, kHero = 7, kOwnSet = 900, kHeroSet = 901;

GmAgentDollServices NoFigures() {
    GmAgentDollServices d = *GmAgentDollGetServices();
    d.controlledAgent = [] { return kPlayer; };
    d.agentItems = [](uint32_t) { return 0u; };
    d.equipped = [](uint32_t, uint32_t, uint32_t* shown) { return *shown = 0, 0u; };
    d.playerAppearance = [] { return 0u; };
    d.agentLook = [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 0u; };
    d.heroModels = [](uint32_t, uint32_t*, uint32_t*) { return 0u; };
    d.petModels = [](uint32_t, uint32_t*) { return 0u; };
    d.createComposite = [](uint32_t, uint32_t) -> HHandle { return nullptr; };
    d.agentComposite = [](uint32_t) -> HHandle { return nullptr; };
    d.ownCape = []() -> const CompositeCapeRecord* { return nullptr; };
    d.visibility = [] { return 0xFFu; };
    d.mapKind = [] { return 0u; };
    d.mapFlags = [] { return 0u; };
    d.itemSlotMask = [](uint32_t) { return 0u; };
    d.goldWithdrawable = [] { return 0u; };
    d.agentName = [](uint32_t) { return UiTestEncodedName(L"Lanna"); };  // encoded, as the client libraries' names
    return d;
}

class InvEquipOnScreen : public InvOnScreen {
protected:
    GmAgentDollServices figures = NoFigures();
    std::vector<HHandle> sheets;

    void SetUp() override {
        InvOnScreen::SetUp();
        for (uint32_t file : {kPaneSheet, kHeroSheet}) {
            PutReadyTexture(file, 64, 64, [](uint32_t, uint32_t) { return 0xFF000000u | kPaneGreen; }, &art);
            wchar_t name[8] = {};
            FileIdToName(file, name);
            HHandle t = GrTextureLoad(name, 0x20);
            GrTextureMakeReady(t);
            sheets.push_back(t);
        }
        GmAgentDollSetServices(&figures);
        TemplatesTestSetPvpCharacter(0);
        InvServices& sv = InvGetServices();
        sv.controlledAgent = [] { return kPlayer; };
        sv.agentItems = [](uint32_t agent) { return agent == kPlayer ? kOwnSet : agent == kHero ? kHeroSet : 0u; };
        // The player wields item 20 (a single item of bag 0's first slot).
        sv.equippedItem = [](uint32_t set, uint32_t slot, uint32_t* shown) {
            *shown = 1;
            return set == kOwnSet && slot == 0 ? 20u : 0u;
        };
        sv.isHero = [](uint32_t agent) { return agent == kHero ? 1u : 0u; };
        sv.ownGuild = [] { return 4u; };
        sv.guildStatus = [] { return 20u; };
        sv.visibilityFlags = [] { return 0xFFu; };
        sv.setVisibility = [](uint32_t, uint32_t) {};
        sv.isPvpCharacter = [] { return 0u; };
        sv.missionMap = [] { return 0u; };
        RegisterForms();
    }
    void TearDown() override {
        for (HHandle h : sheets)
            HandleClose(h);
        sheets.clear();
        GmAgentDollSetServices(nullptr);
        TemplatesTestSetPvpCharacter(-1);
        InvOnScreen::TearDown();
    }
    // The pane: figure in the middle, weapons left, armour right, costumes
    // and cape below; the bag bar: five slots and the trash in a row.
    void RegisterForms() {
        constexpr uint32_t kLT = kFrFormLeft | kFrFormTop;
        static const FrFormTableRecord kPane[] = {
            {0, 0, 0, 320, 300, kLT, 0, 0},
            {1, 10, 270, 90, 24, kLT, 0, 0},
            {2, 110, 10, 100, 250, kLT, 0, 0},
            {3, 10, 10, 40, 48, kLT, 0, 0},   {4, 10, 62, 40, 48, kLT, 0, 0},
            {5, 270, 10, 40, 48, kLT, 0, 0},  {6, 270, 62, 40, 48, kLT, 0, 0},
            {7, 270, 114, 40, 48, kLT, 0, 0}, {8, 270, 166, 40, 48, kLT, 0, 0},
            {9, 270, 218, 40, 48, kLT, 0, 0}, {10, 10, 166, 40, 48, kLT, 0, 0},
            {11, 10, 218, 40, 48, kLT, 0, 0}, {13, 200, 270, 110, 20, kLT, 0, 0},
            {15, 60, 218, 40, 48, kLT, 0, 0}, {16, 110, 270, 24, 24, kLT, 0, 0},
            {17, 60, 10, 24, 24, kLT, 0, 0},  {18, 60, 40, 24, 24, kLT, 0, 0},
            {19, 60, 70, 24, 24, kLT, 0, 0},  {20, 60, 100, 24, 24, kLT, 0, 0},
        };
        static const FrFormTableRecord kBags[] = {
            {0, 0, 0, 40, 48, kLT, 0, 0},   {1, 44, 0, 40, 48, kLT, 0, 0},
            {2, 88, 0, 40, 48, kLT, 0, 0},  {3, 132, 0, 40, 48, kLT, 0, 0},
            {4, 176, 0, 40, 48, kLT, 0, 0}, {5, 230, 8, 32, 32, kLT, 0, 0},
        };
        const int32_t paneSize[2] = {320, 300}, barSize[2] = {270, 48};
        HFrame scratch = FrCreate(parent, 0, 99, FrDefProc, 0, nullptr);
        FrSetLayoutTable(scratch, L"Inventory-Equipment", paneSize, std::size(kPane), kPane);
        FrSetLayoutTable(scratch, L"Inventory-Bags", barSize, std::size(kBags), kBags);
        FrDestroy(scratch);
    }
    uint32_t GreenIn(HFrame frame) const { return CountIn(frame, kPaneGreen); }
};

// The player's pane shows the wielded item; a hero's hides the costumes,
// the cape and the toggles, and its empty hand shows the hero's sheet.
TEST_F(InvEquipOnScreen, PlayerAndHeroPanes) {
    HFrame window = Put(InventoryProc, 0, {100, 40, 700, 740}, 17, 0x20);
    HFrame pane = FrGetChild(window, kInvChildEquipment);
    ASSERT_TRUE(pane);
    FrSend(pane, kInvEquipShowAgent, kPlayer);
    FrLayoutAll();
    Draw("InvOnScreen-EquipmentPlayer");
    HFrame costume = FrGetChild(pane, kInvEquipChildFirstSlot + 7);
    HFrame sword = FrGetChild(pane, kInvEquipChildFirstSlot);
    EXPECT_GT(LooksOf(sword).icon, 300u) << "the wielded item";
    EXPECT_TRUE(FrIsShown(costume));

    FrSend(pane, kInvEquipShowAgent, kHero);
    FrLayoutAll();
    Draw("InvOnScreen-EquipmentHero");
    EXPECT_FALSE(FrIsShown(costume));
    EXPECT_FALSE(FrIsShown(FrGetChild(pane, kInvEquipChildCape)));
    EXPECT_EQ(0u, LooksOf(sword).icon) << "the hero wields nothing";
    EXPECT_GT(GreenIn(sword), 1500u) << "the hero's sheet under the empty hand";
}

}  // namespace
