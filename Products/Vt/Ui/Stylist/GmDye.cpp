/*
 * Runs the dye window: four dye slots, a preview figure, Apply and Cancel buttons and a warning
 * line. Item, character and sound lookups go through the GmDyeServices table s, which is the real
 * table unless GmDyeSetServices swaps it. A slot takes a dropped dye and notifies the window,
 * whose SetSlot applies the stack-size rule, recomputes the mix word with GmDyeMixWord and sends
 * it to the preview. Refresh then enables Apply only while GmDyeWarning returns 0. The preview
 * accepts a dropped item GmItemCanDye allows, dresses the figure around it and reports the new
 * target; Commit applies the filled slots to the target and closes the window.
 */
#include "GmDye.h"
#include "InvSlot.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "Cps.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "CtlButton.h"
#include "FrCodes.h"
#include "FrCursor.h"
#include "FrForm.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmDoll.h"
#include "GmDyeMix.h"
#include "GmItemHelpers.h"
#include "Log.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include "ItCli.h"

namespace {

constexpr const char* kSource = "GmDye";
constexpr uint32_t kSlots = 4;
// There are nine equipment slots, numbered 0 to 8; the value 9 means an item has no equipment
// slot.
constexpr uint32_t kEquipSlots = 9, kNoEquipSlot = 9;
constexpr uint32_t kDyeType = 10;
constexpr uint32_t kTakesNoDye = 0x200;
constexpr uint32_t kAccept = 3;
// The item-image flags of a slot; kSlotDropping is set only while a dye hovers over it.
constexpr uint32_t kSlotState = 0x400, kSlotDropping = 0x800;
constexpr uint32_t kApplySound = 91632;
constexpr uint32_t kApplyText = 56283, kCancelText = 24;
constexpr uint32_t kEmptyText = 1, kNameSeparator = 9;
constexpr uint16_t kMaxWidth = 400, kMaxHeight = 600;
// Feature-flag bits that decide whether equipment slots 7 and 8 are dressed on the preview.
constexpr uint32_t kVisibleSlot7 = 0x20, kVisibleSlot8 = 0x80;
// The preview's camera per equipment slot of the target.
constexpr uint32_t kSlotPresets[kEquipSlots] = {7, 8, 9, 10, 11, 12, 13, 9, 11};

// ---- real services ----

uint32_t RealColours(uint32_t item) {
    // A missing, unknown or incomplete item reports no colours; the value packs colour codes four
    // bits each, as SetTip reads them.
    if (!item || !ItCliItemExists(item) || !ItCliItemIsComplete(item))
        return 0;
    uint32_t value = 0;
    ItCliGetItemMod590(item, &value);
    return value;
}
uint32_t RealQuantity(uint32_t item) { return item && ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0; }
uint32_t RealOwner(uint32_t item) { return item ? ItCliGetItemInventory(item) : 0; }
uint32_t RealSetAgent(uint32_t set) { return set ? GmItemsGetAgent(set) : 0; }
void RealUse(uint32_t target, uint32_t count, const uint32_t* dyes) { ItCliApplyItems(target, count, dyes); }
uint32_t RealOwnEquipment() { return ItCliHasPlayerInventory() ? ItCliGetPlayerInventoryId() : 0; }
uint32_t RealPlayerAppearance() {
    CpsPlayerItems items = {};
    CpsGetPlayerItems(nullptr, &items);
    return items.appearance;
}
void RealSound(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

// Positional initialisation, so the order here must follow the member order of GmDyeServices.
constexpr GmDyeServices kReal = {
    RealColours,  ItCliGetItemModel,   RealQuantity, RealOwner,       RealSetAgent,         ChCliGetControlledAgentId,
    RealUse,      RealOwnEquipment, ItCliGetEquippedItem,          ItCliGetTypeEquipSlot, ChCliGetFeatureFlags,
    RealPlayerAppearance, RealSound,
};
// Every service call in the file goes through this pointer, which is never null.
const GmDyeServices* s = &kReal;

// Maps an item to its equipment slot, giving kNoEquipSlot for no item or for a slot out of range.
uint32_t EquipSlotOf(uint32_t item) {
    if (!item)
        return kNoEquipSlot;
    const uint32_t slot = s->typeSlot(s->model(item).typeCode);
    return slot < kEquipSlots ? slot : kNoEquipSlot;
}

// A slot takes an inventory item or another slot's dye; 0 for any other drag.
uint32_t DraggedItemOrDye(const FrDragMsg* drag) {
    // An inventory drag is checked first, then a drag started from another dye slot.
    if (const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag))
        return *item;
    return FrDragData(kGmDyeDrag, drag).value_or(0);
}
// A dye is an item of type 10 whose colour value is not zero.
bool IsDye(uint32_t item) { return item && s->model(item).typeCode == kDyeType && s->colours(item); }

// ---- dye slot ----

class CDyeSlotFrame : public UiClassWindow {
public:
    uint32_t state = kSlotState;
    uint32_t item = 0;

