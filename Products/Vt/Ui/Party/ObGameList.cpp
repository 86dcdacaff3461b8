/*
 * Builds the match list: a scroll view whose content is a frame list of categories, and a card for
 * the selected match below it. Each category has a collapsible header and a frame list of match
 * rows ordered by minutes played. ObGameListProc and ObGameCategoryProc turn the Ob control codes
 * into calls on CObGameList and CObGameCategory. An add goes from the list to the category for
 * ObMatchCategory's id, created on demand, and then to the row. A removal sweeps every category
 * and drops those left empty. Row notifications pass up through the category to the list, which
 * records the selected match, updates the card and notifies its own parent. The free functions at
 * the end map a match to its category, caption, collapse flag, event text and icon.
 */
#include "ObGameSelect.h"
#include "ObLocal.h"
#include "Array.h"
#include "ConstMission.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Log.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include <algorithm>
#include <iterator>
#include <vector>

// The match list: its categories, each a collapsible group of match rows,
// and the card of the selected match below them.

namespace {

// kTypeTexts is indexed by match type, and its first entry also captions category 0. kEventTexts
// is indexed by event minus 1 for events 1 to 24.
constexpr uint32_t kTypeTexts[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
constexpr uint32_t kEventTexts[] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                    2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                    59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
constexpr uint32_t kTextEventNumber = 2670;
constexpr uint32_t kTextEmpty = 3;
// The persisted collapse flag of category c is this value plus c, for categories 0 to 8 only.
constexpr uint32_t kFirstCollapseFlag = 27;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A row's child id is its match id; a match the client no longer knows counts as 0 minutes.
uint32_t Minutes(HFrame row) {
    const MsCliObservedMatch* m = MsCliFindObservedMatch(uint32_t(FrGetChildId(row)));
    return m ? ObMatchMinutes(*m) : 0;
}

// Rows by the minutes their matches have been played.
int ObMatchOrder(HFrame a, HFrame b) { return Minutes(a) > Minutes(b) ? 1 : 0; }

uint32_t CategoryId(HFrame category) { return uint32_t(FrGetChildId(category)); }

// Categories by id; equal ids by caption.
int CategoryOrder(HFrame a, HFrame b) {
    // Captions are fetched only when the ids are equal, and an empty caption array compares as the
    // empty string.
    const uint32_t ia = CategoryId(a), ib = CategoryId(b);
    if (ia != ib)
        return ia > ib ? 1 : 0;
    Array<wchar_t> ca, cb;
    FrSend(a, kObCategoryCaption, {}, &ca);
    FrSend(b, kObCategoryCaption, {}, &cb);
    return StrCompareW(ca.Count() ? ca.Data() : L"", cb.Count() ? cb.Data() : L"") > 0 ? 1 : 0;
}

// Snapshots the children into a vector so callers such as Remove can remove items from the list
// while they walk it.
std::vector<HFrame> Children(HFrame list) {
    std::vector<HFrame> out;
    for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
        out.push_back(f);
    return out;
}

// ---- A category -----------------------------------------------------------------

class CObGameCategory : public UiClassWindow {
public:
    // The ObMatchCategory value this category was created for; it also selects its collapse flag.
    uint32_t id = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const ObCategoryParam*>(create[0]);
        // The parameter lives on the adder's stack, so id and caption are used only during this
        // call.
        ASSERT(param && param->id < kObCategoryCount && param->caption);
        id = param->id;
        FrCreate(frame, 0x300, kObCategoryChildHeader, UiCtlGroupHeaderProc, uintptr_t(param->caption), nullptr);
        HFrame rows = FrCreate(frame, 0x300, kObCategoryChildRows, CtlFrameListSelectProc, 0, nullptr);
        FrSend(rows, kCtlFrameListSetCompare, ObMatchOrder);
        FrMouseSetFlags(rows, 0, 0xFFFFFFFFu);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        const uint32_t flag = ObMatchCategoryFlag(id);
        // A category with a flag starts closed only when that flag is set; categories past 8 have
        // no flag and always start open. Opening without notify keeps creation from sending an
        // opened notification.
        Open(!flag || !PrGetFlag(flag), false);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kObCategoryChildHeader) {
            // The persisted flag stores 1 for collapsed, which is the inverse of the header's open
            // value.
            if (n->code == kUiGroupHeaderNotifyOpen.code) {
                const bool open = n->wparam != 0;
                if (const uint32_t flag = ObMatchCategoryFlag(id))
                    PrSetFlag(flag, open ? 0 : 1);
                Open(open, true);
            } else if (n->code == kUiGroupHeaderNotifyDecoded.code && n->wparam == 0) {
                FrNotify(frame, kObCategoryNotifyResort);
            }
            return;
        }
        if (n->childId != kObCategoryChildRows)
            return;
        if (n->code == kCtlFrameListNotifyItem.code) {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kObEntryNotifyActivated.code)
                FrNotify(frame, kObCategoryNotifyActivated, note->childId);
        } else if (n->code == kCtlFrameListNotifySelected.code) {
            // The pick is sent first, and its handlers may destroy this category, so the frame
            // handle is copied and checked before the second notification, which carries the
            // selected match id.
            const HFrame self = frame;
            FrNotify(self, kObCategoryNotifyPicked);
            if (FrIsValid(self) && !FrIsDestroying(self))
                FrNotify(self, kObCategoryNotifySelected, uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = Live(frame, kObCategoryChildHeader))
            FrDock(header, 304, &rect, nullptr);
        HFrame rows = Rows();
        if (rows && FrIsShown(rows))
            FrDock(rows, 304, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame header = Live(frame, kObCategoryChildHeader))
            FrDockMeasure(header, 304, &rect, &total, nullptr);
        HFrame rows = Rows();
        if (rows && FrIsShown(rows))
            FrDockMeasure(rows, 304, &rect, &total, nullptr);
        *m->size = {m->availableWidth, total.y};
    }

