/*
 * Shows the invitation lists and the invite editor. A list window holds invitations of one kind:
 * it fills itself from the client's current invitations, then follows add, remove, rank and result
 * broadcasts. Each row is an invitation frame keyed by the invitation's slot. Accept and decline
 * start transactions and mark the selected row's user data with the transaction id, and a matching
 * result clears that mark, so GuildInvitationListRule can judge the buttons from the selection and
 * its mark. The editor checks the typed name and the character's gold, then refuses, sends, or
 * asks for confirmation before starting its row's transaction.
 */
#include "GuildLocal.h"
#include "DlgMsg.h"
#include "GmCtlSkProgress.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiError.h"
#include "ConstTime.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrTimer.h"
#include "GuCli.h"
#include "ItCli.h"
#include "ItemName.h"
#include "OsTime.h"
#include "TextApi.h"
#include "Time.h"

// Returns null when no invitation sits at the index; otherwise returns the invitation's id, which
// serves as the travel target of a guest invitation.
const uint8_t* GuildInvitationTravel(uint32_t index) {
    const GuildClient::Invitation* i = GuCliGetInvitation(index);
    return i ? i->id : nullptr;
}

namespace {

enum : int32_t {
    kListHeader = 0,
    kListItems = 1,
    kListAccept = 2,
    kListDecline = 3,
};
enum : int32_t {
    kRowGuild = 0,
    kRowInviter = 1,
    kRowTime = 2,
    kRowSelect = 3,
};
// How often a row rechecks the time left on its invitation.
constexpr float kRowTimerSeconds = 30.0f;

// ---- The list -----------------------------------------------------------

class CGuildInvitationListFrame : public UiClassWindow {
public:
    // Transaction id of the accept in flight, or 0 when none. It is set only when the store
    // returns a nonzero id.
    uint32_t pendingAccept = 0;
    // Replaced in OnCreate by the kind passed at creation; only invitations of this kind are
    // listed.
    uint32_t kind = 3;

