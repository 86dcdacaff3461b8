/*
 * Builds the material page. CMaterials reads the bag's contents into items and creates a place
 * child (InvElementSlotProc) for each material that has a position, at child id position + 1; it
 * then lays those children out three to a row from the bottom up. A drag over the page lights the
 * place of the dragged item's material, and the drag is accepted only if that material has a
 * place. A drop, or a kInvElementDeposit, broadcasts a move into that place's slot. Item-client
 * broadcasts reload or patch items and re-send the affected places' items.
 */
#include "FrCodes.h"
#include "InvAccount.h"
#include "Array.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "InvBag.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"

// The material page: a bag whose slot i is the fixed place of material i,
// three places to a row in the order the material table gives.

namespace {

constexpr uint32_t kNoPlace = 0x2;  // group bit of a material without a place
constexpr uint32_t kBackgroundFile = 134698;
constexpr uint32_t kTakes = 3;

class CMaterials : public UiClassWindow {
public:
    // Overwritten in OnCreate by the first creation argument.
    uint32_t bag = kInvMaterialBag;
    // Item id per slot; a slot's index is also its material number.
    Array<uint32_t> items{64};
    // Count of places created; OnMeasure sizes the rows from it.
    uint32_t shown = 0;
    uint32_t highlighted = kInvNoMaterial;

    // A material with no place gives 0, and every caller tests for that.
    HFrame Place(uint32_t material) const {
        const int32_t p = InvElementPosition(material);
        return p < 0 ? 0 : FrGetChild(frame, p + 1);
    }
    void Refresh(uint32_t i) {
        if (HFrame place = Place(i))
            FrSend(place, kInvElementSetItem, i < items.Count() ? items[i] : 0);
    }
    // Keeps at most one place lit: it unlights the old place, lights the new one, and clears the
    // page's drawn content. Asking for the current value does nothing.
    void Highlight(uint32_t material) {
        if (material == highlighted)
            return;
        if (HFrame old = Place(highlighted))
            FrSend(old, kInvElementHighlight, 0);
        highlighted = material;
        if (HFrame place = Place(material))
            FrSend(place, kInvElementHighlight, 1);
        FrClearContent(frame);
    }
    // The target slot is the material number itself, since slot i holds material i. A material
    // without a place deposits nothing. The split flag needs a stack of at least 2.
    void Deposit(uint32_t item, uint32_t split) {
        const uint32_t material = InvItemMaterial(item);
        if (InvElementPosition(material) < 0)
            return;
        Highlight(kInvNoMaterial);
        const InvMoveRequest record = {item, bag, material, split && ItCliGetItemQuantity(item) >= 2 ? 1u : 0u};
        FrBroadcast(kInvEvtMoveItem, &record);
    }

