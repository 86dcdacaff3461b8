#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "GmViewLocal.h"
#include "PrApi.h"
#include "PtUtil.h"
#include "PtCodes.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "UiCtlTip.h"
#include "ChCliQuery.h"
#include "FriendApi.h"
#include "MsCli.h"
#include "CommCli.h"
#include "TextApi.h"
#include "UiShellCodes.h"
#include "UiError.h"
#include "UiPlacementContainer.h"
#include "GmMission.h"

// The game view's party windows: the party window (child 89), opened again
// whenever the own party changes, and on observer maps one more window per
// observed party the player opens from its menu (child 134).

namespace {

constexpr int32_t kSelectMissionChild = int32_t(kGmViewChildRegistryFirst + 42);
constexpr uint32_t kObserverShownFlag = 36;
constexpr int32_t kRedirectChild = 90;

bool HasParty() {
    if (GmViewGetServices()->observerMap()) {
        Array<uint32_t> ids;
        PtGetServices()->listObserved(&ids);
        const bool any = ids.Count() != 0;
        ids.Free();
        return any;
    }
    return PyCliGetOwnPartyId() != 0;
}

uint32_t ExtraWindows(HFrame view) {
    uint32_t n = 0;
    for (HFrame child = FrGetChildByOrder(view, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(view, kFrNextChild, child))
        n += FrGetChildId(child) == int32_t(kGmViewChildPartyExtra) ? 1 : 0;
    return n;
}

// The party window's default size, which it gives itself from its content.
Vec2 DefaultSize(HFrame window) {
    PtFrameResize(window);
    Vec2 size = {0, 0};
    FrGetMinSize(&size, window);
    return size;
}

void GmViewOpenPartyExtra(HFrame view, const FrNotifyRecord* n) {
    Array<uint32_t> ids;
    PtGetServices()->listObserved(&ids);
    const uint32_t parties = ids.Count();
    ids.Free();
    HFrame main = FrGetChild(view, int32_t(kGmViewChildParty));
    const uint32_t open = ExtraWindows(view) + (main && FrIsShown(main) ? 1 : 0);
    const PtObserveMenu* menu = FrWParam(kPtFrameNotifyObserve, n);
    if (open >= parties || !menu)
        return;
    HFrame extra = FrCreate(view, 32, int32_t(kGmViewChildPartyExtra), PtFrameProc, 0, nullptr);
    FrSend(extra, kPtFrameObserve, menu);
    // Under the window that asked, centred on the menu button's rect
    // {x, y, right, bottom} (screen): its top lies below the asker's bottom
    // by as much as the button's top lies below the asker's top.
    // Placed at its default size, which is also the least its layout gives
    // it, so the first layout keeps the top where it is put here.
    Vec2 size = DefaultSize(extra), from = {0, 0}, fromSize = {0, 0}, anchor = {0, 0};
    FrGetPlacementInfo(n->frame, &from, &fromSize, nullptr, nullptr);
    FrScreenToFrame(&anchor, 0, {float(menu->x + menu->right) / 2, float(menu->y)}, view);
    const float offset = from.y + fromSize.y - anchor.y;
    FrSetRect(extra, {anchor.x - size.x / 2, from.y - offset - size.y}, size);
}

constexpr uint32_t kRowPartyBattle = 27, kRowPartySearch = 29;
constexpr uint32_t kContactChannel = 10, kTextContacted = 57793;
// The party's result texts go to channel 7 too; the party client posts them
// on its own channel itself.
constexpr uint32_t kResultChannel = 7;
// A party state shown by the mission status hides the party window on maps
// whose flags hold this bit.
constexpr uint32_t kMapFlagStateHidesParty = 0x80000;
constexpr int32_t kPartyErrorChild = 6;
constexpr uint32_t kGuideSubResultNone = 8;  // 0x10000138: the code alone counts
constexpr uint32_t kGuideKindWide = 80;
constexpr int32_t kMissionStatusChild = 85;

// The party's state word (0x1000012E): while it is set the party window
// may be hidden; back at 0, the battle guide opens unless an error is up.
void OnPartyState(HFrame view, uint32_t state) {
    const GmViewServices* s = GmViewGetServices();
    if (!s->missionMap() && (GmViewGetEventServices()->mapFlags() & kMapFlagStateHidesParty))
        GmViewSetChildHidden(view, kGmViewChildParty, state == 0, kGmHideOwnRules);
    if (!state && PtIsBattleOutpost() && !FrGetChild(view, kPartyErrorChild))
        GmViewOpenWindow(view, kRowPartyBattle, 1, 0);
}

// The battle guide's refusal {code, sub-result, text}: shown as the party
// error dialog when the code alone counts.
void OnGuideResult(HFrame view, const PyCliGuideResultEvent* answer) {
    const uint16_t* text = answer->text;
    if (!PtIsBattleOutpost() || answer->subResult != kGuideSubResultNone || !text)
        return;
    if (HFrame old = FrGetChild(view, kPartyErrorChild))
        FrDestroy(old);
    UiShowErrorDialog(view, kPartyErrorChild, text, 0, answer->code == kGuideKindWide ? 1 : 0);
}

}  // namespace

void GmViewRememberPlayer(uint32_t player, uint32_t kind) {
    // The raw name: the display name is an encoded text for the screen.
    const wchar_t* name = player ? ChCliGetPlayerRawName(player) : nullptr;
    if (name && name[0])
        FriendAdd(name, name, kind);
}

void GmViewTogglePartyWindow(HFrame view, bool open) {
    HFrame window = FrGetChild(view, int32_t(kGmViewChildParty));
    if (!open) {
        if (window)
            FrDestroy(window);
        return;
    }
    if (!HasParty())
        return;
    if (window) {
        FrActivateWindow(window);
        return;
    }
    window = FrCreate(view, 32, int32_t(kGmViewChildParty), PtFrameProc, 0, L"Party");
    if (!GmViewIsChildShown(kGmViewChildParty))
        FrShow(window, 0);
    if (FrGetChild(view, kSelectMissionChild))
        FrSend(window, kPtFrameBusy, 1);
    FrSetLayoutName(view, L"GmView-Party");
    GmViewPlaceWindow(window, 1, 0, kGmPrefParty);
}

void GmViewPartyWindowButton(HFrame view) {
    const GmViewServices* s = GmViewGetServices();
    if (s->observerMap()) {
        const uint32_t shown = GmViewIsChildShown(kGmViewChildParty) ? 0 : 1;
        GmViewSetChildHidden(view, kGmViewChildParty, shown, kGmHideOwnRules);
        PrSetFlag(kObserverShownFlag, shown);
        for (HFrame child = FrGetChildByOrder(view, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(view, kFrNextChild, child))
            if (FrGetChildId(child) == int32_t(kGmViewChildPartyExtra))
                FrShow(child, int(shown));
        if (shown && !FrGetChild(view, int32_t(kGmViewChildParty)) && !ExtraWindows(view))
            GmViewTogglePartyWindow(view, true);
        return;
    }
    GmViewTogglePartyWindow(view, true);
}

// The redirect popup: made anew on every offer.
void OpenRedirect(HFrame view) {
    if (HFrame old = FrGetChild(view, kRedirectChild))
        FrDestroy(old);
    HFrame dialog = FrCreate(view, 0, kRedirectChild, PtRedirectProc, 0, L"DlgRedirect");
    FrAddHandler(dialog, UiCtlTipProc, 0);
    FrSetPriority(dialog, 2);
    FrSetLayoutName(view, L"GmView-Popup");
}

void GmViewRegisterPartyWindowEvents(HFrame view) {
    for (uint32_t code : {uint32_t(kPyCliEventObservedParty.code), uint32_t(kPyCliEventRedirect.code), uint32_t(kPtEvtBattleWindow.code),
                          uint32_t(kPtEvtPartySearch.code), uint32_t(kPyCliEventEntering.code), uint32_t(kPyCliEventLock.code),
                          uint32_t(kPyCliEventContactedOwn.code), uint32_t(kPyCliEventPlayerAdd.code),
                          uint32_t(kPyCliEventResult.code), uint32_t(kPyCliEventState.code), uint32_t(kPyCliEventGuideResult.code)})
        FrRegisterBroadcast(view, code);
}

bool GmViewOnPartyWindowEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kPyCliEventRedirect.code:
        OpenRedirect(view);
        return true;
    case kPtEvtBattleWindow.code:
        // The battle guide belongs to the battle outposts.
        if (PtIsBattleOutpost())
            GmViewOpenWindow(view, kRowPartyBattle, wparam ? 1 : 0, 0);
        return true;
    case kPtEvtPartySearch.code:
        GmViewToggleWindow(view, kRowPartySearch);
        return true;
    case kPyCliEventEntering.code:
        // The party leaves for its mission: the battle guide closes.
        if (const uint32_t* entering = FrWParam(kPyCliEventEntering, wparam);
            entering && !*entering && PtIsBattleOutpost())
            GmViewOpenWindow(view, kRowPartyBattle, 0, 0);
        return true;
    case kPyCliEventLock.code:
        // A locked party takes no one from the search.
        if (const uint32_t* locked = FrWParam(kPyCliEventLock, wparam); locked && *locked)
            GmViewOpenWindow(view, kRowPartySearch, 0, 0);
        return true;
    case kPyCliEventPlayerAdd.code:
        if (const PyCliPlayerEvent* e = FrWParam(kPyCliEventPlayerAdd, wparam))
            if (const PartyClient::Player* player = e->player)
                if (player->number != MsCliGetPlayerNumber())
                    GmViewRememberPlayer(player->number, kFriendKindLocal3);
        return true;
    case kPyCliEventResult.code:
        // The travel's end shares the code and carries nothing.
        if (const PyCliResultEvent* result = FrWParam(kPyCliEventResult, wparam))
            if (const uint16_t* text = result->text)
                CommCliShowMessage(kResultChannel, text);
        return true;
    case kPyCliEventState.code:
        if (const uint32_t* state = FrWParam(kPyCliEventState, wparam))
            OnPartyState(view, *state);
        return true;
    case kPyCliEventGuideResult.code:
        if (const PyCliGuideResultEvent* answer = FrWParam(kPyCliEventGuideResult, wparam))
            OnGuideResult(view, answer);
        return true;
    case kPyCliEventContactedOwn.code: {
        // Someone answered the player's search entry: its text goes into the chat.
        const uint32_t* id = FrWParam(kPyCliEventContactedOwn, wparam);
        const PartyClient::SearchEntry* entry = id ? PyCliGetSearchEntry(*id) : nullptr;
        if (entry && entry->text[0])
            CommCliShowMessage(kContactChannel, TextEncodeStringArgs(kTextContacted, 7, entry->text, 0));
        return true;
    }
    default:
        break;
    }
    const bool observer = GmViewGetServices()->observerMap() != 0;
    if (code == kPyCliEventOwnParty.code && !observer) {
        // The party's other players are remembered as people played with.
        const uint32_t party = PyCliGetOwnPartyId(), local = MsCliGetPlayerNumber();
        for (uint32_t i = 0, n = party ? PyCliGetPartyPlayerCount(party) : 0; i < n; ++i)
            if (const PartyClient::Player* player = PyCliGetPartyPlayer(party, i))
                if (player->number != local)
                    GmViewRememberPlayer(player->number, kFriendKindLocal3);
    }
    if ((code == kPyCliEventOwnParty.code && !observer) || (code == kPyCliEventObservedParty.code && observer)) {
        GmViewTogglePartyWindow(view, false);
        GmViewTogglePartyWindow(view, true);
        if (observer)
            GmViewSetChildHidden(view, kGmViewChildParty, PrGetFlag(kObserverShownFlag), kGmHideOwnRules);
    }
    // The hero commanders hear the own party's change too.
    return false;
}

