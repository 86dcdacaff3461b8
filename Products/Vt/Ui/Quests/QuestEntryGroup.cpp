/*
 * Builds one group of the quest list: a header with the group title, and a selectable, sorted
 * frame list of quest and mission entries. The list above drives it with the kQuestGroup codes to
 * add, remove, select and query entries. The group reports selection changes and re-sort requests
 * back through notifications. Entries are ordered by EntryCompare, and an entry whose name
 * finishes decoding is re-sorted in place. The open or closed state of each title lives in a
 * process-wide table, read when a group is created and written whenever its header opens or
 * closes.
 */
#include "Quest.h"
#include "QuestLocal.h"
#include "Array.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "FrRect.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>

// One group of the quest list: its header and its sorted entries, and the
// open state of every group title the log has shown.

namespace {

// ---- Open states ----------------------------------------------------------

// One record per title shown, kept for the process: a group the player
// closed stays closed when the log opens again. The titles are the
// server's group texts, so the table is bounded: a new title past the
// bound takes the place of a kept title whose group is open (which is what
// a title without a record shows); when every kept title is closed, the
// new one is not kept and its group opens as new, with a line once per
// filling.
struct CStateRecord {
    // The hash table is set up with this link's offset, so records are found from their link.
    HashLink link;
    // The title with its terminating 0, so Data() can be compared and hashed as a string.
    Array<wchar_t> title{64};
    // 1 while the group is open; a new record starts open.
    uint32_t open = 1;
};

class CStateTable {
public:
    // Records are keyed by the hash of their title and told apart by a full string comparison.
    CStateTable() { HashInit(&table_, offsetof(CStateRecord, link), kHashDefaultBuckets, kHashDefaultMaxBuckets); }
    ~CStateTable() { Clear(); }
    // Frees every record and lets the full-table line be logged again.
    void Clear() {
        while (auto* record = static_cast<CStateRecord*>(HashFirst(&table_)))
            Free(record);
        fullLogged_ = false;
    }
    uint32_t Count() const { return table_.count; }
    CStateRecord* Find(const wchar_t* title) {
        // Equal hashes are confirmed by comparing the whole title.
        return static_cast<CStateRecord*>(HashFind(&table_, StrHashW(title), [&](void* e) {
            const CStateRecord* r = static_cast<CStateRecord*>(e);
            return StrCompareW(r->title.Data(), title) == 0;
        }));
    }
    // Null when the title is new and every kept title is closed.
    CStateRecord* FindOrAdd(const wchar_t* title) {
        if (CStateRecord* found = Find(title))
            return found;
        // At the bound, room is made by dropping one open record. Only when every record is closed
        // does the lookup fail, and it logs once until a drop or Clear resets the flag.
        if (table_.count >= kQuestGroupStatesMax && !FreeAnOpenOne()) {
            if (!fullLogged_)
                LogPrintfA(2, "QuestEntryGroupProc(): the open states of %u group titles are kept, every one closed; "
                              "a new title's state is not kept",
                           kQuestGroupStatesMax);
            fullLogged_ = true;
            return nullptr;
        }
        // The record is zero-allocated and constructed in place. Free undoes both, running the
        // destructor and then MemFree, so the two must stay paired.
        auto* record = new (MEM_ALLOC(sizeof(CStateRecord), kMemZero)) CStateRecord;
        // Copies the title up to and including its terminating 0.
        for (const wchar_t* c = title;; ++c) {
            record->title.Add(*c);
            if (!*c)
                break;
        }
        HashInsert(&table_, record, StrHashW(title));
        return record;
    }

private:
    void Free(CStateRecord* record) {
        HashRemove(&table_, record);
        record->~CStateRecord();
        MemFree(record);
    }
    // Drops the first open record in hash order. Losing an open record changes nothing shown,
    // since a title with no record opens anyway. A closed record would reopen if dropped, so
    // closed ones are kept.
    bool FreeAnOpenOne() {
        for (void* e = HashFirst(&table_); e; e = HashNext(&table_, e)) {
            auto* record = static_cast<CStateRecord*>(e);
            if (record->open) {
                Free(record);
                fullLogged_ = false;
                return true;
            }
        }
        return false;
    }

