#include "FrCodes.h"
#include "InvTestSupport.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "DlgMsg.h"
#include "CtlButton.h"
#include "PrApi.h"
#include "ChCli.h"
#include "GmItemHelpers.h"
#include <cstring>

// The bag bar and the trash over the item client: what a drop on a bag
// slot asks of the server or of the item windows, and what the trash takes.

namespace {

using namespace InvTest;

constexpr uint32_t kBagType = 3, kStoneType = 11;

// Bags 0 (the backpack), 1 and 2 equipped: bag 1 empty, bag 2 holding a
// stone; slots 3 and 4 are empty. A loose bag item 45 and stones 20 (a
// stack of 5) and 21 (one) lie in the backpack.
class InvBagBar : public InvFixture {
protected:
    enum : uint32_t { kBag0 = 60, kBag1 = 61, kBag2 = 62 };
    enum : uint32_t { kBackpack = 40, kEmptyBag = 41, kFullBag = 42, kLooseBag = 45, kStack = 20, kSingle = 21, kInBag2 = 22 };
    HFrame bar = 0;

    void SetUp() override {
        InvFixture::SetUp();
        Item(kBackpack, kBagType);
        Item(kEmptyBag, kBagType);
        Item(kFullBag, kBagType);
        Item(kLooseBag, kBagType);
        AddBag(kKindCarried, 0, kBag0, 10, kBackpack);
        AddBag(kKindCarried, 1, kBag1, 5, kEmptyBag);
        AddBag(kKindCarried, 2, kBag2, 5, kFullBag);
        Item(kStack, kStoneType, 0, 5);
        Item(kSingle, kStoneType, 0, 1);
        Item(kInBag2, kStoneType);
        Place(kLooseBag, kBag0, 0);
        Place(kStack, kBag0, 1);
        Place(kSingle, kBag0, 2);
        Place(kInBag2, kBag2, 0);
        bar = Put(InvBagsProc, 0, {100, 100, 400, 150}, 6);
        s_sent.clear();
        s_heard.clear();
    }
    void Drop(uint32_t item, uint32_t slot, uint32_t split) {
        const InvSlotDrop drop = {item, split};
        FrNotify(FrGetChild(bar, int32_t(slot)), kInvSlotNotifyDrop, &drop);
    }
};

}  // namespace

