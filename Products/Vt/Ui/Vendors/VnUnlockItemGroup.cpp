/*
 * Builds the item unlock page's groups and rows. VnUnlockItemAdd sends each described item to a
 * group keyed by VnUnlockItemGroupKey. It creates that group in the outer frame list the first
 * time the key is seen, then sends it kVnUnlockGroupAdd. UnlockItemGroupProc passes framework
 * codes to CVnUnlockGroup and handles the group's own commands on the group's inner list. The rows
 * come from UnlockItemEntryProc: vendor item rows whose layout and hidden tag follow whether the
 * item's price is zero. Groups pass list selection, double-click and clearing upward as their own
 * notifications, and they rewrite a row in place when a service-cost broadcast swaps one item id
 * for another.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "ConstChar.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmTipItem.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"

// The item unlock page's collapsible groups, one per profession (and one
// for the upgrades), each with its own list of rows, and the row itself:
// the vendor's item row with an "unlocked" tag and layouts of its own.

namespace {

constexpr uint32_t kItemClassUnlockable = 8;
constexpr uint32_t kTextUpgrades = 61766, kTextUnlocked = 1076;
constexpr uint32_t kTipFlags = 95;
constexpr uint32_t kNameColour = 0xFFF0F0F0u;

// The price in points of an item; 0 once the account has it. An item the
// client has not described has no known price and is not unlocked either.
bool Described(uint32_t item) { return item && ItCliItemIsComplete(item); }
// Example: a described item whose mod value is 250 costs 250. An undescribed id, or id 0, also
// yields 0, so a caller must use Unlocked to tell that case apart from a zero price.
uint32_t UnlockPrice(uint32_t item) { return Described(item) ? ItCliGetItemMod614(item) : 0; }
bool Unlocked(uint32_t item) { return Described(item) && ItCliGetItemMod614(item) == 0; }

// ---- The rows ---------------------------------------------------------------

class CVnUnlockItem : public CVnItem {
public:
    // Only unlocked items lose bit 0 of the text flags; locked and undescribed items keep the
    // flags the base row chose.
    void AdjustTextFlags(uint32_t* flags) override {
        ASSERT(flags);
        if (Unlocked(item))
            *flags &= ~1u;
    }
    void Update(uint32_t refresh) override {
        // Two bits, unlocked and detail, pick one of four layout names; for example, unlocked in
        // detail view gives the -Unlocked-Detail layout. The tag child is shown only when the item
        // is unlocked. The base update runs after the layout name is set.
        const bool unlocked = Unlocked(item), detail = IsDetail();
        FrShow(Child(kVnUnlockItemChildTag), unlocked ? 1 : 0);
        FrSetLayoutName(frame, unlocked ? detail ? L"VnUnlockItem-Item-Unlocked-Detail" : L"VnUnlockItem-Item-Unlocked"
                               : detail ? L"VnUnlockItem-Item-Detail"
                                        : L"VnUnlockItem-Item");
        VnItemUpdate(this, refresh);
    }
    void SetTip() override {
        // The tip parameter holds the item id and the fixed tip flags; its address and size go to
        // FrSetTip together.
        const GmTipItemParam tip = {item, kTipFlags};
        FrSetTip(frame, 0, GmTipItemProc, &tip, sizeof tip);
    }
};

// ---- The groups -------------------------------------------------------------

class CVnUnlockGroup : public UiClassWindow {
public:
    // Create data is the header choice: kVnUnlockGroupNoHeader leaves out the header and keeps the
    // list shown; any other value adds a header. The key is this group's child id in the outer
    // list. Key 0 and the player's own profession start open; every other group starts closed. The
    // title is the upgrades text for key 0 or an out-of-range key, and the profession name
    // otherwise. The group registers for service-cost broadcasts so that Replace can run.
    void OnCreate(const uintptr_t* create) override {
        const uint32_t data = uint32_t(create[0]);
        const uint32_t key = uint32_t(FrGetChildId(frame));
        const bool expanded = key == 0 || key == VnGetServices()->playerProfession();
        HFrame list = FrCreate(frame, 0x300, kVnUnlockGroupChildList, CtlFrameListSelectProc, 0, nullptr);
        if (data != kVnUnlockGroupNoHeader) {
            const uint16_t* title =
                TextEncodeString(key == 0 || key >= kConstCharProfessionCount ? kTextUpgrades
                                                                              : ConstCharProfessionNameId(key));
            HFrame header = FrCreate(frame, 0x300, kVnUnlockGroupChildHeader, UiCtlGroupHeaderProc, uintptr_t(title),
                                     nullptr);
            FrSend(header, kUiGroupHeaderSetOpen, expanded ? 1 : 0);
            FrShow(list, expanded ? 1 : 0);
        }
        FrRegisterBroadcast(frame, kChCliEventServiceCost.code);
    }

    // A header toggle shows or hides the list and asks for a new size, because OnMeasure counts
    // the list only while it is shown. From the list, a row's double-click, a clear and a
    // selection are passed up as group notifications; the selection goes through Announce.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kVnUnlockGroupChildHeader) {
            if (n->code == kUiGroupHeaderNotifyOpen.code) {
                FrShow(List(), n->wparam == 1 ? 1 : 0);
                FrInvalidateSize(frame);
            }
            return;
        }
        if (n->childId != kVnUnlockGroupChildList)
            return;
        switch (n->code) {
        case kCtlFrameListNotifyItem.code: {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kVnItemNotifyDoubleClick.code)
                FrNotify(frame, kVnUnlockGroupNotifyDoubleClick);
            break;
        }
        case kCtlFrameListNotifyCleared.code:
            FrNotify(frame, kVnUnlockGroupNotifyCleared);
            break;
        case kCtlFrameListNotifySelected.code:
            Announce(FrWParam(kCtlFrameListNotifySelected, n));
            break;
        default:
            break;
        }
    }

    // The page list selects this group; then the page shows the item.
    void Announce(uint32_t item) {
        // The click notification goes out before the show notification that carries the item id.
        FrNotify(frame, kVnItemNotifyClick);
        FrNotify(frame, kVnUnlockGroupNotifyShow, item);
    }

    // The header is docked first and cuts its height off the rect, so a shown list fills only the
    // space below it. A hidden list is not placed.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = FrGetChild(frame, kVnUnlockGroupChildHeader))
            FrDock(header, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
        if (FrIsShown(List()))
            FrDock(List(), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Height is the header's height plus the list's height, each measured at the available width.
    // Example: a 24-high header over a closed list gives 24. With no header and a hidden list, the
    // height is 0.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 header = {0, 0}, list = {0, 0};
        if (HFrame h = FrGetChild(frame, kVnUnlockGroupChildHeader))
            FrMeasure(&header, h, {m->availableWidth, 0});
        if (FrIsShown(List()))
            FrMeasure(&list, List(), {m->availableWidth, 0});
        *m->size = {m->availableWidth, header.y + list.y};
    }

    // The selected row's id is the item id; 0 means nothing is selected.
    uint32_t Selected() const {
        int32_t id = 0;
        return CtlFrameListGetSelection(List(), &id) ? uint32_t(id) : 0;
    }

    // The server replaced one offered item by another (or by none): the new
    // one takes the old one's place and, if it had it, the selection.
    void Replace(const ChCliServiceCostEvent* event) {
        // Every group receives this broadcast. Field a is the old item id and field b the new one.
        if (!event || event->kind != kVnUnlockItem)
            return;
        HFrame list = List();
        const int32_t old = int32_t(event->a), replacement = int32_t(event->b);
        // The group acts only if the old item is listed in it.
        if (!old || !CtlFrameListGetItem(list, old))
            return;
        // The neighbour must be found before the old row is removed. The row before the old one is
        // preferred, and the new row goes after it; otherwise the row after is used, and the new
        // row goes before it. Example: rows 5, 7, 9 with 7 replaced by 8 give neighbour 5 and
        // order 5, 8, 9. A lone row has no neighbour, so the new row stays wherever AddItem put
        // it.
        HFrame neighbour = 0;
        int32_t neighbourId = 0;
        uint32_t relation = kCtlFrameListAfter;
        CtlFrameListFindItem(list, kCtlFrameListBefore, old, &neighbour, &neighbourId);
        if (!neighbour) {
            CtlFrameListFindItem(list, kCtlFrameListAfter, old, &neighbour, &neighbourId);
            relation = kCtlFrameListBefore;
        }
        // The selection must be read while the old row still exists.
        const bool wasSelected = Selected() == uint32_t(old);
        FrSend(list, kCtlFrameListRemove, int32_t(old));
        // A replacement of 0 withdraws the item: the row is removed and nothing takes its place.
        if (!replacement)
            return;
        // A replacement that is already listed is logged and not added again; the old row stays
        // removed.
        if (CtlFrameListGetItem(list, replacement)) {
            LogPrintfA(2, "UnlockItemGroupProc(): replacing item %d by %d, which is listed already", old,
                       replacement);
            return;
        }
        const uint32_t item = uint32_t(replacement);
        CtlFrameListAddItem(list, replacement, {0, UnlockItemEntryProc, uintptr_t(&item)});
        if (neighbour)
            CtlFrameListMoveItem(list, replacement, relation, neighbourId);
        // If the old row was selected, the new row is selected and announced as though the user
        // had picked it.
        if (wasSelected) {
            FrSend(list, kCtlFrameListSelect, replacement);
            Announce(item);
        }
    }

    HFrame List() const {
        HFrame list = FrGetChild(frame, kVnUnlockGroupChildList);
        ASSERT(list);
        return list;
    }
};

}  // namespace

// Any item with a nonzero upgrade target gets key 0. Other items are keyed by profession, and an
// out-of-range profession also falls to 0. Example: profession 3 gives key 3, while an upgrade
// item of profession 3 gives key 0.
uint32_t VnUnlockItemGroupKey(uint32_t item) {
    if (ItCliGetUpgradeTarget(item) != 0)
        return 0;
    const uint32_t profession = ItCliGetItemProfession(item);
    return profession < kConstCharProfessionCount ? profession : 0;
}

// Groups are created on first use, one per key. The first item that creates group 0 decides its
// header: an upgrade makes it headerless, and a profession-0 item gives it a header.
void VnUnlockItemAdd(HFrame groups, uint32_t item) {
    ASSERT(groups);
    // Ids come from the server: the grouping needs the item's facts.
    if (!Described(item)) {
        LogPrintfA(2, "VnUnlockItemProc(): offered item %u is not described; left out", item);
        return;
    }
    const uint32_t key = VnUnlockItemGroupKey(item);
    const uint32_t data = ItCliGetUpgradeTarget(item) != 0 ? kVnUnlockGroupNoHeader : key;
    HFrame group = CtlFrameListGetItem(groups, int32_t(key));
    if (!group)
        group = CtlFrameListAddItem(groups, int32_t(key), {0x300, UnlockItemGroupProc, data});
    // The item id goes by address; the group uses that same pointer as the new row's create data.
    FrSend(group, kVnUnlockGroupAdd, &item);
}

// Codes below kFrFirstControlCode go to the CVnUnlockGroup instance. Higher codes are the group's
// own commands and the service-cost broadcast.
uintptr_t UnlockItemGroupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CVnUnlockGroup>(m, w, l);
    auto* group = UiCtlInstanceGetObject<CVnUnlockGroup>(m);
    switch (m->code) {
    case kVnUnlockGroupClearSelection.code:
        FrSend(group->List(), kCtlFrameListClearSelection);
        return 0;
    case kVnUnlockGroupAdd.code: {
        const auto* item = FrWParam(kVnUnlockGroupAdd, w);
        ASSERT(item && *item);
        // A duplicate id in a group is logged and dropped, so each item is listed at most once per
        // group.
        if (CtlFrameListGetItem(group->List(), int32_t(*item))) {
            LogPrintfA(2, "VnUnlockItemProc(): item %u offered twice; listed once", *item);
            return 0;
        }
        CtlFrameListAddItem(group->List(), int32_t(*item), {0, UnlockItemEntryProc, w});
        return 0;
    }
    case kVnUnlockGroupSelected.code:
        ASSERT(l);
        *FrLParam(kVnUnlockGroupSelected, l) = group->Selected();
        return 0;
    case kChCliEventServiceCost.code:
        group->Replace(FrWParam(kChCliEventServiceCost, w));
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t UnlockItemEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The hidden "unlocked" tag is created before VnItemCreate runs. VnItemCreate receives the
    // pointer to the item id passed as create data, and the name text is then recoloured with
    // kNameColour.
    case kFrCodeCreate.code: {
        CVnUnlockItem* row = VnItemMake<CVnUnlockItem>(m);
        FrCreate(m->frame, 0x88000 | kFrStyleHidden, kVnUnlockItemChildTag, CtlTextProc,
                 uintptr_t(TextEncodeString(kTextUnlocked)), L"TxtTag");
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        FrSend(row->Child(kVnItemChildName), kCtlTextMlSetColour, &kNameColour);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnUnlockItem* row = VnItemObject<CVnUnlockItem>(m);
        // right starts zeroed and is passed to VnItemPlace; the tag is then placed in that rect.
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        VnPlace(row->Child(kVnUnlockItemChildTag), right);
        return 0;
    }
    default:
        // Every other message falls through to the shared vendor item row.
        return VnItemProc(m, w, l);
    }
}