    HashTable table_;
    bool fullLogged_ = false;
};

// One table for the whole process, built on first use, so the states outlive every log window.
CStateTable& States() {
    static CStateTable table;
    return table;
}

// ---- The group ----------------------------------------------------------------

int32_t ItemIdOf(const QuestKey& key) {
    // The mission entry takes list item id 0, and a quest takes its id plus kQuestEntryIdBase. One
    // key therefore maps to one item id, and adding a key twice finds the existing child.
    ASSERT(key.kind == kQuestKindQuest || key.kind == kQuestKindMission);
    if (key.kind == kQuestKindMission)
        return 0;
    ASSERT(key.id <= kQuestIdMax);
    return int32_t(key.id + kQuestEntryIdBase);
}

uint32_t SortFlag(HFrame entry) {
    return FrAsk(entry, kQuestEntryGetSortFlag);
}

// The entry with the sort flag first; then the displayed names in order.
int EntryCompare(HFrame a, HFrame b) {
    // A flagged entry comes before an unflagged one, then names compare. Returns 1 when a has flag
    // 0 and b has flag 1, or when the flags are equal and a's name compares above b's. Equal names
    // give 0.
    const uint32_t fa = SortFlag(a), fb = SortFlag(b);
    if (fa != fb)
        return fa < fb ? 1 : 0;
    Array<wchar_t> na, nb;
    FrSend(a, kQuestEntryGetName, {}, &na);
    FrSend(b, kQuestEntryGetName, {}, &nb);
    // An entry with no name text compares as the empty string.
    const int order = StrCompareW(na.Count() ? na.Data() : L"", nb.Count() ? nb.Data() : L"");
    return order > 0 ? 1 : 0;
}

QuestKey KeyOf(HFrame entry) {
    // With no entry the key is the none key {2, ~0u}, the same value a query with no selection
    // reports.
    QuestKey key = {kQuestKindNone, ~0u};
    if (entry)
        FrSend(entry, kQuestEntryGetKey, {}, &key);
    return key;
}

class CQuestEntryGroupFrame : public UiClassWindow {
public:
    Array<wchar_t> title{128};
    uint32_t category = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const QuestGroupParam*>(create[0]);
        ASSERT(param && param->title);
        // Copies the encoded title into wide characters, including the 0, for the state table; the
        // header still gets the original pointer.
        for (const uint16_t* c = param->title;; ++c) {
            title.Add(wchar_t(*c));
            if (!*c)
                break;
        }
        category = param->category;
        HFrame header = FrCreate(frame, 0x300, kQuestGroupChildHeader, UiCtlGroupHeaderProc,
                                 uintptr_t(param->title), nullptr);
        HFrame entries = FrCreate(frame, 0x300, kQuestGroupChildEntries, CtlFrameListSelectProc, 0, nullptr);
        FrSend(entries, kCtlFrameListSetCompare, EntryCompare);
        // A title with no record, because the table is full of closed titles, opens as new.
        const CStateRecord* state = States().FindOrAdd(title.Data());
        const uint32_t open = state ? state->open : 1;
        FrSend(header, kUiGroupHeaderSetOpen, open);
        FrShow(entries, open ? 1 : 0);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kQuestGroupChildHeader) {
            // Opening or closing shows or hides the entries and redoes this group's layout and
            // size.
            if (n->code == kUiGroupHeaderNotifyOpen.code) {
                const uint32_t open = FrWParam(kUiGroupHeaderNotifyOpen, n) ? 1 : 0;
                if (HFrame entries = Entries())
                    FrShow(entries, open ? 1 : 0);
                FrRequestLayout(frame);
                FrInvalidateSize(frame);
                // A title past the table's bound may have no record: its
                // state then lasts as long as its group.
                if (CStateRecord* record = States().FindOrAdd(title.Data()))
                    record->open = open;
            } else if (n->code == kUiGroupHeaderNotifyDecoded.code && FrWParam(kUiGroupHeaderNotifyDecoded, n) == 0) {
                // A decoded header title asks the list to re-sort this group.
                FrNotify(frame, kQuestGroupNotifyResort);
            }
            return;
        }
        if (n->childId != kQuestGroupChildEntries)
            return;
        HFrame entries = Entries();
        switch (n->code) {
        case kCtlFrameListNotifyItem.code: {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            // A decoded entry name changes that entry's order, so only that item is re-sorted.
            if (entries && note && note->code == kQuestEntryNotifyDecoded.code)
                FrSend(entries, kCtlFrameListSortItem, note->childId);
            break;
        }
        case kCtlFrameListNotifyCleared.code: {
            // A cleared selection is passed on with the key of the entry that lost it, or the none
            // key when that child is gone.
            const QuestKey key = KeyOf(entries ? FrGetChild(entries, FrWParam(kCtlFrameListNotifyCleared, n)) : 0);
            FrNotify(frame, kQuestGroupNotifyDeselected, &key);
            break;
        }
        case kCtlFrameListNotifySelected.code: {
            const QuestKey key = KeyOf(entries ? FrGetChild(entries, FrWParam(kCtlFrameListNotifySelected, n)) : 0);
            // The group first asks to be the list's selected row. That request is handled outside
            // this group, so the frame is kept in a local and checked again before the second
            // notice carries the key.
            const HFrame self = frame;
            FrNotify(self, kCtlRowNotifyWantSelect);
            if (FrIsValid(self) && !FrIsDestroying(self))
                FrNotify(self, kQuestGroupNotifySelected, &key);
            break;
        }
        default:
            break;
        }
    }

    // The header takes its measured height off the top of the rect, and the entries fill what is
    // left; a closed group docks no entries.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = Live(kQuestGroupChildHeader))
            FrDock(header, kFrDockFullWidth | kFrDockTop | kFrDockCutHeight, &rect, nullptr);
        HFrame entries = Entries();
        if (entries && FrIsShown(entries))
            FrDock(entries, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }

    // The entries are measured in the height left under the header, never less than 0, and only
    // while the group is open.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 header = {0, 0}, list = {0, 0};
        if (HFrame h = Live(kQuestGroupChildHeader))
            FrMeasure(&header, h, {m->availableWidth, m->availableHeight});
        HFrame entries = Entries();
        if (entries && FrIsShown(entries))
            FrMeasure(&list, entries, {m->availableWidth, std::max(m->availableHeight - header.y, 0.0f)});
        *m->size = {m->availableWidth, header.y + list.y};
    }

    HFrame Live(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        return child && !FrIsDestroying(child) ? child : 0;
    }
    HFrame Entries() const { return Live(kQuestGroupChildEntries); }

    void Deselected() {
        if (HFrame entries = Entries())
            FrSend(entries, kCtlFrameListClearSelection);
    }

    // Selecting a group keeps any entry already selected in it; only a group with no selection
    // selects its first entry.
    void Selected() {
        HFrame entries = Entries();
        int32_t selected = 0;
        if (!entries || CtlFrameListGetSelection(entries, &selected))
            return;
        HFrame first = 0;
        int32_t id = 0;
        CtlFrameListFindItem(entries, kCtlFrameListFirst, 0, &first, &id);
        // Selecting the entry tells the list its key through the usual
        // notifications.
        if (first)
            FrSend(entries, kCtlFrameListSelect, id);
    }

    void Add(const QuestKey& key) {
        ASSERT(key.kind == kQuestKindQuest || key.kind == kQuestKindMission);
        HFrame entries = Entries();
        const int32_t id = ItemIdOf(key);
        // A missing list, or an existing item with the same id, ends the call, so adding a key
        // twice keeps one entry.
        if (!entries || FrGetChild(entries, id))
            return;
        const FrProc proc = key.kind == kQuestKindQuest ? QuestChallengeEntryProc : QuestMissionEntryProc;
        // The key's address is the creation data, which the entry's OnCreate reads back as
        // create[0].
        CtlFrameListAddItem(entries, id, CtlFrameListItemDef{0, proc, uintptr_t(&key)});
    }

    uint32_t IsEmpty() const {
        HFrame entries = Entries();
        // A group without its list counts as empty.
        uint32_t empty = 1;
        if (entries)
            FrSend(entries, kCtlFrameListIsEmpty, {}, &empty);
        return empty;
    }

    // Reports the none key {2, ~0u} when there is no list or no selection; otherwise asks the
    // selected entry for its key.
    void GetSelection(QuestKey* out) const {
        *out = {kQuestKindNone, ~0u};
        HFrame entries = Entries();
        int32_t id = 0;
        if (entries && CtlFrameListGetSelection(entries, &id))
            FrSend(FrGetChild(entries, id), kQuestEntryGetKey, {}, out);
    }

    void Remove(const QuestKey& key) {
        HFrame entries = Entries();
        const int32_t id = ItemIdOf(key);
        // A key with no entry is ignored without a log line, unlike in Select.
        if (entries && FrGetChild(entries, id))
            FrSend(entries, kCtlFrameListRemove, id);
    }

    void Select(const QuestKey& key) {
        HFrame entries = Entries();
        const int32_t id = ItemIdOf(key);
        // An unknown key is logged and leaves the selection as it was.
        if (!entries || !FrGetChild(entries, id)) {
            LogPrintfA(2, "QuestEntryGroupProc(): no entry for quest key {%u, %u}; nothing selected", key.kind,
                       key.id);
            return;
        }
        // Selecting the item sends the list's notifications first, so the frame is checked again
        // before the group asks to be the selected row.
        const HFrame self = frame;
        FrSend(entries, kCtlFrameListSelect, id);
        if (FrIsValid(self) && !FrIsDestroying(self))
            FrNotify(self, kCtlRowNotifyWantSelect);
    }
};

}  // namespace

