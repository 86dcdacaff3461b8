#include "FrCodes.h"
#include "InvSlot.h"
#include "InvTestSupport.h"
#include "ChCli.h"
#include "GmChat.h"
#include "GmWeaponBar.h"
#include "FrKey.h"
#include "FrTip.h"
#include "PrApi.h"
#include "GmViewCodes.h"

// The weapon bar over the item client's weapon sets: items dropped on its
// slots, the sets' tooltips and the chat-link message of a selection.
namespace {

using namespace InvTest;
using namespace CtlTest;

constexpr uint32_t kSword = 40, kShield = 41, kCharm = 42;

// A press on the source starts the drag of an item, as a bag slot does.
uint32_t s_dragItem;
uintptr_t ItemSourceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMouseDown.code) {
        FrDragBegin(m->frame, 0, 0, kInvDragItem, s_dragItem);
        return 0;
    }
    return FrDefProc(m, w, l);
}

class GmWeaponBarItems : public InvFixture {
protected:
    HFrame bar = 0;
    void SetUp() override {
        InvFixture::SetUp();
        for (uint32_t set = 0; set < kGmWeaponSets; ++set)
            PrSetFlag(kGmWeaponPrefFirst + set, 1);
        // Item kinds: bit 0 or 1 is a weapon or an off-hand item.
        Kinded(kSword, 1);
        Kinded(kShield, 2);
        Kinded(kCharm, 4);
        ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {kInv, 1, kSword, kShield}).Data(), nullptr);
        ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {kInv, 2, kSword, 0}).Data(), nullptr);
        bar = FrCreate(parent, 0, 113, GmWeaponBarProc, 0, L"WeaponBar");
        FrSetRect(bar, {100, 350}, {208, 52});
        FrLayoutAll();
        s_heard.clear();
    }
    static void Kinded(uint32_t id, uint32_t kind) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, kind, 1});
        r.Text(4, TextEncodeString(5000)).Group(5, 1, {});
        ItCliOnMsg164(r.Data(), nullptr);
    }
    HFrame Slot(uint32_t set) const { return FrGetChild(bar, kGmWeaponSlotBase + int32_t(set)); }
    GmWeaponBarState Bar() const {
        GmWeaponBarState s{};
        FrSend(bar, kGmWeaponBarGetState, {}, &s);
        return s;
    }
    GmWeaponSlotState SlotState(uint32_t set) const {
        GmWeaponSlotState s{};
        FrSend(Slot(set), kGmWeaponSlotGetState, {}, &s);
        return s;
    }
    // The middle of a slot's square on the screen.
    static Vec2 At(uint32_t set) { return {100 + 39.0f * float(set) + 26, 80 + 350 + 26}; }
    void DropItem(uint32_t item, uint32_t set) {
        s_dragItem = item;
        HFrame source = FrCreate(parent, 0, 3, ItemSourceProc, 0, nullptr);
        FrSetRect(source, {700, 100}, {50, 50});
        FrLayoutAll();
        const Vec2 from = {725, 80 + 125};
        Down(kLeft, from, kLeftBit);
        Move({from.x + 3, from.y + 3}, kLeftBit);
        Move(At(set), kLeftBit);
        Up(kLeft, At(set), 0);
        FrDestroy(source);
    }
    std::vector<Heard> Equips() const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.code == kGmEvtItemEquip.code)
                out.push_back(h);
        return out;
    }
};

// A weapon dropped on an inactive slot switches to its set; the equip
// request goes only once the slot is the active one. Items of another
// kind, and items the client does not know, are not taken.
TEST_F(GmWeaponBarItems, DroppedWeaponsSwitchThenEquip) {
    const uint32_t agent = ChCliGetControlledAgentId();
    DropItem(kCharm, 2);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    DropItem(77, 2);
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_TRUE(Equips().empty());

    DropItem(kSword, 2);  // inactive: the switch is asked and lights the slot
    EXPECT_EQ(2u, Bar().pending);
    EXPECT_EQ((std::vector<Heard>{{kGmEvtItemEquip.code, {kSword, agent}}}), Equips());

    DropItem(kShield, 3);  // a switch is pending: slot 3 stays dark
    EXPECT_EQ(2u, Bar().pending);
    EXPECT_EQ(1u, Equips().size());

    const uint32_t confirmed[2] = {kInv, 2};
    FrBroadcast(kItCliEventActiveWeaponSet.code, uintptr_t(confirmed), 0);
    DropItem(kShield, 2);  // the current set's slot: no switch, the item goes on
    EXPECT_EQ(kGmWeaponNoSet, Bar().pending);
    EXPECT_EQ((std::vector<Heard>{{kGmEvtItemEquip.code, {kSword, agent}}, {kGmEvtItemEquip.code, {kShield, agent}}}), Equips());
}

// The sets' items give the tooltips: a pair, one item or none; a change of
// a set's items is read again.
TEST_F(GmWeaponBarItems, TooltipsFollowTheSetsItems) {
    EXPECT_EQ(kSword, SlotState(1).weapon);
    EXPECT_EQ(kShield, SlotState(1).offHand);
    EXPECT_TRUE(FrHasTip(Slot(1)));
    EXPECT_TRUE(FrHasTip(Slot(2)));
    EXPECT_FALSE(FrHasTip(Slot(3)));
    ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {kInv, 3, 0, kShield}).Data(), nullptr);
    const uint32_t record[2] = {kInv, 3};
    FrBroadcast(kItCliEventWeaponSet.code, uintptr_t(record), 0);
    EXPECT_EQ(kShield, SlotState(3).offHand);
    EXPECT_TRUE(FrHasTip(Slot(3)));
}

// With the chat-link key held a selection also shows the set in the chat
// (message 43), for a set with an item only.
TEST_F(GmWeaponBarItems, ChatLinkKeySendsTheSet) {
    GmChatServices chat = *GmChatGetServices();
    static bool s_held;
    chat.keyDown = [](uint32_t key) -> int { return s_held && key == kFrKeyCtrl ? 1 : 0; };
    chat.mapEntryFlag = [] { return 0u; };
    GmChatSetServices(&chat);
    uint32_t kept[kFrKeyMapCount], map[kFrKeyMapCount] = {};
    FrGetKeyMap(kFrKeyMapCount, kept);
    map[kFrKeyCtrl] = kGmChatCalloutAction;
    FrSetKeyMap(kFrKeyMapCount, map);
    static const struct {
        bool held;
        uint32_t set;
        int sent;
    } kCases[] = {{true, 1, 1}, {true, 3, 0}, {false, 2, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.set);
        s_held = c.held;
        LogLines log;
        FrSend(bar, kGmWeaponBarSelect, uint32_t(c.set));
        EXPECT_EQ(c.sent, log.Count(L"ChCliSend2b"));
        FrBroadcast(kItCliEventWeaponSetRefused.code, 0, 0);  // refused: the next selection may go
    }
    GmChatSetServices(nullptr);
    FrSetKeyMap(kFrKeyMapCount, kept);
}

}  // namespace