    HFrame Rows() const { return Live(frame, kObCategoryChildRows); }

    bool IsOpen() const {
        HFrame rows = Rows();
        return rows && FrIsShown(rows);
    }

    // Sets the header state and the rows' visibility, then requests layout and invalidates the
    // size so the surrounding list reflows to the new height.
    void Open(bool open, bool notify) {
        if (HFrame header = Live(frame, kObCategoryChildHeader))
            FrSend(header, kUiGroupHeaderSetOpen, open ? 1 : 0);
        if (HFrame rows = Rows())
            FrShow(rows, open ? 1 : 0);
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
        if (notify)
            FrNotify(frame, kObCategoryNotifyOpened, open ? 1u : 0u);
    }

    // kObCollectCollapsed reads only closed categories, kObCollectOpen only open ones, and
    // kObCollectAll every category. The match ids of the rows are appended to out and nothing is
    // cleared.
    void Collect(uint32_t kind, Array<uint32_t>* out) const {
        ASSERT(out && kind >= kObCollectCollapsed && kind <= kObCollectAll);
        const bool open = IsOpen();
        if ((kind == kObCollectCollapsed && open) || (kind == kObCollectOpen && !open))
            return;
        if (HFrame rows = Rows())
            for (HFrame row : Children(rows))
                out->Add(uint32_t(FrGetChildId(row)));
    }

    // 0 means no selected row or no row list.
    uint32_t Selected() const {
        HFrame rows = Rows();
        int32_t id = 0;
        return rows && CtlFrameListGetSelection(rows, &id) ? uint32_t(id) : 0;
    }

    // Selects the first row and returns its match id, or 0 when the category has no rows.
    uint32_t SelectFirst() {
        HFrame rows = Rows();
        HFrame first = 0;
        int32_t id = 0;
        if (rows)
            CtlFrameListFindItem(rows, kCtlFrameListFirst, 0, &first, &id);
        if (!first)
            return 0;
        FrSend(rows, kCtlFrameListSelect, id);
        return uint32_t(id);
    }
};

