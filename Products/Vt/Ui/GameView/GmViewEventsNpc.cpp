#include "GmViewLocal.h"
#include "InvCodes.h"
#include "GmChatCodes.h"
#include "ConstSkill.h"
#include "GmAgentName.h"
#include "GmSkDialogs.h"
#include "GmDye.h"
#include "GmViewInput.h"
#include "GmWalk.h"
#include "At.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "FrNonclient.h"
#include "FriendApi.h"
#include "GmTrade.h"
#include "ConstMission.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "GmCam.h"
#include "InvBag.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include "TrdCli.h"
#include "UiCtlDialog.h"
#include "Vn.h"
#include "File.h"
#include "UiApi.h"
#include "FriendApi.h"

// The UI events of vendors, trade, items, pets and templates that the view
// turns into window work, and the answers it gives other windows.

namespace {

constexpr uint32_t kRowInventory = 17, kRowTrade = 53, kRowVendor = 54, kRowNpcVendor = 55;
constexpr uint32_t kRowDye = 11;
constexpr uint32_t kRowTemplateFirst = 46;
constexpr uint32_t kPrefFirstItem = 48, kPrefVendor = 92;
constexpr uint32_t kTextUnknownAgent = 3;
constexpr uint32_t kVendorBigDialogFlag = 4;
constexpr uint32_t kSoundTradeAsked = 134899;

uint32_t MapWorld() {
    uint32_t map = MsCliGetMapId();
    return map < ConstMissionTable().Count() ? ConstMissionGet(map)->world : 9;
}
uint32_t ItemExists(uint32_t item) { return ItCliItemExists(item); }
uint32_t ItemType(uint32_t item) { return ItCliGetItemModel(item).typeCode; }
uint32_t ItemBag(uint32_t item) { return ItCliGetItemBagPosition(item); }
uint32_t CancelTrade() { return TrdCliCancel(); }
// The server answers by opening the trade (the trade messages), or not at
// all: nothing waits here for it.
void RequestTrade(uint32_t agent) { ChCliSend4f(agent); }
uint32_t AgentPlayer(uint32_t agent) { return AvGetPlayerNumber(agent); }
uint32_t SelectedAgent() { return AvGetSelected(); }
uint32_t HoveredAgent() { return AvGetOutlined(); }
uint32_t TradePartner(HFrame window) { return FrAsk(window, kGmTradeAskPartner); }
// NPCs' names come from the servers as sent: one that is no valid text is
// refused here, not in the text parser.
const uint16_t* AgentName(uint32_t agent) { return GmEncodedName(ChCliGetAgentName(agent), "GmViewOnNpcEvent"); }

const GmNpcServices kRealServices = {
    MapWorld, ItemExists, ItemType, ItemBag,
    RequestTrade, CancelTrade, AgentPlayer, TradePartner, PrGetFlag, PrSetFlag, SelectedAgent, HoveredAgent,
    AgentName,
};
const GmNpcServices* s_npc = &kRealServices;

HFrame RowWindow(HFrame view, uint32_t row) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)); }

// The two NPC interaction windows.
constexpr uint32_t kRowNpcInteract = 25;
void CloseNpcWindows(HFrame view) {
    GmViewOpenWindow(view, kRowNpcInteract, 0, 0);
    GmViewOpenWindow(view, kRowNpcVendor, 0, 0);
}

// {1, agent, text}: a missing or empty text closes the dialogue.
void OnNpcDialogue(HFrame view, const ChCliDialogueLineEvent* e) {
    if (!e->text || !e->text[0]) {
        GmViewOpenWindow(view, kRowNpcInteract, 0, 0);
        return;
    }
    // The text is the server's: one that does not decode opens nothing.
    if (!TextIsValid(e->text)) {
        LogPrintfA(2, "GmViewOnNpcEvent(): the dialogue of agent %u does not decode", e->agent);
        return;
    }
    CloseNpcWindows(view);
    GmViewOpenWindow(view, kRowNpcInteract, 1, uintptr_t(e));
    GmViewGetState()->npcAgent = e->agent;
}

// The character stopped: the NPC windows close unless the player is still
// on the NPC they belong to.
void OnStopped(HFrame view) {
    uint32_t npc = GmViewGetState()->npcAgent;
    if (!npc || (s_npc->selectedAgent() != npc && s_npc->hoveredAgent() != npc))
        CloseNpcWindows(view);
}

// Template windows by index (rows 46-52): 0 and 1 the codes, 2 and 3 the
// loaders, 4 the manager, 5 and 6 the savers; equipment first.
void OpenTemplate(HFrame view, uint32_t index, uintptr_t record) {
    if (!RowWindow(view, kRowTemplateFirst + index))
        GmViewOpenWindow(view, kRowTemplateFirst + index, 1, record);
}

void OnTemplateEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kTemplatesEvtLoad.code: {
        const TemplatesLoadRecord* record = FrWParam(kTemplatesEvtLoad, wparam);
        if (!GmViewGetServices()->missionMap())
            OpenTemplate(view, record->kind ? 2 : 3, uintptr_t(record));
        break;
    }
    case kTemplatesEvtManage.code:
        // A storage menu left open still offers "Manage" after a key has
        // opened the manager: the one open stays.
        OpenTemplate(view, 4, uintptr_t(FrWParam(kTemplatesEvtManage, wparam)));
        break;
    case kTemplatesEvtSave.code: {
        const TemplatesSaveRecord* record = FrWParam(kTemplatesEvtSave, wparam);
        OpenTemplate(view, record->kind ? 5 : 6, uintptr_t(record));
        break;
    }
    default: {
        const TemplatesCodeRecord* record = FrWParam(kTemplatesEvtCode, wparam);
        ASSERT(record->kind <= 1);
        uint32_t row = kRowTemplateFirst + (record->kind ? 0 : 1);
        GmViewOpenWindow(view, row, 0, 0);
        GmViewOpenWindow(view, row, 1, uintptr_t(record));
        break;
    }
    }
}

// Flag preferences the view keeps bits of or hands on.
void OnFlagPref(const PrChange* change) {
    uint32_t& flags = GmViewGetState()->flags;
    auto set = [&flags](uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    const uint32_t value = change->value != 0;
    switch (change->index) {
    case 17:
    case 57:
    case 58:
        GmViewGetServices()->agentOptions(PrGetFlag(57), PrGetFlag(58), PrGetFlag(17));
        break;
    case 59:
        GmViewUpdateLabelMask();
        break;
    case 21:
        set(kGmViewNoLeftWalkPref, !value);
        break;
    case 22:
        GmCamSetInvertVertical(value);
        break;
    case 23:
        set(kGmViewNoGroundWalk, !value);
        break;
    case 66:
        GmWalkSetDoubleTap(value);
        break;
    case 89:
    case 90:
        set(change->index == 89 ? 0x4000 : 0x8000, value);
        GmViewUpdateNameMask();
        break;
    default:
        break;
    }
}

// A stored placement is applied again to the last HUD row that keeps it.
void OnPlacementStored(HFrame view, uint32_t pref) {
    GmHudPlacementList list{};
    GmViewGetHudPlacementList(&list);
    for (uint32_t row = list.count; row-- > 0;)
        if (list.prefIndices[row] == pref) {
            GmViewApplyHudPlacement(view, row);
            return;
        }
}

const uint32_t kEvents[] = {kChCliEventDialog.code,     kAvEventItemPickedUp.code, kGmEvtTradeRequest.code,
                            kTrdCliEventOpened.code, kTemplatesEvtClosed.code, kTemplatesEvtIsOpen.code,
                            kUiEvtCollectWindows.code, kGmSkEvtHeroToggleQuery.code, kTemplatesEvtLoad.code, kTemplatesEvtManage.code,
                            kTemplatesEvtSave.code, kTemplatesEvtCode.code, kPrEvtFlagChanged.code, kPrEvtWindowChanged.code,
                            kGmEvtChatName.code, kChCliEventDialogueLine.code, kChCliEventCharStopped.code,
                            kGmEvtItemEquip.code, kInvEvtMoveItem.code, kItCliEventBagAdded.code, kInvEvtDyeItem.code,
                            kChCliEventSkillBit.code};

// A trainer taught a skill: {trainer, skill, 1 when it was the character's
// already}. The placing dialog opens for the skill; the trainer is the NPC
// the player last dealt with.
constexpr uint32_t kRowSkillPlace = 44;
void OnSkillTaught(HFrame view, const ChCliSkillBitEvent* record) {
    // The skill is the server's: one without a row opens nothing.
    if (record->bit == 0 || record->bit >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmViewOnNpcEvent(): taught skill %u has no row; nothing opens", record->bit);
        return;
    }
    CloseNpcWindows(view);
    const GmSkPlaceRecord place = {record->bit, record->agent, record->set};
    GmViewOpenWindow(view, kRowSkillPlace, 0, 0);
    GmViewOpenWindow(view, kRowSkillPlace, 1, uintptr_t(&place));
    GmViewGetState()->npcAgent = record->agent;
}


// The vendor window's form: big for kinds 8 and 9, which also widen the
// view's layout; else small, at the stored place.
void SetVendorForm(HFrame view, HFrame window, bool big) {
    FrSetUserData(window, big ? 1 : 0);
    if (big) {
        FrSetHandlerFlags(window, UiCtlDialogProc, kVendorBigDialogFlag, 0);
        FrSetLayoutName(view, L"GmView-Vendor-Big");
    } else {
        FrSetLayoutName(view, L"GmView-Vendor");
        GmViewPlaceWindow(window, 1, 1, kPrefVendor);
    }
}

// Kind 6 opens the NPC's own window (row 55), every other kind the vendor
// window (row 54), one tab per record. The kind comes from the server: one
// without a page opens nothing, so no window is left without a tab.
void OnVendor(HFrame view, const VnOpenRecord* record) {
    const uint32_t kind = record->kind;
    if (!VnPageKindHasPage(kind)) {
        LogPrintfA(2, "GmViewOnNpcEvent(): vendor kind %u has no page; nothing opens", kind);
        return;
    }
    const uint32_t row = kind == kVnGuildAdjustFaction ? kRowNpcVendor : kRowVendor;
    const bool big = kind == kVnGuildRegister || kind == kVnGuildTabard;
    if (record->fresh) {
        if (HFrame old = RowWindow(view, row))
            FrDestroy(old);
        GmViewGetState()->npcAgent = record->agent;
        CloseNpcWindows(view);
    }
    HFrame window = RowWindow(view, row);
    bool made = false;
    if (window && row == kRowVendor) {
        if (FrGetUserData(window) || !big) {
            FrSend(window, kVnFrameAddPage, record);
            return;
        }
    } else if (!window) {
        window = GmViewOpenWindow(view, row, 1, 0);
        made = true;
    }
    if (!window)
        return;
    SetVendorForm(view, window, big);
    if (made || row == kRowNpcVendor) {
        const uint16_t* name = s_npc->agentName ? s_npc->agentName(record->agent) : nullptr;
        FrSetCaption(window, name ? name : TextEncodeString(kTextUnknownAgent));
    }
    FrSend(window, kVnFrameAddPage, record);
}

// The first item picked up opens the inventory once.
void OnItemPicked(HFrame view, uint32_t item) {
    if (!item || !s_npc->flagPref(kPrefFirstItem))
        return;
    if (s_npc->mapWorld() == 1) {
        uint32_t type = s_npc->itemType(item);
        if (type == 6 || type == 20)
            return;
    }
    // The inventory opens on the bag that holds the item (bags 0 to 4).
    if (HFrame inventory = GmViewOpenWindow(view, kRowInventory, 1, 0)) {
        const uint32_t bag = s_npc->itemBag(item);
        if (bag <= kInvLastBag)
            FrSend(inventory, kInvOpenBag, InvBagIndex(bag));
    }
    s_npc->setFlagPref(kPrefFirstItem, 0);
}

void OnTradeRequest(HFrame view, uint32_t agent) {
    ASSERT(AtGetServices()->hasView(agent));
    if (HFrame window = RowWindow(view, kRowTrade)) {
        if (s_npc->tradePartner(window) == s_npc->agentPlayer(agent)) {
            FrSend(window, kGmTradeShowView);
            return;
        }
        FrDestroy(window);
        s_npc->cancelTrade();
    }
    s_npc->requestTrade(agent);
}

// The trade client announces {request flag, partner agent}; the window
// takes the partner's player. The trade messages behind this event come
// from the server: a second start while a window is open, or a partner
// agent of no player, is refused, not trusted.
void OnTradeStart(HFrame view, const TrdCliOpenedEvent* record) {
    const uint32_t player = s_npc->agentPlayer(record->partner);
    if (RowWindow(view, kRowTrade)) {
        LogPrintfA(2, "GmViewOnNpcEvent(): trade with player %u started while a trade window is open", player);
        return;
    }
    if (!player || !AtGetServices()->playerAgent(player)) {
        LogPrintfA(2, "GmViewOnNpcEvent(): trade started with agent %u, which is no player's here", record->partner);
        return;
    }
    GmViewRememberPlayer(player, kFriendKindLocal4);
    const wchar_t* layout = L"GmView-Trade-Prompt";
    if (record->byPartner) {
        // The partner asks: a chime calls the player to the window.
        wchar_t sound[8] = {};
        FileIdToName(kSoundTradeAsked, sound);
        UiPlaySound(sound, 0);
    } else {
        GmViewOpenWindow(view, kRowInventory, 1, 0);
        GmViewSetChildHidden(view, kGmViewChildTrade, 0, kGmHideOwnRules);
        layout = L"GmView-Trade";
    }
    const GmTradeCreate create = {record->byPartner, player};
    GmViewOpenWindow(view, kRowTrade, 1, uintptr_t(&create));
    FrSetLayoutName(view, layout);
}

}  // namespace

