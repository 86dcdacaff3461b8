/*
 * Implements an inventory slot control: a CSlot object per frame shows one item through an
 * item-image handler stacked on the same frame, starts drags of that item, and judges and receives
 * drags from elsewhere. InvSlotProc routes frame messages to the object. InvSlotStateWord and
 * InvSlotDragResult work only on an InvSlotState snapshot, so they can be called without a frame.
 * Drops become notices to the parent (click, equip, drop, book page) or broadcasts and item-client
 * requests (kits, dyes, components, upgrades). A background image list is shared by all slots: the
 * first one created makes it and the last one destroyed closes it.
 */
#include "InvSlot.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "Cps.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmTipItem.h"
#include "InvLocal.h"
#include "ItCli.h"
#include "UiCtlInstance.h"
#include "UiIcon.h"

namespace {

// InvBagItemInfo reports 21 as the position when an item is missing or has no container info, so
// any other position means the slot holds a bag.
constexpr uint32_t kNoBag = 21;
constexpr uint32_t kEquipmentBag = 4;
constexpr uint32_t kNoEquipSlot = 9;
constexpr uint32_t kTypeBag = 3;

// Results of a drag over a slot.
enum : uint32_t {
    // kRefused is nonzero, so DragOver still lights the drop highlight for it, while Drop does
    // nothing on it. kTakesBookPage and kTakesItem share a value, so Drop tells them apart by the
    // drag type.
    kRefused = 8,
    kTakesBookPage = 3,
    kTakesItem = 3,
    kTakesKit = 2,
    kTakesEquipment = 6,
    kTakesDye = 7,
    kTakesComponent = 13,
    kTakesUpgrade = 11,
    kTakesUpgradePlain = 12,
};

constexpr uint32_t kBackgroundPlain = 157728, kBackgroundAlt = 157726;
constexpr uint32_t kOwnCursor = 134684;
constexpr uint32_t kCursorRefusedMark = 89820;
constexpr uint32_t kCursorItemRefused = 8957, kCursorItem = 9075, kCursorTargeting = 9085;
constexpr uint32_t kCursorUpgrade = 111825, kCursorUpgradeOk = 265534;
constexpr uint32_t kSoundDye = 91632, kSoundComponent = 91622;
// A drag resting over the slot for this long fires the hover timer, which sends
// kInvSlotNotifyHover.
constexpr float kHoverSeconds = 0.5f;
constexpr uint32_t kHoverTimer = 0;
constexpr uint32_t kBackgroundLayer = 1;

// Shared by every slot: made by the first, released by the last.
HFrameImageList s_backgrounds = 0;
// Number of live CSlot objects. OnCreate counts it up and OnDestroy counts it down, and that
// controls the life of s_backgrounds.
uint32_t s_liveSlots = 0;

// Wraps the four-character buffer FileIdToName fills, so a name can be returned by value and its
// text passed inline for the length of one full expression.
struct Name {
    wchar_t text[4];
};
Name NameOf(uint32_t fileId) {
    Name n;
    FileIdToName(fileId, n.text);
    return n;
}

// The item of a drag the slot takes; 0 for a book page or a drag it does
// not know.
uint32_t ItemOf(const FrDragMsg* drag) {
    // The first kind whose data the drag carries wins. kInvDragBookPage is not in the list, so a
    // book page yields 0.
    for (FrDragWord<uint32_t> kind :
         {kInvDragItem, kInvDragBag, kInvDragKit, kInvDragDye, kInvDragComponent, kInvDragUpgrade, kInvDragType21})
        if (const std::optional<uint32_t> item = FrDragData(kind, drag))
            return *item;
    return 0;
}

}  // namespace

// Reads only item and bag drags, trying the item kind first. Any other drag gives 0.
uint32_t InvDraggedItem(const FrDragMsg* drag) {
    if (const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag))
        return *item;
    return FrDragData(kInvDragBag, drag).value_or(0);
}