    // Show(false) draws the starting item without notifying the window, which already holds it in
    // dyes.
    void OnCreate(const uintptr_t* create) override {
        item = uint32_t(create[0]);
        FrAddHandler(frame, GmCtlItemImageProc, 0);
        Show(false);
        FrMouseSetFlags(frame, 25, 0);
        FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
    }

    void SetItem(uint32_t next, bool notice) {
        item = next;
        Show(notice);
    }
    // Pushes the item and flags to the item-image handler, rebuilds the tip, and notifies the
    // window only when notice is set.
    void Show(bool notice) {
        const ItemImageItem image = {0, item, 0};
        FrSend(frame, kItemImageSetItem, &image);
        FrSend(frame, kItemImageSetFlags, state);
        SetTip();
        if (notice)
            FrNotify(frame, kGmDyeNotifySlot, item);
    }
    void SetTip() {
        if (!item) {
            FrClearTip(frame);
            return;
        }
        // The tip begins with kEmptyText, then appends colour names.
        Array<uint16_t> words(64);
        TextEncodeIdToBuffer(&words, kEmptyText);
        bool first = true;
        // Codes are read from the low four bits upward until no bits are left: colours 0x31 give
        // code 1 (text 2157), then code 3 (text 2159), joined by the separator.
        for (uint32_t w = s->colours(item); w; w >>= 4) {
            const uint32_t name = GmDyeColourNameId(w & 15);
            if (!name) {
                LogPrintfA(2, "GmDyeSlotProc(): dye %u has colour code %u; left out of its tip", item, w & 15);
                continue;
            }
            if (!first)
                TextAppendIdToBuffer(&words, kNameSeparator);
            TextAppendIdToBuffer(&words, name);
            first = false;
        }
        FrSetTip(frame, 0, UiTipTextProc, words.Data(), words.Count() * sizeof(uint16_t));
        FrSetTipPlacement(frame, 12, 3, {-20, -20});
    }

    // A left press on a filled slot starts a drag carrying the dye under kGmDyeDrag and empties
    // the slot with a notice, so the window drops it too; another slot can take it on drop.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0 || !item)
            return;
        const ItemImageParam image = {10, 0, item, 0};
        FrCursorAttachFrame(0, GmCtlItemImageProc, uintptr_t(&image), {52, 64}, {26, 32});
        FrDragBegin(frame, 0, 0, kGmDyeDrag, item);
        SetItem(0, true);
    }

    // Returns kAccept for a dye and 0 otherwise; on 0 the procedure gives no answer.
    uint32_t DragOver(const FrDragMsg* drag) {
        if (!IsDye(DraggedItemOrDye(drag)))
            return 0;
        state |= kSlotDropping;
        FrSend(frame, kItemImageSetFlags, state);
        return kAccept;
    }
    void LeftAsTarget() {
        state &= ~kSlotDropping;
        FrSend(frame, kItemImageSetFlags, state);
    }
};

// ---- preview ----

class CDyePreviewFrame : public UiClassWindow {
public:
    uint32_t mix = 0;
    uint32_t target = 0;

