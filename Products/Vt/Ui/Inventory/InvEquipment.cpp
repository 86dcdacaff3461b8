/*
 * Builds and keeps current the equipment pane for one agent. OnCreate makes every child once, and
 * Show later points the pane at an agent: it reloads the background, shows the own-only children
 * only for the controlled agent, and refreshes all nine slots, the doll and the template menu.
 * Refresh reads each slot's item through the InvServices table and caches it in items, which
 * RefreshItem and the equip notify compare against. The broadcasts registered in OnCreate arrive
 * through InvEquipmentProc and go to OnEvent, which refreshes only the slots or cape they touch.
 */
#include "InvBag.h"
#include "GmViewCodes.h"
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrTip.h"
#include "GmAgentDoll.h"
#include "GmGold.h"
#include "GmItemHelpers.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "GuCli.h"
#include "Handle.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "Templates.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include <iterator>

// The equipment pane of the Inventory: the figure, the nine equipment
// slots, the cape, the gold, the set and template buttons and the four
// visibility toggles of one agent, the player's character or a hero. A
// hero's pane shows only what a hero has: its figure, weapons and armour.

namespace {

// Row i matches bit 1 << i of the equip mask sent to its slot control and slot index i passed to
// equippedItem, so the table order fixes which item each slot shows.
constexpr uint32_t kSlots = 9;
struct SlotRow {
    int32_t child;
    const wchar_t* name;
    uint32_t placeholder;
};
// Each row gives the slot's child id, its layout name and the background image it shows while
// empty; children 10 and 11, the costume slots, are also in kOwnOnly.
constexpr SlotRow kSlotRows[kSlots] = {
    {3, L"PrimaryHand", 6}, {4, L"SecondaryHand", 7}, {5, L"ChestArmor", 1}, {6, L"LegArmor", 3},
    {7, L"Helm", 0},        {8, L"Boots", 5},         {9, L"Gloves", 2},     {10, L"Costume1", 14},
    {11, L"Costume2", 9},
};
// Background of any slot that holds an item, in place of the row's placeholder.
constexpr uint32_t kFilledImage = 16;
constexpr uint32_t kCapeLocked = 17, kCapeOpen = 18;
// A guildStatus at or above this opens the cape slot; below it the cape shows the locked image and
// tip.
constexpr uint32_t kCapeStatus = 20;
constexpr uint32_t kCapeTipLocked = 805, kCapeTipOpen = 804;
// File ids passed to FileIdToName: the first when the shown agent is the controlled one, the
// second otherwise.
constexpr uint32_t kOwnBackground = 134757, kHeroBackground = 229440;
constexpr uint32_t kSetsText = 1160, kPvpText = 50515, kTemplatesTip = 54245;
// Kind sent to the template menu so that it handles equipment templates.
constexpr uint32_t kEquipTemplates = 1;
constexpr float kBackgroundSize = 256;

// Children that only the player's own character has.
constexpr int32_t kOwnOnly[] = {kInvEquipChildSets, kInvEquipChildGold, kInvEquipChildCape,
                                kInvEquipChildVisCape, kInvEquipChildVisHelm, 10, 11,
                                kInvEquipChildVisCostume1, kInvEquipChildVisCostume2};

// The tip data is the encoded text with its terminating zero, so a 5-character text gives (5 + 1)
// * 2 = 12 bytes.
void SetTextTip(HFrame frame, uint32_t style, uint32_t text) {
    const uint16_t* encoded = TextEncodeString(text);
    uint32_t length = 0;
    while (encoded[length])
        ++length;
    FrSetTip(frame, style, UiTipTextProc, encoded, (length + 1) * sizeof(uint16_t));
}

// agent is the shown agent (0 for none), itemSet is its item set from agentItems (0 for none), and
// items is what each slot last showed.
class CInvEquipmentPane : public UiClassWindow {
public:
    uint32_t agent = 0;
    uint32_t itemSet = 0;
    uint32_t items[kSlots] = {};

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // True only for a nonzero agent that is the one controlled now, so heroes and an empty pane
    // are never own.
    bool Own() const { return agent && agent == InvGetServices().controlledAgent(); }