// Falls back to the plain file when the query is absent, when it fails, or when appearance 6 is
// not set on the player's items.
uint32_t InvSlotBackgroundFile() {
    const ChCliStoreQueries& q = ChCliGetStoreQueries();
    CpsPlayerItems items{};
    if (q.playerItems && q.playerItems(&items) && ChCliAppearanceGet(6, items.appearance))
        return kBackgroundAlt;
    return kBackgroundPlain;
}

namespace {

// Needs a nonzero equip mask, an unlocked slot and an equippable item whose slot mask overlaps the
// slot's. For example, mask 0x4 against an item mask of 0x6 overlaps in 0x4, so the slot is an
// equip slot for that item.
bool IsEquipSlotFor(const InvSlotState& s, uint32_t item) {
    if (!s.equipMask || (s.options & kInvSlotLocked) || !InvItemIsEquippable(item))
        return false;
    return (ItCliGetItemSlotMask(item) & s.equipMask) != 0;
}

// Bag 4 holds equipment only: its bag item refuses what cannot be worn.
bool RefusedByEquipmentBag(const InvSlotState& s, uint32_t item) {
    return s.item && InvBagItemInfo(s.item, nullptr) == kEquipmentBag && !InvItemIsEquippable(item);
}

// Returns 0 (no answer), kTakesUpgrade or kTakesUpgradePlain. For example, flags 0 with a plain
// result pass the check at 216 and return kTakesUpgradePlain. Flags 0x10000 with u of 5 and a
// plain result hit the flag test at 218 and return kTakesUpgrade.
uint32_t UpgradeResult(uint32_t target, uint32_t component) {
    const uint32_t type = InvItemType(target);
    const uint32_t f = InvItemClassFlags(target);
    if (f & 0x10000000u)
        return 0;
    if (type == 3 || type == 9 || type == 18 || type == 29 || type == 31)
        return 0;
    if (!ItCliItemIsComplete(target) || !ItCliItemIsComplete(component))
        return 0;
    if (ItCliGetUpgradeTarget(target) != 46)
        return 0;
    const uint32_t u = ItCliGetItemMod606(component);
    const bool plain = ItCliGetItemValue(target) != 1498 && u != 6 && !(f & 0x100) && !(f & 0x1000);
    // A non-plain pairing is dropped when the target has flag 0x800000 or lacks all of 0x4110000.
    // A plain pairing always passes this check.
    if (((f & 0x800000) && !plain) || (!(f & 0x4110000) && !plain))
        return 0;
    if (u != 3 && (!plain || (f & (0x4110000 | 0x420000))))
        return kTakesUpgrade;
    return kTakesUpgradePlain;
}

// The dye window takes only items of the controlled character that can
// change colour.
bool CanDye(uint32_t item) {
    // The item must exist, be neither flagged 0x200 nor of type 10, and sit in the player's own
    // inventory.
    if (!item || !ItCliItemExists(item))
        return false;
    if ((InvItemClassFlags(item) & 0x200) || InvItemType(item) == 10)
        return false;
    return InvHasInventory() && ItCliGetItemInventory(item) == ItCliGetPlayerInventoryId();
}

// Per-frame slot state. The fields feed State(), which the free functions read, plus the drag
// bookkeeping below.
class CSlot : public UiClassWindow {
public:
    uint32_t background = kInvSlotNoBackground;
    // Where the last left press landed, used as the origin of the drag threshold.
    Vec2 press = {0, 0};
    // A duplicate handle owned by this slot, taken in StartTargeting and closed by ReleaseTexture.
    HHandle dragTexture = 0;
    uint32_t equipMask = 0;
    uint32_t item = 0;
    uint32_t options = 0;
    // Bit 1 means the left button was pressed here; bit 2 means a drag has started from that
    // press.
    uint32_t tracking = 0;
    uint32_t dropHighlight = 0;
    uint32_t highlight = 0;
    // The item the last DragOver accepted, which the hover timer checks against the equipment bag.
    uint32_t dragOverItem = 0;