const GmNpcServices* GmViewGetNpcServices() { return s_npc; }
void GmViewSetNpcServices(const GmNpcServices* services) { s_npc = services ? services : &kRealServices; }

void GmViewRegisterNpcEvents(HFrame view) {
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(view, code);
    GmViewRegisterKitEvents(view);
}

bool GmViewOnNpcEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kChCliEventDialog.code: {
        // The dialog's record is the vendor's page record: the page reads
        // the dialog's words after its head.
        OnVendor(view, FrWParam(kChCliEventDialog, wparam));
        return true;
    }
    case kAvEventItemPickedUp.code: {
        const AvItemPickupEvent* e = FrWParam(kAvEventItemPickedUp, wparam);
        OnItemPicked(view, e ? e->item : 0);
        return true;
    }
    case kItCliEventBagAdded.code:
        // A bag that appears is shown in the vendor panes from then on.
        if (const ItCliBagEvent* e = FrWParam(kItCliEventBagAdded, wparam);
            e && VnBagPrefFlag(e->position) != kVnBagNoPref)
            s_npc->setFlagPref(VnBagPrefFlag(e->position), 1);
        return true;
    case kGmEvtTradeRequest.code:
        if (const uint32_t* agent = FrWParam(kGmEvtTradeRequest, wparam))
            OnTradeRequest(view, *agent);
        return true;
    case kTrdCliEventOpened.code:
        OnTradeStart(view, FrWParam(kTrdCliEventOpened, wparam));
        return true;
    case kTemplatesEvtClosed.code: {
        const uint32_t type = *FrWParam(kTemplatesEvtClosed, wparam);
        HFrame window = RowWindow(view, kRowTemplateFirst + type);
        ASSERT(window);
        GmViewOpenWindow(view, kRowTemplateFirst + type, 0, 0);
        return true;
    }
    case kTemplatesEvtIsOpen.code: {
        TemplatesWindowQuery* ask = FrWParam(kTemplatesEvtIsOpen, wparam);
        ask->open = RowWindow(view, kRowTemplateFirst + ask->type) ? 1 : 0;
        return true;
    }
    case kUiEvtCollectWindows.code:
        // The customise tab's collected-windows record.
        GmViewGetHudPlacementList(FrWParam(kUiEvtCollectWindows, wparam));
        return true;
    case kTemplatesEvtLoad.code:
    case kTemplatesEvtManage.code:
    case kTemplatesEvtSave.code:
    case kTemplatesEvtCode.code:
        OnTemplateEvent(view, code, wparam);
        return true;
    case kPrEvtFlagChanged.code:
        OnFlagPref(FrWParam(kPrEvtFlagChanged, wparam));
        return true;
    case kPrEvtWindowChanged.code:
        OnPlacementStored(view, FrWParam(kPrEvtWindowChanged, wparam)->index);
        return true;
    case kGmEvtChatName.code:
        // The name goes into the chat input.
        if (HFrame chat = FrGetChild(view, kGmViewChildChat))
            FrSend(chat, kGmChatWhisper, FrWParam(kGmEvtChatName, wparam));
        return true;
    case kChCliEventDialogueLine.code:
        OnNpcDialogue(view, FrWParam(kChCliEventDialogueLine, wparam));
        return true;
    case kChCliEventCharStopped.code:
        OnStopped(view);
        return true;
    case kGmSkEvtHeroToggleQuery.code:
        *FrWParam(kGmSkEvtHeroToggleQuery, wparam) = GmViewGetFlags() & 0x10000 ? 1 : 0;
        return true;
    case kGmEvtItemEquip.code:
        GmViewOnItemEquip(FrWParam(kGmEvtItemEquip, wparam));
        return true;
    case kInvEvtMoveItem.code:
        GmViewOnItemMove(view, FrWParam(kInvEvtMoveItem, wparam));
        return true;
    case kChCliEventSkillBit.code:
        OnSkillTaught(view, FrWParam(kChCliEventSkillBit, wparam));
        return true;
    case kInvEvtDyeItem.code: {
        // The window reads the pair while it is made: the broadcast's
        // record outlives that.
        const InvDyeRequest* dye = FrWParam(kInvEvtDyeItem, wparam);
        const DyeRequest request = {dye->dye, dye->item};
        GmViewOpenWindow(view, kRowDye, 1, uintptr_t(&request));
        return true;
    }
    default:
        return GmViewOnKitEvent(view, code, wparam);
    }
}