    // The doll gets the player appearance first, then the own equipment, then the target on top of
    // it.
    void OnCreate(const uintptr_t* create) override {
        target = uint32_t(create[0]);
        FrAddHandler(frame, UiCtlPanelProc, 1);
        FrAddHandler(frame, GmDollProc, 0);
        FrSend(frame, kGmDollSetWord, s->playerAppearance());
        DressOwn();
        ShowTarget();
        FrMouseSetFlags(frame, 9, 0);
        FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
    }

    // Dresses every slot from the own equipment except the target's slot and slots 7 and 8 when
    // their visibility bits are clear; without own equipment nothing changes.
    void DressOwn() {
        const uint32_t set = s->ownEquipment();
        if (!set)
            return;
        const uint32_t v = s->visibility(), ts = EquipSlotOf(target);
        for (uint32_t slot = 0; slot < kEquipSlots; ++slot) {
            if (slot == ts || (slot == 7 && !(v & kVisibleSlot7)) || (slot == 8 && !(v & kVisibleSlot8)))
                continue;
            uint32_t shown = 0;
            const GmDollItem record = {s->equipped(set, slot, &shown), slot, 0};
            FrSend(frame, kGmDollSetItem, &record);
        }
    }

    // Puts the target on the figure with the current mix and moves camera framing and pose to the
    // preset of its slot.
    void ShowTarget() {
        if (!target)
            return;
        const uint32_t ts = EquipSlotOf(target);
        // An item with no equipment slot has no place on the figure: the
        // camera stays where it is.
        if (ts == kNoEquipSlot)
            return;
        const GmDollItem record = {target, ts, mix};
        FrSend(frame, kGmDollSetItem, &record);
        // For example, a target in slot 3 uses preset 10 for both framing and pose.
        const GmDollFraming framing = {1, 1, kSlotPresets[ts]};
        FrSend(frame, kGmDollSetFraming, &framing);
        const GmDollPose pose = {kSlotPresets[ts], 0};
        FrSend(frame, kGmDollSetPose, &pose);
    }

    void SetTarget(uint32_t item) {
        // The old target's slot shows the own equipment again.
        target = item;
        DressOwn();
        ShowTarget();
        FrNotify(frame, kGmDyeNotifyTarget, target);
    }

    void SetMix(uint32_t word) {
        // Storing mix first lets ShowTarget draw the target with the new colours.
        mix = word;
        ShowTarget();
        GmDollColour colour = {{}, 0};
        GmDyeMixColour(mix, colour.bgra);
        FrSend(frame, kGmDollSetColour, &colour);
    }
};

// ---- window ----