bool GmViewOnPartyWindowNotify(HFrame view, int32_t id, const FrNotifyRecord* n) {
    if (id == kPartyErrorChild) {
        // The error dialog closed: the battle guide opens and the mission
        // status shows the party leader's line again.
        if (n->code == kUiErrNotifyOk.code && PtIsBattleOutpost()) {
            GmViewOpenWindow(view, kRowPartyBattle, 1, 0);
            if (HFrame status = FrGetChild(view, kMissionStatusChild))
                if (HFrame content = UiPlacementGetChild(status, 0))
                    FrSend(content, kGmMissionStatusSetLeader, 1);
        }
        return true;
    }
    if (id != int32_t(kGmViewChildParty) && id != int32_t(kGmViewChildPartyExtra))
        return false;
    if (n->code == kPtFrameNotifyMayClose.code && GmViewGetServices()->observerMap()) {
        if (id == int32_t(kGmViewChildPartyExtra))
            return true;  // the window closes itself
        GmViewSetChildHidden(view, kGmViewChildParty, 0, kGmHideOwnRules);
        if (uint32_t* veto = FrLParam(kPtFrameNotifyMayClose, n))
            *veto = 1;
        if (!ExtraWindows(view))
            PrSetFlag(kObserverShownFlag, 0);
        return true;
    }
    if (n->code == kPtFrameNotifyObserve.code) {
        GmViewOpenPartyExtra(view, n);
        return true;
    }
    // A mission start to confirm from an extra window cannot be.
    ASSERT(!(n->code == kPtFrameNotifyConfirm.code && id == int32_t(kGmViewChildPartyExtra)));
    return false;
}
