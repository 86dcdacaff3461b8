/*
 * Runs a collector page that trades a required count of items for one chosen reward. At creation
 * it reads the wanted item and its count and works out the key that matching items must share. It
 * then collects the player's carried items with that key as stacks, kept sorted by id. Bag place,
 * remove and change broadcasts keep that list and the missing count current, and Update sets ready
 * when nothing is missing. Accept turns on only with a reward selected, ready set and no request
 * pending; Exchange then picks the smallest stacks first and sends them with the reward through
 * the vendor services. With no wanted item, the page is ready from the start and sends only the
 * reward.
 */
#include "VnLocal.h"
#include <algorithm>
#include <initializer_list>
#include <vector>
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlItemImage.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiIcon.h"

// The collector's page: the item wanted and how many, how many are still
// missing, the rewards to choose from, and the exchange handing over the
// smallest matching stacks first. A collector who wants nothing just gives
// the chosen reward.

namespace {

constexpr uint32_t kTextCount = 4, kTextMissing = 969, kTextExchange = 970, kTextAccept = 971, kTextExit = 967;
constexpr uint32_t kSoundExchanged = 144760;
constexpr uint32_t kKindMarked = 0x40;
constexpr uint32_t kBuildItems = 54;
constexpr uint32_t kCarriedBags = 5;
constexpr float kDetailHeight = 104, kTopBand = 48;

class CVnCollectPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnCollectRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnCollect);
        // Zero means nothing is wanted: no image, count or missing text is created, and no item
        // broadcasts are registered.
        wanted = record->first;
        if (wanted) {
            // The wanted item and its kind come from the server: one the
            // client does not know can never be collected.
            known = ItCliItemExists(wanted) && ItCliItemIsComplete(wanted);
            if (known) {
                // The count wanted is the wanted item's own quantity; a flagged kind makes
                // matching compare the marked key instead of the plain one.
                required = ItCliGetItemQuantity(wanted);
                flagged = (ItCliGetItemModel(wanted).flags & kKindMarked) != 0;
                // known also becomes false when the wanted item has no key of its kind, since
                // nothing could match it then.
                known = KeyOf(wanted, &matchKey);
            }
            if (!known)
                LogPrintfA(2, "VnCollectProc(): wanted item %u is not known; nothing can be exchanged", wanted);
            const ItemImageParam image = {2, 0, wanted, 0};
            FrCreate(frame, 0x100, kVnCollectChildWantedImage, GmCtlItemImageProc, uintptr_t(&image), nullptr);
            HFrame count = FrCreate(frame, 0x28100, kVnCollectChildRequired, CtlTextProc,
                                    uintptr_t(TextEncodeStringArgs(kTextCount, 1, required, 0)), nullptr);
            FrSetPriority(count, 9);
            // Created without text; Update fills it in and shows it only while something is
            // missing.
            HFrame missing = FrCreate(frame, 0x18100, kVnCollectChildMissing, CtlTextProc, 0, nullptr);
            FrSetPriority(missing, 2);
        }
        HFrame description = FrCreate(frame, 0x100, kVnCollectChildDescription, CtlTextMlProc, 0, nullptr);
        if (record->text)
            CtlTextMlSetText(description, reinterpret_cast<const uint16_t*>(record->text));
        FrCreate(frame, 0x20100 | kFrStyleDisabled, kVnCollectChildAccept, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(wanted ? kTextExchange : kTextAccept)), nullptr);
        FrCreate(frame, 0x20100, kVnCollectChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)), nullptr);
        FrCreate(frame, 0x3100, kVnCollectChildDetail, VnItemProc, 0, nullptr);
        const CtlViewChild content = {0x18100, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kVnCollectChildRewards, UiCtlScrollViewProc, 0, nullptr);
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        // The rewards view must exist before AddRewards, and the detail and Accept before
        // FindStacks, whose Update ends in UpdateAccept.
        AddRewards(record);
        FindStacks();
        if (wanted)
            for (uint32_t code : std::initializer_list<uint32_t>{kItCliEventItemPlaced.code, kItCliEventItemRemoved.code,
                                                                 kItCliEventItemChanged.code, kUiEvtItemIconReleased.code})
                FrRegisterBroadcast(frame, code);
        VnPendingRegister(frame);
    }

    void AddRewards(const VnCollectRecord* record) {
        // A count with no ids skips all rewards.
        if (record->count && !record->items) {
            LogPrintfA(2, "VnCollectProc(): %u rewards without their ids", record->count);
            return;
        }
        HFrame list = List();
        for (uint32_t i = 0; i < record->count; ++i) {
            const uint32_t item = record->items[i];
            // Unlike the merchant page, rewards are not checked against the item client; only zero
            // and repeated ids are skipped.
            if (!item || CtlFrameListGetItem(list, int32_t(item))) {
                LogPrintfA(2, "VnCollectProc(): reward %u is zero or offered twice; left out", item);
                continue;
            }
            CtlFrameListAddItem(list, int32_t(item), {kVnItemOwnLayout, VnItemProc, uintptr_t(&item)});
        }
    }

    // The key of an item of the wanted item's kind of key.
    bool KeyOf(uint32_t item, uint32_t* key) const {
        // Flagged wanted items compare the marked kind and others the plain kind; a zero return
        // from either call means no key.
        return (flagged ? ItCliGetItemKindMarked(item, key) : ItCliGetItemKind(item, key)) != 0;
    }
    bool Matches(uint32_t item) const {
        uint32_t key = 0;
        // The wanted item itself never counts as a stack, and nothing matches while the wanted
        // item is unknown.
        return known && item != wanted && KeyOf(item, &key) && key == matchKey;
    }

    void FindStacks() {
        stacks.clear();
        if (known && ItCliHasPlayerInventory()) {
            uint32_t ids[kBuildItems] = {}, count = 0;
            // At most kBuildItems ids are read from the player inventory, and the loop bounds the
            // count by the same limit.
            ItCliListInventoryItems(ItCliGetPlayerInventoryId(), kBuildItems, ids, &count);
            for (uint32_t i = 0; i < count && i < kBuildItems; ++i)
                if (Matches(ids[i]))
                    stacks.push_back(ids[i]);
            // Sorted by id so that OnItemChanged and OnBagItem can search with binary_search and
            // lower_bound.
            std::sort(stacks.begin(), stacks.end());
        }
        Update();
    }

    uint32_t Missing() const {
        uint32_t left = required;
        for (uint32_t item : stacks) {
            const uint32_t q = ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0;
            // Stack quantities are subtracted down to zero, and a stack that no longer exists
            // counts as 0. Required 10 with stacks of 3 and 4 leaves 3; adding a stack of 5 leaves
            // 0.
            left = q < left ? left - q : 0;
        }
        return left;
    }

    void Update() {
        const uint32_t missing = Missing();
        // With nothing wanted, required stays 0 and ready is true; a wanted but unknown item is
        // never ready.
        ready = (!wanted || known) && missing == 0;
        if (HFrame text = FrGetChild(frame, kVnCollectChildMissing)) {
            const bool wasShown = FrIsShown(text) != 0;
            if (missing)
                CtlTextSetText(text, TextEncodeStringArgs(kTextMissing, 1, missing, 10,
                                                          known ? ItCliGetItemName(wanted, 0, 1) : nullptr, 0));
            FrShow(text, missing != 0);
            // The layout reserves a band for the missing text only while it is shown, so a change
            // in visibility needs a new layout.
            if (wasShown != (missing != 0))
                FrRequestLayout(frame);
        }
        UpdateAccept();
    }

    // A waiting exchange keeps the button off: the pending flag has room
    // for one result.
    void UpdateAccept() {
        uint32_t reward = 0;
        FrSend(FrGetChild(frame, kVnCollectChildDetail), kVnItemGetItemOut, {}, &reward);
        // Accept needs a selected reward in the detail, ready set, and no request waiting.
        FrEnable(FrGetChild(frame, kVnCollectChildAccept), reward && ready && !Pending() ? 1 : 0);
    }

    void OnItemChanged(uint32_t item) {
        // Only quantity changes of tracked stacks affect the missing count.
        if (std::binary_search(stacks.begin(), stacks.end(), item))
            Update();
    }

    // An item entered (placed) or left one of the player's carried bags.
    void OnBagItem(const ItCliPlaceEvent& event, bool placed) {
        // Items in other inventories or beyond the carried bags are ignored.
        if (!ItCliHasPlayerInventory() || event.inventory != ItCliGetPlayerInventoryId() ||
            event.position >= kCarriedBags)
            return;
        const uint32_t item = event.item;
        auto at = std::lower_bound(stacks.begin(), stacks.end(), item);
        const bool present = at != stacks.end() && *at == item;
        if (placed) {
            if (present || !Matches(item))
                return;
            stacks.insert(at, item);
            // A new stack can only lower the missing count, so a page that is already ready needs
            // no update.
            if (!ready)
                Update();
        } else if (present) {
            // A removed stack is dropped and the count recomputed, which may turn ready off.
            stacks.erase(at);
            Update();
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        HFrame detail = FrGetChild(frame, kVnCollectChildDetail);
        switch (n->childId) {
        case kVnCollectChildRewards:
            if (n->code == kCtlFrameListNotifyItem.code) {
                const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                if (note && note->code == kVnItemNotifyDoubleClick.code)
                    FrSend(FrGetChild(frame, kVnCollectChildAccept), kCtlBtnClick);
            } else if (n->code == kCtlFrameListNotifyCleared.code) {
                FrSend(detail, kVnItemForget);
                // With the rewards cleared, the detail holds no reward, so UpdateAccept turns
                // Accept off.
                UpdateAccept();
            } else if (n->code == kCtlFrameListNotifySelected.code) {
                uint32_t item = 0;
                FrSend(CtlFrameListGetItem(List(), FrWParam(kCtlFrameListNotifySelected, n)), kVnItemGetItem, {}, &item);
                FrSend(detail, kVnItemSetItem, &item);
                // A selection hands the reward id to the detail, and then Accept is evaluated
                // again.
                UpdateAccept();
            }
            break;
        case kVnCollectChildAccept:
            if (n->code == kCtlBtnNotifyClicked.code)
                Exchange();
            break;
        case kVnCollectChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        default:
            break;
        }
    }

    void Exchange() {
        uint32_t reward = 0;
        FrSend(FrGetChild(frame, kVnCollectChildDetail), kVnItemGetItemOut, {}, &reward);
        ASSERT(reward);
        std::vector<uint32_t> given, amounts;
        if (wanted) {
            // A copy sorted by quantity, stable so that equal sizes stay in id order. Required 10
            // with stacks of 8, 3 and 5 sends all of the 3 and the 5 and 2 from the 8.
            std::vector<uint32_t> bySize = stacks;
            std::stable_sort(bySize.begin(), bySize.end(), [](uint32_t a, uint32_t b) {
                return ItCliGetItemQuantity(a) < ItCliGetItemQuantity(b);
            });
            uint32_t left = required;
            for (uint32_t item : bySize) {
                if (!left)
                    break;
                const uint32_t q = ItCliGetItemQuantity(item);
                const uint32_t take = q < left ? q : left;
                given.push_back(item);
                amounts.push_back(take);
                left -= take;
            }
            // Ready says the stacks cover the count; a stack that shrank
            // since is the server's to refuse, not ours to send short.
            if (left) {
                LogPrintfA(2, "VnCollectProc(): %u of item %u still missing; nothing sent", left, wanted);
                Update();
                return;
            }
        }
        // With nothing wanted, the lists are empty and null pointers go out with a zero count; the
        // chosen reward is the one item asked for.
        VnGetServices()->transact(kVnCollect, 0, uint32_t(given.size()), given.empty() ? nullptr : given.data(),
                                  amounts.empty() ? nullptr : amounts.data(), 0, 1, &reward, nullptr);
        // Marks the page pending, which UpdateAccept reads to keep Accept off until a result
        // arrives.
        pending.flags |= kVnPendingBit;
        UpdateAccept();
    }

    // The wanted item and the count on top with the description; Accept
    // and Exit at the bottom right with the missing count above them; the
    // detail and the rewards between.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // y grows upward: the top band runs from h - kTopBand to h - gap, and the buttons sit at
        // the bottom.
        const float w = r->clientWidth, h = r->clientHeight;
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 4, button = 100;
        float left = gap;
        if (HFrame image = FrGetChild(frame, kVnCollectChildWantedImage)) {
            VnPlace(image, {left, h - kTopBand, left + 39, h - gap});
            VnPlace(FrGetChild(frame, kVnCollectChildRequired), {left, h - kTopBand, left + 39, h - gap});
            // Without a wanted image, the description starts at the left edge.
            left += 39 + gap;
        }
        VnPlace(FrGetChild(frame, kVnCollectChildDescription), {left, h - kTopBand, w - gap, h - gap});
        VnPlace(FrGetChild(frame, kVnCollectChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(FrGetChild(frame, kVnCollectChildAccept), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        float bottom = 2 * gap + line;
        if (HFrame missing = FrGetChild(frame, kVnCollectChildMissing); missing && FrIsShown(missing)) {
            VnPlace(missing, {gap, bottom, w - gap, bottom + line});
            bottom += line + gap;
        }
        float top = h - kTopBand - gap;
        HFrame detail = FrGetChild(frame, kVnCollectChildDetail);
        const bool room = top - bottom >= 90 + kDetailHeight;
        FrShow(detail, room);
        if (room) {
            VnPlace(detail, {gap, top - kDetailHeight, w - gap, top});
            top -= kDetailHeight + gap;
        }
        VnPlace(FrGetChild(frame, kVnCollectChildRewards), {gap, bottom, w - gap, top});
    }

    // A fixed design size, the same as the merchant page's.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {600, 420}; }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kVnCollectChildRewards));
        ASSERT(list);
        return list;
    }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Passed to VnPendingOnEvent on every service event; Exchange sets kVnPendingBit in its flags,
    // and Pending reads it.
    VnPending pending = {kVnCollect, kVnCollectChildError, kSoundExchanged};
    uint32_t wanted = 0;
    uint32_t required = 0;
    // The key that every matching stack must share, taken from the wanted item's kind or marked
    // kind.
    uint32_t matchKey = 0;
    bool flagged = false;
    bool known = false;
    bool ready = false;
    // Kept sorted by id, and holds only items that passed Matches.
    std::vector<uint32_t> stacks;  // matching stacks by id
};

}  // namespace

