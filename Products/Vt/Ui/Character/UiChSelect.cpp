/*
 * Runs the character select screen as a window class, together with a small sort drop-list control
 * and a paint handler for the info panel's background. Creation builds the title, buttons, status
 * list, selector, sort control and slot text, then CharSelectRefresh rebuilds the list from the
 * account, sorts it, refills the selector with one reference-counted character model per named
 * entry and restores the selection. The selected name is the shared state: it drives the info
 * panel, which buttons show and enable, and what Play, Delete and rename act on. Requests disable
 * the screen behind a wait or dialog child, and posted account events re-enable it and finish the
 * action or show an error. Any notification to the parent may destroy the screen, so FrIsValid is
 * checked before the code touches it again.
 */
#include "CrCodes.h"
#include "UiChSelect.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "Log.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiChDelete.h"
#include "UiChInfo.h"
#include "UiChModel.h"
#include "UiChRename.h"
#include "UiChSelector.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "UiError.h"
#include "UiGame.h"
#include "UiOptions.h"
#include "UiOptionsCodes.h"
#include "MsCli.h"

namespace {

constexpr const char* kSource = "UiChSelect";
// The selected name's buffer holds 64 units plus a terminator, though CopyName never copies more
// than kNameLength.
constexpr uint32_t kNameCapacity = 64;
constexpr uint32_t kNameLength = 20;
constexpr uint32_t kSortPreference = 0;  // enumeration preference
constexpr float kFadeSeconds = 0.25f, kNoticeFadeSeconds = 0.5f;
constexpr uint32_t kAccountEvents = 66;
constexpr uint32_t kButtonSound = 175328;
constexpr uint32_t kInfoBackground = 296984;
// Request kinds passed to the cancel service by the delete and play wait dialogs.
constexpr uint32_t kDeleteRequests = 12, kPlayRequests = 17;
// The account entry's value for a character that must be renamed before it can play; any other
// nonzero value is shown as an error dialog.
constexpr uint32_t kStatusRename = 107;
constexpr int32_t kNoticeShown = 3, kNoticeHidden = 4;  // children the screen does not make itself

enum : uint32_t {
    // Both account-change events rebuild the title and add blank slots when the slot count grows.
    kEvtAccountChanged = 20,
    kEvtAccountChanged2 = 26,
    kEvtDeleted = 33,
    kEvtPlay = 35,
    kEvtListChanged = 36,
};

enum : uint32_t {
    kTextTitle = 452,
    kTextLogout = 450,
    kTextPlay = 451,
    kTextCreate = 447,
    kTextDelete = 448,
    kTextEditAccount = 449,
    kTextSortCaption = 36213,
};

// The online-status choice: text and the value the game is told.
struct Status {
    uint32_t textId;
    uint32_t value;
};
// The status values in list order; NotifyPlay passes the chosen one on and asserts it is at most
// 3.
constexpr Status kStatuses[] = {{0x11923, 1}, {0x11920, 3}, {0x11921, 2}, {0x11922, 0}};
// Three sort modes; a stored or chosen mode outside 0-2 falls back to 0.
constexpr uint32_t kSortTexts[] = {0x846D, 0x846F, 0x87CF};

// Compares at most 20 units, so names that differ only after that count as the same.
bool SameName(const wchar_t* a, const wchar_t* b) { return StrCompareW(a, b, kNameLength) == 0; }

// Copies at most 20 units and never more than capacity - 1, always adding a terminator; a null
// name gives an empty string. For example, capacity 21 and a 25-unit name copy 20 units and put
// the terminator at index 20.
void CopyName(wchar_t* out, uint32_t capacity, const wchar_t* name) {
    uint32_t i = 0;
    for (; name && i + 1 < capacity && i < kNameLength && name[i]; ++i)
        out[i] = name[i];
    out[i] = 0;
}

// ---- The sort control ----

class CSort : public UiClassWindow {
public:
    // The drop list gets child id 0 and the caption id 1, the ids that Row docks.
    void OnCreate(const uintptr_t*) override {
        HFrame list = FrCreate(frame, 0x300, 0, UiCtlDropListProc, 0, nullptr);
        for (uint32_t i = 0; i < std::size(kSortTexts); ++i) {
            const CtlDropListNewItem item = {TextEncodeString(kSortTexts[i]), i};
            FrSend(list, kCtlDropListAdd, &item);
        }
        const int32_t mode = PrGetEnum(kSortPreference);
        // A stored preference outside 0-2 selects mode 0.
        FrSend(list, kCtlDropListSelect, uint32_t(mode >= 0 && mode < 3 ? mode : 0));
        HFrame caption = FrCreate(frame, 0x8300, 1, CtlTextProc, uintptr_t(TextEncodeString(kTextSortCaption)), nullptr);
        FrSetFont(caption, 8);
    }
    // Only the drop list's codes above kFrNotifyPressed go on; the caption's notifications and the
    // list's lower codes stop here.
    void OnChildNotify(FrNotifyRecord* n) override {
        // The drop list's notifications pass on to the select screen as
        // they came, each read there through the drop list's declaration:
        // relayed untouched, their words stay raw.
        if (n->childId == 0 && n->code > kFrNotifyPressed.code)
            FrNotifyParent(frame, n->code, n->wparam, n->lparam);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        // Docks the list at the right edge, cuts a gap of half a font height, then docks the
        // caption to the list's left.
        Row([&](HFrame f) { FrDock(f, kFlags, &rest, nullptr); }, [&](float a) { FrRectInset(kFrDockRight, &rest, a); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        // Measures the same row, with the inset adding the gap to the total.
        Row([&](HFrame f) { FrDockMeasure(f, kFlags, &rest, &total, nullptr); },
            [&](float a) { FrRectInsetAccumulate(kFrDockRight, &rest, a, &total); });
        *m->size = total;
    }

private:
    static constexpr uint32_t kFlags = kFrDockRight | kFrDockTop | kFrDockCutWidth;
    // The list at the right, the caption beside it.
    template <class Dock, class Gap>
    void Row(Dock dock, Gap gap) {
        dock(FrGetChild(frame, 0));
        gap(FrGetFontHeight(frame) / 2);
        dock(FrGetChild(frame, 1));
    }
};

uintptr_t SortProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CSort>(m, w, l);
}

// Under the info panel's own content: its background, reaching above it.
uintptr_t CharSelectInfoPaint(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The background is added only when paint layer bit 1 is set; every message still reaches
    // FrDefProc, so the panel's own handling goes on.
    if (m->code == kFrCodePaint.code) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            wchar_t name[8];
            FileIdToName(kInfoBackground, name);
            const FrRect rect = {0, 0, paint->width, paint->height + 36};
            FrAddTexture(m->frame, rect, name, {128, 128}, {0, 0}, {128, 128}, 7, 18, 0, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

// ---- The screen ----

class CSelect : public UiClassWindow {
public:
    void OnPaint(const FrPaintInfo* paint) override { UiGameDrawBanner(frame, paint, 0); }
    void OnCreate(const uintptr_t*) override { CharSelectCreate(); }
    void OnEnableChanged(int32_t) override { CharSelectUpdateButtons(); }
    void OnPostedEvent(const FrPostedRecord* posted) override;
    void OnChildNotify(FrNotifyRecord* notify) override { CharSelectOnChild(notify); }
    void OnShownChanged(int32_t shown) override {
        // The selector shows and hides with the screen.
        if (HFrame selector = Child(kCharSelectChildSelector))
            FrShow(selector, shown ? 1 : 0);
    }

    void CharSelectRefresh(uint32_t mode);
    void CharSelectSelect(const wchar_t* name, bool notify);
    void CharSelectPlay();
    void CharSelectOnAccountChanged();
    int32_t SelectedIndex() const { return selectedIndex; }

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void Button(int32_t id, uint32_t style, uint32_t text, const wchar_t* name) {
        FrCreate(frame, style, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), name);
    }
    void CharSelectCreate();
    void CharSelectOnChild(FrNotifyRecord* n);
    void Title();
    void UpdateSlotText();
    void FillSelector();
    void CharSelectShowInfo(const wchar_t* name);
    void CharSelectHideInfo();
    void CharSelectUpdateButtons();
    void NotifyPlay(const wchar_t* name);
    void CharSelectOnDeleted(const wchar_t* name);
    void CharSelectOnRenamed(const CharRenameResult* record);
    void ShowEventError(uint32_t event, uint32_t result);
    int32_t AskSelector() const;

    // Named characters in the list; Create is enabled only while this is below slotCount.
    uint32_t characterCount = 0;
    // The count the notice child last reported, less each close that uses one up; nonzero keeps
    // the shown notice faded in.
    uint32_t noticeCounter = 0;
    // Empty when no character is chosen.
    wchar_t selected[kNameCapacity + 1] = {};
    // The selector's last selected index, never negative; Create uses it when the selector reports
    // none.
    int32_t selectedIndex = 0;
    uint32_t slotCount = 0;
    // The mode of the last refresh, reused when the list changes or a character is deleted.
    uint32_t sortMode = 0;
    Array<CharSelectEntry> list{8};
};

void CSelect::Title() {
    FrCreate(frame, 0x24000, kCharSelectChildTitle, UiCtlTitleProc, uintptr_t(TextEncodeString(kTextTitle)),
             L"Title");
}

void CSelect::CharSelectCreate() {
    FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    Title();
    Button(kCharSelectChildLogout, 0x222000, kTextLogout, L"Logout");
    // Play and PlayNoChar, like the two Create buttons, are pairs: CharSelectUpdateButtons shows
    // one with a selection and the other without.
    Button(kCharSelectChildPlay, 0x620000, kTextPlay, L"Play");
    Button(kCharSelectChildPlayNoChar, 0x220000, kTextPlay, L"PlayNoChar");
    Button(kCharSelectChildCreate, 0x220000, kTextCreate, L"CharCreate");
    Button(kCharSelectChildCreateNoChar, 0x620000, kTextCreate, L"CharCreateNoChar");
    Button(kCharSelectChildDelete, 0x220002, kTextDelete, L"CharDelete");
    Button(kCharSelectChildEditAccount, 0x220000, kTextEditAccount, L"EditAcct");
    HFrame status = FrCreate(frame, 0, kCharSelectChildStatus, UiCtlDropListProc, 0, L"StatusOverride");
    for (const Status& st : kStatuses) {
        const CtlDropListNewItem item = {TextEncodeString(st.textId), st.value};
        FrSend(status, kCtlDropListAdd, &item);
    }
    // The first status value starts selected.
    FrSend(status, kCtlDropListSelect, 0);
    HFrame selector = FrCreate(frame, 0, kCharSelectChildSelector, CharSelectorProc, 0, L"Selector");
    FrSetPriority(selector, -1);
    HFrame sort = FrCreate(frame, 0x300, kCharSelectChildSort, SortProc, 0, L"Sort");
    FrSetPriority(sort, 2);
    HFrame slots = FrCreate(frame, 0x4000, kCharSelectChildSlotCount, CtlTextProc, 0, L"SlotCount");
    FrSend(slots, kCtlTextSetEffects, 8);
    // Starting without a selection lets the refresh pick the account's current character.
    selected[0] = 0;
    const int32_t mode = PrGetEnum(kSortPreference);
    CharSelectRefresh(mode >= 0 ? uint32_t(mode) : 0);
    FrFade(frame, 0.0f, 1.0f, kFadeSeconds, kFrFadeFromStart);
    // An account with no characters goes straight to creation, as if Create had been clicked.
    if (characterCount == 0)
        FrSend(Child(kCharSelectChildCreate), kCtlBtnClick);
    FrSetLayoutName(frame, L"UiCharSelect");
    // The chapter-mask event reaches CharSelectProc directly and is handled there as an account
    // change.
    FrRegisterBroadcast(frame, kMsCliEventChapterMasks.code);
    FrRegisterBroadcast(frame, kAccountEvents);
}

void CSelect::UpdateSlotText() {
    slotCount = CharSelectSlotCount();
    CtlTextSetText(Child(kCharSelectChildSlotCount), CharSelectSlotText(slotCount, characterCount));
}

// Order matters: slot count, the list of at most slotCount entries, the text, the sort; then the
// parent is told to refill, and it may destroy the screen.
void CSelect::CharSelectRefresh(uint32_t mode) {
    sortMode = mode;
    slotCount = CharSelectSlotCount();
    characterCount = CharSelectBuildList(&list, slotCount);
    UpdateSlotText();
    CharSelectSortList(&list, mode);
    FrNotify(frame, kCharSelectNotifyRefill);
    if (!FrIsValid(frame))
        return;
    HFrame selector = Child(kCharSelectChildSelector);
    ASSERT_AS(selector, kSource);
    // The selector is cleared and refilled from the sorted list, blank entries included.
    FrSend(selector, kCharSelectorClear);
    FillSelector();
    // A previous selection is restored by name from a copy, because CharSelectSelect rewrites
    // selected from its argument.
    if (selected[0]) {
        wchar_t again[kNameCapacity + 1];
        CopyName(again, kNameCapacity + 1, selected);
        CharSelectSelect(again, true);
    } else {
        // Otherwise the account's current character is selected when its name is set and its state
        // is 0; if it is not, only the buttons are updated.
        GcApi::CCharacter current = {};
        CharSelectGetServices()->getCharacter(nullptr, &current);
        if (current.name[0] && current.state == 0) {
            wchar_t name[kNameLength + 1];
            CopyName(name, kNameLength + 1, current.name);
            CharSelectSelect(name, true);
        } else {
            CharSelectUpdateButtons();
        }
    }
    // A selector that reports -1 (none) stores 0.
    const int32_t index = AskSelector();
    selectedIndex = index < 0 ? 0 : index;
}

int32_t CSelect::AskSelector() const {
    // -1 when there is no selector or it selects nothing.
    int32_t index = -1;
    if (HFrame selector = Child(kCharSelectChildSelector))
        FrSend(selector, kCharSelectorGetSelected, {}, &index);
    return index;
}

void CSelect::FillSelector() {
    HFrame selector = Child(kCharSelectChildSelector);
    for (const CharSelectEntry& e : list) {
        // Empty slots are added as blank records without a model.
        if (!e.character.name[0]) {
            const CharSelectorAddRecord blank = {nullptr, nullptr};
            FrNotify(frame, kCharSelectNotifyAddEntry, &blank);
            FrSend(selector, kCharSelectorAdd, &blank);
            continue;
        }
        // The model gets its first reference here, and the parent and selector see it during their
        // calls. The release afterwards leaves any references they took; if they took none, it is
        // the last and tears the model down.
        CUiChModel* model = UiChModelCreate();
        UiChModelAddRef(model);
        const CharSelectorAddRecord add = {&e.character, model};
        FrNotify(frame, kCharSelectNotifyAddEntry, &add);
        FrSend(selector, kCharSelectorAdd, &add);
        UiChModelRelease(model);
    }
}

// A null or empty name clears the selection and fades the info panel out; notify false skips the
// Selected notification.
void CSelect::CharSelectSelect(const wchar_t* name, bool notify) {
    CopyName(selected, kNameCapacity + 1, name);
    if (selected[0])
        CharSelectShowInfo(selected);
    else
        CharSelectHideInfo();
    CharSelectUpdateButtons();
    if (notify) {
        FrNotify(frame, kCharSelectNotifySelected, selected[0] ? selected : nullptr);
        if (!FrIsValid(frame))
            return;
    }
    // The selector is told last, after the parent had its chance to destroy the screen.
    if (HFrame selector = Child(kCharSelectChildSelector))
        FrSend(selector, kCharSelectorSelectName, selected[0] ? selected : nullptr);
}

void CSelect::CharSelectShowInfo(const wchar_t* name) {
    uint32_t flags = 0;
    HFrame info = Child(kCharSelectChildInfo);
    // An existing panel switches to the new name; a new panel is created with it, and only a new
    // one fades from the start.
    if (info) {
        FrSend(info, kCharInfoShow, name);
    } else {
        info = FrCreate(frame, 0, kCharSelectChildInfo, CharInfoProc, uintptr_t(name), L"Info");
        FrSetLayoutName(frame, L"UiCharSelect");
        FrAddHandler(info, CharSelectInfoPaint, 0);
        FrSetPriority(info, 1);
        flags = kFrFadeFromStart;
    }
    FrFade(info, 0.0f, 1.0f, kFadeSeconds, flags);
}

void CSelect::CharSelectHideInfo() {
    if (HFrame info = Child(kCharSelectChildInfo))
        FrFade(info, 1.0f, 0.0f, kFadeSeconds, 0);
}

void CSelect::CharSelectUpdateButtons() {
    const bool enabled = FrIsEnabled(frame) != 0;
    const bool chosen = selected[0] != 0;
    auto set = [&](int32_t id, bool shown, bool on) {
        if (HFrame f = Child(id)) {
            FrShow(f, shown ? 1 : 0);
            FrEnable(f, on ? 1 : 0);
        }
    };
    // Create needs a free slot: 3 characters in 4 slots enable it, 4 in 4 do not. Both members of
    // a pair share one enabled state, and the selection decides which one shows.
    const bool room = enabled && characterCount < slotCount;
    set(kCharSelectChildCreate, chosen, room);
    set(kCharSelectChildCreateNoChar, !chosen, room);
    set(kCharSelectChildPlay, chosen, enabled && chosen);
    set(kCharSelectChildPlayNoChar, !chosen, enabled && chosen);
    if (HFrame status = Child(kCharSelectChildStatus))
        FrEnable(status, enabled && chosen ? 1 : 0);
    if (HFrame remove = Child(kCharSelectChildDelete))
        FrEnable(remove, enabled && characterCount != 0 && chosen ? 1 : 0);
    for (int32_t id : {kCharSelectChildEditAccount, kCharSelectChildLogout})
        if (HFrame f = Child(id))
            FrEnable(f, enabled ? 1 : 0);
}

void CSelect::CharSelectPlay() {
    // The account's entry for the selected name decides: the rename value opens the rename dialog,
    // any other nonzero value an error dialog, and 0 goes on.
    ASSERT_AS(selected[0], kSource);
    const CharSelectServices* s = CharSelectGetServices();
    GcApi::CCharacter entry = {};
    s->getCharacter(selected, &entry);
    if (entry.value == kStatusRename) {
        const wchar_t* name = selected;
        // name lives on the stack only for this call; the rename dialog copies what it points to
        // while it is being created.
        HFrame dialog = FrCreate(frame, 48, kCharSelectChildRenameDialog, CharRenameProc, uintptr_t(&name), nullptr);
        FrAddHandler(dialog, UiCtlDialogProc, 0);
        return;
    }
    if (entry.value != 0) {
        UiErrorCreateDialogForCode(frame, kCharSelectChildError, entry.value);
        return;
    }
    GcApi::CCharacter current = {};
    s->getCharacter(nullptr, &current);
    // When this is already the current character, no request is sent and the parent is told to
    // play at once.
    if (SameName(current.name, selected)) {
        NotifyPlay(selected);
        return;
    }
    // Otherwise the screen waits behind the play wait child until OnPostedEvent gets the kEvtPlay
    // answer.
    FrEnable(frame, 0);
    FrCreate(frame, 0, kCharSelectChildPlayWait, UiNetWaitProc, 0, nullptr);
    const UiGameEnteredEvent none = {0, 0};
    FrBroadcast(kUiEvtGameEntered, &none);
    s->play(selected);
}

void CSelect::NotifyPlay(const wchar_t* name) {
    GcApi::CCharacter entry = {};
    CharSelectGetServices()->getCharacter(name, &entry);
    if (!SameName(entry.name, name)) {
        // The list changed under the screen: playing would enter as someone else.
        LogPrintfA(2, "CharSelectNotifyPlay(): the account's entry for the character is another character's");
        UiErrorCreateDialogForCode(frame, kCharSelectChildError, 0);
        return;
    }
    // Reads the status list's selection, then the value stored with that item; a negative
    // selection reads item 0.
    int32_t index = 0;
    HFrame status = Child(kCharSelectChildStatus);
    FrSend(status, kCtlDropListGetSelection, &index);
    FrCodePair value = {uintptr_t(index < 0 ? 0 : index), 0};
    FrSend(status, kCtlDropListGetValue, &value);
    ASSERT_AS(value.second <= 3, kSource);  // the list's own values
    CharSelectPlayRecord record = {};
    // The record is filled from the account's entry, not from the selected buffer.
    MemCopy(record.guildKey, entry.id, sizeof record.guildKey);
    MemCopy(record.name, entry.name, sizeof record.name);
    record.dataSize = entry.dataSize;
    MemCopy(record.data, entry.data, sizeof record.data);
    record.onlineStatus = uint32_t(value.second);
    FrNotify(frame, kCharSelectNotifyPlay, &record);
}

void CSelect::ShowEventError(uint32_t event, uint32_t result) {
    UiErrorRecord record = {};
    record.code = result;
    UiShowRequestError(frame, kCharSelectChildError, event, &record);
}

void CSelect::OnPostedEvent(const FrPostedRecord* posted) {
    const uint32_t event = posted->code;
    // Account and list changes carry no payload; delete and play answers carry a 4-byte result.
    if (event == kEvtAccountChanged || event == kEvtAccountChanged2) {
        CharSelectOnAccountChanged();
        return;
    }
    if (event == kEvtListChanged) {
        CharSelectRefresh(sortMode);
        return;
    }
    if (event != kEvtDeleted && event != kEvtPlay)
        return;
    if (posted->size < 4 || !posted->data) {
        LogPrintfA(2, "CharSelectOnAccountEvent(): event %u with %u bytes", event, posted->size);
        return;
    }
    uint32_t result;
    MemCopy(&result, posted->data, 4);
    // The answered request's wait child closes and the screen is re-enabled before the result is
    // examined.
    const int32_t wait = event == kEvtDeleted ? kCharSelectChildDeleteWait : kCharSelectChildPlayWait;
    if (HFrame w = Child(wait))
        FrDestroy(w);
    FrEnable(frame, 1);
    if (result == 1)
        return;  // cancelled
    if (result != 0) {
        ShowEventError(event, result);
        return;
    }
    // A successful delete passes a copy of the name, because the handler clears selected; a
    // successful play goes on only while a character is still selected.
    if (event == kEvtDeleted) {
        wchar_t name[kNameLength + 1];
        CopyName(name, kNameLength + 1, selected);
        CharSelectOnDeleted(name);
    } else if (selected[0]) {
        NotifyPlay(selected);
    }
}

void CSelect::CharSelectOnDeleted(const wchar_t* name) {
    // The parent hears first and may destroy the screen; after that the selector drops the name
    // and the selection is cleared.
    FrNotify(frame, kCharSelectNotifyDeleted, name);
    if (!FrIsValid(frame))
        return;
    FrSend(Child(kCharSelectChildSelector), kCharSelectorRemoveName, name);
    selected[0] = 0;
    CharSelectUpdateButtons();
    CharSelectHideInfo();
    // The others keep their places: the saved order without the deleted one.
    CharSelectBuildList(&list, slotCount, name);
    CharSelectApplySavedOrder(&list);
    // Removes the deleted name if the saved order still holds it, shifting the later entries down
    // one.
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (SameName(list[i].character.name, name)) {
            for (uint32_t k = i; k + 1 < list.Count(); ++k)
                list[k] = list[k + 1];
            list.SetCount(list.Count() - 1);
            break;
        }
    // The order without the deleted character is saved, so the next refresh keeps the others in
    // place.
    CharSelectSaveOrder(list);
    // Guarded so the count never wraps below 0.
    if (characterCount)
        --characterCount;
    // Deleting the last character clears the selection without a notification and asks the parent
    // to open creation; the refresh still runs if the screen survives.
    if (characterCount == 0) {
        CharSelectSelect(nullptr, false);
        FrNotify(frame, kCharSelectNotifyCreate);
        if (!FrIsValid(frame))
            return;
    }
    CharSelectRefresh(sortMode);
}

void CSelect::CharSelectOnRenamed(const CharRenameResult* record) {
    ASSERT_AS(record, kSource);
    // The info panel fades out and back in with the new name, which becomes the selection before
    // the parent and selector hear of it.
    CharSelectHideInfo();
    wchar_t name[kNameLength + 1];
    CopyName(name, kNameLength + 1, record->newName);
    CharSelectShowInfo(name);
    CopyName(selected, kNameCapacity + 1, name);
    FrNotify(frame, kCharSelectNotifyRenamed, record);
    if (!FrIsValid(frame))
        return;
    wchar_t oldName[kNameLength + 1];
    CopyName(oldName, kNameLength + 1, record->oldName);
    const CharSelectorRenameRecord rename = {oldName, name};
    FrSend(Child(kCharSelectChildSelector), kCharSelectorRename, &rename);
}

void CSelect::CharSelectOnAccountChanged() {
    // Destroys the title and the child with id 1, then creates the title again.
    for (int32_t id : {int32_t(kCharSelectChildTitle), 1})
        if (HFrame f = Child(id))
            FrDestroy(f);
    Title();
    FrSetLayoutName(frame, L"UiCharSelect");
    const uint32_t slots = CharSelectSlotCount();
    // Adds one blank entry for each slot beyond slotCount, so slotCount 4 and 6 slots add two and
    // a shrinking count adds none; UpdateSlotText then stores the new count.
    for (uint32_t n = slotCount; n < slots; ++n) {
        const CharSelectorAddRecord blank = {nullptr, nullptr};
        FrNotify(frame, kCharSelectNotifyAddEntry, &blank);
        if (!FrIsValid(frame))
            return;
        FrSend(Child(kCharSelectChildSelector), kCharSelectorAdd, &blank);
    }
    UpdateSlotText();
    CharSelectUpdateButtons();  // a new slot makes room to create
}

void CSelect::CharSelectOnChild(FrNotifyRecord* n) {
    // Every button's click sounds; the title is no button.
    if (n->code == kCtlBtnNotifyClicked.code && n->childId != kCharSelectChildTitle) {
        wchar_t sound[8];
        FileIdToName(kButtonSound, sound);
        UiPlaySound(sound, 0);
    }
    switch (n->childId) {
    // The screen does not create the notice children. Opening the shown notice cross-fades to the
    // hidden one, and a nonzero count report fades the shown notice in.
    case kNoticeShown:
        if (n->code == kCharSelectNoticeNotifyOpened.code) {
            FrFade(Child(kNoticeHidden), 0.0f, 1.0f, kNoticeFadeSeconds, kFrFadeFocus);
            FrFade(Child(kNoticeShown), 1.0f, 0.0f, kNoticeFadeSeconds, 0);
        } else if (n->code == kCharSelectNoticeNotifyCount.code) {
            noticeCounter = FrWParam(kCharSelectNoticeNotifyCount, n);
            if (noticeCounter)
                FrFade(Child(kNoticeShown), 0.0f, 1.0f, kNoticeFadeSeconds, 0);
        }
        return;
    case kNoticeHidden:
        if (n->code == kCharSelectNoticeNotifyClosed.code) {
            // A close with a true wparam uses up one count; the shown notice fades back in only
            // while counts remain.
            if (FrWParam(kCharSelectNoticeNotifyClosed, n) && noticeCounter)
                --noticeCounter;
            FrFade(Child(kNoticeShown), noticeCounter ? 0.0f : 1.0f, noticeCounter ? 1.0f : 0.0f, kNoticeFadeSeconds,
                   0);
            FrFade(Child(kNoticeHidden), 1.0f, 0.0f, kNoticeFadeSeconds, 0);
        }
        return;
    case kCharSelectChildLogout:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kCharSelectNotifyLogout);
        return;
    case kCharSelectChildPlay:
    case kCharSelectChildPlayNoChar:
        if (n->code == kCtlBtnNotifyClicked.code && selected[0])
            CharSelectPlay();
        return;
    case kCharSelectChildCreate:
    case kCharSelectChildCreateNoChar:
        if (n->code == kCtlBtnNotifyClicked.code) {
            const int32_t index = AskSelector();
            // Create gets the selector's index, or the stored one when the selector reports none;
            // the selection is cleared only if the screen survives.
            FrNotify(frame, kCharSelectNotifyCreate, uint32_t(index < 0 ? selectedIndex : index));
            if (FrIsValid(frame))
                selected[0] = 0;
        }
        return;
    case kCharSelectChildDelete:
        if (n->code == kCtlBtnNotifyClicked.code) {
            ASSERT_AS(selected[0], kSource);
            HFrame dialog =
                FrCreate(frame, 48, kCharSelectChildDeleteDialog, CharDeleteProc, uintptr_t(selected), nullptr);
            FrAddHandler(dialog, UiCtlDialogProc, 0);
        }
        return;
    case kCharSelectChildEditAccount:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kCharSelectNotifyEditAccount);
        return;
    case kCharSelectChildDeleteDialog:
    case kCharSelectChildRenameDialog:
        // The screen waits while a dialog is up.
        if (n->code == kFrNotifyCreated.code || n->code == kFrNotifyDestroyed.code) {
            // Creation disables the screen and destruction re-enables it.
            FrEnable(frame, n->code == kFrNotifyDestroyed.code ? 1 : 0);
            return;
        }
        if (n->childId == kCharSelectChildDeleteDialog) {
            if (n->code != kCharDeleteNotifyConfirmed.code)
                return;
            // Copies at most 20 units of the confirmed name, then sends the delete request behind
            // the delete wait child.
            wchar_t name[kNameLength + 1];
            CopyName(name, kNameLength + 1, FrWParam(kCharDeleteNotifyConfirmed, n));
            FrEnable(frame, 0);
            FrCreate(frame, 0, kCharSelectChildDeleteWait, UiNetWaitProc, 0, nullptr);
            CharSelectGetServices()->remove(name);
        } else if (n->code == kCharRenameNotifyDone.code) {
            // Only a finished rename matters here; a cancelled rename needs nothing beyond the
            // re-enable on destruction.
            CharSelectOnRenamed(FrWParam(kCharRenameNotifyDone, n));
        }
        return;
    case kCharSelectChildSelector:
        if (n->code == kCharSelectorNotifyPick.code) {
            // A pick selects and notifies. If the screen survives, the pick's index is stored, and
            // an activating pick clicks Play for a named entry or Create for a blank one.
            const CharSelectorPick* pick = FrWParam(kCharSelectorNotifyPick, n);
            CharSelectSelect(pick->name, true);
            if (!FrIsValid(frame))
                return;
            selectedIndex = int32_t(pick->index);
            if (pick->activate)
                FrSend(Child(pick->name ? kCharSelectChildPlay : kCharSelectChildCreate), kCtlBtnClick);
        }
        return;
    case kCharSelectChildSort:
        if (n->code == kCtlDropListNotifyChosen.code) {
            const uint32_t chosen = FrWParam(kCtlDropListNotifyChosen, n);
            // The mode is stored as the preference before the refresh uses it.
            const uint32_t mode = chosen < std::size(kSortTexts) ? chosen : 0;
            PrSetEnum(kSortPreference, int32_t(mode));
            CharSelectRefresh(mode);
        }
        return;
    // The wait dialogs: their button, or a link of their text.
    case kCharSelectChildDeleteWait:
        // Cancelling names the request kind; the screen stays waiting until the answer posts
        // result 1.
        if (n->code == kUiNetWaitNotifyCancel.code || n->code == kDlgMsgNotifyLink.code)
            CharSelectGetServices()->cancel(kDeleteRequests);
        return;
    case kCharSelectChildPlayWait:
        if (n->code == kUiNetWaitNotifyCancel.code || n->code == kDlgMsgNotifyLink.code)
            CharSelectGetServices()->cancel(kPlayRequests);
        return;
    default:
        return;
    }
}

}  // namespace

