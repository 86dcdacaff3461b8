/*
 * The guild roster page, built from three frames. The roster page fills a member list from the
 * guild client's member names, listens for member, rank and full-record broadcasts, and turns each
 * one into a message for the list. The list holds one category frame per rank in a sorted
 * scrolling view. It makes a category when the first member of that rank arrives and drops it when
 * it empties, except for the invited and guest categories while they are kept. Each category owns
 * a header, a sorted list of member rows and, for the invited and guest ranks, an optional status
 * line and invite editor. Its count and online tallies follow its rows. Which categories are
 * collapsed lives in the guild context's collapsedMembers bits, so it survives the page being
 * rebuilt.
 */
#include "GuildLocal.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "UiTabard.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GuCli.h"
#include "MsCli.h"
#include "TextApi.h"
#include "Time.h"

// The roster: members grouped by rank into collapsible categories. The
// category list is shared with the alliance page, which keys it by role.

namespace {

// Child ids of the roster page: the member list and the tabard drawn behind it.
enum : int32_t {
    kRosterList = 0,
    kRosterTabard = 1,
};
// Child ids inside a category; the list, status and editor are the body that collapsing hides,
// while the header stays.
enum : int32_t {
    kCatHeader = 0,
    kCatEditor = 1,
    kCatList = 2,
    kCatStatus = 3,
};
// The roster timer is set again on each tick, so the rows' offline times are refreshed about once
// a minute.
constexpr float kRosterTimerSeconds = 60.0f;

// Orders categories by the user data key that Make stores from GuildMemberCategoryKey. It returns
// 1 only when a's key is greater, so equal keys count as in order.
int CategoryKeyCompare(HFrame a, HFrame b) { return FrGetUserData(a) > FrGetUserData(b) ? 1 : 0; }

// Each row's child id is its member id. If either member can no longer be read, 0 leaves the pair
// where it is. Otherwise the current clock goes into the comparison, so an order based on time
// offline is judged as of now.
int RowCompare(HFrame a, HFrame b) {
    GuildMemberRec p{}, q{};
    if (!GuildMemberGet(uint32_t(FrGetChildId(a)), &p) || !GuildMemberGet(uint32_t(FrGetChildId(b)), &q))
        return 0;
    return GuildMemberCompare(p, q, TimeGetMs());
}

// The categories' list inside the list's scrolling view (child 0).
HFrame Items(HFrame list) { return CtlViewGetContent(FrGetChild(list, 0)); }

// ---- Category -------------------------------------------------------------

class CGuildMemberCategoryFrame : public UiClassWindow {
public:
    // count and online are changed only by AddRow, RemoveRow and UpdateRow, and the header shows
    // both; online never exceeds count.
    uint32_t count = 0;
    uint32_t online = 0;
    // Replaced in OnCreate by the rank passed as the create value; it selects the collapse bit and
    // decides whether a status line and editor may exist.
    uint32_t rank = 6;

