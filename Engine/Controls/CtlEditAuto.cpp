/*
 * An auto-completing edit built on CtlEditProc. It keeps a hash table of suggestion strings and
 * shows them as rows of a drop-down list child. Each change the user makes to the text filters the
 * rows by a case-folded prefix. When the text has grown, it also fills in the first shown row's
 * text and selects the added part. Up and Down walk the shown rows. Activating a row puts its text
 * in and destroys the drop-down. The settingText guard keeps the control's own text changes from
 * being handled as typing, and previous holds the last typed text, which lets growth be told from
 * deletion and lets walking past either end restore the typed text.
 */
#include "CtlEditAuto.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrRect.h"
#include "Hash.h"
#include "Mem.h"
#include "Str.h"
#include <cstddef>
#include <new>

namespace {

constexpr const char* kSource = "CtlEditAutoComplete";
constexpr int32_t kDropDownId = 0;
constexpr uint32_t kDropDownStyle = 0x20128;
// Hidden until filtering shows it, one line, selected on hover, activated on release.
constexpr uint32_t kRowStyle = uint32_t(kFrStyleHidden) | kCtlRowSingleLine | kCtlRowSelectOnHover | kCtlRowActivateOnRelease;
// Key codes the key-down handler takes as walking down and up the rows; any other key falls
// through to the default procedure.
constexpr uint32_t kKeyDown = 28;
constexpr uint32_t kKeyUp = 31;

// One suggestion. link embeds it in the table, flag marks it as kept by the latest SetSuggestions,
// and id is its row id in the drop-down, unique per edit through nextId.
struct CtlEditAutoCompleteEntry {
    HashLink link;
    Array<wchar_t> text{128};  // with its 0
    uint32_t flag;
    int32_t id;
};

struct CtlEditAutoCompleteData {
    HFrame edit;
    // The text as the user last typed it, never a completion, since completions are put in with
    // settingText set.
    Array<wchar_t> previous{128};  // with its 0
    int32_t nextId = 0;
    Hash<CtlEditAutoCompleteEntry> table;
    uint32_t flag = 0;
    bool settingText = false;  // our own text changes are not the user's typing
};

// Valid only between Create and Destroy, which set and clear the userData slot.
CtlEditAutoCompleteData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlEditAutoCompleteData*>(*m->userData);
}

// Stores length code units plus a 0, so Length gives length back and Data is always terminated.
void SetText(Array<wchar_t>* out, const wchar_t* text, uint32_t length) {
    out->Clear();
    out->AddRange(text, length);
    out->Add(0);
}

HFrame DropDown(HFrame edit) { return FrGetChild(edit, kDropDownId); }

// Defaults are filled in first, then the edit is asked; this procedure answers kCtlEditAutoParts
// without touching the record, so the defaults stand unless a procedure above changes them.
CtlEditAutoCompleteParts AskParts(HFrame edit) {
    CtlEditAutoCompleteParts parts = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100.0f};
    FrSend(edit, kCtlEditAutoParts, &parts);
    return parts;
}

// The row shows the entry's own buffer, so the entry must outlive its row; SetSuggestions removes
// the row before freeing the entry.
void AddRow(HFrame dropDown, const CtlEditAutoCompleteParts& parts, const CtlEditAutoCompleteEntry* e) {
    CtlFrameListAddItem(dropDown, e->id, {kRowStyle, parts.rowProc, uintptr_t(e->text.Data())});
}

int CompareRows(HFrame a, HFrame b) { return CtlTextSelectableCompare(a, b) ? 1 : 0; }

// Rows start hidden by kRowStyle and stay hidden until Filter runs on each, which happens when the
// row reports its text decoded.
void Open(CtlEditAutoCompleteData* data) {
    ASSERT_AS(!DropDown(data->edit), kSource);
    CtlEditAutoCompleteParts parts = AskParts(data->edit);
    CtlViewChild list = {0, CtlFrameListSelectProc, 0};
    HFrame dropDown = FrCreate(data->edit, kDropDownStyle, kDropDownId, parts.dropDownProc, uintptr_t(&list), nullptr);
    FrSetPriority(dropDown, -1);
    for (auto* e = static_cast<CtlEditAutoCompleteEntry*>(HashFirst(&data->table)); e;
         e = static_cast<CtlEditAutoCompleteEntry*>(HashNext(&data->table, e)))
        AddRow(dropDown, parts, e);
    FrSend(dropDown, kCtlFrameListSetCompare, &CompareRows);
}

void Close(HFrame edit) {
    if (HFrame dropDown = DropDown(edit))
        FrDestroy(dropDown);
}