uintptr_t CharSelectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The screen's own message codes are handled before the control-code cut-off, and the rest go
    // to the instance.
    switch (m->code) {
    case kCharSelectGetSelectedIndex.code:
        return uintptr_t(UiCtlInstanceGetObject<CSelect>(m)->SelectedIndex());
    case kCharSelectPlayName.code: {
        CSelect* screen = UiCtlInstanceGetObject<CSelect>(m);
        const wchar_t* name = FrWParam(kCharSelectPlayName, w);
        // Selects without notifying; Play follows only for a non-empty name.
        screen->CharSelectSelect(name, false);
        if (name && *name)
            screen->CharSelectPlay();
        return 0;
    }
    case kCharSelectSelectName.code:
        UiCtlInstanceGetObject<CSelect>(m)->CharSelectSelect(FrWParam(kCharSelectSelectName, w), false);
        return 0;
    case kCharSelectRefreshList.code: {
        // Refreshes with the stored preference, and a negative one means mode 0.
        const int32_t mode = PrGetEnum(kSortPreference);
        UiCtlInstanceGetObject<CSelect>(m)->CharSelectRefresh(mode >= 0 ? uint32_t(mode) : 0);
        return 0;
    }
    case kMsCliEventChapterMasks.code:
        UiCtlInstanceGetObject<CSelect>(m)->CharSelectOnAccountChanged();
        return 0;
    default:
        // Codes at or above kFrFirstControlCode return 0.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CSelect>(m, w, l);
    }
}