    // The collapsed state is applied last, once every body child exists, so that ShowBody can hide
    // them. Only the invited and guest categories listen for rank and stage broadcasts, because
    // only their status line and editor depend on them.
    void OnCreate(const uintptr_t* create) override {
        rank = uint32_t(create[0]);
        HFrame header = FrCreate(frame, 768, kCatHeader, UiCtlGroupHeaderProc, 0, nullptr);
        FrSend(header, kUiGroupHeaderSetOpen, 1);
        HFrame list = FrCreate(frame, 512, kCatList, CtlFrameListSelectProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrSend(list, kCtlFrameListSetCompare, RowCompare);
        GuildMemberCategoryUpdateHeader();
        GuildMemberCategoryUpdateStatus();
        GuildMemberCategoryUpdateEditor();
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        if (rank == kGuildRankInvited || rank == kGuildRankGuest) {
            FrRegisterBroadcast(frame, kGuCliEventRank.code);
            FrRegisterBroadcast(frame, kGuCliEventStage.code);
        }
        // Bit rank set in collapsedMembers means collapsed, so a rank must be below 32.
        if (GuildContextGet()->collapsedMembers & (1u << rank)) {
            FrSend(header, kUiGroupHeaderSetOpen, 0);
            ShowBody(false);
        }
    }
    HFrame List() { return FrGetChild(frame, kCatList); }
    // The status line and editor exist only for some ranks and states, so a missing child is
    // skipped.
    void ShowBody(bool open) {
        for (int32_t id : {kCatList, kCatStatus, kCatEditor})
            if (HFrame child = FrGetChild(frame, id))
                FrShow(child, open);
    }
    // Clears the rank's bit to open and sets it to collapse, then lays out again, because the
    // measured height changes.
    void SetOpen(bool open) {
        uint32_t& bits = GuildContextGet()->collapsedMembers;
        bits = open ? bits & ~(1u << rank) : bits | (1u << rank);
        ShowBody(open);
        Relayout();
    }
    // The size is invalidated before the layout request so that OnMeasure runs again instead of
    // reusing the old height.
    void Relayout() {
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    void GuildMemberCategoryUpdateHeader() {
        FrSend(FrGetChild(frame, kCatHeader), kUiGroupHeaderSetName, GuildMemberCategoryHeaderText(rank, count, online));
    }
    // The status line is created when first needed and destroyed when the rule gives
    // kGuildTextNone. If the rule leaves text untouched, it starts as kGuildTextNone, so no line
    // is shown.
    void GuildMemberCategoryUpdateStatus() {
        if (rank != kGuildRankInvited && rank != kGuildRankGuest)
            return;
        uint32_t text = kGuildTextNone;
        GuildMemberCategoryInviteRule(rank, &text);
        HFrame status = FrGetChild(frame, kCatStatus);
        if (text == kGuildTextNone) {
            if (status)
                FrDestroy(status);
        } else {
            if (!status) {
                status = FrCreate(frame, 768, kCatStatus, CtlTextMlProc, 0, nullptr);
                FrSend(status, kCtlTextMlSetEffects, 16);
            }
            CtlTextMlSetText(status, TextEncodeString(text));
        }
        Relayout();
    }
    // The editor is created when the rule offers it and destroyed when it stops, with create value
    // 2 for the invited category and 1 for the guest one.
    void GuildMemberCategoryUpdateEditor() {
        if (rank != kGuildRankInvited && rank != kGuildRankGuest)
            return;
        uint32_t text = 0;
        const bool offered = GuildMemberCategoryInviteRule(rank, &text);
        HFrame editor = FrGetChild(frame, kCatEditor);
        if (offered && !editor)
            FrCreate(frame, 768, kCatEditor, GuildInviteEditProc, rank == kGuildRankInvited ? 2 : 1, nullptr);
        else if (!offered && editor)
            FrDestroy(editor);
        Relayout();
    }
    // With header false (the bulk fill), the header text is not rebuilt here; the list's Headers
    // pass sets it once afterwards. The tallies still count every row.
    void AddRow(const GuildMemberRec& m, bool header) {
        CtlFrameListAddItem(List(), int32_t(m.memberId), {0, GuildMemberProc, uintptr_t(&m)});
        ++count;
        if (m.status)
            ++online;
        if (header)
            GuildMemberCategoryUpdateHeader();
        Relayout();
    }
    // The row is asked for its status before it is removed, so online drops by what the row last
    // held. It returns false when the member is not in this category, which lets the list's Remove
    // try the next category.
    bool RemoveRow(uint32_t memberId) {
        HFrame row = CtlFrameListGetItem(List(), int32_t(memberId));
        if (!row)
            return false;
        uint32_t status = 0;
        FrSend(row, kGuildMemberRowGetStatus, {}, &status);
        FrSend(List(), kCtlFrameListRemove, int32_t(memberId));
        ASSERT(count);
        if (status) {
            ASSERT(online);
            --online;
        }
        --count;
        GuildMemberCategoryUpdateHeader();
        Relayout();
        return true;
    }
    // The online tally moves by the change between the row's old status and the new one. For
    // example, an old status of 0 and a new status of 2 adds one. The row is sorted again because
    // its data may change its place.
    bool UpdateRow(const GuildMemberRec& m) {
        HFrame row = CtlFrameListGetItem(List(), int32_t(m.memberId));
        if (!row)
            return false;
        uint32_t was = 0;
        FrSend(row, kGuildMemberRowGetStatus, {}, &was);
        FrSend(row, kGuildMemberRowRefresh, &m);
        FrSend(List(), kCtlFrameListSortItem, int32_t(m.memberId));
        if (was && !m.status)
            --online;
        else if (!was && m.status)
            ++online;
        ASSERT(online <= count);
        GuildMemberCategoryUpdateHeader();
        return true;
    }
    // Selects the first shown row and returns its member id, or 0 when no row is shown.
    uint32_t SelectFirst() {
        HFrame first = 0;
        int32_t id = 0;
        CtlFrameListFindShownItem(List(), kCtlFrameListFirst, 0, &first, &id);
        if (!first)
            return 0;
        FrSend(List(), kCtlFrameListSelect, id);
        return uint32_t(id);
    }
    void Refresh(uint32_t clock) {
        for (HFrame row = FrGetChildByOrder(List(), kFrFirstChild, 0); row;
             row = FrGetChildByOrder(List(), kFrNextChild, row))
            FrSend(row, kGuildMemberRowClock, clock);
    }
    // Sending Cleared may destroy this frame, so the handle is copied and checked before Selected
    // is sent.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kCatHeader && n->code == kUiGroupHeaderNotifyOpen.code) {
            SetOpen(n->wparam != 0);
        } else if (n->childId == kCatList) {
            if (n->code == kCtlFrameListNotifyItem.code &&
                FrWParam(kCtlFrameListNotifyItem, n)->code == kGuildRowNotifyDoubleClicked.code) {
                FrNotify(frame, kGuildCategoryNotifyActivated);
            } else if (n->code == kCtlFrameListNotifySelected.code) {
                HFrame self = frame;
                FrNotify(self, kGuildCategoryNotifyCleared);
                if (FrIsValid(self))
                    FrNotify(self, kGuildCategoryNotifySelected, FrWParam(kCtlFrameListNotifySelected, n));
            }
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        Place(&area, nullptr);
    }
    // A height of 100000 keeps the area from limiting the children; Place adds up their heights
    // into total.
    void OnMeasure(const FrMeasureRecord* measure) override {
        FrRect area = {0, 0, measure->availableWidth, 100000.0f};
        Vec2 total{};
        Place(&area, &total);
        measure->size->x = measure->availableWidth;
        measure->size->y = total.y;
    }
    // Top to bottom: the header, then indented: the status, the editor and
    // the rows with their gaps.
    void Place(FrRect* area, Vec2* total) {
        const float line = FrGetFontHeight(frame);
        auto dock = [&](HFrame child) {
            if (!child || !FrIsShown(child))
                return false;
            if (total)
                FrDockMeasure(child, 0x130, area, total, nullptr);
            else
                FrDock(child, 0x130, area, nullptr);
            return true;
        };
        auto gap = [&](float amount) {
            // Each gap shrinks the area from its y1 edge and, when measuring, adds the same amount
            // to the total height.
            area->y1 -= amount;
            if (total)
                total->y += amount;
        };
        dock(FrGetChild(frame, kCatHeader));
        // The body is indented 16 units from the header.
        area->x0 += 16;
        HFrame editor = FrGetChild(frame, kCatEditor);
        const bool editorShown = editor && FrIsShown(editor);
        gap(line / 2);
        if (dock(FrGetChild(frame, kCatStatus)))
            gap(editorShown ? line / 2 : line);
        if (dock(editor))
            gap(line);
        dock(List());
    }
};

// ---- The list of categories --------------------------------------------

class CGuildMemberListFrame : public UiClassWindow {
public:
    // selected is the member id of the selected row (0 for none); flags bit 0 keeps the invited
    // and guest categories even while they are empty.
    uint32_t selected = 0;
    uint32_t flags = 0;