uintptr_t QuestEntryGroupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Framework codes go to the instance wrapper; the group's own codes are handled below and
    // always answered with 0.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CQuestEntryGroupFrame>(m, w, l);
    auto* g = UiCtlInstanceGetObject<CQuestEntryGroupFrame>(m);
    switch (m->code) {
    case kQuestGroupDeselected.code: g->Deselected(); break;
    case kQuestGroupSelected.code: g->Selected(); break;
    case kQuestGroupAdd.code: {
        const QuestKey* key = FrWParam(kQuestGroupAdd, w);
        ASSERT(key);
        g->Add(*key);
        break;
    }
    case kQuestGroupIsEmpty.code: {
        uint32_t* empty = FrLParam(kQuestGroupIsEmpty, l);
        ASSERT(empty);
        *empty = g->IsEmpty();
        break;
    }
    case kQuestGroupGetTitle.code: {
        Array<wchar_t>* title = FrLParam(kQuestGroupGetTitle, l);
        ASSERT(title);
        if (HFrame header = g->Live(kQuestGroupChildHeader))
            FrSend(header, kUiGroupHeaderGetName, {}, title);
        break;
    }
    case kQuestGroupGetSelection.code: {
        QuestKey* key = FrLParam(kQuestGroupGetSelection, l);
        ASSERT(key);
        g->GetSelection(key);
        break;
    }
    case kQuestGroupGetCategory.code: {
        uint32_t* category = FrLParam(kQuestGroupGetCategory, l);
        ASSERT(category);
        *category = g->category;
        break;
    }
    case kQuestGroupRemove.code: {
        const QuestKey* key = FrWParam(kQuestGroupRemove, w);
        ASSERT(key);
        g->Remove(*key);
        break;
    }
    case kQuestGroupSelect.code: {
        const QuestKey* key = FrWParam(kQuestGroupSelect, w);
        ASSERT(key);
        g->Select(*key);
        break;
    }
    default:
        break;
    }
    return 0;
}

// The number of title records the table holds now.
uint32_t QuestGroupStateCount() { return States().Count(); }

// Empties the process-wide table and resets its log flag.
void QuestGroupStatesClearForTest() { States().Clear(); }