    void OnCreate(const uintptr_t* create) override {
        kind = uint32_t(create[0]);
        // Alliance and guest lists have their own heading, and any other kind uses the third.
        const uint32_t header = kind == kGuildInviteAlliance ? 517 : kind == kGuildInviteGuest ? 530 : 27727;
        FrCreate(frame, 0xA0000, kListHeader, UiHeadingTextProc, uintptr_t(TextEncodeString(header)), L"TxtHeader");
        GuildButton(frame, 0x20000, kListAccept, kind == kGuildInviteGuest ? 518 : 528, L"BtnAccept");
        GuildButton(frame, 0x20000, kListDecline, 529, L"BtnDecline");
        GuildScrollList(frame, kListItems, 0x18000, CtlFrameListSelectProc, L"ListInvites", true);
        for (uint32_t code : {kGuCliEventRank.code, kGuCliEventInvitationAdd.code, kGuCliEventInvitationRemove.code,
                              kGuCliEventResult.code})
            FrRegisterBroadcast(frame, code);
        // Lists the invitations already known; later ones arrive through the add broadcast.
        uint32_t cursor = 0;
        while (const GuildClient::Invitation* i = GuCliNextInvitation(&cursor))
            if (i->kind == kind)
                Add(i);
        GuildInvitationListUpdate();
    }
    HFrame List() { return CtlViewGetContent(FrGetChild(frame, kListItems)); }
    void Add(const GuildClient::Invitation* i) {
        // The item's id is the invitation's slot, so a selection id doubles as the index for
        // GuCliGetInvitation and for removal. The row is built from the invitation record.
        CtlFrameListAddItem(List(), int32_t(i->slot), {0, GuildInvitationProc, uintptr_t(i)});
        FrRequestLayout(frame);
    }
    // The selected invitation and the transaction running for it.
    uint32_t Selected(uint32_t* marker) {
        // With no selection, both the result and the marker are 0. Otherwise the marker is the
        // row's user data: the transaction id left there by accept or decline, or 0.
        int32_t id = 0;
        *marker = 0;
        if (!CtlFrameListGetSelection(List(), &id))
            return 0;
        *marker = uint32_t(FrGetUserData(CtlFrameListGetItem(List(), id)));
        return uint32_t(id);
    }
    void GuildInvitationListUpdate() {
        uint32_t marker = 0;
        const uint32_t selected = Selected(&marker);
        // Buttons and layout are worked out from the kind, the player's rank, hall travel, the
        // selection, its marker and the pending accept, then applied below.
        GuildInvitationButtons b = GuildInvitationListRule(kind, GuCliGetOwnRank(), GuildMapAllowsHallTravel(),
                                                           selected, marker, pendingAccept);
        GuildEnableShow(FrGetChild(frame, kListAccept), b.acceptEnabled, b.acceptShown);
        GuildEnableShow(FrGetChild(frame, kListDecline), b.declineEnabled, b.declineShown);
        FrSetLayoutName(frame, b.layout);
        FrRequestLayout(frame);
    }
    void GuildInvitationListAccept() {
        // A second accept cannot begin while one is pending.
        ASSERT(!pendingAccept);
        uint32_t marker = 0;
        const uint32_t selected = Selected(&marker);
        if (!selected)
            return;
        const GuildClient::Invitation* i = GuCliGetInvitation(selected);
        ASSERT(i);
        // A guest invitation starts no transaction; accepting it only broadcasts travel to the
        // invitation's id.
        if (i->kind == kGuildInviteGuest) {
            if (const uint8_t* travel = GuildInvitationTravel(selected))
                FrBroadcast(kUiEvtTravelTarget, travel);
        } else {
            const uint32_t type = i->kind == kGuildInviteMembership ? kGuildTxAcceptMembership : kGuildTxAcceptAlliance;
            wchar_t name[32];
            // The name is cut to 31 characters plus a terminator for the transaction.
            wcsncpy(name, i->guildName, 31);
            name[31] = 0;
            const uint32_t id = GuildTransactionBegin(type, selected, name);
            // The result may have come already and refreshed the list.
            if (id) {
                pendingAccept = id;
                // Marking the row with the id lets the matching result find and clear it.
                FrSetUserData(CtlFrameListGetItem(List(), int32_t(selected)), id);
            }
        }
        GuildInvitationListUpdate();
    }
    void GuildInvitationListDecline() {
        uint32_t marker = 0;
        const uint32_t selected = Selected(&marker);
        if (!selected)
            return;
        const GuildClient::Invitation* i = GuCliGetInvitation(selected);
        // The name stays empty when the invitation is already gone, and the decline still starts.
        wchar_t name[32] = {};
        if (i)
            wcsncpy(name, i->guildName, 31);
        // The transaction type follows the list's kind, not the invitation's.
        const uint32_t type = kind == kGuildInviteMembership ? kGuildTxDeclineMembership : kGuildTxDeclineAlliance;
        if (const uint32_t id = GuildTransactionBegin(type, selected, name))
            FrSetUserData(CtlFrameListGetItem(List(), int32_t(selected)), id);
        GuildInvitationListUpdate();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kListItems) {
            // A double click on a row acts as a click on the accept button.
            if (n->code == kCtlFrameListNotifyItem.code &&
                FrWParam(kCtlFrameListNotifyItem, n)->code == kFrNotifyDoubleClicked.code)
                FrSend(FrGetChild(frame, kListAccept), kCtlBtnClick);
            else if (n->code == kCtlFrameListNotifyCleared.code || n->code == kCtlFrameListNotifySelected.code)
                GuildInvitationListUpdate();
        } else if (n->childId == kListAccept && n->code == kCtlBtnNotifyClicked.code) {
            GuildInvitationListAccept();
        } else if (n->childId == kListDecline && n->code == kCtlBtnNotifyClicked.code) {
            GuildInvitationListDecline();
        }
    }
    void OnResult(uint32_t id, uint32_t code) {
        // A result code of 0 changes nothing in the list.
        if (!code)
            return;
        if (id == pendingAccept)
            pendingAccept = 0;
        uint32_t marker = 0;
        const uint32_t selected = Selected(&marker);
        // Every row marked with this transaction is cleared, not only the selected one.
        for (HFrame item = FrGetChildByOrder(List(), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(List(), kFrNextChild, item)) {
            if (FrGetUserData(item) != id)
                continue;
            FrSetUserData(item, 0);
            if (uint32_t(FrGetChildId(item)) == selected)
                GuildInvitationListUpdate();
        }
        GuildInvitationListUpdate();
    }
    void OnRemoved(uint32_t index) {
        // The remove broadcast covers every kind, so an index this list never held is ignored.
        if (CtlFrameListGetItem(List(), int32_t(index)))
            FrSend(List(), kCtlFrameListRemove, int32_t(index));
        GuildInvitationListUpdate();
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, kListHeader), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        // The buttons dock in a copy of the area, decline first so it takes the right edge and
        // accept sits to its left. Hidden buttons are skipped, and the tallest shown height is
        // kept.
        FrRect buttons = area;
        float bottom = 0;
        for (int32_t id : {kListDecline, kListAccept}) {
            HFrame b = FrGetChild(frame, id);
            if (!FrIsShown(b))
                continue;
            FrDockSize size{};
            FrDock(b, kFrDockBottom | kFrDockRight | kFrDockCutWidth, &buttons, &size);
            bottom = size.outHeight > bottom ? size.outHeight : bottom;
        }
        // The area is inset by that height, which is 0 when both buttons are hidden.
        FrRectInset(0x1, &area, bottom);
        // The scrolling view takes the rest; the list inside it is the
        // view's to place.
        FrDock(FrGetChild(frame, kListItems), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 total{}, size{};
        FrMeasure(&size, FrGetChild(frame, kListHeader), {measure->availableWidth, 0});
        total.y += size.y;
        // The view, not the list in it: an empty list still leaves the
        // view its least height, which the heading must not cover.
        FrMeasure(&size, FrGetChild(frame, kListItems), {measure->availableWidth, 0});
        total.y += size.y;
        // The buttons share one row, so only the first shown one adds its height.
        for (int32_t id : {kListAccept, kListDecline})
            if (FrIsShown(FrGetChild(frame, id))) {
                FrMeasure(&size, FrGetChild(frame, id), {0, 0});
                total.y += size.y;
                break;
            }
        measure->size->x = measure->availableWidth;
        measure->size->y = total.y;
    }
};

// ---- One invitation -----------------------------------------------------

class CGuildInvitationFrame : public UiClassWindow {
public:
    uint32_t index = 0;
    GuildRemaining remaining{};