    // agent is still 0 here, so every Refresh call in the slot loop leaves its slot empty with the
    // placeholder image until Show picks an agent.
    void OnCreate(const uintptr_t*) override {
        const InvServices& s = InvGetServices();
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        // InvEquipmentProc sends each of these broadcast codes on to OnEvent.
        for (uint32_t code : {uint32_t(kGuCliEventOwnGuild.code), uint32_t(kGuCliEventLeft.code), uint32_t(kGuCliEventStage.code),
                              uint32_t(kItCliEventItemChanged.code), uint32_t(kItCliEventEquipped.code),
                              uint32_t(kItCliEventUnequipped.code), uint32_t(kInvEvtEquipAgent.code)})
            FrRegisterBroadcast(frame, code);
        // Relative priorities: background 0, doll 1, slots and cape 2, toggles and template and
        // PvP buttons 3, sets button 4, gold 5.
        FrSetPriority(FrCreate(frame, 0, kInvEquipChildBackground, CtlImgProc, 0, L"Background"), 0);
        HFrame sets = FrCreate(frame, kUiBtnBackground, kInvEquipChildSets, UiCtlButtonProc,
                               uintptr_t(TextEncodeString(kSetsText)), L"ConfigEquipSets");
        FrSetPriority(sets, 4);
        FrSetPriority(FrCreate(frame, 0, kInvEquipChildDoll, GmAgentDollProc, 0, L"Doll"), 1);
        for (uint32_t i = 0; i < kSlots; ++i) {
            HFrame slot = FrCreate(frame, 0, kSlotRows[i].child, InvSlotProc, 0, kSlotRows[i].name);
            FrSetPriority(slot, 2);
            FrSend(slot, kInvSlotSetEquipMask, 1u << i);
            Refresh(i);
        }
        HFrame gold = FrCreate(frame, kGmGoldLeft | kGmGoldCarried, kInvEquipChildGold, GmGoldProc, 0, L"Gold");
        FrAddHandler(gold, UiFrameBorderProc, 0);
        FrSetPriority(gold, 5);
        HFrame cape = FrCreate(frame, 0, kInvEquipChildCape, InvSlotProc, 0, L"Cape");
        FrSetPriority(cape, 2);
        FrSetTipPlacement(cape, 10, 5, {0, 0});
        // The toggle ids run upward from kInvEquipChildVisCape by kind, and each toggle gets its
        // kind as its creation value.
        constexpr const wchar_t* kToggleNames[kInvVisibilityKinds] = {L"VisCape", L"VisHelm", L"VisCostume1",
                                                                       L"VisCostume2"};
        for (uint32_t kind = 0; kind < kInvVisibilityKinds; ++kind)
            FrSetPriority(FrCreate(frame, 0, kInvEquipChildVisCape + int32_t(kind), InvVisibilityStatusProc, kind,
                                   kToggleNames[kind]),
                          3);
        // A PvP character gets style 0 on the template menu instead of 1, and it gets the PvP item
        // button only when missionMap is 0.
        const uint32_t pvp = s.isPvpCharacter();
        HFrame templates =
            FrCreate(frame, pvp ? 0 : 1, kInvEquipChildTemplates, TemplatesStorageMenuProc, 0, L"SaveLoad");
        FrSetPriority(templates, 3);
        FrSend(templates, kTemplatesMenuSetKind, kEquipTemplates);
        SetTextTip(templates, 0x1000, kTemplatesTip);
        FrSetTipPlacement(templates, 10, 5, {0, 0});
        if (pvp && s.missionMap() == 0)
            FrSetPriority(FrCreate(frame, kUiBtnBackground, kInvEquipChildPvp, UiCtlButtonProc,
                                   uintptr_t(TextEncodeString(kPvpText)), L"PvpItem"),
                          3);
        FrSetLayoutName(frame, L"Inventory-Equipment");
        RefreshCape();
    }

    // Reloads slot i from the item set. The item is dimmed when equippedItem reports it not shown,
    // slots 0 and 1 (the hands) get MarkB, and armour slots of a hero get Locked. The background
    // is the filled image or the row's placeholder. With no item set the slot is emptied.
    void Refresh(uint32_t i) {
        uint32_t shown = 0;
        const uint32_t item = itemSet ? InvGetServices().equippedItem(itemSet, i, &shown) : 0;
        items[i] = item;
        HFrame slot = Child(kSlotRows[i].child);
        FrSend(slot, kInvSlotSetItem, item);
        uint32_t flags = item && !shown ? uint32_t(kInvSlotDimmed) : 0u;
        if (i <= 1)
            flags |= kInvSlotMarkB;
        if (GmItemMaskHasArmour(1u << i) && agent && InvGetServices().isHero(agent))
            flags += kInvSlotLocked;
        FrSend(slot, kInvSlotSetOptions, flags);
        FrSend(slot, kInvSlotSetBackground, item ? kFilledImage : kSlotRows[i].placeholder);
    }
    // Refreshes each slot that showed the item or holds it now, so the slot it left and the slot
    // it entered both update. A zero item or no item set does nothing.
    void RefreshItem(uint32_t item) {
        if (!itemSet || !item)
            return;
        for (uint32_t i = 0; i < kSlots; ++i) {
            uint32_t shown = 0;
            if (items[i] == item || InvGetServices().equippedItem(itemSet, i, &shown) == item)
                Refresh(i);
        }
    }
    bool CapeOpen() const { return InvGetServices().guildStatus() >= kCapeStatus; }
    // The cape toggle is shown only when the cape is open and the agent is own. The cape slot's
    // image and tip follow the open state for any agent.
    void RefreshCape() {
        const bool open = CapeOpen();
        FrShow(Child(kInvEquipChildVisCape), open && Own() ? 1 : 0);
        HFrame cape = Child(kInvEquipChildCape);
        FrSend(cape, kInvSlotSetBackground, open ? kCapeOpen : kCapeLocked);
        SetTextTip(cape, 0x1000, open ? kCapeTipOpen : kCapeTipLocked);
    }
    // Loads the texture by file id and wraps it in a one-stage material, which goes to the
    // background image as a 256 by 256 picture. If the load or the material fails, the old image
    // stays. The texture handle is closed once the material exists, and the material's handle once
    // it has been sent.
    void SetBackground(bool own) {
        wchar_t name[16] = {};
        FileIdToName(own ? kOwnBackground : kHeroBackground, name);
        HGrTexture texture = GrTextureLoad(name, 0x20);
        if (!texture)
            return;
        const uint32_t ops[1] = {7}, stageFlags[1] = {0};
        HGrMaterial material = GrMaterialCreate(1, &texture, ops, stageFlags, nullptr, nullptr, 992, 0);
        HandleClose(texture);
        if (!material)
            return;
        const CtlImgImage image = {material, {1, 1}, {0, 0}, {kBackgroundSize, kBackgroundSize}};
        FrSend(Child(kInvEquipChildBackground), kCtlImgSetImage, &image);
        HandleClose(material);
    }
    // Returns early for the agent already shown. itemSet must be set before the slot refreshes.
    // The own-only loop shows the cape toggle, so the next step must hide it again when the cape
    // is locked.
    void Show(uint32_t shownAgent) {
        if (shownAgent == agent)
            return;
        agent = shownAgent;
        itemSet = agent ? InvGetServices().agentItems(agent) : 0;
        const bool own = Own();
        SetBackground(own);
        for (int32_t id : kOwnOnly)
            FrShow(Child(id), own ? 1 : 0);
        // The cape toggle also needs the guild that may wear a cape.
        if (own && !CapeOpen())
            FrShow(Child(kInvEquipChildVisCape), 0);
        for (uint32_t i = 0; i < kSlots; ++i)
            Refresh(i);
        FrSend(Child(kInvEquipChildDoll), kGmAgentDollSetAgent, agent);
        FrSend(Child(kInvEquipChildTemplates), kTemplatesMenuSetAgent, agent);
    }