    // Braced in InvSlotState's field order.
    InvSlotState State() const { return {options, background, item, equipMask, dropHighlight, highlight}; }
    // Pushes the computed flag word to the image handler, then clears the frame's content so it is
    // rebuilt with the new look.
    void Refresh() {
        FrSend(frame, kItemImageSetFlags, InvSlotStateWord(State()));
        FrClearContent(frame);
    }
    void ResetCursor() {
        if (item)
            FrSetCursorImage(frame, NameOf(kOwnCursor).text, 7, 14);
        else
            FrClearCursor(frame);
    }
    void ReleaseTexture() {
        HandleCloseIfSet(dragTexture);
        dragTexture = 0;
    }
    // Skips the refresh when nothing changes, since DragOver calls this on every move.
    void SetDropHighlight(uint32_t on) {
        if (on == dropHighlight)
            return;
        dropHighlight = on;
        Refresh();
    }
    // Resets highlight before Refresh, so the new item never inherits the previous item's
    // highlight. The cursor is updated last because it depends on item.
    void SetItem(uint32_t id) {
        item = id;
        const ItemImageItem shown = {0, id, kItemImageInventory};
        FrSend(frame, kItemImageSetItem, &shown);
        highlight = 0;
        if (id) {
            const GmTipItemParam tip = {id, 0xFF};
            FrSetTip(frame, 0, GmTipItemProc, &tip, sizeof tip);
        } else {
            FrClearTip(frame);
        }
        Refresh();
        ResetCursor();
    }
    // Converts the point into the parent's coordinates when there is a parent. Otherwise the
    // notice carries the slot-local point.
    void ToParent(FrNotice<const Vec2*> notice, Vec2 point) {
        Vec2 p = point;
        if (HFrame parent = FrGetParent(frame))
            FrScreenToFrame(&p, frame, point, parent);
        FrNotify(frame, notice, &p);
    }