// An equipped bag, an item, a stack or a loose bag dropped on a bag slot.
TEST_F(InvBagBar, DropsOnABagSlot) {
    static const struct {
        const char* what;
        uint32_t item, slot, split;
        std::vector<std::vector<uint32_t>> sent;
        std::vector<Heard> heard;
    } kCases[] = {
        // Any slot (255) as the bag move carries its slot: plus one.
        {"an empty equipped bag on an occupied slot goes into that bag", kEmptyBag, 2, 0, {{0x83, kEmptyBag, kBag2, 256}}, {}},
        {"an empty equipped bag on an empty slot moves there", kEmptyBag, 4, 0, {{0x7A, 1, 4}}, {}},
        {"a bag holding items moves even onto an occupied slot", kFullBag, 0, 0, {{0x7A, 2, 0}}, {}},
        {"a loose bag on an empty slot is equipped there", kLooseBag, 3, 0, {{0x71, kLooseBag, 4}}, {}},
        {"a loose bag on an occupied slot goes into that bag", kLooseBag, 1, 0, {}, {{0x1000019E, {kLooseBag, 1, 255, 0}}}},
        {"a stack of 5 with the split flag asks for a quantity", kStack, 1, 1, {}, {{0x1000019E, {kStack, 1, 255, 1}}}},
        {"a stack without the flag moves whole", kStack, 1, 0, {}, {{0x1000019E, {kStack, 1, 255, 0}}}},
        {"a single item with the flag moves whole", kSingle, 1, 1, {}, {{0x1000019E, {kSingle, 1, 255, 0}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_sent.clear();
        s_heard.clear();
        Drop(c.item, c.slot, c.split);
        EXPECT_EQ(c.sent, s_sent);
        EXPECT_EQ(c.heard, s_heard);
    }
}

// A worn piece dropped on a bag slot comes off into that bag as every move
// of a worn item does: off the controlled character once the server named
// it (character message 0x55 {equipment slot, bag, any slot}), refused
// with a line before.
TEST_F(InvBagBar, AWornPieceComesOffOnlyFromTheNamedCharacter) {
    constexpr uint32_t kEquipment = 70, kHelm = 23;
    AddBag(kKindEquipment, 0, kEquipment, 9);
    Item(kHelm, kStoneType);
    Place(kHelm, kEquipment, 2);
    ASSERT_FALSE(PropGet(kPropSlotCharacter));
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    static std::vector<std::vector<uint32_t>> s_told;
    s_told.clear();
    ChCliAttach([](uint32_t id, uint32_t size, const void* fields) {
        std::vector<uint32_t> words(1 + size / 4, id);
        std::memcpy(words.data() + 1, fields, size / 4 * 4);
        s_told.push_back(words);
    });
    static uint32_t s_controlled;
    GmItemHelpersSetControlledAgent([] { return s_controlled; });
    static const struct {
        const char* what;
        uint32_t controlled;
        std::vector<std::vector<uint32_t>> told;
    } kCases[] = {
        {"before the server names the character", 0, {}},
        {"the named character", 5, {{0x55, 2, kBag1, 255}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_controlled = c.controlled;
        s_told.clear();
        LogLines log;
        Drop(kHelm, 1, 0);
        EXPECT_EQ(c.told, s_told);
        EXPECT_EQ(c.told.empty() ? 1 : 0,
                  log.Count(L"GmItemMove(): item 23 is worn in set 900, which no agent of the player's holds", 2));
    }
    GmItemHelpersSetControlledAgent(nullptr);
    ChCliDetach();
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
}

// The trash takes any item, and a bag item only when it is no backpack and
// holds nothing; a confirmed drop destroys the item.
TEST_F(InvBagBar, TrashTakesItemsAndEmptyBagsAfterConfirming) {
    EXPECT_EQ(4u, InvTrashAccepts(kInvDragItem.type, kStack));
    EXPECT_EQ(4u, InvTrashAccepts(kInvDragBag.type, kEmptyBag));
    EXPECT_EQ(0u, InvTrashAccepts(kInvDragBag.type, kFullBag)) << "it holds a stone";
    EXPECT_EQ(0u, InvTrashAccepts(kInvDragBag.type, kBackpack)) << "the backpack";
    EXPECT_EQ(0u, InvTrashAccepts(kInvDragGold.type, kStack));

    HFrame trash = FrGetChild(bar, kInvBagsTrash);
    ASSERT_TRUE(trash);
    // An item drag's data word is the item id itself.
    FrDragMsg drop = {0, 0, kInvDragItem.type, reinterpret_cast<const void*>(uintptr_t(kSingle)), 4, 0, 0};
    FrSendToFrame(FrGetRecord(trash), kFrCodeDrop.code, uintptr_t(&drop), 0);
    HFrame box = FrGetChild(trash, 0);
    ASSERT_TRUE(box);
    EXPECT_TRUE(s_sent.empty()) << "nothing before the player confirms";
    FrNotify(box, kDlgMsgNotifyButton5);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0x6F, kSingle}}), s_sent);
}

// The trash can's picture shows without the keyboard focus: it is drawn,
// not kept back as a caret is.
TEST_F(InvBagBar, TrashPictureShowsWithoutTheFocus) {
    HFrame trash = FrGetChild(bar, kInvBagsTrash);
    ASSERT_TRUE(trash);
    FrSetRect(trash, {0, 0}, {32, 32});
    FrLayoutAll();
    Paint();
    uint32_t models = 0, shown = 0;
    for (uint32_t layer = 0; layer < kFrContentLayers; ++layer)
        for (HHandle model : Layer(trash, layer)) {
            ++models;
            for (const GrModelPart& part : GrModelFromHandle(model)->parts)
                shown += part.enabled != 0;
        }
    EXPECT_EQ(1u, models);
    EXPECT_EQ(1u, shown);
}

// The weapon-set options show the four flag preferences and change one the
// moment its box is clicked.
TEST_F(InvBagBar, WeaponSetBoxesFollowAndSetTheirPreferences) {
    PrSetFlag(13, 1);
    PrSetFlag(14, 1);
    PrSetFlag(15, 0);
    HFrame window = Put(InvEquipSetProc, 0, {100, 300, 400, 500}, 7, 0x20);
    for (int32_t n = 1; n <= 4; ++n) {
        HFrame box = FrGetChild(window, n);
        ASSERT_TRUE(box);
        FrSetRect(box, {10, 10 + 30.0f * float(n)}, {120, 24});
    }
    FrLayoutAll();
    auto checked = [&](int32_t n) {
        uint32_t on = 9;
        FrSend(FrGetChild(window, n), kCtlBtnGetChecked, {}, &on);
        return on;
    };
    EXPECT_EQ(1u, checked(1));
    EXPECT_EQ(1u, checked(2));
    EXPECT_EQ(0u, checked(3));
    // Box 2 sits at (10, 70) of the window, which stands at (100, 300) of
    // the parent, itself at y 80 of the screen.
    Click({100 + 10 + 60, 80 + 300 + 70 + 12});
    EXPECT_EQ(0u, checked(2));
    EXPECT_EQ(0u, PrGetFlag(14)) << "cleared at once";
    EXPECT_EQ(1u, PrGetFlag(13));
    Click({100 + 10 + 60, 80 + 300 + 100 + 12});
    EXPECT_EQ(1u, PrGetFlag(15));
}

namespace {
std::vector<std::pair<HFrame, uintptr_t>> s_keys;  // each slot's key label as the bar sets it
}  // namespace

// The bag actions 178 to 181 label bag slots 0 to 3 with their keys; the
// last slot has no action and no label, whatever is bound.
TEST_F(InvBagBar, OnlyTheFirstFourBagSlotsShowKeys) {
    uint32_t saved[kFrKeyMapCount] = {};
    FrGetKeyMap(kFrKeyMapCount, saved);
    std::vector<uint32_t> keys(kFrKeyMapCount, 0);
    for (uint32_t i = 0; i < 4; ++i)
        keys[30 + i] = 178 + i;
    keys[40] = 182;
    FrSetKeyMap(kFrKeyMapCount, keys.data());
    FrProc spy = [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kInvSlotSetKey.code)
            s_keys.push_back({m->frame, w});
        return FrDefProc(m, w, l);
    };
    for (int32_t i = 0; i < 5; ++i)
        FrAddHandler(FrGetChild(bar, i), spy, 0);
    s_keys.clear();
    FrBroadcastFramework(kFrCodeKeyMapChanged, 0, 0);
    std::vector<uintptr_t> labels;
    for (int32_t i = 0; i < 5; ++i)
        for (const auto& [slot, key] : s_keys)
            if (slot == FrGetChild(bar, i))
                labels.push_back(key);
    EXPECT_EQ((std::vector<uintptr_t>{30, 31, 32, 33, 0}), labels);
    FrSetKeyMap(kFrKeyMapCount, saved);
}
