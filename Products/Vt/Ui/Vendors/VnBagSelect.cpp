/*
 * Shows a row of toggle switches: one for the equipped items and one for each of the five carried
 * bags. Each toggle is reported to the parent as an on or off notice carrying the bag. The page
 * creates each switch as a child whose id is its bag, tells the switch its bag, and sets its tip,
 * enabled state and check from the bag's presence and a stored preference flag. When the user
 * flips a switch, that preference is written; bag added and removed broadcasts about the player's
 * own carried bags turn switches on and off without touching it. Each switch draws itself through
 * VnBagButtonProc from one image list that is loaded on first use and released with the last
 * frame.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "CtlButton.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrTip.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"

#include <optional>

// The bag switches: one toggle button per bag, drawn from one image list
// that all switches share.

namespace {

// Creation and docking order of the switches, left to right; each value is also the switch's child
// id.
const uint32_t kOrder[] = {kVnBagEquipped, 0, 1, 2, 3, 4};
constexpr uint32_t kCarriedBags = 5;
constexpr uint32_t kTextEquipped = 1042;
constexpr uint32_t kImageFile = 116978, kHighlightFile = 134700;
constexpr float kSize = 32;
constexpr uint32_t kDockFlags = 0x94;  // top, left, cutting the width
// Marks a switch that has not yet been told its bag.
constexpr uint32_t kNoBag = ~0u;

// Shared by every switch: loaded on kFrCodeFirstUse, then closed and zeroed on kFrCodeLastFrame so
// a later first use loads it again.
HFrameImageList s_images = 0;

bool OwnInventory(uint32_t inventory) {
    return ItCliHasPlayerInventory() && inventory == ItCliGetPlayerInventoryId();
}

// The bag an event names when it is one of the player's carried bags.
std::optional<uint32_t> OwnCarriedBag(const ItCliBagEvent* event) {
    // Only positions 0 to 4 of the player's own inventory count; a null event, another inventory
    // or a higher position gives no bag.
    if (!event || !OwnInventory(event->inventory) || event->position >= kCarriedBags)
        return std::nullopt;
    return event->position;
}

// The name of the bag's own item, or null when the slot holds no bag item.
const uint16_t* BagName(uint32_t bag) {
    // No player inventory is treated as an empty slot, and an item not yet complete gives no name,
    // so SetUp leaves that switch without a tip.
    const uint32_t item = ItCliHasPlayerInventory() ? ItCliGetBagItem(bag) : 0;
    return item && ItCliItemIsComplete(item) ? ItCliGetItemName(item, 2, 0) : nullptr;
}

bool BagPresent(uint32_t bag) { return ItCliHasPlayerInventory() && ItCliGetBagId(int32_t(bag)) != 0; }

class CVnBagSelect : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        for (uint32_t bag : kOrder) {
            // The child id is the bag, which is how OnChildNotify, the layout and the bag events
            // find a switch again.
            HFrame button = FrCreate(frame, kCtlBtnCheckBox, int32_t(bag), VnBagButtonProc, 0, nullptr);
            FrSend(button, kVnBagButtonSetBag, bag);
            SetUp(button, bag);
        }
        FrRegisterBroadcast(frame, kItCliEventBagAdded.code);
        FrRegisterBroadcast(frame, kItCliEventBagRemoved.code);
    }

    void SetUp(HFrame button, uint32_t bag) {
        // The text is counted in UTF-16 units up to its terminator; for a five-character name the
        // tip copies (5 + 1) * 2 = 12 bytes.
        const uint16_t* tip = bag == kVnBagEquipped ? TextEncodeString(kTextEquipped) : BagName(bag);
        if (tip) {
            uint32_t length = 0;
            while (tip[length])
                ++length;
            FrSetTip(button, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
            FrSetTipPlacement(button, 10, 3, {0, 0});
        }
        if (bag == kVnBagEquipped) {
            // The equipped switch is never disabled here, and its check comes from the page's own
            // style rather than a preference.
            FrSend(button, kCtlBtnSetChecked, FrTestStyle(frame, kVnBagSelectEquippedOn) ? 1 : 0);
            return;
        }
        const bool present = BagPresent(bag);
        FrEnable(button, present);
        // A missing bag is shown disabled and unchecked even when its preference is set, so the
        // preference is still there when the bag comes back.
        FrSend(button, kCtlBtnSetChecked, present && VnGetServices()->flagPref(VnBagPrefFlag(bag)) ? 1 : 0);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Switches are created with their bag as child id, so the notifying child's id is the bag.
        const uint32_t bag = uint32_t(n->childId);
        if (n->code != kCtlBtnNotifyChecked.code && n->code != kCtlBtnNotifyUnchecked.code)
            return;
        const uint32_t on = n->code == kCtlBtnNotifyChecked.code;
        // The equipped switch is the page's choice, never kept.
        if (bag != kVnBagEquipped)
            VnGetServices()->setFlagPref(VnBagPrefFlag(bag), on);
        FrNotify(frame, on ? kVnBagSelectNotifyOn : kVnBagSelectNotifyOff, bag);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        for (uint32_t bag : kOrder) {
            // Each switch takes a fixed 32 by 32 cell cut from what is left of the client area.
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, kSize, kSize, 0, 0, 0, 0};
            FrDock(FrGetChild(frame, int32_t(bag)), kDockFlags, &rest, &size);
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        // Uses the same dock flags and sizes as OnSizeChanged, so the measured size matches the
        // laid-out one.
        Vec2 total{};
        for (uint32_t bag : kOrder) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, kSize, kSize, 0, 0, 0, 0};
            FrDockMeasure(FrGetChild(frame, int32_t(bag)), kDockFlags, &rest, &total, &size);
        }
        *m->size = total;
    }

    // A bag appeared: its switch comes on, quietly, and the pane shows it.
    void OnBagAdded(uint32_t bag) {
        HFrame button = FrGetChild(frame, int32_t(bag));
        FrEnable(button, 1);
        FrSend(button, kCtlBtnSetChecked, 1);
        FrNotify(frame, kVnBagSelectNotifyOn, bag);
    }
    // A bag went away: its switch goes off; its preference stays as it was.
    void OnBagRemoved(uint32_t bag) {
        HFrame button = FrGetChild(frame, int32_t(bag));
        FrEnable(button, 0);
        // Reading the check first keeps an already unchecked switch from sending a second off
        // notice.
        uint32_t checked = 0;
        FrSend(button, kCtlBtnGetChecked, {}, &checked);
        if (!checked)
            return;
        FrSend(button, kCtlBtnSetChecked, 0);
        FrNotify(frame, kVnBagSelectNotifyOff, bag);
    }
};

void Draw(const FrMessage* m, uint32_t bag, const FrBoxRequest* r) {
    uint32_t pressed = 0, checked = 0;
    FrSend(m->frame, kCtlBtnGetPressed, {}, &pressed);
    FrSend(m->frame, kCtlBtnGetChecked, {}, &checked);
    // Pressed and checked are read from the button itself, so the image follows its state at each
    // draw.
    const int32_t cell = VnBagButtonImage(bag, FrIsEnabled(m->frame) != 0, pressed != 0, checked != 0);
    // Nothing is drawn for a bag without an image row, or before the shared list is loaded.
    if (cell < 0 || !s_images)
        return;
    FrAddImageListImage(m->frame, r->rect, s_images, uint32_t(cell), r->layer, r->model);
    // The hover highlight is a separate 32 by 32 texture added over the bag's image.
    if (FrIsMouseOver(m->frame)) {
        wchar_t name[16] = {};
        FileIdToName(kHighlightFile, name);
        FrAddTexture(m->frame, r->rect, name, {32, 32}, {0, 0}, {32, 32}, 14, 0x100000, r->layer, nullptr);
    }
}

}  // namespace

uint32_t VnBagPrefFlag(uint32_t bag) {
    // Carried bags 0 to 4 map to fixed preference flags; any other bag gets kVnBagNoPref.
    static const uint32_t kFlags[kCarriedBags] = {61, 62, 63, 64, 79};
    return bag < kCarriedBags ? kFlags[bag] : kVnBagNoPref;
}

int32_t VnBagButtonImage(uint32_t bag, bool enabled, bool pressed, bool checked) {
    // Bags 0 and 4 share image row 0, bags 1 to 3 use rows 1 to 3, and kVnBagEquipped uses row 4;
    // anything else has no image.
    int32_t row = -1;
    if (bag == 0 || bag == 4)
        row = 0;
    else if (bag < 4)
        row = int32_t(bag);
    else if (bag == kVnBagEquipped)
        row = 4;
    if (row < 0)
        return -1;
    // Columns are 0 idle, 1 disabled or pressed while unchecked, 2 checked, and 3 pressed while
    // checked. Bag 2, enabled, checked and not pressed, gives 2 * 4 + 2 = 10.
    const int32_t column = !enabled ? 1 : pressed ? (checked ? 3 : 1) : (checked ? 2 : 0);
    return row * 4 + column;
}

uintptr_t VnBagSelectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kVnBagSelectGetChecked.code: {
        // The wparam names a bag, which is the switch's child id; the switch's check is copied
        // into the caller's uint32_t.
        HFrame button = FrGetChild(m->frame, int32_t(FrWParam(kVnBagSelectGetChecked, w)));
        uint32_t* out = FrLParam(kVnBagSelectGetChecked, l);
        ASSERT(button && out);
        FrSend(button, kCtlBtnGetChecked, {}, out);
        return 0;
    }
    case kItCliEventBagAdded.code:
        // Bag events from other inventories or from non-carried positions are dropped here.
        if (const auto bag = OwnCarriedBag(FrWParam(kItCliEventBagAdded, w)))
            UiCtlInstanceGetObject<CVnBagSelect>(m)->OnBagAdded(*bag);
        return 0;
    case kItCliEventBagRemoved.code:
        if (const auto bag = OwnCarriedBag(FrWParam(kItCliEventBagRemoved, w)))
            UiCtlInstanceGetObject<CVnBagSelect>(m)->OnBagRemoved(*bag);
        return 0;
    default:
        break;
    }
    // Codes at or above kFrFirstControlCode go to the default procedure; the rest reach the
    // CVnBagSelect instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnBagSelect>(m, w, l);
}

// The library's toggle button below; this procedure answers its box
// requests with the bag's image. The bag lives in the entry's own word.
uintptr_t VnBagButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlBtnProc;
        *r->style |= kCtlBtnCheckBox;
        return 0;
    }
    case kFrCodeFirstUse.code:
        if (!s_images) {
            wchar_t name[16] = {};
            FileIdToName(kImageFile, name);
            s_images = FrImageListCreateFromTexture(19, 0, 0, {32, 32}, {256, 128}, name, 20);
        }
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_images);
        s_images = 0;
        return 0;
    case kFrCodeCreate.code:
        *m->userData = kNoBag;
        break;
    case kFrCodeBoxRequest.code: {
        const auto* r = FrWParam(kFrCodeBoxRequest, w);
        // Only box requests of kind 1 are painted with the bag image; other kinds get default
        // handling.
        if (r && r->kind == 1) {
            Draw(m, uint32_t(*m->userData), r);
            return 0;
        }
        break;
    }
    case kCtlBtnBoxMetrics.code: {
        auto* box = FrLParam(kCtlBtnBoxMetrics, l);
        ASSERT(box);
        *box = {kSize, kSize, 0};
        return 0;
    }
    case kVnBagButtonSetBag.code:
        *m->userData = w;
        return 0;
    case kFrCodeInsets.code: {
        // The image fills the switch.
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = insets[1] = insets[2] = insets[3] = 0;
        return 0;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {kSize, kSize};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