class CDyeFrame : public UiClassWindow {
public:
    uint32_t mix = 0;
    uint32_t dyes[kSlots] = {};
    uint32_t target = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    // Without a request the window opens with empty slots and no target; a request's dye goes into
    // the first slot only.
    void OnCreate(const uintptr_t* create) override {
        if (const auto* request = reinterpret_cast<const DyeRequest*>(create[0])) {
            dyes[0] = request->dye;
            target = request->target;
        }
        FrCreate(frame, 0x20000, kGmDyeChildApply, UiCtlButtonProc, uintptr_t(TextEncodeString(kApplyText)), L"Apply");
        FrCreate(frame, 0x20000, kGmDyeChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kCancelText)),
                 L"Cancel");
        static const wchar_t* const kSlotNames[kSlots] = {L"Dye1", L"Dye2", L"Dye3", L"Dye4"};
        for (uint32_t i = 0; i < kSlots; ++i)
            FrCreate(frame, 0, kGmDyeChildSlot1 + int32_t(i), GmDyeSlotProc, i ? 0 : dyes[0], kSlotNames[i]);
        FrCreate(frame, 0x1040, kGmDyeChildPreview, GmDyePreviewProc, target, L"Preview");
        HFrame warning = FrCreate(frame, 0, kGmDyeChildWarning, CtlTextProc, 0, L"MixWarning");
        // Colours here are written with alpha in the top byte.
        const uint32_t colour = 0xFFFC423Bu;  // red 252, green 66, blue 59
        FrSend(warning, kCtlTextSetColour, &colour);
        FrSetLayoutName(frame, L"GmView-Dye");
        FrSetMaxSize(frame, kMaxWidth, kMaxHeight);
        // Mix must run before Refresh, because Warning reads mix.
        Mix();
        Refresh();
    }

    // Pairs each slot's dye with its colour value, with 0 for an empty slot.
    GmDyeSlots Slots() const {
        GmDyeSlots slots = {};
        for (uint32_t i = 0; i < kSlots; ++i) {
            slots.dye[i] = dyes[i];
            slots.colors[i] = dyes[i] ? s->colours(dyes[i]) : 0;
        }
        return slots;
    }

    void Mix() {
        mix = GmDyeMixWord(Slots());
        FrSend(Child(kGmDyeChildPreview), kGmDyePreviewSetMix, mix);
    }

    // A non-zero result is the text to show and also blocks Apply; with no target the model is
    // default-constructed.
    uint32_t Warning() const {
        const ItemClient::CItemModel model = target ? s->model(target) : ItemClient::CItemModel{};
        return GmDyeWarning(Slots(), mix, target, model.flags, model.dyeWord);
    }

    void Refresh() {
        const uint32_t warning = Warning();
        CtlTextSetText(Child(kGmDyeChildWarning), TextEncodeString(warning ? warning : kEmptyText));
        FrEnable(Child(kGmDyeChildApply), warning ? 0 : 1);
    }

    // Dropping the same dye back into its own slot changes nothing.
    void SetSlot(uint32_t slot, uint32_t dye) {
        ASSERT_AS(slot < kSlots, kSource);
        if (dyes[slot] == dye)
            return;
        if (dye) {
            // One stack fills at most as many slots as it has items.
            const uint32_t quantity = s->quantity(dye);
            // Quantity 2 with the stack in slots 0 and 1, put into slot 2: slot 0 keeps it, slot 1
            // is emptied, and slot 2 takes it; quantity 0 empties every other copy.
            uint32_t count = 1;
            for (uint32_t i = 0; i < kSlots; ++i) {
                if (dyes[i] != dye)
                    continue;
                if (count >= quantity) {
                    dyes[i] = 0;
                    // The emptied slot is told through kGmDyeSlotEmpty, which sends no notice
                    // back, so SetSlot is not re-entered.
                    FrSend(Child(kGmDyeChildSlot1 + int32_t(i)), kGmDyeSlotEmpty);
                }
                ++count;
            }
        }
        dyes[slot] = dye;
        Mix();
        Refresh();
    }

    // Packs the filled slots into list in slot order, skipping empty ones, so n counts only real
    // dyes.
    void Commit() {
        ASSERT_AS(target, kSource);
        uint32_t list[kSlots] = {};
        uint32_t n = 0;
        for (uint32_t d : dyes)
            if (d)
                list[n++] = d;
        s->useItemOn(target, n, list);
        s->playSound(kApplySound);
        FrDestroy(frame);
    }

    // Each case checks the notification code as well, since children send other codes.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kGmDyeChildApply:
            if (n->code == kCtlBtnNotifyClicked.code)
                Commit();
            break;
        case kGmDyeChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            break;
        case kGmDyeChildPreview:
            if (n->code == kGmDyeNotifyTarget.code) {
                // Only the preview reports a target change; the mix is left as is, and only the
                // warning and Apply are refreshed.
                target = FrWParam(kGmDyeNotifyTarget, n);
                Refresh();
            }
            break;
        default:
            // A slot's child id minus kGmDyeChildSlot1 gives its index, 0 to 3.
            if (n->childId >= kGmDyeChildSlot1 && n->childId < kGmDyeChildSlot1 + int32_t(kSlots) &&
                n->code == kGmDyeNotifySlot.code)
                SetSlot(uint32_t(n->childId - kGmDyeChildSlot1), FrWParam(kGmDyeNotifySlot, n));
            break;
        }
    }
};

}  // namespace

// Codes 0 to 10 map to consecutive text ids from 2156, and 11 to 13 come from kLate; any other
// code gives 0. For example code 4 gives 2160 and code 12 gives 53649.
uint32_t GmDyeColourNameId(uint32_t code) {
    static constexpr uint32_t kLate[3] = {53231, 53649, 92318};
    if (code <= 10)
        return 2156 + code;
    return code <= 13 ? kLate[code - 11] : 0;
}