    // The sets and PvP buttons are passed up as notifies of their own. A slot's equip notify
    // becomes a kGmEvtItemEquip request for the shown agent, but a zero item, the item already in
    // that slot, or no agent drops it.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kInvEquipChildSets && n->code == kCtlBtnNotifyClicked.code) {
            FrNotify(frame, kInvEquipNotifySets);
            return;
        }
        if (n->childId == kInvEquipChildPvp && n->code == kCtlBtnNotifyClicked.code) {
            FrNotify(frame, kInvEquipNotifyPvp);
            return;
        }
        if (n->code != kInvSlotNotifyEquip.code)
            return;
        for (uint32_t i = 0; i < kSlots; ++i)
            if (kSlotRows[i].child == n->childId) {
                const uint32_t item = FrWParam(kInvSlotNotifyEquip, n);
                if (!item || item == items[i] || !agent)
                    return;
                const GmEquipRequest request = {item, agent};
                FrBroadcast(kGmEvtItemEquip, &request);
                return;
            }
    }

    // Guild changes refresh only the cape, and a stage event only when it concerns the own guild.
    // Item events refresh the slots of the item they name.
    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kGuCliEventOwnGuild.code:
        case kGuCliEventLeft.code:
            RefreshCape();
            return;
        case kGuCliEventStage.code:
            if (const GuCliStageEvent* stage = FrWParam(kGuCliEventStage, w);
                stage && stage->index == InvGetServices().ownGuild())
                RefreshCape();
            return;
        case kItCliEventEquipped.code:
            if (const ItCliEquipEvent* equipped = FrWParam(kItCliEventEquipped, w))
                RefreshItem(equipped->item);
            return;
        case kItCliEventUnequipped.code:
            if (const ItCliEquipEvent* unequipped = FrWParam(kItCliEventUnequipped, w))
                RefreshItem(unequipped->item);
            return;
        case kItCliEventItemChanged.code:
            if (const uint32_t* item = FrWParam(kItCliEventItemChanged, w))
                RefreshItem(*item);
            return;
        case kInvEvtEquipAgent.code:
            // Before the pane shows anyone the asker's own answer stands.
            if (uint32_t* asked = FrWParam(kInvEvtEquipAgent, w); asked && agent)
                *asked = agent;
            return;
        default:
            return;
        }
    }
};

}  // namespace

// Routes the show code and the registered broadcasts to the pane object. Any other code at or
// above kFrFirstControlCode returns 0, and the rest go to UiCtlInstance for the pane class.
uintptr_t InvEquipmentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kInvEquipShowAgent.code:
        UiCtlInstanceGetObject<CInvEquipmentPane>(m)->Show(FrWParam(kInvEquipShowAgent, w));
        return 0;
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kGuCliEventStage.code:
    case kItCliEventEquipped.code:
    case kItCliEventUnequipped.code:
    case kItCliEventItemChanged.code:
    case kInvEvtEquipAgent.code:
        UiCtlInstanceGetObject<CInvEquipmentPane>(m)->OnEvent(m->code, w);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CInvEquipmentPane>(m, w, l);
}