uintptr_t VnCollectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventServiceValue.code:
    case kChCliEventServiceClose.code: {
        CVnCollectPage* page = UiCtlInstanceGetObject<CVnCollectPage>(m);
        // After any result, Accept is recomputed, which reads the pending bit again.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->UpdateAccept();
        return 0;
    }
    case kItCliEventItemPlaced.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemPlaced, w))
            UiCtlInstanceGetObject<CVnCollectPage>(m)->OnBagItem(*e, true);
        return 0;
    case kItCliEventItemRemoved.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemRemoved, w))
            UiCtlInstanceGetObject<CVnCollectPage>(m)->OnBagItem(*e, false);
        return 0;
    case kItCliEventItemChanged.code:
        if (const uint32_t* item = FrWParam(kItCliEventItemChanged, w))
            UiCtlInstanceGetObject<CVnCollectPage>(m)->OnItemChanged(*item);
        return 0;
    case kUiEvtItemIconReleased.code:
        // When the released icon is the wanted item, the wanted image's content is cleared.
        if (FrWParam(kUiEvtItemIconReleased, w) == UiCtlInstanceGetObject<CVnCollectPage>(m)->wanted)
            FrClearContent(FrGetChild(m->frame, kVnCollectChildWantedImage));
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnCollectPage>(m, w, l);
}