    // Place children are created only for the slot indices present in this first read; later
    // events refresh existing places and add none.
    void OnCreate(const uintptr_t* create) override {
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        bag = uint32_t(create[0]);
        if (InvHasInventory())
            ItCliGetBagContents(bag, &items);
        for (uint32_t i = 0; i < items.Count(); ++i) {
            const int32_t p = InvElementPosition(i);
            if (p < 0)
                continue;
            FrCreate(frame, 0, p + 1, InvElementSlotProc, i, nullptr);
            Refresh(i);
            ++shown;
        }
        // The titled panel handler is added unless the kInvBagNoPanel style is set.
        if (!FrTestStyle(frame, kInvBagNoPanel))
            FrAddHandler(frame, UiTitledPanelProc, 0);
        for (uint32_t code : std::initializer_list<uint32_t>{kItCliEventBagCompacted.code, kItCliEventItemPlaced.code,
                                                             kItCliEventItemRemoved.code, kItCliEventItemChanged.code})
            FrRegisterBroadcast(frame, code);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (paint->layers & 0x20) {
            wchar_t name[4];
            FileIdToName(kBackgroundFile, name);
            FrAddNineGridDefault(frame, paint->own, name, {32, 32}, 7, 0, 5, nullptr);
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code == kInvElementNotifyDragEnded.code)
            FrNotify(frame, kInvElementBagNotifyDragEnded);
    }
    // Columns are 70 apart starting at x 4, and rows are 20 apart counted up from 20 above the
    // bottom. For example, position 4 is column 1, row 1, giving x 74 and y = height − 40.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (uint32_t i = 0; i < items.Count(); ++i) {
            const int32_t p = InvElementPosition(i);
            if (p < 0)
                continue;
            const float x = 4 + 70.0f * float(p % 3);
            const float y = r->clientHeight - 20 - 20.0f * float(p / 3);
            if (HFrame place = FrGetChild(frame, p + 1))
                FrSetRect(place, {x, y}, {60, 16});
        }
    }
    // The page is 208 wide and 4 plus 20 per row of three, rounded up, high. For example, shown 7
    // gives (7 + 2) / 3 = 3 rows, for a height of 64.
    void OnMeasure(const FrMeasureRecord* r) override { *r->size = {208, 4 + 20.0f * float((shown + 2) / 3)}; }
    uint32_t DragOver(const FrDragMsg* drag) {
        const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag);
        // A drag that carries no item lights nothing and is refused.
        const uint32_t material = item ? InvItemMaterial(*item) : kInvNoMaterial;
        Highlight(material);
        return InvElementPosition(material) >= 0 ? kTakes : 0;
    }
    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kItCliEventBagCompacted.code: {
            const ItCliBagEvent* e = FrWParam(kItCliEventBagCompacted, w);
            // A compacted bag is re-read whole, and every place is refreshed.
            if (e && e->position == bag) {
                ItCliGetBagContents(bag, &items);
                for (uint32_t i = 0; i < items.Count(); ++i)
                    Refresh(i);
            }
            break;
        }
        case kItCliEventItemPlaced.code:
        case kItCliEventItemRemoved.code: {
            // Both carry {inventory, item, bag, slot}.
            const ItCliPlaceEvent* e = FrWParam(kItCliEventItemPlaced, w);
            // A slot index beyond the cached contents is ignored; a placed item is stored and a
            // removed one cleared.
            if (e && e->position == bag && e->slot < items.Count()) {
                items[e->slot] = code == kItCliEventItemPlaced.code ? e->item : 0;
                Refresh(e->slot);
            }
            break;
        }
        case kItCliEventItemChanged.code: {
            const uint32_t* changed = FrWParam(kItCliEventItemChanged, w);
            // The bag is re-read first, and then only the places that hold the changed item are
            // redrawn.
            ItCliGetBagContents(bag, &items);
            for (uint32_t i = 0; i < items.Count(); ++i)
                if (changed && items[i] == *changed)
                    Refresh(i);
            break;
        }
        default:
            break;
        }
    }
};

}  // namespace

// Gives -1 for a material beyond the item-type table or one whose group has the kNoPlace bit;
// otherwise gives the row's order field, which is its place on the page.
int32_t InvElementPosition(uint32_t material) {
    if (material >= ConstItemTypeTable().Count())
        return -1;
    const ConstItem::CItemType* row = ConstItemType(material);
    return (row->group & kNoPlace) ? -1 : int32_t(row->order);
}

uintptr_t InvElementBagProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragOver.code: {
        const auto* drag = FrWParam(kFrCodeDragOver, w);
        FrDragAnswer(drag, UiCtlInstanceGetObject<CMaterials>(m)->DragOver(drag));
        return UiCtlInstance<CMaterials>(m, w, l);
    }
    case kFrCodeDropTarget.code:
        // A zero w ends the page's time as drop target, so the highlight is cleared.
        if (!w)
            UiCtlInstanceGetObject<CMaterials>(m)->Highlight(kInvNoMaterial);
        return UiCtlInstance<CMaterials>(m, w, l);
    case kFrCodeDrop.code: {
        const auto* drag = FrWParam(kFrCodeDrop, w);
        const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag);
        ASSERT(item);
        CMaterials* page = UiCtlInstanceGetObject<CMaterials>(m);
        // Modifier bit 4 of the drag asks for a split.
        page->Deposit(*item, (drag->modifiers & 4) ? 1 : 0);
        page->Highlight(kInvNoMaterial);
        return UiCtlInstance<CMaterials>(m, w, l);
    }
    case kInvElementDeposit.code: {
        const InvSlotDrop* drop = FrWParam(kInvElementDeposit, w);
        ASSERT(drop);
        UiCtlInstanceGetObject<CMaterials>(m)->Deposit(drop->item, drop->split);
        return 0;
    }
    case kInvElementGetHighlight.code:
        ASSERT(l);
        *FrLParam(kInvElementGetHighlight, l) = UiCtlInstanceGetObject<CMaterials>(m)->highlighted;
        return 0;
    case kItCliEventBagCompacted.code:
    case kItCliEventItemPlaced.code:
    case kItCliEventItemRemoved.code:
    case kItCliEventItemChanged.code:
        UiCtlInstanceGetObject<CMaterials>(m)->OnEvent(m->code, w);
        return 0;
    default:
        break;
    }
    // Unhandled codes at or above kFrFirstControlCode answer 0 instead of going to the instance
    // handler.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMaterials>(m, w, l);
}
