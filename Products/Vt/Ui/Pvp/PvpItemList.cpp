/*
 * Runs one scrolling list on a PvP page, either of items (mode 0) or of one kind of upgrade (mode
 * 1). Configure rebuilds the rows through the PvpItemInt rules whenever the agent, page,
 * profession or slot changes, and for upgrades also when the type changes. Each row is an entry
 * frame whose id is its table index, and sorting reads that index back from the row. The list
 * keeps one selected id and highlights that row. It tells its parent of changes and, once every
 * row's texts have decoded, scrolls the selection into view on a short timer. Item lists also keep
 * row 0 showing the agent's equipped item in the slot, following broadcast equip and removal
 * events.
 */
#include "FrCodes.h"
#include "Pvp.h"
#include "ChCli.h"
#include "ConstItem.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GmItemHelpers.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlDialog.h"
#include "ChCliAttrib.h"
#include "AcctCliApi.h"

// A page's list of PvP items or of one kind of PvP upgrade: the rows that
// the rules let through for the agent, page and slot, sorted, with one
// selection that the page hears about when the player changes it.

namespace {

enum : uint32_t {
    kTitleFont = 8,
    kViewStyle = 0x20000,
    kItemTitle = 394,
    kUpgradeTitle = 54505,
    kNoText = 100298,
    kTimerScroll = 0,
    kEquippedShown = 0x10000000 | 0x10,
};
constexpr float kScrollDelay = 0.25f;

// One per list frame, held in the frame's user data from create until destroy. selected is a row
// id, which equals the table index (0 for the equipped or "none" row), or -1 for no selection.
struct CList {
    HFrame frame;
    uint32_t agent, page, mask;
    uint32_t type = kPvpAnyType;
    uint32_t pending = 0;  // rows whose texts must arrive before scrolling
    uint32_t profession = kPvpAnyProfession;
    uint32_t arrived = 0;
    int32_t selected = -1;
    uint32_t mode;
    uint32_t slot = kPvpNoSlot;
};

CList* ListOf(const FrMessage* m) { return m->userData ? reinterpret_cast<CList*>(*m->userData) : nullptr; }

HFrame Rows(const CList* l) {
    HFrame view = FrGetChild(l->frame, kPvpListView);
    return view ? CtlViewGetContent(view) : 0;
}

bool IsPlayer(uint32_t agent) { return PvpIsOwnCharacter(agent) != 0; }

uint32_t Inventory(uint32_t agent) { return agent ? GmGetAgentItems(agent) : 0; }

// Gives 0 for an agent without items or for the no-slot value, so row 0 then starts empty.
uint32_t EquippedItem(const CList* l) {
    const uint32_t inventory = Inventory(l->agent);
    if (!inventory || l->slot >= kPvpNoSlot)
        return 0;
    uint32_t shown = 0;
    return ItCliGetEquippedItem(inventory, l->slot, &shown);
}

// Items: the equipped item's row first, then rows whose requirement the
// agent meets, then by index. Upgrades: unlocked ones first, then by their
// sort key.
int CompareItems(HFrame a, HFrame b) {
    // Returns nonzero when a belongs after b. A zero index marks the equipped row, so it sorts
    // first: for example ia 5 and ib 0 gives 1.
    const uint32_t ia = PvpEntryIndex(a), ib = PvpEntryIndex(b);
    if (!ia || !ib)
        return ia && !ib;
    uint32_t agent = 0;
    // The row asks its list for the agent, which OnRowNote answers from the CList.
    FrNotify(a, kPvpEntryNotifyAgent, &agent);
    const uint32_t ma = PvpItemRequirementMet(agent, ia), mb = PvpItemRequirementMet(agent, ib);
    if (ma != mb)
        return mb > ma;
    return ia > ib;
}

uint32_t SortKey(uint32_t index) {
    return index < ConstItemPvpUpgradeTable().Count() ? ConstItemPvpGetUpgrade(index)->moreWords[0] : 0;
}

int CompareUpgrades(HFrame a, HFrame b) {
    const uint32_t ia = PvpEntryIndex(a), ib = PvpEntryIndex(b);
    // The "none" row has index 0 and counts as unlocked, so it sorts among the unlocked rows by
    // its key.
    const uint32_t la = ia ? PvpUpgradeLocked(ia) : 0, lb = ib ? PvpUpgradeLocked(ib) : 0;
    if (la != lb)
        return la > lb;
    const uint32_t ka = SortKey(ia), kb = SortKey(ib);
    if (ka != kb)
        return ka > kb;
    return ia > ib;
}

HFrame Row(const CList* l, uint32_t index) {
    HFrame rows = Rows(l);
    return rows ? FrGetChild(rows, int32_t(index)) : 0;
}

void Select(CList* l, int32_t index, bool notify) {
    if (index == l->selected)
        return;
    if (l->selected >= 0)
        if (HFrame old = Row(l, uint32_t(l->selected)))
            FrSend(old, kPvpEntrySetHighlight, 0);
    if (index >= 0) {
        HFrame row = Row(l, uint32_t(index));
        if (row && FrIsShown(row)) {
            FrSend(row, kPvpEntrySetHighlight, 1);
        } else {
            // The row is hidden or gone: the first shown row stands in, and
            // the page hears of it.
            HFrame first = 0;
            int32_t id = -1;
            if (HFrame rows = Rows(l))
                CtlFrameListFindShownItem(rows, kCtlFrameListFirst, 0, &first, &id);
            // With no shown row the selection becomes -1, and the page still hears of it.
            index = first ? id : -1;
            if (first)
                FrSend(first, kPvpEntrySetHighlight, 1);
            notify = true;
        }
    }
    l->selected = index;
    if (notify)
        FrNotify(l->frame, kPvpListNotifyChosen, index);
}

// The equipped item's row shows only what the player cannot choose in the
// list: an item made for PvP equipment, or any item of a hero's armour.
void UpdateEquippedRow(CList* l) {
    if (l->mode != 0 || l->slot >= kPvpNoSlot)
        return;
    HFrame rows = Rows(l);
    if (!rows || !FrGetChild(rows, 0))
        return;
    const uint32_t item = EquippedItem(l);
    bool shown = false;
    if (item) {
        const uint32_t flags = ItCliGetItemModel(item).flags;
        // Both bits of kEquippedShown must be set. For a hero on pages 3 to 7, any equipped item
        // shows, since those pages list nothing else.
        shown = (flags & kEquippedShown) == kEquippedShown || (!IsPlayer(l->agent) && l->page > 2);
    }
    CtlFrameListShowItem(rows, 0, shown ? 1 : 0);
    // Row 0 may just have been hidden. Resetting selected makes Select run again, so it either
    // keeps row 0 or moves to the first shown row, and notifies the page.
    if (l->selected == 0) {
        l->selected = -1;
        Select(l, 0, true);
    }
}

void SetTitle(CList* l) {
    HFrame title = FrGetChild(l->frame, kPvpListTitle);
    if (l->mode == 0) {
        CtlTextSetText(title, TextEncodeString(kItemTitle));
        FrShow(title, 1);
        return;
    }
    const uint32_t nameId = GmApiItemTypeText(l->type, l->mask);
    if (nameId == kNoText) {
        FrShow(title, 0);
        return;
    }
    CtlTextSetText(title, TextEncodeStringArgs(kUpgradeTitle, 10, TextEncodeString(nameId), 0));
    FrShow(title, 1);
}

void Rebuild(CList* l) {
    // The selection is dropped without notice before the rows go, so no old id points into the new
    // rows.
    Select(l, -1, false);
    HFrame rows = Rows(l);
    FrSend(rows, kCtlFrameListClear);
    l->pending = 0, l->arrived = 0;
    const FrProc proc = l->mode == 0 ? PvpItemEntryProc : PvpUpgradeEntryProc;
    if (l->mode == 0) {
        const PvpEntryParam equipped = {l->agent, 0, EquippedItem(l), l->slot};
        CtlFrameListAddItem(rows, 0, CtlFrameListItemDef{0, proc, uintptr_t(&equipped)});
        UpdateEquippedRow(l);
        // For a hero on pages past 2, the equipped row is the only row.
        if (l->page > 2 && !IsPlayer(l->agent))
            return;
    }
    const PvpListConfig config = {l->agent, l->page, l->type, l->profession, l->slot};
    const uint32_t last = l->mode == 0 ? kPvpLastItem : kPvpLastUpgrade;
    uint32_t added = 0;
    // Indices run from 1, because id 0 is kept for the equipped or "none" row.
    for (uint32_t index = 1; index <= last; ++index) {
        const uint32_t passes =
            l->mode == 0 ? PvpItemPasses(index, l->mask, config) : PvpUpgradePasses(index, l->mask, config);
        if (!passes)
            continue;
        const PvpEntryParam param = {l->agent, index, 0, l->slot};
        CtlFrameListAddItem(rows, int32_t(index), CtlFrameListItemDef{0, proc, uintptr_t(&param)});
        ++added;
    }
    // An upgrade list offers "none" only beside something to choose.
    if (l->mode == 1 && added) {
        const PvpEntryParam none = {l->agent, 0, 0, l->slot};
        CtlFrameListAddItem(rows, 0, CtlFrameListItemDef{0, proc, uintptr_t(&none)});
    }
    // pending counts the rows whose texts must decode. For example, 4 passing items give 5 with
    // the equipped row. An upgrade list with 4 rows gives 5 with "none", and one with 0 rows gives
    // 0.
    l->pending = added + (l->mode == 0 ? 1 : (added ? 1 : 0));
}

// Type changes count only for upgrade lists, since item lists filter by page and slot. When
// nothing differs, the rows and the selection stay as they are.
void Configure(CList* l, const PvpListConfig* c) {
    ASSERT(c && c->profession <= kPvpAnyProfession && c->slot <= 8);
    const bool changed = c->slot != l->slot || c->profession != l->profession || c->agent != l->agent ||
                         (l->mode == 1 && c->type != l->type) || c->page != l->page;
    if (!changed)
        return;
    l->agent = c->agent, l->page = c->page, l->type = c->type, l->profession = c->profession, l->slot = c->slot;
    SetTitle(l);
    Rebuild(l);
    FrRequestLayout(l->frame);
}

void ScrollToSelection(CList* l) {
    HFrame view = FrGetChild(l->frame, kPvpListView);
    HFrame rows = Rows(l);
    if (l->selected < 0 || !view || !rows || !FrGetChild(rows, l->selected))
        return;
    CtlViewScrollState state{};
    CtlViewGetVScroll(view, &state);
    FrRect rect{};
    CtlFrameListGetItemRect(rows, l->selected, &rect);
    Vec2 top{};
    // Converts the row's (x0, y1) corner into view coordinates, then moves the scroll by that
    // point's y minus the view height. For example, position 100, y 350 and height 300 give 50.
    FrScreenToFrame(&top, 0, {rect.x0, rect.y1}, view);
    Vec2 size{};
    FrGetPlacementInfo(view, nullptr, &size, nullptr, nullptr);
    CtlViewSetScrollPos(view, int32_t(state.position) - int32_t(top.y - size.y));
}

void OnRowNote(CList* l, const CtlFrameListNote* note) {
    switch (note->code) {
    case kPvpEntryNotifyChosen.code:
        Select(l, int32_t(FrWParam(kPvpEntryNotifyChosen, note)), true);
        break;
    case kPvpEntryNotifyTexts.code:
        // Once the count of all-texts notices reaches pending, the scroll timer starts and pending
        // drops to 0, so later notices do nothing.
        if (l->pending && ++l->arrived >= l->pending) {
            FrTimerSet(l->frame, kTimerScroll, kScrollDelay);
            l->pending = 0;
        }
        break;
    case kPvpEntryNotifyAgent.code:
        if (uint32_t* agent = FrWParam(kPvpEntryNotifyAgent, note))
            *agent = l->agent;
        break;
    default:
        break;
    }
}

void Create(CList* l, const PvpListParam* p) {
    ASSERT(p && p->mode <= 1);
    l->agent = p->agent, l->mask = p->mask, l->mode = p->mode;
    HFrame title = FrCreate(l->frame, 0, kPvpListTitle, CtlTextProc, 0, nullptr);
    FrSetFont(title, kTitleFont);
    HFrame view = FrCreate(l->frame, kViewStyle, kPvpListView, UiCtlScrollViewProc, 0, nullptr);
    const CtlViewChild content = {0, CtlFrameListProc, 0};
    CtlViewSetContent(view, &content);
    // The comparator follows the mode, because items sort by requirement and upgrades by lock
    // state and sort key.
    FrSend(Rows(l), kCtlFrameListSetCompare, l->mode == 0 ? CompareItems : CompareUpgrades);
    FrRegisterBroadcast(l->frame, kChCliEventAttribRow.code);
    FrRegisterBroadcast(l->frame, kAcctCliEventUpgradeUnlocked.code);
    // Only item lists have the equipped row, so only they listen for equip and removal events.
    if (l->mode == 0)
        for (uint32_t code : {kItCliEventEquipped.code, kItCliEventItemRemoved.code, kItCliEventUnequipped.code})
            FrRegisterBroadcast(l->frame, code);
}

// The item of the list's slot changed: the equipped item's row shows the
// new one, or none once it left.
// The list's own slot of its agent's inventory took an item: the first row
// shows it.
void OnEquipped(CList* l, const ItCliEquipEvent* e) {
    HFrame rows = Rows(l);
    HFrame row = rows ? FrGetChild(rows, 0) : 0;
    if (l->mode != 0 || !e || !row || e->inventory != Inventory(l->agent) || e->slot != l->slot)
        return;
    FrSend(row, kPvpEntrySetItem, e->item);
    UpdateEquippedRow(l);
}

// An item left its place: when the first row shows it, the row empties.
void OnItemGone(CList* l, uint32_t item) {
    HFrame rows = Rows(l);
    HFrame row = rows ? FrGetChild(rows, 0) : 0;
    if (l->mode != 0 || !row)
        return;
    uint32_t shown = 0;
    FrSend(row, kPvpEntryGetItem, {}, &shown);
    // Compares the removed item with the one row 0 shows, so the removal of any other item leaves
    // the row alone.
    if (!shown || item != shown)
        return;
    FrSend(row, kPvpEntrySetItem, 0);
    UpdateEquippedRow(l);
}

void Arrange(CList* l, float width, float height) {
    FrRect r = {0, 0, width, height};
    HFrame title = FrGetChild(l->frame, kPvpListTitle);
    if (FrIsShown(title)) {
        FrDock(title, kFrDockLeft | kFrDockTop | kFrDockCutHeight, &r, nullptr);
        // Beneath the shown title, a gap of one font line separates it from the view.
        FrRectInset(kFrDockTop, &r, FrGetFontHeight(l->frame));
    }
    FrDock(FrGetChild(l->frame, kPvpListView), kFrDockFullWidth | kFrDockFullHeight, &r, nullptr);
    // While no texts are pending, every layout restarts the timer, so a resize brings the
    // selection back into view.
    if (!l->pending)
        FrTimerSet(l->frame, kTimerScroll, kScrollDelay);
}

void Resort(CList* l) {
    if (HFrame rows = Rows(l))
        FrSend(rows, kCtlFrameListSort);
}

void RefreshRows(CList* l) {
    HFrame rows = Rows(l);
    if (!rows)
        return;
    for (HFrame row = FrGetChildByOrder(rows, kFrFirstChild, 0); row; row = FrGetChildByOrder(rows, kFrNextChild, row))
        FrSend(row, kPvpEntryRefresh);
}

}  // namespace