// Returns 1 only for an item that is neither flagged as taking no dye nor a dye itself, has an
// owner, and whose owner's set belongs to the controlled agent, which must be non-zero.
uint32_t GmItemCanDye(uint32_t item) {
    if (!item)
        return 0;
    const ItemClient::CItemModel model = s->model(item);
    if ((model.flags & kTakesNoDye) || model.typeCode == kDyeType)
        return 0;
    const uint32_t owner = s->owner(item);
    if (!owner)
        return 0;
    const uint32_t controlled = s->controlledAgent();
    return controlled && s->setAgent(owner) == controlled ? 1 : 0;
}

// Until the instance object exists, every message goes to UiCtlInstance; handled codes still reach
// FrDefProc afterwards.
uintptr_t GmDyeSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->userData && *m->userData) {
        CDyeSlotFrame* slot = UiCtlInstanceGetObject<CDyeSlotFrame>(m);
        switch (m->code) {
        case kGmDyeSlotEmpty.code:
            slot->SetItem(0, false);
            // No notice here, because the window itself asked for the slot to be emptied.
            return FrDefProc(m, w, l);
        case kItCliEventItemRemoved.code:
            if (const ItCliPlaceEvent* removed = FrWParam(kItCliEventItemRemoved, w);
                removed && slot->item && removed->item == slot->item)
                slot->SetItem(0, true);
            return FrDefProc(m, w, l);
        case kFrCodeDragEnd.code:
            // Removes the cursor image attached in OnMouseDown when the drag ends.
            FrCursorDetachFrame();
            return FrDefProc(m, w, l);
        case kFrCodeDragOver.code:
            if (w) {
                auto* drag = FrWParam(kFrCodeDragOver, w);
                if (const uint32_t result = slot->DragOver(drag))
                    FrDragAnswer(drag, result);
            }
            return FrDefProc(m, w, l);
        case kFrCodeDropTarget.code:
            // A zero wparam is treated as the drag leaving the slot, which clears the dropping
            // flag.
            if (!w)
                slot->LeftAsTarget();
            return FrDefProc(m, w, l);
        case kFrCodeDrop.code:
            // The dropped item reaches the window through the slot notice, where SetSlot handles
            // it.
            if (w)
                slot->SetItem(DraggedItemOrDye(FrWParam(kFrCodeDrop, w)), true);
            return FrDefProc(m, w, l);
        default:
            break;
        }
    }
    return UiCtlInstance<CDyeSlotFrame>(m, w, l);
}

uintptr_t GmDyePreviewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->userData && *m->userData) {
        CDyePreviewFrame* preview = UiCtlInstanceGetObject<CDyePreviewFrame>(m);
        switch (m->code) {
        case kGmDyePreviewSetMix.code:
            preview->SetMix(FrWParam(kGmDyePreviewSetMix, w));
            return FrDefProc(m, w, l);
        case kFrCodeDragOver.code:
            if (w) {
                auto* drag = FrWParam(kFrCodeDragOver, w);
                const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag);
                // Only items GmItemCanDye allows are accepted as targets.
                if (item && GmItemCanDye(*item))
                    FrDragAnswer(drag, kAccept);
            }
            return FrDefProc(m, w, l);
        case kFrCodeDrop.code:
            if (w)
                preview->SetTarget(FrDragData(kInvDragItem, FrWParam(kFrCodeDrop, w)).value_or(0));
            return FrDefProc(m, w, l);
        case kItCliEventItemRemoved.code:
            if (const ItCliPlaceEvent* removed = FrWParam(kItCliEventItemRemoved, w);
                removed && preview->target && removed->item == preview->target)
                preview->SetTarget(0);
            return FrDefProc(m, w, l);
        default:
            break;
        }
    }
    return UiCtlInstance<CDyePreviewFrame>(m, w, l);
}

uintptr_t GmDyeProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return UiCtlInstance<CDyeFrame>(m, w, l); }

const GmDyeServices* GmDyeGetServices() { return s; }
// A null pointer restores the real services.
void GmDyeSetServices(const GmDyeServices* services) { s = services ? services : &kReal; }
