/*
 * A drop-down choice box. The closed control shows the selected item's text; a click or Down/Right
 * opens child frame 0, a list with one row per item. Each item keeps its source text and, once
 * FrDecodeText answers with kFrCodeTextDecoded, its display text in the same buffer; sorting,
 * measuring, painting and type-ahead use only decoded text. The list is open exactly when child 0
 * exists: Open creates it and Close destroys it. Choices from keys, clicks or the list's
 * activation all pass through Choose, which notifies the parent.
 */
#include "CtlDropList.h"
#include "CtlDump.h"
#include "Array.h"
#include "CtlDef.h"
#include "CtlList.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GrBuild.h"
#include "Mem.h"
#include "Str.h"
#include <algorithm>
#include <new>

namespace {

constexpr const char* kSource = "CtlDropList";
constexpr int32_t kDropDown = 0;
constexpr uint32_t kDropDownStyle = kFrStyleLayoutParent | kFrStyleWindow | kFrStylePopupMenu;  // 0x128
// Timer id 0 empties the typed prefix one second after the last key.
constexpr uint32_t kTypeAheadTimer = 0;
// The typed prefix holds at most this many keys. Later keys are dropped from it but still start a
// search.
constexpr uint32_t kTypeAheadMax = 32;
constexpr uint32_t kSolidMaterialFlags = 992;
constexpr uint32_t kSquareOpen = 0xFF8080FFu, kSquareClosed = 0xFF404040u, kBody = 0xFF202020u;
constexpr uint32_t kDropDownBackground = 0xFF000000u;
constexpr float kDefaultHeightLimit = 2000;

enum : uint32_t {
    kKeyEscape = 9,
    kKeyEnter = 20,
    kKeySpace = 21,
    kKeyDown = 28,
    kKeyLeft = 29,
    kKeyRight = 30,
    kKeyUp = 31,
    kKeyPadEnter = 105,
};

// One counter for every drop list: a slot names one pending decode.
uint32_t s_slot;

// One entry. display is -1 until decoded, then the offset in text where the display text starts.
// slot names the decode in flight and is matched against its reply.
struct Item {
    uint32_t slot = 0;
    int32_t display = -1;
    uint32_t value = 0;
    Array<wchar_t> text{128};  // source, 0, then the display text and its 0
    // 0 marks the row as not selectable in the drop-down, and such an item cannot be chosen by
    // click or activation.
    uint32_t selectable = 1;

    const wchar_t* Display() const { return display < 0 ? nullptr : text.Data() + display; }
};

// One per drop-list frame, allocated in Create and held in the frame's user data. selected is an
// index into items or -1, and heightLimit bounds the drop-down's measured height in Place.
struct DropList {
    HFrame frame = 0;
    uint32_t style = 0;
    Array<Item*> items{8};
    wchar_t typed[kTypeAheadMax] = {};
    uint32_t typedLength = 0;
    float heightLimit = kDefaultHeightLimit;
    int32_t selected = -1;
    CtlDropListCompare compare = nullptr;

    int32_t Count() const { return int32_t(items.Count()); }
};

DropList* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<DropList*>(*m->userData);
}

HFrame DropDownOf(const DropList* d) { return FrGetChild(d->frame, kDropDown); }