// A row whose text is not there yet gives just the 0, which Length reads as 0.
void RowText(HFrame row, Array<wchar_t>* text) {
    text->Clear();
    CtlTextSelectableGetText(row, text);
    if (text->Empty() || text->Last() != 0)
        text->Add(0);
}

// The count without the terminator; an empty array gives 0.
uint32_t Length(const Array<wchar_t>& text) { return text.Count() ? text.Count() - 1 : 0; }

// Shown exactly when the row's text begins with the typed text, A to Z
// folded; a row without its text yet is left as it is.
void Filter(HFrame dropDown, HFrame row, int32_t id, const Array<wchar_t>& typed) {
    // Example: typed "ab" shows "Abc" (3 >= 2, first two equal folded) and hides "a" (1 < 2).
    Array<wchar_t> text(128);
    RowText(row, &text);
    uint32_t n = Length(typed);
    if (!Length(text))
        return;
    bool show = Length(text) >= n && StrCompareNoCaseW(text.Data(), typed.Data(), n) == 0;
    CtlFrameListShowItem(dropDown, id, show);
}

// Any changed notice that arrives while the text is set is skipped by the procedure, so previous
// and the rows stay as the user left them.
void PutText(CtlEditAutoCompleteData* data, const wchar_t* text) {
    data->settingText = true;
    FrSend(data->edit, kCtlEditSetTextCode, text);
    data->settingText = false;
}

void SelectRange(HFrame edit, uint32_t caret, uint32_t anchor) {
    FrCodePair pair = {caret, anchor};
    FrSend(edit, kCtlEditSetSelection, &pair);
}

// Reads the length first, then the text into a buffer one longer, and terminates it itself.
void TextChanged(CtlEditAutoCompleteData* data, uint32_t style) {
    HFrame edit = data->edit;
    uint32_t length = 0;
    FrSend(edit, kCtlEditGetLength, {}, &length);
    Array<wchar_t> text(128);
    text.Make(length + 1);
    FrSend(edit, kCtlEditGetTextCode, length + 1, text.Data());
    text[length] = 0;
    // An empty text still opens or filters when the style asks for the list on focus; either way
    // only a focused edit shows it.
    bool any = length || (style & kCtlEditAutoOnFocus);
    if (any && FrIsFocus(edit)) {
        HFrame dropDown = DropDown(edit);
        if (dropDown) {
            for (auto* e = static_cast<CtlEditAutoCompleteEntry*>(HashFirst(&data->table)); e;
                 e = static_cast<CtlEditAutoCompleteEntry*>(HashNext(&data->table, e)))
                if (HFrame row = CtlFrameListGetItem(dropDown, e->id))
                    Filter(dropDown, row, e->id, text);
        } else {
            // The new rows are all hidden, so no completion can happen on this change; they show
            // as their decoded notices filter them.
            Open(data);
            dropDown = DropDown(edit);
        }
        // Growth only. Example: previous "ab", typed "abc", first shown row "abcdef": the text
        // becomes "abcdef" with caret 6 and anchor 3, so "def" is selected and the next key
        // replaces it.
        if (Length(data->previous) < length) {
            HFrame first = 0;
            CtlFrameListFindShownItem(dropDown, kCtlFrameListFirst, 0, &first, nullptr);
            if (first) {
                Array<wchar_t> completion(128);
                RowText(first, &completion);
                if (Length(completion) >= length) {
                    PutText(data, completion.Data());
                    SelectRange(edit, Length(completion), length);
                }
            }
        } else {
            // On deletion or no growth nothing is filled in; Backspace over the selected
            // completion leaves "abc", which is not longer than previous, so it is not refilled.
            FrSend(dropDown, kCtlFrameListClearSelection);
        }
    }
    if (!length && !(style & kCtlEditAutoOnFocus))
        Close(edit);
    // previous gets the typed text, not the completion.
    SetText(&data->previous, text.Data(), length);
}

void RowNotified(CtlEditAutoCompleteData* data, const CtlFrameListNote* note) {
    HFrame edit = data->edit;
    HFrame dropDown = DropDown(edit);
    if (!dropDown)
        return;
    // A row's text arrives later; once decoded the row is sorted into place and filtered against
    // the current text.
    if (note->code == kCtlRowNotifyDecoded.code && note->wparam == 0) {
        FrSend(dropDown, kCtlFrameListSortItem, note->childId);
        uint32_t length = 0;
        FrSend(edit, kCtlEditGetLength, {}, &length);
        Array<wchar_t> text(128);
        text.Make(length + 1);
        FrSend(edit, kCtlEditGetTextCode, length + 1, text.Data());
        text[length] = 0;
        Filter(dropDown, note->frame, note->childId, text);
    } else if (note->code == kCtlRowNotifyActivated.code) {
        Array<wchar_t> text(128);
        RowText(note->frame, &text);
        PutText(data, text.Data());
        // Caret at the end and anchor at 0 select the whole text.
        SelectRange(edit, Length(text), 0);
        FrDestroy(dropDown);
    }
}

