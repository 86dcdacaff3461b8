/*
 * Builds the crafter page: a scrolling list of offered item rows above one detail row, each
 * showing what its formula costs in gold, unspent skill points and materials for the chosen
 * quantity. Inventory broadcasts reach the page, which keeps the element cache current and sends a
 * refresh carrying the affected element to the detail and to every list row. Gold and stat
 * broadcasts go to the rows directly. Selecting a list row copies its item into the detail, whose
 * craftable notifications switch the craft button. Craft sends one transaction, sets the pending
 * bit and keeps the button off until a result arrives, when AfterResult reads the detail again.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <initializer_list>
#include <vector>
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"

// The crafter's page: the offered items with their costs in gold, skill
// points and materials, the selected one with a quantity up to what the
// player can pay for, and the craft request handing over the material
// stacks smallest first. The page keeps the element cache while it lives.

namespace {

// The page always measures 600 by 420. kDetailHeight is both the detail row's measured height and
// the strip OnSizeChanged leaves for it above the list.
constexpr float kPageWidth = 600, kPageHeight = 420, kDetailHeight = 155;

constexpr uint32_t kTextHelp = 975, kTextGold = 1043, kTextCraft = 972, kTextExit = 967, kTextTooManyStacks = 976;
constexpr uint32_t kGoldTextColour = 0xFFFFEAB8u;
constexpr uint32_t kSoundCrafted = 144760;
// Bits tested in the item model's flags by Cost: kCraftsOne forces the maximum to 1, and
// kStackable picks the cap of 250 instead of 10.
constexpr uint32_t kCraftsOne = 0x2, kStackable = 0x80000;
constexpr uint32_t kStackMax = 250, kSingleMax = 10;
constexpr uint32_t kMaxStacks = 16;
constexpr uint32_t kCarriedBags = 5;
// Starting value of VnCraftMaxCount's minimum. It stays all ones only when no cost term has a
// non-zero per-craft amount.
constexpr uint32_t kNoCount = ~0u;

// With no player inventory the carried gold counts as 0, so any formula with a gold cost gets a
// maximum of 0.
uint32_t CarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }
// Saturates a 64-bit product to 32 bits. For example, 250 crafts at 20,000,000 gold each is
// 5,000,000,000, which comes back as 4294967295.
uint32_t Clamped(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

// The formula of an offered item, or null. Value words come from the
// server: an item without a formula, or with one the tables lack, offers
// nothing to pay for.
const ConstItem::CRecipe* FormulaOf(uint32_t item, uint32_t* number, uint32_t* multiplier) {
    *number = kVnFormulas;
    *multiplier = 0;
    // On this early return the out values stay at kVnFormulas and 0. A zero multiplier makes every
    // material amount computed from them zero.
    if (!item || !ItCliItemExists(item))
        return nullptr;
    *number = ItCliGetItemValue(item);
    *multiplier = ItCliGetItemValueArg(item);
    // A missing formula is logged and null is returned, but the out values keep what the server
    // sent.
    const ConstItem::CRecipe* formula = VnCraftFormula(*number);
    if (!formula)
        LogPrintfA(2, "VnCraftProc(): item %u names formula %u, which does not exist", item, *number);
    return formula;
}

// Only the first kVnCraftSlots ingredients are ever shown, charged or counted towards the maximum.
uint32_t MaterialCount(const ConstItem::CRecipe* formula) {
    return formula->count < kVnCraftSlots ? formula->count : kVnCraftSlots;
}

// ---- The rows ---------------------------------------------------------------

class CVnCraftItem : public CVnItem {
public:
    // The base update runs first. The costs are recomputed only when the row holds an item.
    void Update(uint32_t refresh) override {
        VnItemUpdate(this, refresh);
        if (item)
            Cost(refresh);
    }

    // Recomputes the largest affordable quantity, limits the quantity edit to it, shows the gold
    // and point totals for the current quantity, hands the material cost to the formula child and
    // records whether the item can be crafted. A non-zero refresh resets the quantity to 1.
    void Cost(uint32_t refresh) {
        uint32_t number = 0, multiplier = 0;
        const ConstItem::CRecipe* formula = FormulaOf(item, &number, &multiplier);
        uint32_t most = formula ? VnCraftMaxCount(number, multiplier) : 0;
        const uint32_t flags = ItCliItemExists(item) ? ItCliGetItemModel(item).flags : 0;
        // kCraftsOne sets the maximum to 1 even when the player can pay for nothing or the formula
        // is missing. Otherwise a stackable item that could afford 400 crafts is capped at 250,
        // and a non-stackable one that could afford 12 is capped at 10.
        if (flags & kCraftsOne)
            most = 1;  // the server decides
        else if (most > (flags & kStackable ? kStackMax : kSingleMax))
            most = flags & kStackable ? kStackMax : kSingleMax;
        // Only the detail has a quantity edit, so list rows always cost a single craft.
        uint32_t quantity = 1;
        if (HFrame edit = Child(kVnCraftItemChildQuantity)) {
            FrSend(edit, kVnQuantitySetMax, most);
            FrShow(edit, most > 1);
            // A refresh puts the edit back to 1. Otherwise the typed value is kept, and a read of
            // 0 counts as 1, so costs always show at least one craft.
            if (refresh)
                FrSend(edit, kVnQuantitySetValue, 1);
            else
                quantity = FrAsk(edit, kVnQuantityGetValue);
            if (!quantity)
                quantity = 1;
        }
        // Per craft, words[0] is the gold cost and words[1] is the skill point cost.
        const uint32_t gold = formula ? formula->words[0] : 0, points = formula ? formula->words[1] : 0;
        // For example, quantity 3 at 1200 gold shows 3600.
        FrSend(Child(kVnCraftItemChildGold), kGmGoldShow, Clamped(uint64_t(quantity) * gold));
        HFrame pointsShown = Child(kVnCraftItemChildPoints);
        if (points)
            FrSend(pointsShown, kVnCraftPointsSet, Clamped(uint64_t(quantity) * points));
        // The points child is hidden when the formula needs no points, and the layout skips hidden
        // children.
        FrShow(pointsShown, points != 0);
        const VnCraftRecord cost = {number, multiplier, quantity};
        FrSend(Child(kVnCraftItemChildFormula), kVnCraftCostSet, &cost);
        // Reduced to 0 or 1. The image is cleared and the page is notified only on a refresh or
        // when this value flips, which avoids re-enabling the button for every quantity change.
        const uint32_t can = most != 0;
        if (refresh || can != craftable) {
            craftable = can;
            FrClearContent(Child(kVnItemChildImage));
            if (IsDetail())
                FrNotify(frame, kVnCraftItemNotifyCraftable, craftable);
        }
    }

    // Whether the row's formula takes the element.
    bool Uses(uint32_t element) const {
        // kVnElementNone matches every row, so Refresh(kVnElementNone) costs all rows again.
        if (element == kVnElementNone)
            return true;
        // The formula is looked up directly here, so an unknown formula is not logged again. A row
        // without a formula never matches an element.
        const ConstItem::CRecipe* formula =
            item && ItCliItemExists(item) ? VnCraftFormula(ItCliGetItemValue(item)) : nullptr;
        if (!formula)
            return false;
        for (uint32_t j = 0; j < MaterialCount(formula); ++j)
            if (formula->ingredients[j].item == element)
                return true;
        return false;
    }

    // The last 0 or 1 result of Cost, read back through kVnCraftItemGetCraftable by AfterResult.
    uint32_t craftable = 0;
};

// One handler serves both the list rows and the detail. IsDetail tells them apart.
uintptr_t CraftItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnCraftItem* row = VnItemMake<CVnCraftItem>(m);
        FrRegisterBroadcast(m->frame, kItCliEventGoldCarried.code);
        FrRegisterBroadcast(m->frame, kChCliEventStat.code);
        FrCreate(m->frame, 0x20300, kVnCraftItemChildGold, GmGoldProc, 0, L"Gold");
        FrCreate(m->frame, 0x3300, kVnCraftItemChildFormula, VnCraftMaterialsProc, 0, L"Formula");
        FrCreate(m->frame, 0x301, kVnCraftItemChildPoints, VnCraftSkillPointProc, 0, L"SkillPoint");
        // Only the detail gets a quantity edit. For list rows Child returns no frame, and Cost
        // falls back to quantity 1.
        if (row->IsDetail())
            FrCreate(m->frame, 0x301, kVnCraftItemChildQuantity, VnQuantityProc, 0, L"QuantityEdit");
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        return 0;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        // Cost(0) rather than Update keeps the value the player just typed.
        if (n->childId == kVnCraftItemChildQuantity && n->code == kVnQuantityNotifyValue.code && row->item)
            row->Cost(0);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        // From the right: the gold, the materials, the skill points; the
        // detail's quantity at the left of its strip.
        float x = right.x1;
        // Places the shown children from the right edge leftwards: gold always 80 wide, the others
        // at their measured width, with 4 between them. For example, with x1 at 500 the gold takes
        // 420 to 500, and a 60-wide material strip takes 356 to 416.
        for (int32_t id : {kVnCraftItemChildGold, kVnCraftItemChildFormula, kVnCraftItemChildPoints}) {
            HFrame child = row->Child(id);
            if (!FrIsShown(child))
                continue;
            Vec2 size{};
            FrMeasure(&size, child, {x - right.x0, right.y1 - right.y0});
            const float width = id == kVnCraftItemChildGold ? 80 : size.x;
            VnPlace(child, {x - width, right.y0, x, right.y1});
            x -= width + 4;
        }
        if (HFrame edit = row->Child(kVnCraftItemChildQuantity))
            VnPlace(edit, {right.x0, right.y0, x > right.x0 + 76 ? right.x0 + 76 : x, right.y1});
        return 0;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        const bool detail = VnItemObject<CVnCraftItem>(m)->IsDetail();
        *r->size = {r->availableWidth, detail ? kDetailHeight : VnItemRowHeight(m->frame)};
        return 0;
    }
    case kVnItemGetQuantity.code: {
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        HFrame edit = row->Child(kVnCraftItemChildQuantity);
        ASSERT(row->item && edit && l);
        const uint32_t quantity = FrAsk(edit, kVnQuantityGetValue);
        *FrLParam(kVnItemGetQuantity, l) = quantity ? quantity : 1;
        return 0;
    }
    case kVnCraftItemRefresh.code: {
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        // Update(0) keeps the detail's typed quantity while materials change.
        if (row->item && row->Uses(FrWParam(kVnCraftItemRefresh, w)))
            row->Update(0);
        return 0;
    }
    case kVnCraftItemGetCraftable.code:
        ASSERT(l);
        *FrLParam(kVnCraftItemGetCraftable, l) = VnItemObject<CVnCraftItem>(m)->craftable;
        return 0;
    case kChCliEventStat.code: {
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        // Only the unspent points matter, since both the maximum and the point display read them.
        if (w == kVnStatUnspent && row->item)
            row->Update(0);
        return 0;
    }
    case kItCliEventGoldCarried.code: {
        CVnCraftItem* row = VnItemObject<CVnCraftItem>(m);
        // Gold changes recost only the detail. List rows keep their state until the next refresh
        // or stat event.
        if (row->IsDetail() && row->item)
            row->Update(0);
        return 0;
    }
    default:
        return VnItemProc(m, w, l);
    }
}

// ---- The page ---------------------------------------------------------------

class CVnCraftPage : public UiClassWindow {
public:
    // Only the page that built the cache destroys it.
    ~CVnCraftPage() {
        if (ownsCache)
            VnElementCacheDestroy();
    }

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnListRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnCraft);
        // Registers the page for pending results. The pending record at the end of the class
        // carries the page's kind, error child id and sound.
        VnPendingRegister(frame);
        for (uint32_t code : std::initializer_list<uint32_t>{kItCliEventItemPlaced.code, kItCliEventItemRemoved.code,
                                                             kItCliEventItemChanged.code})
            FrRegisterBroadcast(frame, code);
        // One cache for the client: a second crafter service of the same
        // conversation reads the first one's.
        if (!VnElementCacheExists()) {
            VnElementCacheBuild();
            // A page that finds the cache already built leaves it alone, both on inventory events
            // and on destruction.
            ownsCache = true;
        }
        FrCreate(frame, 0x40000, kVnCraftChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)), L"TxtHelp");
        FrCreate(frame, kGmGoldNoDrag | kGmGoldCarried, kVnCraftChildGoldInv, GmGoldProc, 0, L"GoldInv");
        HFrame goldText = FrCreate(frame, 0x10000, kVnCraftChildGoldText, CtlTextProc,
                                   uintptr_t(TextEncodeString(kTextGold)), L"TxtGold");
        FrSend(goldText, kCtlTextSetColour, &kGoldTextColour);
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kVnCraftChildList, UiCtlScrollViewProc, 0, L"ListItems");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        // The detail starts hidden and is shown when a list row is selected.
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnCraftChildDetail, VnCraftItemProc, 0, L"Detail");
        // The craft button starts disabled. Only the detail's craftable notification or
        // AfterResult enables it.
        FrCreate(frame, 0x20000 | kFrStyleDisabled, kVnCraftChildCraft, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextCraft)), L"BtnCraft");
        FrCreate(frame, 0x20000, kVnCraftChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        // Rows are added last, when the list and detail they notify already exist.
        AddRows(record);
        FrSetLayoutName(frame, L"VnCraft");
    }

    void AddRows(const VnListRecord* record) {
        // A non-zero count with no id array is logged and adds nothing. A zero count adds nothing
        // silently.
        if (record->count && !record->items) {
            LogPrintfA(2, "VnCraftProc(): %u items offered without their ids", record->count);
            return;
        }
        HFrame list = List();
        for (uint32_t i = 0; i < record->count; ++i) {
            const uint32_t item = record->items[i];
            // Zero ids, unknown items and ids already in the list are logged and skipped, so each
            // item appears once, keyed by its id.
            if (!item || !ItCliItemExists(item) || CtlFrameListGetItem(list, int32_t(item))) {
                LogPrintfA(2, "VnCraftProc(): offered item %u is unknown or offered twice; left out", item);
                continue;
            }
            // The creation data is the address of this iteration's local id.
            CtlFrameListAddItem(list, int32_t(item), {0, VnCraftItemProc, uintptr_t(&item)});
        }
    }

    // An inventory event of a material: the rows that use its element
    // cost again.
    // An item entered (placed) or left one of the player's carried bags.
    void OnBagItem(const ItCliPlaceEvent& event, bool placed) {
        // A page without the cache does not update it and costs all rows again instead.
        if (!ownsCache)
            return Refresh(kVnElementNone);
        // Only the player's own inventory counts, and only positions below kCarriedBags.
        if (!ItCliHasPlayerInventory() || event.inventory != ItCliGetPlayerInventoryId() ||
            event.position >= kCarriedBags)
            return;
        // The element is read before the cache changes. Rows are refreshed only when the cache
        // reports that it moved something.
        const uint32_t element = ElementKey(event.item);
        const uint32_t moved = placed ? VnElementCacheAdd(event.item) : VnElementCacheRemove(event.item);
        if (moved)
            Refresh(element);
    }

    void OnItemChanged(uint32_t item) {
        if (!ownsCache)
            return Refresh(kVnElementNone);
        // Rows are refreshed only when the cache reports the change mattered.
        if (VnElementCacheUpdate(item))
            Refresh(ElementKey(item));
    }

    static uint32_t ElementKey(uint32_t item) {
        // Items that don't exist or are incomplete map to kVnElementNone, which refreshes every
        // row. So do out-of-range element values.
        if (!ItCliItemExists(item) || !ItCliItemIsComplete(item))
            return kVnElementNone;
        const uint32_t element = ItCliGetItemMod592(item);
        return element < kVnElements ? element : kVnElementNone;
    }

    // The detail is refreshed first. The list is then walked by id, first and then each row after
    // the previous id, until no row is returned.
    void Refresh(uint32_t element) {
        FrSend(Child(kVnCraftChildDetail), kVnCraftItemRefresh, element);
        HFrame list = List();
        HFrame row = 0;
        int32_t id = 0;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &row, &id);
        while (row) {
            FrSend(row, kVnCraftItemRefresh, element);
            row = 0;
            CtlFrameListFindItem(list, kCtlFrameListAfter, id, &row, &id);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        HFrame detail = Child(kVnCraftChildDetail);
        switch (n->childId) {
        case kVnCraftChildCraft:
            if (n->code == kCtlBtnNotifyClicked.code)
                Craft();
            break;
        case kVnCraftChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnCraftChildList:
            if (n->code == kCtlFrameListNotifyItem.code) {
                const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                // A double-click presses the craft button rather than calling Craft, so a disabled
                // button still blocks it. Nothing happens while a result is pending.
                if (note && note->code == kVnItemNotifyDoubleClick.code && !Pending())
                    FrSend(Child(kVnCraftChildCraft), kCtlBtnClick);
            } else if (n->code == kCtlFrameListNotifyCleared.code) {
                // When the list is emptied, the detail drops its item and hides, and the button is
                // switched off.
                FrSend(detail, kVnItemForget);
                FrShow(detail, 0);
                FrEnable(Child(kVnCraftChildCraft), 0);
            } else if (n->code == kCtlFrameListNotifySelected.code) {
                uint32_t item = 0;
                // Reads the selected row's item and copies it into the detail, whose update then
                // reports craftability.
                FrSend(CtlFrameListGetItem(List(), FrWParam(kCtlFrameListNotifySelected, n)), kVnItemGetItem, {}, &item);
                FrSend(detail, kVnItemSetItem, &item);
                FrShow(detail, 1);
            }
            break;
        case kVnCraftChildDetail:
            // While a craft waits the button stays off: the pending flag
            // has room for one result.
            if (n->code == kVnCraftItemNotifyCraftable.code && !Pending())
                FrEnable(Child(kVnCraftChildCraft), n->wparam ? 1 : 0);
            break;
        default:
            break;
        }
    }

    // The stacks that pay for quantity crafts: per material, the smallest
    // stacks first until they hold what the formula asks.
    static std::vector<uint32_t> VnCraftCollectMaterials(const ConstItem::CRecipe* formula, uint32_t quantity,
                                                         uint32_t multiplier) {
        // Each material needs its per-craft quantity times the crafts times the multiplier. For
        // example, 5 per craft, quantity 3 and multiplier 2 need 30; stacks of 10, 10 and 25 are
        // all taken, for a sum of 45. The loop stops when the cache yields no more stacks, without
        // checking for a shortfall.
        std::vector<uint32_t> stacks;
        for (uint32_t j = 0; j < MaterialCount(formula); ++j) {
            const ConstItem::CIngredient& need = formula->ingredients[j];
            const uint64_t units = uint64_t(need.quantity) * quantity * multiplier;
            // Zero amounts and ingredient ids outside the element range take no stacks.
            if (!units || need.item >= kVnElements)
                continue;
            uint64_t sum = 0;
            uint32_t cursor = 0;
            while (sum < units) {
                const uint32_t stack = VnElementCacheNext(need.item, &cursor);
                if (!stack)
                    break;
                stacks.push_back(stack);
                sum += ItCliGetItemQuantity(stack);
            }
        }
        return stacks;
    }

    void Craft() {
        HFrame detail = Child(kVnCraftChildDetail);
        uint32_t item = 0, quantity = 0;
        FrSend(detail, kVnItemGetItemOut, {}, &item);
        ASSERT(item);
        FrSend(detail, kVnItemGetQuantity, {}, &quantity);
        uint32_t number = 0, multiplier = 0;
        const ConstItem::CRecipe* formula = FormulaOf(item, &number, &multiplier);
        if (!formula)
            return;
        const std::vector<uint32_t> stacks = VnCraftCollectMaterials(formula, quantity, multiplier);
        // More than kMaxStacks stacks shows an error dialog, replacing any earlier one, and sends
        // nothing.
        if (stacks.size() > kMaxStacks) {
            if (HFrame old = Child(kVnCraftChildError))
                FrDestroy(old);
            UiShowErrorDialog(frame, kVnCraftChildError, TextEncodeString(kTextTooManyStacks), 0, 0);
            return;
        }
        // The gold is clamped like the displayed total.
        const uint32_t gold = Clamped(uint64_t(quantity) * formula->words[0]);
        // One transaction carries the gold, all collected stacks, and the single item with its
        // quantity.
        VnGetServices()->transact(kVnCraft, gold, uint32_t(stacks.size()), stacks.empty() ? nullptr : stacks.data(),
                                  nullptr, 0, 1, &item, &quantity);
        // The pending bit keeps the button off and blocks double-click crafts until
        // VnPendingOnEvent reports a result.
        pending.flags |= kVnPendingBit;
        FrEnable(Child(kVnCraftChildCraft), 0);
    }

    // After a result the button follows the detail as it is now: gold or
    // materials may have changed meanwhile.
    void AfterResult() {
        // Enables the button only when the detail holds an item that is craftable now.
        uint32_t craftable = 0, item = 0;
        HFrame detail = Child(kVnCraftChildDetail);
        FrSend(detail, kVnItemGetItemOut, {}, &item);
        FrSend(detail, kVnCraftItemGetCraftable, {}, &craftable);
        FrEnable(Child(kVnCraftChildCraft), item && craftable ? 1 : 0);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        // For example, at 600 by 420 with a 15-point font, line is 24. Exit spans x 494 to 594 and
        // Craft spans 388 to 488, both at y 6 to 30. The detail spans y 36 to 191, the list 197 to
        // 366, and the help 372 to 414.
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 100;
        VnPlace(Child(kVnCraftChildHelp), {gap, h - 2 * line, w - gap, h - gap});
        VnPlace(Child(kVnCraftChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(Child(kVnCraftChildCraft), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        Vec2 text{};
        FrMeasure(&text, Child(kVnCraftChildGoldText), {0, 0});
        VnPlace(Child(kVnCraftChildGoldText), {gap, gap, gap + text.x, gap + line});
        // The carried gold runs from just after its label to the middle of the page.
        VnPlace(Child(kVnCraftChildGoldInv), {2 * gap + text.x, gap, w / 2, gap + line});
        const float top = h - 2 * line - gap, bottom = 2 * gap + line;
        VnPlace(Child(kVnCraftChildDetail), {gap, bottom, w - gap, bottom + kDetailHeight});
        VnPlace(Child(kVnCraftChildList), {gap, bottom + kDetailHeight + gap, w - gap, top});
    }

    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPageWidth, kPageHeight}; }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame List() const {
        HFrame list = CtlViewGetContent(Child(kVnCraftChildList));
        ASSERT(list);
        return list;
    }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Holds the page's kind, error child id and crafted sound. Its flags carry kVnPendingBit.
    VnPending pending = {kVnCraft, kVnCraftChildError, kSoundCrafted};
    bool ownsCache = false;
};

}  // namespace

// Returns the smallest held divided by per-craft cost over gold, unspent points and each material,
// skipping zero costs. For example, 5000 gold at 1200 each gives 4, and 3 points at 2 each gives
// 1, so the result is 1. Any material held at 0 with a non-zero need gives 0.
uint32_t VnCraftMaxCount(uint32_t number, uint32_t multiplier) {
    const ConstItem::CRecipe* formula = VnCraftFormula(number);
    if (!formula)
        return 0;
    uint32_t most = kNoCount;
    auto bound = [&most](uint64_t held, uint64_t each) {
        if (each && held / each < most)
            most = uint32_t(held / each);
    };
    bound(CarriedGold(), formula->words[0]);
    bound(VnUnspentSkillPoints(), formula->words[1]);
    for (uint32_t j = 0; j < MaterialCount(formula); ++j) {
        const ConstItem::CIngredient& need = formula->ingredients[j];
        // A zero multiplier makes every material cost zero, so materials then place no limit.
        const uint64_t each = uint64_t(need.quantity) * multiplier;
        // Ingredients outside the element range, or any ingredient when no cache exists, count as
        // held 0.
        const uint32_t held =
            need.item < kVnElements && VnElementCacheExists() ? VnElementCacheGetTotal(need.item) : 0;
        bound(held, each);
    }
    return most;
}

uintptr_t VnCraftItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return CraftItemProc(m, w, l); }

uintptr_t VnCraftProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventServiceValue.code:
    case kChCliEventServiceClose.code: {
        CVnCraftPage* page = UiCtlInstanceGetObject<CVnCraftPage>(m);
        // Service value and close events go to the pending logic. Any outcome other than none
        // re-evaluates the button.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->AfterResult();
        return 0;
    }
    case kItCliEventItemPlaced.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemPlaced, w))
            UiCtlInstanceGetObject<CVnCraftPage>(m)->OnBagItem(*e, true);
        return 0;
    case kItCliEventItemRemoved.code:
        if (const ItCliPlaceEvent* e = FrWParam(kItCliEventItemRemoved, w))
            UiCtlInstanceGetObject<CVnCraftPage>(m)->OnBagItem(*e, false);
        return 0;
    case kItCliEventItemChanged.code:
        if (const uint32_t* item = FrWParam(kItCliEventItemChanged, w))
            UiCtlInstanceGetObject<CVnCraftPage>(m)->OnItemChanged(*item);
        return 0;
    default:
        break;
    }
    // Control codes at or above kFrFirstControlCode bypass the page object and go to the default
    // handler.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnCraftPage>(m, w, l);
}