uint32_t Length(const wchar_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

void Redraw(const DropList* d) { FrClearContent(d->frame); }

// Needed after any change to the display texts, since Measure sizes the control by the widest one.
void Remeasure(const DropList* d) {
    FrInvalidateSize(d->frame);
    FrRequestLayout(d->frame);
}

void SendDecode(DropList* d, Item* item) {
    item->slot = ++s_slot;
    // The text may arrive before this returns: the item is in place here.
    FrDecodeText(d->frame, reinterpret_cast<const uint16_t*>(item->text.Data()), item->slot);
}

// The source text is copied with its 0 terminator, so the caller's buffer need not outlive the
// call. The item is appended last and stays unsorted until its decode arrives.
void AddItem(DropList* d, const uint16_t* text, uint32_t value, uint32_t selectable) {
    ASSERT_AS(text, kSource);
    auto* item = new (MEM_ALLOC(sizeof(Item), 0)) Item;
    const auto* words = reinterpret_cast<const wchar_t*>(text);
    item->text.AddRange(words, Length(words) + 1);
    item->value = value;
    item->selectable = selectable;
    d->items.Add(item);
    SendDecode(d, item);
}

// Items were built with placement new in MEM_ALLOC memory, so each one is destroyed by hand before
// MemFree.
void FreeItems(DropList* d) {
    for (Item* item : d->items) {
        item->~Item();
        MemFree(item);
    }
    d->items.Clear();
}

// Whether a belongs after b; undecoded items are not compared.
bool After(const DropList* d, const Item* a, const Item* b) {
    // Returning false for an undecoded item makes it compare equal to everything, so it ends up
    // wherever partitioning leaves it.
    const wchar_t* ta = a->Display();
    const wchar_t* tb = b->Display();
    if (!ta || !tb)
        return false;
    return d->compare(ta, a->value, tb, b->value) != 0;
}

// In place, with an explicit stack of pending ranges: the smaller part is
// sorted next and the larger waits, so 32 entries cover any count. Equal
// items may change places.
void Sort(DropList* d) {
    if (!d->compare || d->items.Count() < 2)
        return;
    Item** a = d->items.Data();
    struct Range {
        int32_t lo, hi;
    };
    Range stack[32];
    uint32_t depth = 0;
    stack[depth++] = {0, d->Count() - 1};
    while (depth) {
        Range r = stack[--depth];
        while (r.hi - r.lo + 1 >= 2) {
            const int32_t mid = r.lo + (r.hi - r.lo) / 2;
            std::swap(a[r.lo], a[mid]);
            const Item* pivot = a[r.lo];
            int32_t i = r.lo + 1, j = r.hi;
            // i stops at an item that belongs after the pivot, and j at one the pivot belongs
            // after. They are swapped until they cross, and then the pivot goes to j.
            for (;;) {
                while (i <= r.hi && !After(d, a[i], pivot))
                    ++i;
                while (j > r.lo && !After(d, pivot, a[j]))
                    --j;
                if (i >= j)
                    break;
                std::swap(a[i], a[j]);
            }
            std::swap(a[r.lo], a[j]);
            Range left = {r.lo, j - 1}, right = {j + 1, r.hi};
            const bool leftLarger = left.hi - left.lo > right.hi - right.lo;
            ASSERT_AS(depth < 32, kSource);
            // The larger part is pushed and the loop goes on with the smaller one. Each pushed
            // range is therefore at most half of its parent, which keeps the stack depth
            // logarithmic.
            stack[depth++] = leftLarger ? left : right;
            r = leftLarger ? right : left;
        }
    }
}

// Does nothing when the list is closed. The Closed notice to the parent is not sent here;
// ChildNotified sends it when the drop-down's destroyed notice arrives.
void Close(DropList* d) {
    HFrame down = DropDownOf(d);
    if (!down)
        return;
    if (d->style & kCtlDropListKeyboard)
        FrCharUnregister(d->frame);
    FrDestroy(down);
}

void Open(DropList* d) {
    ASSERT_AS(!DropDownOf(d), kSource);
    CtlDropListPlace place = {};
    // The place starts zeroed, so a null proc there means CtlDropListDropDownProc is used.
    FrSend(d->frame, kCtlDropListPlacement, {}, &place);
    HFrame down = FrCreate(d->frame, kDropDownStyle, kDropDown, place.proc ? place.proc : CtlDropListDropDownProc, 0,
                           nullptr);
    FrAddHandler(down, CtlDropListHoverProc, 0);
    for (const Item* item : d->items) {
        CtlListCell cell = {};
        cell.flags = kCtlListCellValue | kCtlListCellText;
        // Rows get the item's source text, not its display text, because cell.text points at the
        // start of the buffer.
        cell.text = const_cast<wchar_t*>(item->text.Data());
        cell.value = ((d->style & kCtlDropListOneLine) ? uint32_t(kCtlListValueOneLine) : 0u) |
                     (item->selectable ? 0u : uint32_t(kCtlListValueNoSelect));
        FrSend(down, kCtlListAddRow, &cell);
    }
    if (d->selected >= 0)
        FrSend(down, kCtlListSelect, intptr_t(d->selected));
    // With keyboard style, the drop list registers for character input and takes the focus, so
    // typed keys reach TypeAhead. Close unregisters it.
    if (d->style & kCtlDropListKeyboard) {
        FrCharRegister(d->frame, kFrKeyPreferred);
        FrSetFocus(d->frame);
    }
}

void ShowInDropDown(const DropList* d) {
    if (HFrame down = DropDownOf(d))
        FrSend(down, kCtlListSelect, intptr_t(d->selected));
}

// The user's choice.
void Choose(DropList* d, int32_t index) {
    // Choosing the current item again sends no notice.
    if (index == d->selected)
        return;
    d->selected = index;
    Redraw(d);
    FrNotify(d->frame, kCtlDropListNotifyChosen, intptr_t(index));
}

// The drop-down's row under a point of the drop list, -1 when none.
int32_t RowAt(const DropList* d, Vec2 point) {
    HFrame down = DropDownOf(d);
    if (!down)
        return -1;
    Vec2 p = point;
    // The point is in the drop list's coordinates and is converted into the drop-down's before the
    // hit test. The row stays -1 when the list reports no hit.
    FrScreenToFrame(&p, d->frame, point, down);
    CtlListHit hit = {p.x, p.y, -1, -1};
    FrSend(down, kCtlListHitTest, &hit);
    return hit.row;
}

bool Choosable(const DropList* d, int32_t index) {
    // Guards both mouse-up and list activation against rows outside the items and against
    // unselectable ones.
    return index >= 0 && index < d->Count() && d->items[uint32_t(index)]->selectable;
}

void Place(DropList* d, const FrLaidOutRecord* record) {
    HFrame down = DropDownOf(d);
    if (!down)
        return;
    CtlDropListPlace place = {};
    FrSend(d->frame, kCtlDropListPlacement, {}, &place);
    const FrRect& r = record->frame;
    Vec2 size = {0, 0};
    // The drop-down is measured at the control's width; its height is what the list needs, bounded
    // by heightLimit.
    FrMeasure(&size, down, {r.x1 - r.x0, d->heightLimit});
    const float h = size.y;
    Vec2 position = {r.x0 + place.a1, r.y0 - h + place.a3};
    Vec2 inRoot = position;
    FrScreenToFrame(&inRoot, d->frame, position, 0);
    if (inRoot.y < 0)
        position = {r.x0 + place.a1, r.y1 + place.a4};
    // The width changes by -a1 + a2, so a1 and a2 act as left and right offsets.
    FrSetRect(down, position, {r.x1 - r.x0 - place.a1 + place.a2, h});
}

// The width is the widest decoded display text but never less than the font height, and the height
// is one font height. Undecoded items do not count, which is why Decoded remeasures.
void Measure(const DropList* d, const FrMeasureRecord* record) {
    const float font = FrGetFontHeight(d->frame);
    float width = font;
    const FrRect available = {0, 0, record->availableWidth, record->availableHeight};
    for (const Item* item : d->items) {
        const wchar_t* display = item->Display();
        if (!display)
            continue;
        Vec2 size = {0, 0};
        FrMeasureText(&size, d->frame, display, -1, &available, 0, -1, 0, nullptr);
        if (size.x > width)
            width = size.x;
    }
    *record->size = {width, font};
}

void Paint(const DropList* d, const FrPaintInfo* paint) {
    // Only layer 6 draws the text. Nothing is drawn with no valid selection or while the selected
    // item is undecoded.
    if (!(paint->layers & (1u << 6)) || d->selected < 0 || d->selected >= d->Count())
        return;
    const wchar_t* display = d->items[uint32_t(d->selected)]->Display();
    if (!display)
        return;
    // The text goes into the client rect, where content coordinates start:
    // the frame's outer size would put it past the top by the insets.
    float insets[4];
    FrGetInsets(insets, d->frame);
    const FrRect rect = {0, 0, std::max(0.0f, paint->width - insets[0] - insets[2]),
                         std::max(0.0f, paint->height - insets[1] - insets[3])};
    // The text goes out as kCtlDropListTextRequest, which the case near the end of CtlDropListProc
    // draws with FrDrawTextRequest when it reaches it.
    FrSendTextRequest(d->frame, kCtlDropListTextRequest.code, display, -1, &rect, 0, 0, 0, nullptr, nullptr);
}

void Quad(HFrame frame, const FrRect& rect, uint32_t colour, uint32_t layer) {
    HGrMaterial material = GrBuildSolidMaterial(colour, kSolidMaterialFlags, 0);
    ASSERT_AS(material, kSource);
    FrAddModel(frame, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    HandleClose(material);
}

void Box(const DropList* d, const FrBoxRequest* request) {
    const FrRect& r = request->rect;
    // The right end of the box is a square as wide as the box is high, coloured by whether the
    // drop-down is open. Example: a box from x 0 to 120 and 20 high splits at 100.
    const float split = r.x1 - (r.y1 - r.y0);
    Quad(d->frame, {split, r.y0, r.x1, r.y1}, DropDownOf(d) ? kSquareOpen : kSquareClosed, request->layer);
    Quad(d->frame, {r.x0, r.y0, split, r.y1}, kBody, request->layer);
}

void TypeAhead(DropList* d, uint32_t key) {
    // Space is stored as character 32, and any other key code is stored as it is.
    if (d->typedLength < kTypeAheadMax)
        d->typed[d->typedLength++] = wchar_t(key == kKeySpace ? 32 : key);
    // The first item whose display text starts with the typed prefix, ignoring case, is chosen.
    // Texts are fetched at most 32 characters long, and undecoded items read as empty.
    for (int32_t i = 0; i < d->Count(); ++i) {
        wchar_t text[kTypeAheadMax] = {};
        CtlDropListGetItemText(d->frame, uint32_t(i), kTypeAheadMax, text);
        if (StrCompareNoCaseW(d->typed, text, d->typedLength) == 0) {
            if (i != d->selected) {
                Choose(d, i);
                ShowInDropDown(d);
            }
            break;
        }
    }
    // Each key restarts the one-second timer, and its expiry empties the prefix.
    FrTimerKill(d->frame, kTypeAheadTimer);
    FrTimerSet(d->frame, kTypeAheadTimer, 1.0f);
}

// true when the key is handled (not passed on).
bool Key(DropList* d, uint32_t key) {
    const bool open = DropDownOf(d) != 0;
    int32_t index = d->selected;
    switch (key) {
    case kKeyEscape:
    case kKeyEnter:
    case kKeyPadEnter:
        // Escape and both Enter keys only close the list, because the arrow keys have already made
        // the choice as they moved.
        if (!open)
            return false;
        Close(d);
        return true;
    case kKeyDown:
    case kKeyRight:
        if (!open) {
            Open(d);
            FrNotify(d->frame, kCtlDropListNotifyOpened);
            return true;
        }
        // Down or Right opens a closed list; otherwise it moves one row down and stops at the last
        // row, starting at row 0 when nothing is selected. Example: 5 items with 4 selected give
        // min(5, 4) = 4, so nothing changes.
        index = index < 0 ? 0 : std::min(index + 1, d->Count() - 1);
        break;
    case kKeyLeft:
    case kKeyUp:
        if (!open)
            return false;
        // Up or Left from no selection goes to the last row; otherwise it stops at row 0.
        // Unselectable rows are not skipped.
        index = index < 0 ? d->Count() - 1 : std::max(index - 1, 0);
        break;
    default:
        // Other keys type ahead only with keyboard style and an open list; otherwise they go on to
        // FrDefProc.
        if (!(d->style & kCtlDropListKeyboard) || !open)
            return false;
        TypeAhead(d, key);
        return true;
    }
    // The index < Count test stops an empty list, where Down gives 0, from choosing anything.
    if (index != d->selected && index < d->Count()) {
        Choose(d, index);
        ShowInDropDown(d);
    }
    return true;
}

// Appends the decoded text after the source's 0 and records where it starts. A reply whose slot
// matches no item, for example one outdated by Redecode or Clear, changes no item but still sorts,
// redraws and remeasures.
void Decoded(DropList* d, const FrDecodedText* decoded) {
    ASSERT_AS(decoded && decoded->text, kSource);
    for (Item* item : d->items) {
        if (item->slot != decoded->slot)
            continue;
        ASSERT_AS(item->display < 0, kSource);
        item->display = int32_t(item->text.Count());
        item->text.AddRange(decoded->text, Length(decoded->text) + 1);
        break;
    }
    Sort(d);
    Redraw(d);
    Remeasure(d);
}

// On a language change, each decoded item drops its display text by cutting the buffer back to the
// source and its 0. It then gets a new slot, so replies to older requests match nothing.
void Redecode(DropList* d) {
    for (Item* item : d->items) {
        if (item->display >= 0) {
            item->text.SetCount(uint32_t(item->display));
            item->display = -1;
        }
        SendDecode(d, item);
    }
}

void ChildNotified(const FrMessage* m, DropList* d, const FrNotifyRecord* r) {
    if (r->childId != kDropDown)
        return;
    switch (r->code) {
    case kFrNotifyCreated.code:
        Redraw(d);
        FrRequestLayout(d->frame);
        break;
    case kFrNotifyDestroyed.code:
        FrNotify(m->frame, kCtlDropListNotifyClosed);
        Redraw(d);
        FrRequestLayout(d->frame);
        break;
    case kCtlListNotifyActivate.code:
    // Both activation codes read the same record. A row that cannot be chosen leaves the list
    // open.
    case kCtlListNotifyActivate2.code: {
        const auto* a = FrWParam(kCtlListNotifyActivate2, r);
        if (a && Choosable(d, a->row)) {
            Choose(d, a->row);
            Close(d);
        }
        break;
    }
    default:
        break;
    }
}

void Create(const FrMessage* m, uintptr_t w) {
    // The create data, when given, is a run of 0-terminated encoded strings ended by an empty one.
    const auto* texts = (w ? FrCreateData<const uint16_t*>(w) : nullptr);
    auto* d = new (MEM_ALLOC(sizeof(DropList), 0)) DropList;
    d->frame = m->frame;
    d->style = m->style;
    *m->userData = reinterpret_cast<uintptr_t>(d);
    // Items made at creation carry no value and can be chosen.
    for (const uint16_t* t = texts; t && *t; t += Length(reinterpret_cast<const wchar_t*>(t)) + 1)
        AddItem(d, t, 0, 1);
    d->selected = d->items.Empty() ? -1 : 0;
    // Without this registration, kFrCodeLanguage would not arrive and Redecode would never run.
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
}

void Destroy(const FrMessage* m) {
    DropList* d = Object(m);
    FreeItems(d);
    d->~DropList();
    MemFree(d);
    *m->userData = 0;
}

uint32_t IndexArg(const DropList* d, int32_t index) {
    // -1 stands for the last item, so with 3 items it becomes 2. Any other value must be an
    // existing index.
    if (index == -1)
        index = d->Count() - 1;
    ASSERT_AS(index >= 0 && index < d->Count(), kSource);
    return uint32_t(index);
}

}  // namespace

uintptr_t CtlDropListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        // Only the kind-0 box is drawn here, and then default handling is skipped.
        if (request && request->kind == 0) {
            Box(Object(m), request);
            return 0;
        }
        break;
    }
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodePaint.code:
        Paint(Object(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        ASSERT_AS(insets, kSource);
        insets[0] = insets[1] = insets[3] = 0;
        // Only the right side is inset, by 16. Paint subtracts these insets from the paint size.
        insets[2] = 16;
        return 0;
    }
    case kFrCodeKeyDown.code:
        if (Key(Object(m), FrWParam(kFrCodeKeyDown, w)->code))
            return 0;
        break;
    case kFrCodeFocus.code:
        // The drop-down's own list may take the focus: that keeps it open.
        if (!w) {
            DropList* d = Object(m);
            if (!FrIsDescendant(DropDownOf(d), FrGetFocus()))
                Close(d);
        }
        Redraw(Object(m));
        break;
    case kFrCodeMouseDown.code: {
        DropList* d = Object(m);
        if (FrWParam(kFrCodeMouseDown, w)->button != 0)
            break;
        // A left press toggles the list. The Opened notice goes out only from this click and from
        // Down/Right, not from kCtlDropListOpen.
        if (DropDownOf(d)) {
            Close(d);
        } else {
            Open(d);
            FrNotify(m->frame, kCtlDropListNotifyOpened);
        }
        break;
    }
    case kFrCodeMouseMove.code: {
        DropList* d = Object(m);
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        // While the first button is held with the list open, dragging highlights rows; nothing is
        // chosen until the button comes up.
        if (!(mouse->pressed & 1) || !DropDownOf(d))
            break;
        const int32_t row = RowAt(d, {mouse->x, mouse->y});
        if (row >= 0)
            FrSend(DropDownOf(d), kCtlListSelect, intptr_t(row));
        break;
    }
    case kFrCodeMouseUp.code: {
        DropList* d = Object(m);
        auto* mouse = FrWParam(kFrCodeMouseUp, w);
        if (mouse->button != 0 || !DropDownOf(d))
            break;
        // Released over the control itself (the press that opened the
        // list): it stays open.
        const int32_t row = RowAt(d, {mouse->x, mouse->y});
        if (Choosable(d, row)) {
            Choose(d, row);
            Close(d);
        }
        break;
    }
    case kFrCodeChildNotify.code:
        ChildNotified(m, Object(m), FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeShow.code:
        if (!w)
            Close(Object(m));
        break;
    case kFrCodeLaidOut.code:
        Place(Object(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        Measure(Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        Redraw(Object(m));
        Remeasure(Object(m));
        break;
    case kFrCodeTextDecoded.code:
        Decoded(Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id == kTypeAheadTimer)
            Object(m)->typedLength = 0;
        break;
    case kFrCodeLanguage:
        Redecode(Object(m));
        break;
    case kCtlDropListAdd.code:
    case kCtlDropListAddPlain.code: {
        auto* item = FrWParam(kCtlDropListAddPlain, w);
        ASSERT_AS(item, kSource);
        DropList* d = Object(m);
        // Items added by kCtlDropListAdd are selectable, and those added by kCtlDropListAddPlain
        // are not.
        AddItem(d, item->text, item->value, m->code == kCtlDropListAdd.code ? 1 : 0);
        Redraw(d);
        Remeasure(d);
        break;
    }
    case kCtlDropListClear.code: {
        DropList* d = Object(m);
        // Closing first removes the rows built from the items before the items are freed.
        Close(d);
        FreeItems(d);
        d->selected = -1;
        Redraw(d);
        Remeasure(d);
        break;
    }
    case kCtlDropListClose.code:
        Close(Object(m));
        break;
    case kCtlDropListGetCount.code:
        ASSERT_AS(w, kSource);
        *FrWParam(kCtlDropListGetCount, w) = Object(m)->items.Count();
        break;
    case kCtlDropListGetSelection.code:
        ASSERT_AS(w, kSource);
        *FrWParam(kCtlDropListGetSelection, w) = Object(m)->selected;
        break;
    case kCtlDropListGetText.code: {
        auto* get = FrWParam(kCtlDropListGetText, w);
        ASSERT_AS(get && get->buffer && get->capacity, kSource);
        DropList* d = Object(m);
        ASSERT_AS(get->index < d->items.Count(), kSource);
        const wchar_t* display = d->items[get->index]->Display();
        // An undecoded item copies an empty string.
        StrCopyW(get->buffer, display ? display : L"", get->capacity);
        break;
    }
    case kCtlDropListGetValue.code: {
        auto* pair = FrWParam(kCtlDropListGetValue, w);
        ASSERT_AS(pair, kSource);
        DropList* d = Object(m);
        // There is no -1 shortcut here, so the index must already be in range.
        ASSERT_AS(pair->first < d->items.Count(), kSource);
        pair->second = d->items[uint32_t(pair->first)]->value;
        break;
    }
    case kCtlDropListOpen.code: {
        DropList* d = Object(m);
        if (!DropDownOf(d))
            Open(d);
        break;
    }
    case kCtlDropListSetHeight.code: {
        ASSERT_AS(w, kSource);
        DropList* d = Object(m);
        // A new bound takes effect at the next layout, which is requested at once only while the
        // list is open.
        d->heightLimit = *FrWParam(kCtlDropListSetHeight, w);
        if (DropDownOf(d))
            FrRequestLayout(d->frame);
        break;
    }
    case kCtlDropListSelect.code: {
        DropList* d = Object(m);
        const int32_t index = int32_t(IndexArg(d, FrWParam(kCtlDropListSelect, w)));
        // Selecting by code sends no kCtlDropListNotifyChosen, unlike Choose.
        if (index != d->selected) {
            d->selected = index;
            Redraw(d);
            ShowInDropDown(d);
        }
        break;
    }
    case kCtlDropListSetCompare.code: {
        DropList* d = Object(m);
        auto compare = FrWParam(kCtlDropListSetCompare, w);
        // Sorting runs only when the function changes, and a null function leaves the current
        // order.
        if (compare != d->compare) {
            d->compare = compare;
            Sort(d);
        }
        break;
    }
    case kCtlDropListSetValue.code: {
        auto* pair = FrWParam(kCtlDropListSetValue, w);
        ASSERT_AS(pair, kSource);
        DropList* d = Object(m);
        d->items[IndexArg(d, int32_t(pair->first))]->value = uint32_t(pair->second);
        break;
    }
    case kCtlDropListTextRequest.code:
        FrDrawTextRequest(m->frame, FrWParam(kCtlDropListTextRequest, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// The drop-down is a CtlList with a black kind-0 box, and its rows come from Open.
uintptr_t CtlDropListDropDownProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlListProc;
        break;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request && request->kind == 0) {
            Quad(m->frame, request->rect, kDropDownBackground, request->layer);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Added to the drop-down in Open. With no button held, the row under the pointer becomes the
// list's selection, which only highlights it; choosing still needs activation or a release.
uintptr_t CtlDropListHoverProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMouseMove.code) {
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        if (!mouse->pressed) {
            CtlListHit hit = {mouse->x, mouse->y, -1, -1};
            FrSend(m->frame, kCtlListHitTest, &hit);
            if (hit.row >= 0)
                FrSend(m->frame, kCtlListSelect, intptr_t(hit.row));
        }
    }
    return FrDefProc(m, w, l);
}

void CtlDropListAddItem(HFrame frame, const uint16_t* text, uint32_t value) {
    ASSERT_AS(text, kSource);
    CtlDropListNewItem item = {text, value};
    FrSend(frame, kCtlDropListAdd, &item);
}

void CtlDropListAddPlainItem(HFrame frame, const uint16_t* text, uint32_t value) {
    ASSERT_AS(text, kSource);
    CtlDropListNewItem item = {text, value};
    FrSend(frame, kCtlDropListAddPlain, &item);
}

void CtlDropListGetItemText(HFrame frame, uint32_t index, uint32_t capacity, wchar_t* buffer) {
    CtlDropListText get = {index, capacity, buffer};
    FrSend(frame, kCtlDropListGetText, &get);
}

void CtlDropListSetValue(HFrame frame, int32_t index, uint32_t value) {
    // The index travels sign-extended in the pair's first word, so -1 survives the round trip and
    // means the last item.
    FrCodePair pair = {uintptr_t(intptr_t(index)), value};
    FrSend(frame, kCtlDropListSetValue, &pair);
}

uint32_t CtlDropListGetValue(HFrame frame, uint32_t index) {
    FrCodePair pair = {index, 0};
    FrSend(frame, kCtlDropListGetValue, &pair);
    return uint32_t(pair.second);
}

void CtlDropListSetHeightLimit(HFrame frame, float height) {
    FrSend(frame, kCtlDropListSetHeight, &height);
}

// The list is open when child kDropDown exists, and a 0 frame reads as closed.
int CtlDropListIsOpen(HFrame frame) { return frame && FrGetChild(frame, kDropDown) ? 1 : 0; }

static const bool s_dropListDescribed = FrDumpDescribe(CtlDropListProc, "CtlDropList", false, nullptr);
static const bool s_dropDownDescribed = FrDumpDescribe(CtlDropListDropDownProc, "CtlDropListDropDown", false, nullptr);