// ---- The list ------------------------------------------------------------------------

class CObGameList : public UiClassWindow {
public:
    // The match id passed to the last Select; 0 means none.
    uint32_t selected = 0;

    void OnCreate(const uintptr_t*) override {
        HFrame view = FrCreate(frame, 0x20000, kObListChildView, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        FrSend(view, kCtlFrameListSetCompare, CategoryOrder);
        FrAddHandler(view, UiFrameBorderProc, 0);
        FrCreate(frame, 0x300, kObListChildCard, ObGameCardProc, 0, nullptr);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Only item notes from the category list inside the view are handled, and a zero wparam
        // carries no note.
        if (n->childId != kObListChildView || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        switch (note->code) {
        case kObCategoryNotifyActivated.code:
            FrNotify(frame, kObListNotifyActivated);
            break;
        case kObCategoryNotifyOpened.code:
            FrNotify(frame, kObListNotifyOpened, FrWParam(kObCategoryNotifyOpened, note));
            break;
        case kObCategoryNotifyResort.code:
            // The note's child id is the category's id, which is also the item key the list
            // re-sorts.
            if (HFrame list = Categories())
                FrSend(list, kCtlFrameListSortItem, note->childId);
            break;
        case kObCategoryNotifySelected.code:
            // childId names the category and the note's wparam the match, so the list marks the
            // category and the card shows the match.
            Select(note->childId, FrWParam(kObCategoryNotifySelected, note), true);
            break;
        default:
            break;
        }
    }

    // The card shows below the categories while it takes at most half the
    // list's height.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame card = Live(frame, kObListChildCard)) {
            Vec2 size = {0, 0};
            FrRect probe = rect;
            FrDockMeasure(card, 33, &probe, &size, nullptr);
            // The card is measured against the full client rect and shown only when it needs at
            // most half the height; for example a 400 client shows a 180 card at a fixed 180,
            // while a 220 card is hidden and the view takes all the space.
            if (r->clientHeight / 2 >= size.y) {
                FrShow(card, 1);
                FrDockSize limit = {kFrDockHeightFixed, 0, size.y, 0, 0, 0, 0};
                FrDock(card, 289, &rect, &limit);
            } else {
                FrShow(card, 0);
            }
        }
        if (HFrame view = Live(frame, kObListChildView))
            FrDock(view, 96, &rect, nullptr);
    }
    // The list fills all the space it is offered.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }

    HFrame Categories() const {
        HFrame view = Live(frame, kObListChildView);
        return view ? CtlViewGetContent(view) : 0;
    }

    // The category is created on demand, captioned from the first match that lands in it; later
    // matches with the same category id keep that caption.
    void Add(const MsCliObservedMatch* match) {
        ASSERT(match);
        HFrame list = Categories();
        if (!list)
            return;
        const uint32_t id = ObMatchCategory(*match);
        HFrame category = FrGetChild(list, int32_t(id));
        if (!category) {
            const ObCategoryParam param = {id, ObMatchCategoryCaption(id, *match)};
            category = CtlFrameListAddItem(list, int32_t(id), CtlFrameListItemDef{0, ObGameCategoryProc, uintptr_t(&param)});
        }
        FrSend(category, kObCategoryAdd, match);
    }

    void Collect(uint32_t kind, Array<uint32_t>* out) const {
        if (HFrame list = Categories())
            for (HFrame category : Children(list))
                FrSend(category, kObCategoryCollect, kind, out);
    }

    // Every category drops the row if present, and categories left empty are removed. Clearing a
    // removed selection notifies the parent with 0; match 0 never counts as selected.
    void Remove(uint32_t match) {
        HFrame list = Categories();
        if (!list)
            return;
        for (HFrame category : Children(list)) {
            FrSend(category, kObCategoryRemove, match);
            if (FrAsk(category, kObCategoryIsEmpty))
                FrSend(list, kCtlFrameListRemove, FrGetChildId(category));
        }
        if (match && match == selected)
            Select(0, 0, true);
    }

