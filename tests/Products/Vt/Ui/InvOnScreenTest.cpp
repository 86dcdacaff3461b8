#include "../../../Engine/Controls/CtlScreenFixture.h"
#include "InvTestSupport.h"
#include "InvAccount.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "CtlFrameList.h"
#include "PrApi.h"
#include "ScratchArchive.h"
#include "GrBuild.h"
#include "UiIconLocal.h"

// The inventory windows drawn on Wine's Direct3D over an item client of
// the test's own: the Inventory with its open bag, the all-bags window
// plain and compact, and the storage window. Each is saved as
// "InvOnScreen-<name>.png" to be looked at; probes at slot rects check that
// an occupied slot shows its item and an empty one does not.
namespace {

using namespace CtlTest;
using namespace InvTest;

// The item image's plate and digit sheets: a mid-grey plate, digits as
// light blocks.
constexpr uint32_t kPlateFile = 108152, kDigitFile = 107278;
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
    static HFrame SlotOf(HFrame pane, uint32_t i) { return FrGetChild(pane, kInvBagFirstSlot + int32_t(i)); }
};

// The Inventory with bag 0 open: its 12 slots as a grid of rows of five,
// each on its plate; an item shows its icon, a stack its quantity too.
TEST_F(InvOnScreen, InventoryShowsTheOpenBagsItems) {
    HFrame window = Put(InventoryProc, 0, {100, 60, 500, 700}, 17, 0x20);
    FrSendMessage(window, kInvOpenBag, 0, 0);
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

}  // namespace