    void OnCreate(const uintptr_t*) override {
        // Only the first live slot builds the image list, from the background file chosen at that
        // moment. Later slots reuse that list.
        if (s_liveSlots++ == 0) {
            s_backgrounds = FrImageListCreateFromTexture(19, 7, 0, {52, 64}, {260, 256}, NameOf(InvSlotBackgroundFile()).text,
                                                         20);
        }
        FrRegisterBroadcast(frame, kUiEvtItemIconReleased.code);
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
    }
    void OnDestroy() override {
        ReleaseTexture();
        if (--s_liveSlots == 0) {
            HandleCloseIfSet(s_backgrounds);
            s_backgrounds = 0;
        }
    }
    // Draws the background only on its own layer, and not while dragging, dimmed or highlighted.
    // Plate backgrounds are drawn even under an item; other backgrounds only on an empty slot.
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & (1u << kBackgroundLayer)))
            return;
        if ((options & (kInvSlotDragging | kInvSlotDimmed)) || highlight)
            return;
        const bool plate = background == kInvSlotBackgroundPlate || background == kInvSlotBackgroundPlate2;
        if ((item && !plate) || background == kInvSlotNoBackground)
            return;
        FrAddImageListImage(frame, paint->own, s_backgrounds, background, kBackgroundLayer, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // A double click activates the item and starts no press tracking, so it cannot begin a
        // drag.
        if (mouse->doubleClick) {
            if (item)
                ToParent(kInvSlotNotifyActivate, {mouse->x, mouse->y});
            return;
        }
        press = {mouse->x, mouse->y};
        tracking |= 1;
    }
    void OnMouseMove(const FrMouseMsg* mouse) override {
        // Acts only when the button is down but no drag has started. The threshold is a squared
        // distance: a move of (2,2) gives 8 and does nothing, while (3,0) gives 9 and starts the
        // drag.
        if ((tracking & 3) != 1 || !item || (options & kInvSlotLocked))
            return;
        const float dx = mouse->x - press.x, dy = mouse->y - press.y;
        if (dx * dx + dy * dy < 9.0f)
            return;
        const ItemImageParam image = {kItemImageQuantity, 0, item, kItemImageInventory};
        FrCursorAttachFrame(0, GmCtlItemImageProc, uintptr_t(&image), {39, 48}, {19.5f, 24});
        // Bags are dragged as kInvDragBag so targets can check whether the bag has contents.
        FrDragBegin(frame, 0, 0, InvItemType(item) == kTypeBag ? kInvDragBag : kInvDragItem, item);
        tracking |= 2;
        options |= kInvSlotDragging;
        Refresh();
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // Counts as a click only if the button is released over the slot before any drag started.
        // The tracking bits are cleared either way.
        const bool click = mouse->over && (tracking & 3) == 1;
        tracking &= ~3u;
        if (click)
            ToParent(kInvSlotNotifyClick, {mouse->x, mouse->y});
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id != kHoverTimer)
            return;
        // Stays silent when the equipment bag would refuse the item seen in the last DragOver.
        if (RefusedByEquipmentBag(State(), dragOverItem))
            return;
        FrNotify(frame, kInvSlotNotifyHover, item);
    }

    void DragEnded() {
        options &= ~kInvSlotDragging;
        ReleaseTexture();
        FrCursorDetachFrame();
        ResetCursor();
        Refresh();
        FrNotify(frame, kInvSlotNotifyDragEnded);
    }
    // Sets the cursor from the answer the drag carries. An answer of 0 adds the refused mark for
    // item, bag, kit, dye, component and type-21 drags.
    void Feedback(const FrDragMsg* drag) {
        const uint32_t result = uint32_t(drag->answer);
        switch (drag->type) {
        case kInvDragItem.type:
        case kInvDragBag.type:
            FrSetCursorImage(frame, NameOf(result ? kCursorItem : kCursorItemRefused).text, 7, 14);
            if (!result)
                FrSetCursorByName(frame, NameOf(kCursorRefusedMark).text);
            break;
        case kInvDragKit.type:
        case kInvDragDye.type:
        case kInvDragComponent.type:
        case kInvDragType21.type:
            FrSetCursorImage(frame, NameOf(kCursorTargeting).text, 7, 14);
            if (dragTexture)
                FrSetCursorModel(frame, dragTexture);
            if (!result)
                FrSetCursorByName(frame, NameOf(kCursorRefusedMark).text);
            break;
        case kInvDragUpgrade.type:
            if (result == kTakesUpgrade) {
                FrSetCursorImage(frame, NameOf(kCursorUpgradeOk).text, 7, 14);
            } else {
                FrSetCursorImage(frame, NameOf(kCursorUpgrade).text, 7, 14);
                // For upgrades, only kTakesUpgrade shows the confirming cursor. kRefused and
                // kTakesUpgradePlain keep the plain upgrade cursor without the mark, and every
                // other answer, 0 included, adds the mark.
                if (result != kRefused && result != kTakesUpgradePlain)
                    FrSetCursorByName(frame, NameOf(kCursorRefusedMark).text);
            }
            break;
        default:
            ASSERT(!"a drag this slot never starts");
        }
    }
    // A result of 0 means no answer, and only then is the highlight turned off.
    uint32_t DragOver(const FrDragMsg* drag) {
        uint32_t accepted = 0;
        const uint32_t result = InvSlotDragResult(State(), drag->type, ItemOf(drag), &accepted);
        dragOverItem = accepted;
        SetDropHighlight(result != 0);
        return result;
    }
    void Drop(const FrDragMsg* drag) {
        const uint32_t result = uint32_t(drag->answer);
        const uint32_t other = ItemOf(drag);
        // Modifier bit 4 asks for a split, which travels with item and bag drops as 0 or 1.
        const uint32_t split = (drag->modifiers & 4) ? 1 : 0;
        if (result != kRefused) {
            switch (drag->type) {
            case kInvDragBookPage.type:
                FrNotify(frame, kInvSlotNotifyBookPage, FrDragData(kInvDragBookPage, drag));
                break;
            case kInvDragItem.type:
                // As in InvSlotDragResult, equipping takes precedence over an ordinary drop.
                if (IsEquipSlotFor(State(), other)) {
                    FrNotify(frame, kInvSlotNotifyEquip, other);
                } else if (options & kInvSlotTakesItems) {
                    const InvSlotDrop d = {other, split};
                    FrNotify(frame, kInvSlotNotifyDrop, &d);
                }
                break;
            case kInvDragBag.type: {
                const InvSlotDrop d = {other, split};
                FrNotify(frame, kInvSlotNotifyDrop, &d);
                break;
            }
            case kInvDragKit.type:
                // Kits, dyes, components and upgrades dropped onto their own item are ignored.
                if (other != item)
                    UseKit(other);
                break;
            case kInvDragDye.type:
                if (other != item)
                    UseDye(other);
                break;
            case kInvDragComponent.type:
                if (other != item) {
                    ItCliRequest72(other, item);
                    InvGetServices().playSound(kSoundComponent);
                }
                break;
            case kInvDragUpgrade.type:
                if (other != item) {
                    const InvUpgradePair pair = {item, other};
                    // The pair is broadcast before the request is sent.
                    FrBroadcast(kInvEvtUpgradePair, &pair);
                    ItCliRequest7D(ItCliGetItemInventory(item), other, item);
                    InvGetServices().playSound(kSoundComponent);
                }
                break;
            default:
                break;
            }
        }
        SetDropHighlight(0);
    }
    void UseKit(uint32_t kit) {
        if (!item || !ItCliItemIsComplete(kit))
            return;
        // The grade chosen from the kit's flags selects the sound and also travels in the request.
        const uint32_t grade = InvSlotKitGrade(InvItemClassFlags(kit));
        InvGetServices().playSound(InvSlotKitSound(ItCliGetUpgradeTarget(kit), grade));
        const InvKitRequest request = {0, grade, item, kit};
        FrBroadcast(kInvEvtKitUse, &request);
    }
    void UseDye(uint32_t dye) {
        if (!item)
            return;
        // Items that have an equip slot are dyed through a broadcast. Others are dyed here
        // directly, with a sound.
        if (ItCliGetTypeEquipSlot(InvItemType(item)) != kNoEquipSlot) {
            const InvDyeRequest request = {dye, item};
            FrBroadcast(kInvEvtDyeItem, &request);
            return;
        }
        ItCliApplyItems(item, 1, &dye);
        InvGetServices().playSound(kSoundDye);
    }
    void ItemRemoved(const ItCliPlaceEvent* removed) {
        // Reacts only when the removed item is the one this slot is dragging. It restores the
        // slot's look first and then cancels the drag.
        if (!removed || removed->item != item || !(options & kInvSlotDragging))
            return;
        options &= ~kInvSlotDragging;
        ReleaseTexture();
        ResetCursor();
        Refresh();
        FrDragCancel();
    }
    void StartTargeting(const InvSlotTargeting* t) {
        ASSERT(t);
        ReleaseTexture();
        // Duplicates the texture so the slot owns its own handle, whatever the caller does with
        // the original.
        if (t->texture)
            dragTexture = HandleDuplicate(t->texture);
        options |= kInvSlotDragging;
        Refresh();
        FrDragBegin(frame, 0, 1, t->kind, item);
    }
};

}  // namespace