    // Falls back to the first row of the first shown category, selecting it without notifying the
    // parent; returns 0 when there is no such row.
    uint32_t Selection() {
        HFrame list = Categories();
        HFrame category = 0;
        int32_t id = 0;
        if (list)
            CtlFrameListFindShownItem(list, kCtlFrameListFirst, 0, &category, &id);
        uint32_t match = 0;
        if (category)
            match = FrAsk(category, kObCategorySelectFirst);
        Select(id, match, false);
        return selected;
    }

    // A nonzero match selects its category in the list and a zero match clears the list selection;
    // the card gets the match either way, and the parent is notified only when asked.
    void Select(int32_t category, uint32_t match, bool notify) {
        selected = match;
        if (HFrame list = Categories()) {
            if (match)
                FrSend(list, kCtlFrameListSelect, category);
            else
                FrSend(list, kCtlFrameListClearSelection);
        }
        if (HFrame card = Live(frame, kObListChildCard))
            FrSend(card, kObCardShow, match);
        if (notify)
            FrNotify(frame, kObListNotifySelected, match);
    }
};

}  // namespace

// ---- The rules ---------------------------------------------------------------------

uint32_t ObMatchCategory(const MsCliObservedMatch& match) {
    // Type 0 is sorted by event: event 0 goes to 10, events 1 to 24 to 0, and larger events to 12.
    // Other types go through kByType, so type 2 gives 3, and types 10 and up give 13.
    static constexpr uint32_t kByType[] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
    const uint32_t type = ObMatchType(match), event = ObMatchEvent(match);
    if (type == 0)
        return event == 0 ? 10 : event <= 24 ? 0 : 12;
    return type < std::size(kByType) ? kByType[type] : 13;
}

// Events 1 to 24 index kEventTexts, and events 100 to 102 index kHundreds; anything else gives 0,
// meaning no text.
uint32_t ObMatchEventText(uint32_t event) {
    if (event >= 1 && event <= std::size(kEventTexts))
        return kEventTexts[event - 1];
    static constexpr uint32_t kHundreds[] = {2697, 2698, 31743};
    if (event >= 100 && event < 100 + std::size(kHundreds))
        return kHundreds[event - 100];
    return 0;
}

const uint16_t* ObMatchCategoryCaption(uint32_t category, const MsCliObservedMatch& match) {
    if (category == 0)
        return TextEncodeString(kTypeTexts[0]);
    // For categories 10 to 12, when the event has no text of its own, the caption is the
    // numbered-event text with the event as its argument.
    if (category >= 10 && category <= 12) {
        if (const uint32_t text = ObMatchEventText(ObMatchEvent(match)))
            return TextEncodeString(text);
        return TextEncodeStringArgs(kTextEventNumber, 1, ObMatchEvent(match), 0);
    }
    const uint32_t type = ObMatchType(match);
    if (type < std::size(kTypeTexts))
        return TextEncodeString(kTypeTexts[type]);
    // A type past kTypeTexts is logged and shown with the empty text rather than indexing out of
    // range.
    LogPrintfA(2, "ObGameListProc(): match category type %u has no caption", type);
    return TextEncodeString(kTextEmpty);
}

// For example category 3 uses flag 30, and categories 9 and up return 0, meaning nothing is
// persisted.
uint32_t ObMatchCategoryFlag(uint32_t category) { return category <= 8 ? kFirstCollapseFlag + category : 0; }