// Returns the total row count even past capacity and fills only the first capacity entries, so a
// call with capacity 0 gives the size to allocate.
uint32_t PvpListGetRows(HFrame list, PvpListRow* out, uint32_t capacity) {
    if (!list || !FrIsValid(list))
        return 0;
    HFrame view = FrGetChild(list, kPvpListView);
    HFrame rows = view ? CtlViewGetContent(view) : 0;
    if (!rows)
        return 0;
    uint32_t count = 0;
    for (HFrame row = FrGetChildByOrder(rows, kFrFirstChild, 0); row; row = FrGetChildByOrder(rows, kFrNextChild, row)) {
        if (count < capacity)
            out[count] = {PvpEntryIndex(row), FrIsShown(row) ? 1u : 0u, row};
        ++count;
    }
    return count;
}

uintptr_t PvpItemListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiPanelSkinProc;
        return FrDefProc(m, w, l);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code: {
        // The remaining members take their defaults: no selection, any type and profession, no
        // slot.
        auto* list = new CList{m->frame, 0, 0, 0};
        *m->userData = uintptr_t(list);
        Create(list, FrCreateData<const PvpListParam*>(w));
        return FrDefProc(m, w, l);
    }
    default:
        break;
    }
    CList* list = ListOf(m);
    if (!list)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeDestroy.code:
        delete list;
        *m->userData = 0;
        break;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->code == kCtlFrameListNotifyItem.code && n->wparam)
            OnRowNote(list, FrWParam(kCtlFrameListNotifyItem, n));
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        Arrange(list, laid->clientWidth, laid->clientHeight);
        break;
    }
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id == kTimerScroll) {
            FrTimerKill(m->frame, kTimerScroll);
            ScrollToSelection(list);
        }
        break;
    case kPvpListGetSelection.code:
        *FrLParam(kPvpListGetSelection, l) = list->selected;
        return 0;
    case kPvpListHasRows.code: {
        HFrame rows = Rows(list);
        *FrLParam(kPvpListHasRows, l) = rows && FrGetChildByOrder(rows, kFrFirstChild, 0) ? 1 : 0;
        return 0;
    }
    case kPvpListSelect.code:
        Select(list, FrWParam(kPvpListSelect, w), false);
        return 0;
    case kPvpListConfigure.code:
        Configure(list, FrWParam(kPvpListConfigure, w));
        return 0;
    case kPvpListRefreshRows.code:
        RefreshRows(list);
        return 0;
    // An attribute change can alter which item requirements are met. Rows recolour first, then the
    // list resorts, because CompareItems reads the same requirement.
    case kChCliEventAttribRow.code:
        if (list->mode == 0) {
            RefreshRows(list);
            Resort(list);
        }
        return 0;
    // Entries handle this unlock event themselves, so the list only resorts them.
    case kAcctCliEventUpgradeUnlocked.code:
        Resort(list);
        return 0;
    case kItCliEventEquipped.code:
        OnEquipped(list, FrWParam(kItCliEventEquipped, w));
        return 0;
    case kItCliEventItemRemoved.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemRemoved, w))
            OnItemGone(list, e->item);
        return 0;
    case kItCliEventUnequipped.code:
        if (const ItCliEquipEvent* e = FrWParam(kItCliEventUnequipped, w))
            OnItemGone(list, e->item);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
