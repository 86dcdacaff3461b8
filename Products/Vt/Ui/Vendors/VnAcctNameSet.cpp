/*
 * Lets the player pick one of the account's character names as the account name, confirm it by
 * typing it again, and send it through the guild services. CAcctNamePage fills a selectable list
 * with CNameItem rows from the character records plus the player's own character, and enables Set
 * only for a new selection. Set opens a CConfirm dialog whose confirm button works only while the
 * typed text matches; its yes or no notification comes back to the page. Two flag bits keep a
 * second dialog or request from starting while one is open or pending. OnResult, fed by the
 * service events in VnAcctNameSetProc, closes the page on success or shows an error dialog on
 * failure.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include <optional>
#include "Array.h"
#include "CtApi.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GcApi.h"
#include "GmCtlSkProgress.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"

// The account name page (vendor kind 0): the player picks which of the
// account's character names the account shows, types it again to confirm,
// and the choice goes to the game server.

namespace {

constexpr uint32_t kTextIntro = 58767, kTextSet = 58766, kTextExit = 967, kTextCurrent = 63278;
constexpr uint32_t kTextConfirm = 58768, kTextCancel = 24, kTextDone = 58769;
constexpr uint32_t kChatChannel = 10;
// Bits of CAcctNamePage::flags: a confirmation dialog is open, and a request has been sent but not
// answered.
constexpr uint32_t kDialogOpen = 1, kPendingBit = 2;
// Name text colours for unselected and selected rows, applied in CNameItem::Look.
constexpr uint32_t kPlain = 0xFFF0F0F0u, kSelected = 0xFFFFEAB8u;
constexpr uint32_t kStrip = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;              // 304
constexpr uint32_t kButtonRow = kFrDockBottom | kFrDockRight | kFrDockCutWidth;            // 137
constexpr uint32_t kFill = kFrDockFullWidth | kFrDockFullHeight;                           // 96
constexpr uint32_t kRightColumn = kFrDockRight | kFrDockFullHeight | kFrDockCutWidth;      // 200
// Every row measures to this fixed height.
constexpr float kItemHeight = 32;

// A name of at most 20 characters, always terminated.
struct Name {
    wchar_t text[kVnAcctNameChars + 1] = {};
    // A null source gives an empty name.
    void Set(const wchar_t* from) { StrCopyW(text, from ? from : L"", kVnAcctNameChars + 1); }
    // Null never matches; at most kVnAcctNameChars characters are compared.
    bool Equals(const wchar_t* other) const { return other && !StrCompareW(text, other, kVnAcctNameChars); }
};

// ---- Name items -------------------------------------------------------------

class CNameItem : public UiClassWindow {
public:
    Name name;

    // The name is copied into the item's own buffer, so the item does not depend on the creation
    // data afterwards.
    void OnCreate(const uintptr_t* create) override {
        const auto* data = reinterpret_cast<const VnAcctNameItemData*>(create[0]);
        ASSERT(data && data->name);
        name.Set(data->name);
        HFrame text = FrCreate(frame, 0x20300, kAcctNameItemChildName, CtlTextProc, 0, nullptr);
        CtlTextSetPlainText(text, name.text);
        FrSend(text, kCtlTextSetEffects, 64);
        HFrame highlight = FrCreate(frame, 0, kAcctNameItemChildHighlight, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(highlight, -1);
        // The current label exists only on the row matching the account's current name;
        // OnSizeChanged checks for it before docking it.
        if (data->current) {
            HFrame current = FrCreate(frame, 0x20300, kAcctNameItemChildCurrent, CtlTextProc,
                                      uintptr_t(TextEncodeString(kTextCurrent)), nullptr);
            FrSend(current, kCtlTextSetEffects, 64);
            FrSetFont(current, 2);
        }
    }
    // Clicks go to the parent list, which owns selection and reports it back through Look.
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    // Hover drives selection flag A, while Look drives flag B, so hover and selection show
    // independently.
    void OnMouseEnterLeave(uint32_t entered) override {
        FrSend(FrGetChild(frame, kAcctNameItemChildHighlight), kGmSelectionSetFlagA, entered);
    }
    void Look(bool selected) {
        const uint32_t colour = selected ? kSelected : kPlain;
        FrSend(FrGetChild(frame, kAcctNameItemChildName), kCtlTextSetColour, &colour);
        FrSend(FrGetChild(frame, kAcctNameItemChildHighlight), kGmSelectionSetFlagB, selected ? 1 : 0);
    }
    // The highlight takes the rect after the first vertical inset; the name and the optional
    // right-docked current label sit in a rect inset again on all sides, the label leaving a small
    // gap before the name.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2);
        FrRect whole = rect;
        FrDock(FrGetChild(frame, kAcctNameItemChildHighlight), kFill, &whole, nullptr);
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
        if (HFrame current = FrGetChild(frame, kAcctNameItemChildCurrent)) {
            FrDock(current, kRightColumn, &rect, nullptr);
            FrRectInset(kFrDockRight, &rect, 2);
        }
        FrDock(FrGetChild(frame, kAcctNameItemChildName), kFill, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, kItemHeight}; }
};

// The item's proc appends the name and a terminating zero to out, so Data() can be read as a
// string.
void NameOf(HFrame item, Array<wchar_t>* out) { FrSend(item, kAcctNameItemGetName, {}, out); }

// The account chooser's order: by name, code unit by code unit.
int ActChooseRowCompare(HFrame a, HFrame b) {
    Array<wchar_t> x, y;
    NameOf(a, &x);
    NameOf(b, &y);
    // Returns 1 only when a sorts after b; equal names give 0.
    const int after = StrCompareW(x.Data(), y.Data()) > 0;
    x.Free();
    y.Free();
    return after;
}

// ---- The confirmation -----------------------------------------------------------

class CConfirm : public UiClassWindow {
public:
    Name name;

    void OnCreate(const uintptr_t* create) override {
        // create[0] is the page's selected name; a null pointer gives an empty name.
        name.Set(reinterpret_cast<const wchar_t*>(create[0]));
        HFrame text = FrCreate(frame, 0x300, kAcctNameConfirmChildText, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextEncodeStringArgs(kTextConfirm, 7, name.text, 0));
        HFrame edit = FrCreate(frame, 0x92E300, kAcctNameConfirmChildEdit, UiCtlEditProc, 0, L"Name");
        // The edit's limit matches the buffer read back in OnChildNotify.
        FrSend(edit, kCtlEditSetMaximum, kVnAcctNameChars);
        FrSetFocus(edit);
        // Confirm starts disabled and is enabled only while the typed text equals name.
        FrCreate(frame, 0x24300 | kFrStyleDisabled, kAcctNameConfirmChildConfirm, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextSet)), L"BtnConfirm");
        FrCreate(frame, 0x22300, kAcctNameConfirmChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 L"BtnCancel");
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kAcctNameConfirmChildEdit && n->code == kCtlEditNotifyChanged.code) {
            wchar_t typed[kVnAcctNameChars + 1] = {};
            CtlEditGetText(FrGetChild(frame, kAcctNameConfirmChildEdit), typed, kVnAcctNameChars + 1);
            FrEnable(FrGetChild(frame, kAcctNameConfirmChildConfirm), name.Equals(typed) ? 1 : 0);
        } else if (n->childId == kAcctNameConfirmChildConfirm && n->code == kCtlBtnNotifyClicked.code) {
            // The dialog never closes itself; the page destroys it on either answer.
            FrNotify(frame, kAcctNameConfirmNotifyYes);
        } else if (n->childId == kAcctNameConfirmChildCancel && n->code == kCtlBtnNotifyClicked.code) {
            FrNotify(frame, kAcctNameConfirmNotifyNo);
        }
    }
    // OnSizeChanged and OnMeasure share this order (text, one font height, edit, one font height,
    // buttons) so the layout and the measured height agree.
    template <class Step, class Inset, class Buttons>
    void Steps(Step step, Inset inset, Buttons buttons) {
        const float h = FrGetFontHeight(frame);
        step(kAcctNameConfirmChildText);
        inset(h);
        step(kAcctNameConfirmChildEdit);
        inset(h);
        buttons();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Steps([&](int32_t id) { FrDock(FrGetChild(frame, id), kStrip, &rect, nullptr); },
              [&](float by) { FrRectInset(kFrDockTop, &rect, by); },
              [&] {
                  // Buttons dock into a fresh whole-client rect at the bottom right, cancel first
                  // so confirm lands to its left, each at least 120 wide.
                  FrRect row = {0, 0, r->clientWidth, r->clientHeight};
                  for (int32_t id : {kAcctNameConfirmChildCancel, kAcctNameConfirmChildConfirm}) {
                      FrDockSize size = {kFrDockWidthAtLeast, 120, 0, 0, 0, 0, 0};
                      FrDock(FrGetChild(frame, id), kButtonRow, &row, &size);
                  }
              });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Measures at a fixed width of 300; the height is the docked strips, both gaps and one
        // button's height.
        FrRect rect = {0, 0, 300, kVnMeasureLimit};
        Vec2 total{};
        Steps([&](int32_t id) { FrDockMeasure(FrGetChild(frame, id), kStrip, &rect, &total, nullptr); },
              [&](float by) { FrRectInsetAccumulate(kFrDockTop, &rect, by, &total); },
              [&] {
                  Vec2 button{};
                  FrMeasure(&button, FrGetChild(frame, kAcctNameConfirmChildConfirm), {0, 0});
                  total.y += button.y;
              });
        *m->size = {300, total.y};
    }
};

// ---- The page ------------------------------------------------------------------

class CAcctNamePage : public UiClassWindow {
public:
    uint32_t flags = 0;
    // Holds the name of the request in flight, for the success message; cleared on failure.
    Name sent;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x100, kVnAcctNameChildText, CtlTextProc, uintptr_t(TextEncodeString(kTextIntro)), nullptr);
        FrCreate(frame, 0x20100, kVnAcctNameChildSet, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextSet)),
                 L"BtnSet");
        FrCreate(frame, 0x20100, kVnAcctNameChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        HFrame view = FrCreate(frame, 0x20000, kVnAcctNameChildList, UiCtlScrollViewProc, 0, L"Names");
        const CtlViewChild content = {0x18000, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        // The list must be filled before Refresh, which reads the selection.
        Fill();
        Refresh();
        VnPendingRegister(frame);
    }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kVnAcctNameChildList));
        ASSERT(list);
        return list;
    }

    // Adds one row per record with state 0 and a non-empty name, using the record index as its id,
    // then adds the player's own character if no record matched it. Finally it sets the comparator
    // and selects the first item.
    void Fill() {
        const VnGuildServices* s = VnGetGuildServices();
        Name current, own;
        current.Set(s->accountName());
        const bool hasCurrent = current.text[0] != 0;
        CtApiCopyName(own.text, s->playerCharacterName() ? s->playerCharacterName() : L"", kVnAcctNameChars + 1);
        HFrame list = List();
        bool ownListed = false;
        uint32_t next = 0;
        GcApi::CCharacter record{};
        for (uint32_t i = 0; s->character(i, &record); ++i) {
            // next ends one past the last record index, so the extra own-character row cannot
            // reuse a record's id.
            next = i + 1;
            if (record.state != 0)
                continue;
            // The record's name fills its 20 characters when it is that long.
            Name name;
            // held starts zeroed, so copying at most kVnAcctNameChars characters still leaves it
            // terminated.
            wchar_t held[kVnAcctNameChars + 1] = {};
            for (uint32_t k = 0; k < kVnAcctNameChars && record.name[k]; ++k)
                held[k] = record.name[k];
            name.Set(held);
            if (!name.text[0])
                continue;
            // The row is flagged as current only when the account already has a name and it
            // matches.
            const VnAcctNameItemData data = {name.text, hasCurrent && current.Equals(name.text) ? 1u : 0u};
            CtlFrameListAddItem(list, int32_t(i), {0, VnAcctNameItemProc, uintptr_t(&data)});
            ownListed = ownListed || own.Equals(name.text);
        }
        if (!ownListed && own.text[0]) {
            const VnAcctNameItemData data = {own.text, hasCurrent && current.Equals(own.text) ? 1u : 0u};
            CtlFrameListAddItem(list, int32_t(next), {0, VnAcctNameItemProc, uintptr_t(&data)});
        }
        FrSend(list, kCtlFrameListSetCompare, &ActChooseRowCompare);
        HFrame first = 0;
        int32_t id = 0;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, &id);
        if (first)
            FrSend(list, kCtlFrameListSelect, id);
    }

    // Returns false with no selection; otherwise copies the selected row's name into out.
    bool Selected(Name* out) const {
        int32_t id = 0;
        if (!CtlFrameListGetSelection(List(), &id))
            return false;
        Array<wchar_t> text;
        NameOf(CtlFrameListGetItem(List(), id), &text);
        out->Set(text.Data());
        text.Free();
        return true;
    }

    void Refresh() {
        HFrame set = FrGetChild(frame, kVnAcctNameChildSet);
        Name selected;
        const bool any = Selected(&selected);
        const wchar_t* current = VnGetGuildServices()->accountName();
        // Set is enabled only with a selection, no dialog open, no request pending, and a
        // selection different from the current account name.
        const bool on = any && !(flags & (kDialogOpen | kPendingBit)) &&
                        !(current && current[0] && selected.Equals(current));
        FrEnable(set, on ? 1 : 0);
    }

    void OpenConfirm() {
        Name selected;
        // Refuses while a dialog is open or a request is pending, and when nothing is selected.
        if ((flags & (kDialogOpen | kPendingBit)) || !Selected(&selected))
            return;
        flags |= kDialogOpen;
        // The dialog receives a pointer to a local name; CConfirm copies it during creation.
        HFrame dialog = FrCreate(frame, 48, kVnAcctNameChildConfirm, VnAcctNameConfirmProc, uintptr_t(selected.text),
                                 L"Confirm");
        FrAddHandler(dialog, UiCtlDialogProc, 0);
        Refresh();
    }

    void CloseConfirm() {
        if (HFrame dialog = FrGetChild(frame, kVnAcctNameChildConfirm))
            FrDestroy(dialog);
        // The bit is cleared even when no dialog is found.
        flags &= ~kDialogOpen;
    }

    void Send() {
        // sent is overwritten with the current selection only when a request will go out.
        if ((flags & kPendingBit) || !Selected(&sent))
            return;
        // The pending bit is set and Set disabled before the request, so a second click cannot
        // send again.
        flags |= kPendingBit;
        Refresh();
        VnGetGuildServices()->sendAccountName(0, sent.text);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnAcctNameChildList:
            if (n->code == kCtlFrameListNotifyItem.code) {
                const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                if (note && note->code == kFrNotifyDoubleClicked.code)
                    FrSend(FrGetChild(frame, kVnAcctNameChildSet), kCtlBtnClick);
            } else if (n->code == kCtlFrameListNotifySelected.code || n->code == kCtlFrameListNotifyCleared.code) {
                Refresh();
            }
            return;
        case kVnAcctNameChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotifyParentClose(frame);
            return;
        case kVnAcctNameChildSet:
            if (n->code == kCtlBtnNotifyClicked.code)
                OpenConfirm();
            return;
        case kVnAcctNameChildConfirm:
            if (n->code == kAcctNameConfirmNotifyYes.code) {
                // The dialog is closed first, clearing kDialogOpen before Send sets kPendingBit.
                CloseConfirm();
                Send();
            } else if (n->code == kAcctNameConfirmNotifyNo.code) {
                CloseConfirm();
                // OpenConfirm's Refresh disabled Set; with the dialog bit cleared this can enable
                // it again.
                Refresh();
            }
            return;
        default:
            return;
        }
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Results of other kinds are ignored, as is any result when nothing is pending, such as a
        // second result for the same request.
        if (kind != kVnAcctNameSet || !(flags & kPendingBit))
            return;
        flags &= ~kPendingBit;
        if (!error) {
            // On success the chat shows the sent name and the page asks its parent to close it.
            VnGetGuildServices()->showChat(kChatChannel, TextEncodeStringArgs(kTextDone, 7, sent.text, 0));
            FrNotifyParentClose(frame);
            return;
        }
        sent.Set(L"");
        Refresh();
        // Any earlier error dialog is destroyed so only one is ever shown.
        if (HFrame old = FrGetChild(frame, kVnAcctNameChildError))
            FrDestroy(old);
        UiShowErrorDialog(frame, kVnAcctNameChildError, TextEncodeString(VnErrorTextId(kVnAcctNameSet, *error)), 0,
                          0);
    }

    // Intro at the top, one font height of gap, buttons along the bottom right, the tallest
    // button's height cut from the bottom, and the list filling the rest. An open confirmation is
    // centred at its measured size.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rect = whole;
        FrDock(FrGetChild(frame, kVnAcctNameChildText), kStrip, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        FrRect row = whole;
        float tallest = 0;
        for (int32_t id : {kVnAcctNameChildExit, kVnAcctNameChildSet}) {
            FrDockSize size = {kFrDockWidthAtLeast, 100, 0, 0, 0, 0, 0};
            FrDock(FrGetChild(frame, id), kButtonRow, &row, &size);
            tallest = std::max(tallest, size.outHeight);
        }
        FrRectInset(kFrDockBottom, &rect, tallest);
        FrDock(FrGetChild(frame, kVnAcctNameChildList), kFill, &rect, nullptr);
        if (HFrame dialog = FrGetChild(frame, kVnAcctNameChildConfirm)) {
            Vec2 size{};
            FrMeasure(&size, dialog, {r->clientWidth, r->clientHeight});
            FrSetRect(dialog, {(r->clientWidth - size.x) / 2, (r->clientHeight - size.y) / 2}, size);
        }
    }

    // The page always asks for a fixed 420 by 360.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {420, 360}; }
};

}  // namespace

uintptr_t VnAcctNameItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAcctNameItemDeselected.code:
        UiCtlInstanceGetObject<CNameItem>(m)->Look(false);
        return 0;
    case kAcctNameItemSelected.code:
        UiCtlInstanceGetObject<CNameItem>(m)->Look(true);
        return 0;
    case kAcctNameItemGetName.code: {
        Array<wchar_t>* out = FrLParam(kAcctNameItemGetName, l);
        ASSERT(out);
        // Appends the name's characters and then a terminating zero to the caller's array.
        for (const wchar_t* p = UiCtlInstanceGetObject<CNameItem>(m)->name.text; *p; ++p)
            out->Add(*p);
        out->Add(0);
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CNameItem>(m, w, l);
}

uintptr_t VnAcctNameConfirmProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CConfirm>(m, w, l);
}

uintptr_t VnAcctNameSetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventServiceValue.code:
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            UiCtlInstanceGetObject<CAcctNamePage>(m)->OnResult(e->kind, e->value);
        return 0;
    case kChCliEventServiceClose.code:
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            UiCtlInstanceGetObject<CAcctNamePage>(m)->OnResult(*kind, std::nullopt);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CAcctNamePage>(m, w, l);
}