// Maps the row's screen rectangle into the content frame, removes the content's insets, and has
// the view scroll it into view; nothing happens without content.
void ShowRow(HFrame dropDown, int32_t id) {
    FrRect rect;
    CtlFrameListGetItemRect(dropDown, id, &rect);
    HFrame content = CtlViewGetContent(dropDown);
    if (!content)
        return;
    Vec2 low, high;
    FrScreenToFrame(&low, 0, {rect.x0, rect.y0}, content);
    FrScreenToFrame(&high, 0, {rect.x1, rect.y1}, content);
    float insets[4];
    FrGetInsets(insets, content);
    FrRect inContent = {low.x - insets[0], low.y - insets[1], high.x - insets[0], high.y - insets[1]};
    CtlViewEnsureVisible(dropDown, &inContent);
}

// With a row selected, moves to the next or previous shown row; past either end the selection is
// cleared and the typed text from previous is put back. With none selected, starts at the first or
// last shown row.
void Walk(CtlEditAutoCompleteData* data, bool down) {
    HFrame dropDown = DropDown(data->edit);
    if (!dropDown)
        return;
    int32_t selected = 0;
    HFrame found = 0;
    int32_t foundId = 0;
    if (CtlFrameListGetSelection(dropDown, &selected)) {
        CtlFrameListFindShownItem(dropDown, down ? kCtlFrameListAfter : kCtlFrameListBefore, selected, &found,
                                  &foundId);
        if (!found) {
            FrSend(dropDown, kCtlFrameListClearSelection);
            PutText(data, data->previous.Data());
        }
    } else {
        CtlFrameListFindShownItem(dropDown, down ? kCtlFrameListFirst : kCtlFrameListLast, 0, &found, &foundId);
    }
    if (found) {
        FrSend(dropDown, kCtlFrameListSelect, foundId);
        Array<wchar_t> text(128);
        RowText(found, &text);
        PutText(data, text.Data());
    }
    if (CtlFrameListGetSelection(dropDown, &selected))
        ShowRow(dropDown, selected);
}

// Mark and sweep: flag alternates between two values. Strings that match an entry (case folded)
// re-mark it and keep its first text and id; new ones are added; unmarked entries are removed.
void SetSuggestions(CtlEditAutoCompleteData* data, const CtlEditAutoSuggestions* set) {
    ASSERT_AS(set && (set->strings || !set->length), kSource);
    uint32_t flag = data->flag ^ 1;
    HFrame dropDown = DropDown(data->edit);
    CtlEditAutoCompleteParts parts = {};
    // Parts are needed only to add rows to an open drop-down; Open adds rows for the whole table
    // later.
    if (dropDown)
        parts = AskParts(data->edit);
    const auto* block = reinterpret_cast<const wchar_t*>(set->strings);
    // strings is a block of length code units holding 0-separated strings; the last may end
    // without a 0. Example: "ab",0,0,"Cd" with length 6 gives "ab" then "Cd", skipping the empty
    // one.
    for (uint32_t i = 0; i < set->length;) {
        const wchar_t* s = block + i;
        uint32_t n = 0;
        while (i + n < set->length && s[n])
            ++n;
        i += n + 1;
        if (!n)
            continue;
        Array<wchar_t> key(128);
        SetText(&key, s, n);
        uint32_t hash = StrHashNoCaseW(key.Data());
        auto* found = data->table.Find(hash, [&](const CtlEditAutoCompleteEntry* e) {
            return StrCompareNoCaseW(e->text.Data(), key.Data()) == 0;
        });
        if (found) {
            found->flag = flag;
            continue;
        }
        auto* e = new (MEM_ALLOC(sizeof(CtlEditAutoCompleteEntry), 0)) CtlEditAutoCompleteEntry();
        SetText(&e->text, s, n);
        e->flag = flag;
        e->id = data->nextId++;
        data->table.Insert(e, hash);
        if (dropDown)
            AddRow(dropDown, parts, e);
    }
    for (auto* e = static_cast<CtlEditAutoCompleteEntry*>(HashFirst(&data->table)); e;) {
        // Taken before e may be freed.
        auto* next = static_cast<CtlEditAutoCompleteEntry*>(HashNext(&data->table, e));
        if (e->flag != flag) {
            if (dropDown)
                FrSend(dropDown, kCtlFrameListRemove, e->id);
            data->table.Remove(e);
            e->~CtlEditAutoCompleteEntry();
            MemFree(e);
        }
        e = next;
    }
    data->flag = flag;
}