    void OnCreate(const uintptr_t*) override {
        HFrame list = GuildScrollList(frame, 0, 0, CtlFrameListSelectProc, nullptr, true);
        FrSend(list, kCtlFrameListSetCompare, CategoryKeyCompare);
    }
    CGuildMemberCategoryFrame* Category(uint32_t rank) {
        HFrame item = CtlFrameListGetItem(Items(frame), int32_t(rank));
        return item ? static_cast<CGuildMemberCategoryFrame*>(CategoryObject(item)) : nullptr;
    }
    // Gets a category item's frame object by sending it kGuildCodeObject, which
    // GuildMemberCategoryProc answers.
    static UiClassWindow* CategoryObject(HFrame item);
    // Returns the existing category when there is one. The key is stored before the item is
    // sorted, so the comparison sees it.
    CGuildMemberCategoryFrame* Make(uint32_t rank) {
        if (CGuildMemberCategoryFrame* c = Category(rank))
            return c;
        HFrame list = Items(frame);
        HFrame item = CtlFrameListAddItem(list, int32_t(rank), {0, GuildMemberCategoryProc, rank});
        FrSetUserData(item, GuildMemberCategoryKey(rank));
        FrSend(list, kCtlFrameListSortItem, int32_t(rank));
        return Category(rank);
    }
    void Add(const GuildMemberRec& m, bool header) { Make(m.rank)->AddRow(m, header); }
    bool Kept(uint32_t rank) {
        return (flags & 1) && (rank == kGuildRankInvited || rank == kGuildRankGuest);
    }
    void DropIfEmpty(uint32_t rank) {
        CGuildMemberCategoryFrame* c = Category(rank);
        if (c && !c->count && !Kept(rank))
            FrSend(Items(frame), kCtlFrameListRemove, int32_t(rank));
    }
    // A member id does not say which rank it sits under, so every category is searched until one
    // removes the row. Removing the selected member sends a selection of 0.
    void Remove(uint32_t memberId) {
        for (HFrame item = FrGetChildByOrder(Items(frame), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(frame), kFrNextChild, item)) {
            auto* c = static_cast<CGuildMemberCategoryFrame*>(CategoryObject(item));
            if (!c->RemoveRow(memberId))
                continue;
            if (memberId == selected) {
                selected = 0;
                FrNotify(frame, kGuildListNotifySelected, 0);
            }
            DropIfEmpty(c->rank);
            return;
        }
    }
    // Updates the row in place when the category of the new rank holds it. Otherwise, for example
    // when a rank changes from 3 to 2, the member is removed from its old category (dropped if now
    // empty) and added under the new rank.
    void Change(const GuildMemberRec& m) {
        CGuildMemberCategoryFrame* c = Category(m.rank);
        if (c && c->UpdateRow(m))
            return;
        Remove(m.memberId);
        Add(m, true);
    }
    // flags is left as it is, so the kept categories are removed with everything else until Keep
    // makes them again.
    void Clear() {
        selected = 0;
        FrSend(Items(frame), kCtlFrameListClear);
    }
    // Keeping makes both categories; un-keeping drops whichever of them is empty.
    void Keep(uint32_t keep) {
        flags = keep ? flags | 1 : flags & ~1u;
        for (uint32_t rank : {uint32_t(kGuildRankInvited), uint32_t(kGuildRankGuest)}) {
            if (keep)
                Make(rank);
            else
                DropIfEmpty(rank);
        }
    }
    // Looks only at the first shown category and returns its result, which is 0 when that category
    // shows no row.
    uint32_t SelectFirst() {
        for (HFrame item = FrGetChildByOrder(Items(frame), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(frame), kFrNextChild, item)) {
            if (!FrIsShown(item))
                continue;
            auto* c = static_cast<CGuildMemberCategoryFrame*>(CategoryObject(item));
            selected = c->SelectFirst();
            return selected;
        }
        return 0;
    }
    void Refresh() {
        const uint32_t clock = TimeGetMs();
        for (HFrame item = FrGetChildByOrder(Items(frame), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(frame), kFrNextChild, item))
            static_cast<CGuildMemberCategoryFrame*>(CategoryObject(item))->Refresh(clock);
    }
    void Headers() {
        for (HFrame item = FrGetChildByOrder(Items(frame), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(frame), kFrNextChild, item))
            static_cast<CGuildMemberCategoryFrame*>(CategoryObject(item))->GuildMemberCategoryUpdateHeader();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 0 || n->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (note->code == kGuildCategoryNotifyActivated.code) {
            FrNotify(frame, kGuildListNotifyActivated);
        } else if (note->code == kGuildCategoryNotifySelected.code) {
            // The category passes the selected row's member id as wparam.
            selected = uint32_t(FrWParam(kGuildCategoryNotifySelected, note));
            // Only one category keeps a selected row.
            for (HFrame item = FrGetChildByOrder(Items(frame), kFrFirstChild, 0); item;
                 item = FrGetChildByOrder(Items(frame), kFrNextChild, item))
                if (item != note->frame)
                    FrSend(FrGetChild(item, kCatList), kCtlFrameListClearSelection);
            FrNotify(frame, kGuildListNotifySelected, selected);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, 0), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

// The item's answer is taken as the category's window object, which the callers cast to
// CGuildMemberCategoryFrame.
UiClassWindow* CGuildMemberListFrame::CategoryObject(HFrame item) {
    return FrAsk(item, kGuildCodeObject);
}

// ---- The roster page ------------------------------------------------------

class CGuildRosterFrame : public UiClassWindow {
public:
    // The list is filled before the broadcasts are registered, and the timer is started last. The
    // tabard gets priority -1 so that it sits behind the list.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0, kRosterList, GuildMemberListProc, 0, L"Members");
        HFrame tabard = FrCreate(frame, 0x6000, kRosterTabard, UiTabardProc, 0, L"Tabard");
        FrSetPriority(tabard, -1);
        FrSetLayoutName(frame, L"GuildRoster");
        GuildRosterAddAll();
        GuildRosterShowInviteCategories();
        GuildRosterUpdateTabard();
        for (uint32_t code : {kGuCliEventMemberAdd.code, kGuCliEventMemberRemove.code, kGuCliEventMemberUpdate.code,
                              kGuCliEventRank.code, kGuCliEventFullRecord.code})
            FrRegisterBroadcast(frame, code);
        FrTimerSet(frame, 0, kRosterTimerSeconds);
    }
    HFrame List() { return FrGetChild(frame, kRosterList); }
    // Members are added quietly and the headers are set in a single pass at the end; names that
    // give no record are skipped.
    void GuildRosterAddAll() {
        uint32_t cursor = 0;
        while (const wchar_t* name = GuCliNextMember(&cursor)) {
            GuildMemberRec m{};
            if (GuildMemberFromName(name, &m))
                FrSend(List(), kGuildMemberListAddQuiet, &m);
        }
        FrSend(List(), kGuildMemberListHeaders);
    }
    // The invite categories are kept only when the map entry flag is clear and the own rank is at
    // least kGuildRankOfficer.
    void GuildRosterShowInviteCategories() {
        FrSend(List(), kGuildMemberListKeep, !MsCliGetMapEntryFlag() && GuCliGetOwnRank() >= kGuildRankOfficer ? 1u : 0u);
    }
    // Shows the tabard only when the guild client returns a cape for index 0, and passes that cape
    // as the design.
    void GuildRosterUpdateTabard() {
        HFrame tabard = FrGetChild(frame, kRosterTabard);
        const uint32_t* cape = GuCliGetGuildCape(0);
        if (cape) {
            UiTabardDesign design = {0, cape};
            FrSend(tabard, kUiTabardSetDesign, &design);
        }
        FrShow(tabard, cape != nullptr);
    }
    void OnTimer(const FrTimerMsg*) override {
        FrSend(List(), kGuildMemberListRefresh);
        FrTimerSet(frame, 0, kRosterTimerSeconds);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        // The tabard fills the page behind the list (priority -1); its
        // picture keeps its own proportions inside.
        HFrame tabard = FrGetChild(frame, kRosterTabard);
        // The tabard is docked into a copy of the area, so the list still gets the whole page.
        if (FrIsShown(tabard)) {
            FrRect whole = area;
            FrDock(tabard, kFrDockFullWidth | kFrDockFullHeight, &whole, nullptr);
        }
        FrDock(List(), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

// Returns out filled in, or null when the name gives no record.
const GuildMemberRec* Record(const wchar_t* name, GuildMemberRec* out) {
    return GuildMemberFromName(name, out) ? out : nullptr;
}

}  // namespace

// Turns guild client broadcasts into member list messages. Removal passes the member id straight
// through, and a full record changes the tabard only when it is for the own guild's index.
uintptr_t GuildRosterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    GuildMemberRec record{};
    switch (m->code) {
    case kGuCliEventMemberAdd.code:
        if (Record(FrWParam(kGuCliEventMemberAdd, w)->name, &record))
            FrSend(UiCtlInstanceGetObject<CGuildRosterFrame>(m)->List(), kGuildMemberListAdd, &record);
        return 0;
    case kGuCliEventMemberRemove.code:
        FrSend(UiCtlInstanceGetObject<CGuildRosterFrame>(m)->List(), kGuildMemberListRemove,
               *FrWParam(kGuCliEventMemberRemove, w));
        return 0;
    case kGuCliEventMemberUpdate.code:
        if (Record(FrWParam(kGuCliEventMemberUpdate, w)->name, &record))
            FrSend(UiCtlInstanceGetObject<CGuildRosterFrame>(m)->List(), kGuildMemberListChange, &record);
        return 0;
    case kGuCliEventRank.code:
        UiCtlInstanceGetObject<CGuildRosterFrame>(m)->GuildRosterShowInviteCategories();
        return 0;
    case kGuCliEventFullRecord.code:
        if (*FrWParam(kGuCliEventFullRecord, w) == GuCliGetOwnGuildIndex())
            UiCtlInstanceGetObject<CGuildRosterFrame>(m)->GuildRosterUpdateTabard();
        return 0;
    }
    return UiCtlInstance<CGuildRosterFrame>(m, w, l);
}

// Codes from kGuildMemberListAdd to kGuildMemberListRefresh are answered here and return 0; all
// others go to the frame instance.
uintptr_t GuildMemberListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kGuildMemberListAdd.code && m->code <= kGuildMemberListRefresh.code) {
        auto* self = UiCtlInstanceGetObject<CGuildMemberListFrame>(m);
        switch (m->code) {
        case kGuildMemberListAdd.code: self->Add(*FrWParam(kGuildMemberListAdd, w), true); break;
        case kGuildMemberListAddQuiet.code: self->Add(*FrWParam(kGuildMemberListAddQuiet, w), false); break;
        case kGuildMemberListHeaders.code: self->Headers(); break;
        case kGuildMemberListRemove.code: self->Remove(FrWParam(kGuildMemberListRemove, w)); break;
        case kGuildMemberListChange.code: self->Change(*FrWParam(kGuildMemberListChange, w)); break;
        case kGuildMemberListClear.code: self->Clear(); break;
        case kGuildMemberListKeep.code: self->Keep(FrWParam(kGuildMemberListKeep, w)); break;
        case kGuildMemberListSelectFirst.code: *FrLParam(kGuildMemberListSelectFirst, l) = self->SelectFirst(); break;
        case kGuildMemberListRefresh.code: self->Refresh(); break;
        }
        return 0;
    }
    return UiCtlInstance<CGuildMemberListFrame>(m, w, l);
}

// Answers kGuildCodeObject with this category's window object for CategoryObject. Rank and stage
// broadcasts reach only the invited and guest categories, because only they register for them.
uintptr_t GuildMemberCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuildCodeObject.code:
        *FrLParam(kGuildCodeObject, l) = UiCtlInstanceGetWindow(m);
        return 0;
    case kGuCliEventRank.code:
    case kGuCliEventStage.code: {
        auto* self = UiCtlInstanceGetObject<CGuildMemberCategoryFrame>(m);
        self->GuildMemberCategoryUpdateStatus();
        self->GuildMemberCategoryUpdateEditor();
        return 0;
    }
    }
    return UiCtlInstance<CGuildMemberCategoryFrame>(m, w, l);
}