uint32_t InvSlotStateWord(const InvSlotState& slot) {
    const uint32_t o = slot.options;
    // Keeps only option bits 5 and 6, moved up one place. For example, option 0x20 becomes 0x40
    // and 0x40 becomes 0x80; bit 7 would move to 0x100 and is masked off.
    uint32_t s = ((o >> 5) << 6) & 0xFF;
    if (o & kInvSlotFrameVariant)
        s |= 0x20;
    if (slot.dropHighlight || (o & kInvSlotFramed))
        s |= 0x800;
    if ((o & kInvSlotDragging) || slot.highlight)
        s |= 0x1000;
    if (o & kInvSlotMarkB)
        s |= 0x100;
    // Bit 0x1000 (dragging or highlight) suppresses the low look bits. Otherwise the first match
    // wins: 6 for dimmed, 3 for a plate, nothing when an item is present, and 1 for an empty slot
    // with a background.
    if (s & 0x1000)
        return s;
    if (o & kInvSlotDimmed)
        return s | 6;
    if (slot.background == kInvSlotBackgroundPlate || slot.background == kInvSlotBackgroundPlate2)
        return s | 3;
    if (slot.item)
        return s;
    return slot.background == kInvSlotNoBackground ? s : s | 1;
}

uint32_t InvSlotDragResult(const InvSlotState& s, uint32_t kind, uint32_t other, uint32_t* accepted) {
    ASSERT(accepted);
    *accepted = 0;
    uint32_t result = 0;
    // A slot holding a bag starts every drag except a book page at kRefused. Cases that break
    // early keep that refusal, while a positive match overrides it.
    if (kind != kInvDragBookPage.type && s.item && InvBagItemInfo(s.item, nullptr) != kNoBag)
        result = kRefused;
    switch (kind) {
    case kInvDragBookPage.type:
        if (!s.item)
            result = kTakesBookPage;
        break;
    case kInvDragItem.type:
        if (IsEquipSlotFor(s, other)) {
            result = kTakesEquipment;
        } else if (s.options & kInvSlotTakesItems) {
            if (other == s.item)
                break;
            // With kInvSlotRefuseEquipped, an occupied slot turns away anything that has an equip
            // slot.
            if (s.item && (s.options & kInvSlotRefuseEquipped) && ItCliItemExists(other) &&
                ItCliGetItemEquipSlot(other) != kNoEquipSlot)
                break;
            result = kTakesItem;
            *accepted = other;
            // The equipment bag turns the result to 0 but keeps *accepted, which the hover timer
            // checks again.
            if (RefusedByEquipmentBag(s, other))
                result = 0;
        }
        break;
    case kInvDragBag.type: {
        if (other == s.item)
            break;
        uint32_t n = 0;
        InvBagItemInfo(other, &n);
        // InvBagItemInfo gives the dragged bag's count. Empty bags need kInvSlotTakesEmptyBag and
        // bags with contents need kInvSlotTakesFullBag.
        if (((s.options & kInvSlotTakesEmptyBag) && n == 0) || ((s.options & kInvSlotTakesFullBag) && n != 0)) {
            result = kTakesItem;
            *accepted = other;
            if (RefusedByEquipmentBag(s, other))
                result = 0;
        }
        break;
    }
    case kInvDragKit.type:
        if (other != s.item && s.item && ItCliItemIsComplete(s.item) && ItCliItemIsComplete(other) &&
            ItCliCanApplyUpgrade(s.item, other)) {
            // Refuses a kit flagged 0x4000000 unless the target carries 0x8000000.
            if (!((InvItemClassFlags(other) & 0x4000000) && !(InvItemClassFlags(s.item) & 0x8000000)))
                result = kTakesKit;
        }
        break;
    case kInvDragDye.type:
        if (CanDye(s.item))
            result = kTakesDye;
        break;
    case kInvDragComponent.type:
        if (other != s.item && s.item)
            result = kTakesComponent;
        break;
    case kInvDragUpgrade.type:
        if (other != s.item && s.item) {
            if (const uint32_t r = UpgradeResult(s.item, other))
                result = r;
        }
        break;
    default:
        break;
    }
    return result;
}