// Width is the edit's width minus xOffset plus extraWidth, never below 0; height is measured
// within maxHeight. It goes above the edit, or below by farGap when that would start above the
// root's top.
void Place(HFrame edit) {
    HFrame dropDown = DropDown(edit);
    if (!dropDown)
        return;
    CtlEditAutoCompleteParts parts = AskParts(edit);
    Vec2 position, size;
    FrGetPlacementInfo(edit, &position, &size, nullptr, nullptr);
    float insets[4];
    FrGetInsets(insets, edit);
    // The edit's origin in its own client coordinates.
    Vec2 origin = {-insets[0], -insets[1]};
    float width = std::max(0.0f, size.x - parts.xOffset + parts.extraWidth);
    Vec2 measured;
    FrMeasure(&measured, dropDown, {width, parts.maxHeight});
    float height = measured.y;
    Vec2 at = {origin.x + parts.xOffset, origin.y + parts.nearGap - height};
    Vec2 inRoot;
    FrScreenToFrame(&inRoot, edit, at, 0);
    if (inRoot.y < 0)
        at.y = origin.y + size.y + parts.farGap;
    FrSetRect(dropDown, at, {width, height});
}

// previous starts as a lone 0 so its Length is 0 and its Data is valid before any typing.
void Create(const FrMessage* m) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    auto* data = new (MEM_ALLOC(sizeof(CtlEditAutoCompleteData), 0)) CtlEditAutoCompleteData();
    data->edit = m->frame;
    data->table.Init(offsetof(CtlEditAutoCompleteEntry, link), 8);
    data->previous.Add(0);
    *m->userData = reinterpret_cast<uintptr_t>(data);
}

// Frees every entry, then the record, and clears the slot so Object asserts afterwards.
void Destroy(const FrMessage* m) {
    CtlEditAutoCompleteData* data = Object(m);
    while (auto* e = static_cast<CtlEditAutoCompleteEntry*>(HashFirst(&data->table))) {
        data->table.Remove(e);
        e->~CtlEditAutoCompleteEntry();
        MemFree(e);
    }
    data->~CtlEditAutoCompleteData();
    MemFree(data);
    *m->userData = 0;
}

}  // namespace

uintptr_t CtlEditAutoCompleteProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlEditProc;
        break;
    case kFrCodeCreate.code:
        Create(m);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodeKeyDown.code: {
        auto* key = FrWParam(kFrCodeKeyDown, w);
        if (key->code == kKeyDown || key->code == kKeyUp) {
            Walk(Object(m), key->code == kKeyDown);
            // Up and Down are used here and not passed on.
            return 0;
        }
        break;
    }
    case kFrCodeFocus.code: {
        CtlEditAutoCompleteData* data = Object(m);
        // w of 0 is a loss of focus; a gain opens the list only for the on-focus style and only
        // when none is open.
        if (!w)
            Close(m->frame);
        else if ((m->style & kCtlEditAutoOnFocus) && !DropDown(m->frame))
            Open(data);
        break;
    }
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        if (r->childId == kDropDownId && r->code == kCtlFrameListNotifyItem.code)
            RowNotified(Object(m), FrWParam(kCtlFrameListNotifyItem, r));
        break;
    }
    case kFrCodeOwnNotify.code: {
        auto* r = FrWParam(kFrCodeOwnNotify, w);
        CtlEditAutoCompleteData* data = Object(m);
        // Changes made by PutText are skipped; the notice then goes on to the default procedure.
        if (r->code == kCtlEditNotifyChanged.code && !data->settingText) {
            if (l)
                *FrLParam(kFrCodeOwnNotify, l) = 0;
            TextChanged(data, m->style);
        }
        break;
    }
    case kFrCodeLaidOut.code:
        Place(m->frame);
        break;
    case kCtlEditAutoSetSuggestions.code:
        SetSuggestions(Object(m), FrWParam(kCtlEditAutoSetSuggestions, w));
        // Handled fully here, without the default procedure.
        return 0;
    case kCtlEditAutoParts.code:
        // Answered by the caller's defaults: a skin above may change them.
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