// Events 1 to 3 map to pictures 22 to 24, events 4 to 12 to the same number, and events 13 and 14
// to 29 and 28. Every other match is decided by its map record, and a map past the table logs and
// returns ~0u for no icon.
uint32_t ObMatchIcon(const MsCliObservedMatch& match) {
    const uint32_t event = ObMatchEvent(match);
    if (event >= 1 && event <= 3)
        return 21 + event;
    if (event >= 4 && event <= 12)
        return event;
    if (event == 13)
        return 29;
    if (event == 14)
        return 28;
    const uint32_t map = ObMatchMap(match);
    if (map >= ConstMissionTable().Count()) {
        LogPrintfA(2, "ObGameListProc(): match %u names map %u, past the map table", match.matchId, map);
        return ~0u;
    }
    const ConstMission::CMap* record = ConstMissionGet(map);
    if (record->type == 3)
        return 0;
    if (record->type == 16)
        return 30;
    if (map == 75)
        return 3;
    // The map record's icon count: 7 and more take the third picture.
    const uint32_t count = record->words28[1];
    // For example a count of 8 gives 2, a count of 3 gives 1, and 0 gives no icon.
    return count >= 7 ? 2 : count >= 1 ? 1 : ~0u;
}

uintptr_t ObGameCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Framework codes below kFrFirstControlCode go to the instance, and the control codes below
    // call into the existing object.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CObGameCategory>(m, w, l);
    auto* c = UiCtlInstanceGetObject<CObGameCategory>(m);
    HFrame rows = c->Rows();
    switch (m->code) {
    case kObCategoryClear.code:
        if (rows)
            FrSend(rows, kCtlFrameListClearSelection);
        break;
    case kObCategoryAdd.code: {
        const MsCliObservedMatch* match = FrWParam(kObCategoryAdd, w);
        ASSERT(match);
        // The row is made from the same record: its creation data is the
        // record's address.
        if (rows && !FrGetChild(rows, int32_t(match->matchId)))
            CtlFrameListAddItem(rows, int32_t(match->matchId), CtlFrameListItemDef{0, ObGameEntryProc, w});
        break;
    }
    case kObCategoryCollect.code:
        c->Collect(FrWParam(kObCategoryCollect, w), FrLParam(kObCategoryCollect, l));
        break;
    case kObCategoryIsEmpty.code: {
        uint32_t* out = FrLParam(kObCategoryIsEmpty, l);
        ASSERT(out);
        *out = rows ? FrAsk(rows, kCtlFrameListIsEmpty) : 1;
        break;
    }
    case kObCategoryCaption.code:
        ASSERT(l);
        // The header writes the caption into the asker's array.
        if (HFrame header = Live(m->frame, kObCategoryChildHeader))
            FrSend(header, kUiGroupHeaderGetName, {}, FrLParam(kObCategoryCaption, l));
        break;
    case kObCategorySelected.code: {
        uint32_t* out = FrLParam(kObCategorySelected, l);
        ASSERT(out);
        *out = c->Selected();
        break;
    }
    case kObCategoryRemove.code: {
        const int32_t match = int32_t(FrWParam(kObCategoryRemove, w));
        // Removing a match this category does not hold does nothing, which lets
        // CObGameList::Remove ask every category.
        if (rows && FrGetChild(rows, match))
            FrSend(rows, kCtlFrameListRemove, match);
        break;
    }
    case kObCategorySelectFirst.code: {
        uint32_t* out = FrLParam(kObCategorySelectFirst, l);
        ASSERT(out);
        *out = c->SelectFirst();
        break;
    }
    default:
        break;
    }
    return 0;
}

uintptr_t ObGameListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Same split as ObGameCategoryProc: framework codes go to the instance and the list's own
    // codes are dispatched below.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CObGameList>(m, w, l);
    auto* list = UiCtlInstanceGetObject<CObGameList>(m);
    switch (m->code) {
    case kObListAdd.code:
        list->Add(FrWParam(kObListAdd, w));
        break;
    case kObListClear.code:
        if (HFrame categories = list->Categories())
            FrSend(categories, kCtlFrameListClear);
        break;
    case kObListCollect.code:
        ASSERT(l);
        list->Collect(FrWParam(kObListCollect, w), FrLParam(kObListCollect, l));
        break;
    case kObListRemove.code:
        list->Remove(FrWParam(kObListRemove, w));
        break;
    case kObListSelection.code: {
        uint32_t* out = FrLParam(kObListSelection, l);
        ASSERT(out);
        *out = list->Selection();
        break;
    }
    default:
        break;
    }
    return 0;
}