    void OnCreate(const uintptr_t* create) override {
        const auto* i = reinterpret_cast<const GuildClient::Invitation*>(create[0]);
        // The slot is kept rather than the record, and the record is looked up again on each timer
        // tick.
        index = i->slot;
        FrSetLayoutName(frame, L"GuildInvitation");
        GuildLabel(frame, 0x80000, kRowGuild, TextEncodeStringArgs(510, 7, i->guildName, 8, i->tag, 0), 0,
                   kGuildColourText, L"TxtGuild");
        // valueA is read as day minutes and shown as a numeric date beside the inviter.
        const uint16_t* date = ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(i->valueA), true);
        GuildLabel(frame, 0x80000, kRowInviter, TextEncodeStringArgs(522, 7, i->inviter, 11, date, 0), 2, 0,
                   L"TxtInviter");
        // Only guest invitations show the time left and run the timer.
        if (i->kind == kGuildInviteGuest) {
            remaining = GuildInvitationGetExpiry(i->valueB, i->time, TimeGetMs());
            GuildLabel(frame, 0x88000, kRowTime, GuildInvitationExpiryText(remaining), 2, 0, L"TxtTime");
            FrTimerSet(frame, 0, kRowTimerSeconds);
        }
        GuildHighlight(frame, kRowSelect, L"Select");
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        FrSend(FrGetChild(frame, kRowSelect), kGmSelectionSetFlagA, entered ? 1 : 0);
    }
    void OnTimer(const FrTimerMsg*) override {
        const GuildClient::Invitation* i = GuCliGetInvitation(index);
        if (i) {
            GuildRemaining now = GuildInvitationGetExpiry(i->valueB, i->time, TimeGetMs());
            // The label is rewritten only when the hours or minutes shown would change.
            if (now.hours != remaining.hours || now.minutes != remaining.minutes) {
                remaining = now;
                CtlTextSetText(FrGetChild(frame, kRowTime), GuildInvitationExpiryText(now));
            }
        }
        // The timer is rearmed on every tick, even once the invitation is gone.
        FrTimerSet(frame, 0, kRowTimerSeconds);
    }
    // The press goes to the framework's click helper for the parent list.
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    void Select(bool selected) {
        // Selection recolours the guild line and sets the highlight's second flag; hovering uses
        // the first flag.
        GuildSetColour(FrGetChild(frame, kRowGuild), selected ? kGuildColourHighlight : kGuildColourText);
        FrSend(FrGetChild(frame, kRowSelect), kGmSelectionSetFlagB, selected ? 1 : 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrRect whole = area;
        // The highlight fills the whole row from its own copy of the area, leaving the area
        // untouched for the text.
        FrDock(FrGetChild(frame, kRowSelect), kFrDockFullWidth | kFrDockFullHeight, &whole, nullptr);
        // The time label, which exists on guest rows only, is docked at the top right without a
        // cut flag.
        if (HFrame time = FrGetChild(frame, kRowTime))
            FrDock(time, kFrDockTop | kFrDockRight, &area, nullptr);
        FrDock(FrGetChild(frame, kRowGuild), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        FrDock(FrGetChild(frame, kRowInviter), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 a{}, b{};
        FrMeasure(&a, FrGetChild(frame, kRowGuild), {measure->availableWidth, 0});
        FrMeasure(&b, FrGetChild(frame, kRowInviter), {measure->availableWidth, 0});
        measure->size->x = measure->availableWidth;
        // The row's height is the guild line plus the inviter line; the time label adds nothing.
        measure->size->y = a.y + b.y;
    }
};

// ---- The invite editor --------------------------------------------------

enum : int32_t {
    kEditButton = 0,
    kEditName = 1,
    kEditGold = 2,
    kEditError = 3,
    kEditConfirm = 4,
};

class CGuildInviteEditFrame : public UiClassWindow {
public:
    // Replaced in OnCreate by the row index passed at creation; every row setting is read through
    // GuildInviteEditGetRow.
    uint32_t row = 3;

    void OnCreate(const uintptr_t* create) override {
        row = uint32_t(create[0]);
        const GuildInviteEditRow* r = GuildInviteEditGetRow(row);
        // Rows with no gold cost use a layout without the gold label.
        FrSetLayoutName(frame, r->goldCost ? L"GuildInviteEdit" : L"GuildInviteEdit-NoGold");
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        HFrame button = FrCreate(frame, 0, kEditButton, UiPlusButtonProc, 0, L"BtnInvite");
        // The button stays disabled until the typed name passes GuildInviteNameUsable.
        FrEnable(button, 0);
        // The edit lets go of the keyboard focus when Enter, Escape or Tab ends the entry.
        HFrame edit = FrCreate(frame, 0x92E000, kEditName, UiFocusDropProc, 0, L"EditInvite");
        // The edit's maximum is maxLength + 1, which matches the size GuildReadEdit passes.
        FrSend(edit, kCtlEditSetMaximum, r->maxLength + 1);
        if (r->hintText != kGuildTextNone)
            FrSend(edit, kCtlEditSetHint, TextEncodeString(r->hintText));
        if (r->goldCost)
            GuildLabel(frame, 0x21000, kEditGold, ItemNameFormatGold(r->goldCost, 0), 0, 0, L"Gold");
    }
    // Callers pass 33-character buffers, which fit a maxLength of up to 32.
    void Name(wchar_t* out) { GuildReadEdit(FrGetChild(frame, kEditName), out, GuildInviteEditGetRow(row)->maxLength); }
    void GuildInviteEditStart() {
        // A previous error dialog or confirm box is removed first, so at most one is open.
        for (int32_t id : {kEditError, kEditConfirm})
            if (HFrame old = FrGetChild(frame, id))
                FrDestroy(old);
        wchar_t name[33];
        Name(name);
        const uint16_t* text = nullptr;
        // The decision weighs the row, the character's gold and the name, and may supply the error
        // or question text.
        switch (GuildInviteEditDecide(row, ItCliGetGoldCharacter(), name, &text)) {
        case kGuildInviteStepRefuse:
            UiShowErrorDialog(frame, kEditError, text, 0, 0);
            break;
        case kGuildInviteStepSend:
            GuildInviteEditSend();
            break;
        case kGuildInviteStepAsk:
            // The box's button 6 notify sends the invite through OnChildNotify.
            GuildConfirmBox(frame, 0x254030, kEditConfirm, text);
            break;
        }
    }
    void GuildInviteEditSend() {
        wchar_t name[33];
        Name(name);
        GuildTransactionBegin(GuildInviteEditGetRow(row)->transaction, uintptr_t(name), name);
        // The edit is emptied and the button disabled once the transaction starts, so the same
        // name is not sent again by a repeat click.
        FrSend(FrGetChild(frame, kEditName), kCtlEditSetTextCode, L"");
        FrEnable(FrGetChild(frame, kEditButton), 0);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kEditName) {
            if (n->code == kCtlEditNotifyChanged.code) {
                wchar_t name[33];
                Name(name);
                FrEnable(FrGetChild(frame, kEditButton), GuildInviteNameUsable(name));
            } else if (n->code == kCtlEditNotifyEnter.code) {
                // Enter acts as a click on the invite button.
                FrSend(FrGetChild(frame, kEditButton), kCtlBtnClick);
            }
        } else if (n->childId == kEditButton && n->code == kCtlBtnNotifyClicked.code) {
            GuildInviteEditStart();
        } else if (n->childId == kEditConfirm && n->code == kDlgMsgNotifyButton6.code) {
            GuildInviteEditSend();
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        // The button takes the left edge and the gold label, when there is one, takes the right;
        // the edit fills the middle.
        FrDock(FrGetChild(frame, kEditButton), kFrDockLeft | kFrDockFullHeight | kFrDockCutWidth, &area, nullptr);
        if (HFrame gold = FrGetChild(frame, kEditGold))
            FrDock(gold, kFrDockRight | kFrDockFullHeight | kFrDockCutWidth, &area, nullptr);
        FrDock(FrGetChild(frame, kEditName), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 size{};
        FrMeasure(&size, FrGetChild(frame, kEditButton), {0, 0});
        measure->size->x = measure->availableWidth;
        // The editor is as tall as its button.
        measure->size->y = size.y;
    }
};

}  // namespace

uintptr_t GuildInvitationListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuCliEventRank.code:
        UiCtlInstanceGetObject<CGuildInvitationListFrame>(m)->GuildInvitationListUpdate();
        return 0;
    case kGuCliEventInvitationAdd.code: {
        auto* self = UiCtlInstanceGetObject<CGuildInvitationListFrame>(m);
        const GuildClient::Invitation* i = FrWParam(kGuCliEventInvitationAdd, w)->invitation;
        // Invitations of other kinds belong to the other lists and are ignored here.
        if (i->kind == self->kind) {
            self->Add(i);
            self->GuildInvitationListUpdate();
        }
        return 0;
    }
    case kGuCliEventInvitationRemove.code:
        UiCtlInstanceGetObject<CGuildInvitationListFrame>(m)->OnRemoved(*FrWParam(kGuCliEventInvitationRemove, w));
        return 0;
    case kGuCliEventResult.code: {
        const GuCliResultEvent* r = FrWParam(kGuCliEventResult, w);
        UiCtlInstanceGetObject<CGuildInvitationListFrame>(m)->OnResult(r->transaction, r->result);
        return 0;
    }
    }
    return UiCtlInstance<CGuildInvitationListFrame>(m, w, l);
}

uintptr_t GuildInvitationProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        // The frame list's select and deselect messages restyle the row.
        UiCtlInstanceGetObject<CGuildInvitationFrame>(m)->Select(m->code == kCtlFrameListItemSelected.code);
        return 0;
    }
    return UiCtlInstance<CGuildInvitationFrame>(m, w, l);
}

uintptr_t GuildInviteEditProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CGuildInviteEditFrame>(m, w, l);
}