// The first matching bit wins: flags 0x110000 give grade 0, not 1.
uint32_t InvSlotKitGrade(uint32_t f) {
    if (f & 0x10000)
        return 0;
    if (f & 0x100000)
        return 1;
    return (f & 0x4000000) ? 2 : 3;
}

uint32_t InvSlotKitSound(uint32_t kind, uint32_t grade) {
    static const struct {
        uint32_t kind;
        uint32_t sounds[2];
    } kSounds[] = {{2, {144763, 144764}},  {5, {144765, 144766}},  {15, {144767, 144768}}, {26, {144769, 144770}},
                   {27, {144771, 144772}}, {32, {144771, 144772}}, {35, {144770, 144770}}, {36, {144770, 144770}}};
    constexpr uint32_t kOther = 144762;
    // Only grades 0 and 1 index the table. Grades 2 and 3, and any kind not listed, get kOther.
    if (grade > 1)
        return kOther;
    for (const auto& row : kSounds)
        if (row.kind == kind)
            return row.sounds[grade];
    return kOther;
}

uintptr_t InvSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The object first, so that the image on top finds the frame ready.
        uintptr_t r = UiCtlInstance<CSlot>(m, w, l);
        // The chain grows below: the message's word is not to be read
        // after the image is added.
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        // The image handler is added after the object, and the first Refresh runs once both exist.
        FrAddHandler(m->frame, GmCtlItemImageProc, 0);
        FrRegisterBroadcast(m->frame, kItCliEventItemRemoved.code);
        slot->Refresh();
        return r;
    }
    // These handlers act on the slot and then still pass the message to the default procedure.
    case kFrCodeDragEnd.code:
        UiCtlInstanceGetObject<CSlot>(m)->DragEnded();
        return FrDefProc(m, w, l);
    case kFrCodeDragUpdate.code:
        UiCtlInstanceGetObject<CSlot>(m)->Feedback(FrWParam(kFrCodeDragUpdate, w));
        return FrDefProc(m, w, l);
    case kFrCodeDrop.code:
        UiCtlInstanceGetObject<CSlot>(m)->Drop(FrWParam(kFrCodeDrop, w));
        return FrDefProc(m, w, l);
    case kFrCodeDropTarget.code: {
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        // A nonzero w starts the hover timer. Zero stops it and clears the drop highlight.
        if (w) {
            FrTimerSet(m->frame, kHoverTimer, kHoverSeconds);
        } else {
            FrTimerKill(m->frame, kHoverTimer);
            slot->SetDropHighlight(0);
        }
        return FrDefProc(m, w, l);
    }
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        FrDragAnswer(drag, UiCtlInstanceGetObject<CSlot>(m)->DragOver(drag));
        return FrDefProc(m, w, l);
    }
    case kInvSlotStartTargeting.code:
        UiCtlInstanceGetObject<CSlot>(m)->StartTargeting(FrWParam(kInvSlotStartTargeting, w));
        return 0;
    case kInvSlotSetBackground.code: {
        // A background index is only meaningful once the shared list exists.
        ASSERT(s_backgrounds || s_liveSlots);
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        slot->background = FrWParam(kInvSlotSetBackground, w);
        slot->Refresh();
        return 0;
    }
    case kInvSlotSetEquipMask.code:
        UiCtlInstanceGetObject<CSlot>(m)->equipMask = FrWParam(kInvSlotSetEquipMask, w);
        return 0;
    case kInvSlotSetOptions.code: {
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        const uint32_t options = FrWParam(kInvSlotSetOptions, w);
        // Refreshes only on a real change.
        if (slot->options != options) {
            slot->options = options;
            slot->Refresh();
        }
        return 0;
    }
    case kInvSlotSetKey.code:
        // The key goes straight to the image handler. The slot keeps no copy.
        FrSend(m->frame, kItemImageSetKey, FrWParam(kInvSlotSetKey, w));
        FrClearContent(m->frame);
        return 0;
    case kInvSlotSetItem.code:
        UiCtlInstanceGetObject<CSlot>(m)->SetItem(FrWParam(kInvSlotSetItem, w));
        return 0;
    case kInvSlotHighlight.code: {
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        // Normalised to 0 or 1 so the comparison below detects real changes only.
        const uint32_t on = FrWParam(kInvSlotHighlight, w) ? 1 : 0;
        if (on != slot->highlight) {
            slot->highlight = on;
            slot->Refresh();
        }
        return 0;
    }
    case kItCliEventItemRemoved.code:
        UiCtlInstanceGetObject<CSlot>(m)->ItemRemoved(FrWParam(kItCliEventItemRemoved, w));
        return 0;
    case kUiEvtItemIconReleased.code: {
        CSlot* slot = UiCtlInstanceGetObject<CSlot>(m);
        // Clears content only when the released icon belongs to this slot's item.
        if (slot->item && FrWParam(kUiEvtItemIconReleased, w) == slot->item)
            FrClearContent(m->frame);
        return 0;
    }
    default:
        break;
    }
    // Unhandled control codes go to the default procedure. Lower codes go to the instance
    // dispatcher, which calls CSlot's overrides.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSlot>(m, w, l);
}
