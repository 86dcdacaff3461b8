#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Array.h"
#include "FrPayload.h"
#include "AcctCliApi.h"
#include "ChCli.h"

// The vendor window: what opens when the player talks to a character who
// trades or serves. The server opens one page per service the character
// offers; the window shows them as the tabs of one page control, tells
// every page when the visible tab changes and closes itself when a page
// asks. The game view creates it (as its child 72, or 73 for the faction
// page) and hands it each service's record with code kVnFrameAddPage.
// Main event context only.
//
// Every page follows one contract: its creation parameter is the service's
// VnOpenRecord (read only while the page is created); code 70 without
// arguments says the visible tab changed; notification 6 to its parent
// closes the whole window; a page that sends a vendor request keeps a
// pending flag until the result event of its own kind arrives.

// The service kinds, one per row of the page table.
enum VnPageKind : uint32_t {
    kVnAcctNameSet = 0,
    kVnBuy = 1,
    kVnCollect = 2,
    kVnCraft = 3,
    kVnCustomize = 4,
    kVnGuildAddService = 5,
    kVnGuildAdjustFaction = 6,
    kVnNoPage = 7,
    kVnGuildRegister = 8,
    kVnGuildTabard = 9,
    kVnLearnSkill = 10,
    kVnSell = 11,
    kVnTradeBuy = 12,
    kVnTradeSell = 13,
    kVnUnlockHero = 14,
    kVnUnlockItem = 15,
    kVnUnlockSkill = 16,
};
constexpr uint32_t kVnPageKinds = 17;

// The record of the open event and of code kVnFrameAddPage: the character
// client's dialog event, built on the stack of its broadcast and handed on
// as it is. The kind's own words follow these four.
using VnOpenRecord = ChCliDialogHead;

// The merchant's stock (kind 1): scale is the price factor, items the
// count item ids for sale.
using VnBuyRecord = ChCliDialogTextEvent;

// The vendor UI events of the character client.
enum : uint32_t {
};

// True for the kinds that have a page (0 to 16 but 7). Kinds come from the
// server: callers check them here before they open anything.
bool VnPageKindHasPage(uint32_t kind);
// The page table's row of the kind: the page's procedure (null for none)
// and its tab text; kinds past the table have neither.
FrProc VnPageProcOf(uint32_t kind);
uint32_t VnPageTabText(uint32_t kind);
// The text that explains a failed request of the kind.
uint32_t VnErrorTextId(uint32_t kind, uint32_t errorCode);

// ---- The window -----------------------------------------------------------

inline constexpr FrCode<const VnOpenRecord*> kVnFrameAddPage{70};  // adds its page as the next tab
enum : int32_t {
    kVnFrameChildPages = 0,  // the page control; page n is its page id n
};
uintptr_t VnFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The pages ------------------------------------------------------------

// The code every page hears when the visible tab changed.
inline constexpr FrCode<> kVnPageTabChanged{70};
inline constexpr FrNotice<> kVnPageNotifyClose{6};

uintptr_t VnBuyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The pages of the other services show nothing yet.
uintptr_t VnCollectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCraftProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCustomizeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnLearnSkillProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnSellProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeBuyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeSellProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockHeroProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockSkillProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Merchant prices --------------------------------------------------------

// value x factor x 2, rounded to the nearest whole gold. The value word and
// the factor come from the server: a price beyond 32 bits is the largest
// 32-bit price, a negative or undefined one 0.
uint32_t VnBuyUnitPrice(uint32_t item, float factor);
// The nearest whole gold of a price, clamped to 0 .. 0xFFFFFFFF.
uint32_t VnRoundPrice(double price);

// ---- Item rows --------------------------------------------------------------

// One item in a vendor page: image, name, selection highlight and, with
// kVnItemDetail, the description. Create it with FrCreate(parent, style,
// id, VnItemProc, uintptr_t(&item) or 0, name), item a uint32_t.
enum : uint32_t {
    kVnItemDetail = 0x1000,     // the page's large selected-item panel
    kVnItemOwnLayout = 0x2000,  // applies the row's own layout
};
inline constexpr FrCode<> kVnItemDeselected{70};
inline constexpr FrCode<> kVnItemSelected{71};
inline constexpr FrCode<> kVnItemForget{72};  // the item id becomes 0; the texts stay until the next update
inline constexpr FrCode<FrNone, uint32_t*> kVnItemGetItem{73};
inline constexpr FrCode<FrNone, uint32_t*> kVnItemGetItemOut{74};
inline constexpr FrCode<const uint32_t*> kVnItemSetItem{75};  // {item id, ...}
inline constexpr FrCode<uint32_t> kVnItemSetQuantity{76};  // the quantity the texts speak of, 0 none
// The chosen quantity (rows with a quantity edit).
inline constexpr FrCode<FrNone, uint32_t*> kVnItemGetQuantity{77};
inline constexpr FrNotice<> kVnItemNotifyClick{7};
inline constexpr FrNotice<> kVnItemNotifyDoubleClick{8};
inline constexpr FrNotice<uint32_t> kVnItemNotifyAffordable{9};  // 0 or 1 (the merchant's detail)
// Preset 1.0: the page writes its price factor.
inline constexpr FrNotice<FrNone, float*> kVnItemNotifyAskFactor{10};
enum : int32_t {
    kVnItemChildImage = 0,
    kVnItemChildSelection = 1,
    kVnItemChildDesc = 2,
    kVnItemChildName = 3,
    kVnItemChildGold = 4,
};
uintptr_t VnItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Quantity edit ------------------------------------------------------------

// How many items to buy, sell or craft: a label, a number field and a
// spinner, the number kept between a step and a maximum. Create it with
// FrCreate(parent, style, id, VnQuantityProc, 0 or uintptr_t(&param), name).
struct VnQuantityParam {
    uint32_t step;
    uint32_t maximum;
    uint32_t value;
};
inline constexpr FrCode<FrNone, uint32_t*> kVnQuantityGetValue{70};
inline constexpr FrCode<uint32_t> kVnQuantitySetStep{71};   // the value is not checked again
inline constexpr FrCode<uint32_t> kVnQuantitySetMax{72};    // the value is checked again, without notification
inline constexpr FrCode<uint32_t> kVnQuantitySetValue{73};  // without notification
inline constexpr FrNotice<uint32_t> kVnQuantityNotifyValue{6};  // the value the player chose
enum : int32_t {
    kVnQuantityChildEdit = 0,
    kVnQuantityChildSpinner = 1,
    kVnQuantityChildLabel = 2,
};
uintptr_t VnQuantityProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The merchant's buy page ------------------------------------------------

enum : int32_t {
    kVnBuyChildBuy = 0,
    kVnBuyChildExit = 1,
    kVnBuyChildList = 2,
    kVnBuyChildGoldInv = 3,
    kVnBuyChildDetail = 4,
    kVnBuyChildHelp = 5,
    kVnBuyChildGoldText = 6,
    kVnBuyChildError = 7,
    kVnBuyItemChildQuantity = 5,  // in the detail row
};
// The merchant's rows; the detail form (kVnItemDetail) has the quantity edit.
inline constexpr FrCode<FrNone, uint32_t*> kVnBuyItemGetAffordable{78};
uintptr_t VnBuyItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The player's bags --------------------------------------------------------

// Bags: 21 stands for the equipped items, 0 to 4 for the carried bags.
constexpr uint32_t kVnBagEquipped = 21;
constexpr uint32_t kVnBagNoPref = 93;
// The flag preference that keeps a carried bag's switch; kVnBagNoPref for
// the equipped items and any other bag.
uint32_t VnBagPrefFlag(uint32_t bag);

// The row of six bag switches (equipped, bags 0 to 4) above the inventory
// pane: FrCreate(parent, style, id, VnBagSelectProc, 0, name). Style
// kVnBagSelectEquippedOn starts the equipped switch on. It tells its
// parent 6 (wparam the bag) when a bag is switched on, 7 when off; the
// switches of bags 0 to 4 are kept in their preference flags.
constexpr uint32_t kVnBagSelectEquippedOn = 0x1000;
inline constexpr FrCode<uint32_t, uint32_t*> kVnBagSelectGetChecked{70};  // the bag, the answer
inline constexpr FrNotice<uint32_t> kVnBagSelectNotifyOn{6};  // the bag
inline constexpr FrNotice<uint32_t> kVnBagSelectNotifyOff{7};  // the bag
uintptr_t VnBagSelectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One switch, the child whose id is its bag.
uintptr_t VnBagButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
inline constexpr FrCode<uint32_t> kVnBagButtonSetBag{81};  // the bag
// The image cell of a switch: row by bag (bags 0 and 4 share one), column
// by state; -1 for a bag without an image.
int32_t VnBagButtonImage(uint32_t bag, bool enabled, bool pressed, bool checked);

// The pane of the player's items: the equipped items and the carried bags,
// one heading and one list per bag, the switches above them and the gold.
// FrCreate(parent, style, id, VnPlayerInventoryProc, uintptr_t(&param),
// name). It follows the item client's events, keeps one item selected when
// it can and tells its page: 7 (wparam item) after an item's row was
// added, 8 (wparam const uint32_t* item, or 0) when the selection changed,
// 6 (wparam item) when a row was double-clicked.
using VnInventoryFilter = uint32_t (*)(uint32_t item, uint32_t data);  // non-zero hides the item
struct VnPlayerInventoryParam {
    uint32_t selectorStyle;
    VnInventoryFilter filter;  // or null
    uint32_t filterData;
    FrProc rowProc;  // a row derived from the item row, parameter const uint32_t* item
};
inline constexpr FrCode<uint32_t, HFrame*> kVnInventoryFindRow{70};  // the item: its row in bags 0-4, or 0
// The item: 1 when its row in bags 0-4 shows.
inline constexpr FrCode<uint32_t, uint32_t*> kVnInventoryIsShown{71};
inline constexpr FrNotice<uint32_t> kVnInventoryNotifyDoubleClick{6};  // the item
inline constexpr FrNotice<uint32_t> kVnInventoryNotifyAdded{7};        // the item
// The selected item's word, null for none; good during the notification.
inline constexpr FrNotice<const uint32_t*> kVnInventoryNotifySelected{8};
enum : int32_t {
    kVnInventoryChildBags = 0,
    kVnInventoryChildGold = 1,
    kVnInventoryChildList = 2,
    kVnInventoryChildGoldText = 3,
};
// The ids in the pane's list: a bag's heading and its own list of rows.
int32_t VnInventoryHeadingId(uint32_t bag);
int32_t VnInventoryListId(uint32_t bag);
uintptr_t VnPlayerInventoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The merchant's sell page -------------------------------------------------

// The item's value word, which the merchant pays for each.
uint32_t VnSellUnitPrice(uint32_t item);
enum : int32_t {
    kVnSellChildExit = 0,
    kVnSellChildSell = 1,
    kVnSellChildDetail = 2,
    kVnSellChildInventory = 3,
    kVnSellChildHelp = 4,
    kVnSellChildError = 5,
    kVnSellChildConfirm = 6,
    kVnSellItemChildQuantityText = 5,  // rows
    kVnSellItemChildQuantity = 6,      // the detail
};
uintptr_t VnSellItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Profession buttons ---------------------------------------------------------

// A 32 x 32 toggle button that shows one profession's icon, its name as the
// tooltip: FrCreate(parent, style, id, VnProfessionButtonProc, 0, name);
// radio styles of the engine button group a row of them. A new button
// speaks of no profession (11) and has no tooltip.
constexpr uint32_t kVnProfessionNone = 11;
inline constexpr FrCode<FrNone, uint32_t*> kVnProfessionGet{81};
inline constexpr FrCode<uint32_t> kVnProfessionSet{82};  // the profession 0-11
uintptr_t VnProfessionButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The icon cell of a profession (0-11): its column x 2, plus 1 while the
// button is pressed. Professions 0 and 11 share a column.
uint32_t VnProfessionButtonImage(uint32_t profession, bool pressed);

// ---- The traders' pages ---------------------------------------------------------

// The record of a trader's pages (kinds 12 and 13): its words are the
// trade type (which goods; 257 filters the offer by profession) and the
// trade unit (the quantity one trade concerns).
using VnTradeRecord = ChCliDialogWordsEvent;
enum : uint32_t {
    kVnTradeWordType = 0,
    kVnTradeWordUnit = 1,
};
// The record of kChCliEventPriceList, as the character client declares it.
using VnPriceList = ChCliPriceListEvent;
constexpr uint32_t kVnTradeTypeProfessions = 257;

// States of the trader pages' quote cycle. The buy page and the sell page
// number their pending requests apart.
enum : uint32_t {
    kVnTradeQuoted = 0,
    kVnTradeIdle = 1,
    kVnTradeBuyPending = 2,    // buy page: purchase sent
    kVnTradeBuyQuoting = 3,    // buy page: quote asked
    kVnTradeSellQuoting = 2,   // sell page: quote asked
    kVnTradeSellPending = 3,   // sell page: sale sent
    kVnTradeBuilding = 4,
};
inline constexpr FrCode<FrNone, uint32_t*> kVnTradeGetState{71};  // where the page's quote cycle stands
inline constexpr FrCode<uint32_t> kVnTradeItemSetPrice{77};  // the price, 0 unknown
inline constexpr FrCode<uint32_t> kVnTradeItemSetUnit{78};   // the trade unit (sell rows)
enum : int32_t {
    kVnTradeBuyChildBackground = 0,
    kVnTradeBuyChildBuy = 1,
    kVnTradeBuyChildExit = 2,
    kVnTradeBuyChildProfFirst = 3,  // "profBtn0" (profession 1) .. 13 "profBtn10" (profession 0)
    kVnTradeBuyChildProfLast = 13,
    kVnTradeBuyChildQuote = 14,
    kVnTradeBuyChildError = 15,
    kVnTradeBuyChildGoldInv = 16,
    kVnTradeBuyChildDetail = 17,
    kVnTradeBuyChildList = 18,
    kVnTradeBuyChildGoldText = 19,
    kVnTradeBuyChildHelp = 20,
    kVnTradeBuyChildHelpQuote = 21,
};
enum : int32_t {
    kVnTradeSellChildBackground = 0,
    kVnTradeSellChildExit = 1,
    kVnTradeSellChildQuote = 2,
    kVnTradeSellChildSell = 3,
    kVnTradeSellChildError = 4,
    kVnTradeSellChildDetail = 5,
    kVnTradeSellChildInventory = 6,
    kVnTradeSellChildHelp = 7,
    kVnTradeSellChildHelpQuote = 8,
};
enum : int32_t {
    kVnTradeItemChildGoldLabel = 5,
    kVnTradeItemChildGoldUnknown = 6,
    kVnTradeItemChildQuantity = 7,  // sell rows
};
uintptr_t VnTradeBuyItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeSellItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Non-zero hides the item: the goods a trader of the trade type does not take.
uint32_t VnTradeFilter(uint32_t item, uint32_t tradeType);

// ---- Crafting materials ---------------------------------------------------------

// While a crafter page is open: how many units of each crafting material
// (element 0-40) the player holds, and the stacks that hold them, smallest
// first. One cache for the client, made and kept current by the crafter
// page. Materials are the items of class 11 with an element; an item whose
// element the server left out or gave outside 0-40 is no material here.
constexpr uint32_t kVnElements = 41;
constexpr uint32_t kVnElementNone = 41;
bool VnElementCacheIsMaterial(uint32_t item);
void VnElementCacheBuild();    // from the first 54 items of the inventory
void VnElementCacheDestroy();  // none is fine
bool VnElementCacheExists();
uint32_t VnElementCacheGetTotal(uint32_t element);
// 1 when the item was taken, moved or dropped; 0 for a non-material (or,
// for update and remove, an item the cache does not hold as it is).
uint32_t VnElementCacheAdd(uint32_t item);
uint32_t VnElementCacheUpdate(uint32_t item);
uint32_t VnElementCacheRemove(uint32_t item);
// Walks an element's stacks: cursor 0 starts, each call answers the next
// stack's item; 0 once past the last.
constexpr uint32_t kVnElementCursorEnd = ~0u;
uint32_t VnElementCacheNext(uint32_t element, uint32_t* cursor);

// ---- The crafter ------------------------------------------------------------------

// What crafting an item costs beyond gold: the material row (up to four
// slots of an element icon and the needed count, in the warning colour when
// the player holds too few) and the skill point display. Create the row
// with FrCreate(parent, style, id, VnCraftMaterialsProc, 0 or
// uintptr_t(&record), name); style kVnItemDetail gives its slots the count
// text, kVnItemOwnLayout their tooltips.
struct VnCraftRecord {
    uint32_t formula;
    uint32_t multiplier;
    uint32_t quantity;
};
struct VnCraftMaterialRecord {
    uint32_t element;
    uint32_t needed;
    uint32_t held;
};
static_assert(sizeof(VnCraftMaterialRecord) == 12);
// Code 70 of the three cost controls: the row's record, a slot's material,
// the points' count.
inline constexpr FrCode<const VnCraftRecord*> kVnCraftCostSet{70};
inline constexpr FrCode<const VnCraftMaterialRecord*> kVnCraftSlotSet{70};
inline constexpr FrCode<uint32_t> kVnCraftPointsSet{70};
inline constexpr FrCode<FrNone, uint32_t*> kVnCraftCostGetColour{71};  // skill points: the colour of the count
enum : int32_t {
    kVnCraftSlotChildCount = 0,
    kVnCraftSlotChildIcon = 1,
    kVnCraftPointsChildCount = 0,
    kVnCraftPointsChildIcon = 1,
};
constexpr uint32_t kVnCraftSlots = 4;
// The element icons' cell of an element; kVnElementNone for no icon.
uint32_t VnCraftElementImage(uint32_t element);
// The tooltip of a cost: text 973 naming what is needed, or, when fewer are
// held, text 974 naming it and how many are missing.
const uint16_t* VnCraftCostTip(const uint16_t* what, uint32_t needed, uint32_t held);
uintptr_t VnCraftMaterialsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCraftMaterialProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCraftSkillPointProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The record of the pages that offer a list of items (the crafter): items
// are count item ids.
using VnListRecord = ChCliDialogEntriesEvent;
// The most the player can pay for of a formula with its multiplier: the
// carried gold, the unspent skill points and the held materials (in the
// element cache) each bound the count.
uint32_t VnCraftMaxCount(uint32_t formula, uint32_t multiplier);
enum : int32_t {
    kVnCraftChildCraft = 0,
    kVnCraftChildExit = 1,
    kVnCraftChildList = 2,
    kVnCraftChildGoldInv = 3,
    kVnCraftChildDetail = 4,
    kVnCraftChildHelp = 5,
    kVnCraftChildGoldText = 6,
    kVnCraftChildError = 7,
    kVnCraftItemChildFormula = 4,
    kVnCraftItemChildGold = 5,
    kVnCraftItemChildQuantity = 6,  // the detail
    kVnCraftItemChildPoints = 7,
};
inline constexpr FrCode<uint32_t> kVnCraftItemRefresh{78};  // the element that changed, kVnElementNone any
inline constexpr FrCode<FrNone, uint32_t*> kVnCraftItemGetCraftable{79};
inline constexpr FrNotice<uint32_t> kVnCraftItemNotifyCraftable{9};  // 0 or 1 (the detail)
uintptr_t VnCraftItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The customiser ------------------------------------------------------------

enum : int32_t {
    kVnCustomizeChildExit = 0,
    kVnCustomizeChildCustomize = 1,
    kVnCustomizeChildDetail = 2,
    kVnCustomizeChildInventory = 3,
    kVnCustomizeChildHelp = 4,
    kVnCustomizeChildError = 5,
    kVnCustomizeItemChildCustomized = 5,  // rows
};
enum : uint32_t {
};
inline constexpr FrCode<uint32_t> kVnCustomizeItemSetPrice{77};
inline constexpr FrCode<FrNone, uint32_t*> kVnCustomizeItemGetCustomizable{79};
inline constexpr FrNotice<uint32_t> kVnCustomizeItemNotifyCustomizable{9};  // 0 or 1 (the detail)
// Non-zero hides the item: not of a customisable class, or neither
// customised nor customisable now (a stack, for one).
uint32_t VnCustomizeFilter(uint32_t item, uint32_t data);
uintptr_t VnCustomizeItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- The collector ---------------------------------------------------------------

// The record of the collector's page (kind 2): items are the count
// rewards' item ids, text the description (an encoded text) and first the
// item wanted, its stack the count (0 none).
using VnCollectRecord = ChCliDialogTextEvent;
enum : int32_t {
    kVnCollectChildRequired = 0,
    kVnCollectChildMissing = 1,
    kVnCollectChildDescription = 2,
    kVnCollectChildWantedImage = 3,
    kVnCollectChildRewards = 4,
    kVnCollectChildDetail = 5,
    kVnCollectChildAccept = 6,
    kVnCollectChildExit = 7,
    kVnCollectChildError = 8,
};

// ---- The guild services and the account name -------------------------------

// The record of the services whose words follow the head: the guild hall
// services (word 4 the services offered, word 5 those the guild owns, as
// bit masks) and the faction adjustment (word 4 its side, 0 or 1).
using VnWordsRecord = ChCliDialogWordsEvent;

// A guild's cape as the guild client keeps it and the cape designer sells
// it: background, pattern and emblem colours (hue x 16 + brightness, each
// 0-15), the pattern (0-8) and its variant (0-31), the emblem (0-171) and a
// seventh word carried over from the guild's current cape.
struct GuildCapeDesign {
    uint32_t words[7];
};
static_assert(sizeof(GuildCapeDesign) == 28);
enum : uint32_t {
    kCapeBackground = 0,
    kCapePatternColour = 1,
    kCapeEmblemColour = 2,
    kCapePattern = 3,
    kCapeVariant = 4,
    kCapeEmblem = 5,
    kCapeExtra = 6,
};

// The three pickers of the cape designer. Each is created with its
// parameter the guild's current cape (const GuildCapeDesign*) or 0, and
// tells its parent notification 6 whenever the player changed it.
// The pattern picker's answer.
struct TabardPattern {
    uint32_t pattern;
    uint32_t variant;
};
static_assert(sizeof(TabardPattern) == 8);
inline constexpr FrCode<> kTabardPickRandom{70};  // picks its own words at random
inline constexpr FrCode<GuildCapeDesign*> kTabardPickWrite{71};  // writes its words into it
inline constexpr FrCode<const GuildCapeDesign*> kTabardPickRead{72};  // takes its words from it
// The colour being chosen (tests and looks).
inline constexpr FrCode<FrNone, uint32_t*> kTabardColorGetTarget{73};
inline constexpr FrCode<FrNone, TabardPattern*> kTabardPatternGet{73};
inline constexpr FrCode<FrNone, int32_t*> kTabardEmblemGet{73};  // the selected emblem
inline constexpr FrNotice<> kTabardPickNotifyChanged{6};
// Colour targets: the button child ids of the colour picker.
enum : uint32_t {
    kTabardTargetBackground = 0,
    kTabardTargetEmblem = 1,
    kTabardTargetPattern = 2,
};
enum : int32_t {
    kTabardColorChildBackground = 0,
    kTabardColorChildEmblem = 1,
    kTabardColorChildPattern = 2,
    kTabardColorChildBrightness = 3,
    kTabardColorChildGrid = 4,
    kTabardPatternChildText = 1,
    kTabardPatternChildLeftLarge = 2,
    kTabardPatternChildLeft = 3,
    kTabardPatternChildRight = 4,
    kTabardPatternChildRightLarge = 5,
    kTabardEmblemChildView = 0,
};
uintptr_t VnGuildTabardColor(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildTabardPattern(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildTabardEmblem(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One emblem of the emblem picker; parameter the emblem index. Tells its
// parent 6 when pressed.
inline constexpr FrCode<uint32_t> kTabardEmblemCellSelect{70};  // 0 or 1
inline constexpr FrCode<FrNone, uint32_t*> kTabardEmblemCellGetSelected{71};
uintptr_t TabardEmblemCellProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Pushed on a button without a caption (FrAddHandler) whose frame user
// data picks the arrow: 1 left, 2 right, 4 far right, 8 the zoom, else far
// left.
uintptr_t TabardArrowButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The image of the arrow list a button shows: by its user data, one less
// while it is not pressed.
uint32_t TabardArrowImage(uint32_t userData, bool pressed);

// The cape designer (kind 9): the no-guild view, or the designer view.
enum : uint32_t {
    kVnTabardViewNone = 0,
    kVnTabardViewNoGuild = 1,
    kVnTabardViewDesigner = 2,
};
inline constexpr FrCode<FrNone, uint32_t*> kVnTabardGetView{71};
inline constexpr FrCode<FrNone, GuildCapeDesign*> kVnTabardGetDesign{72};
enum : int32_t {
    kVnTabardChildHelp = 0,
    kVnTabardChildDoll = 1,
    kVnTabardChildColor = 2,
    kVnTabardChildEmblem = 3,
    kVnTabardChildPattern = 4,
    kVnTabardChildZoom = 5,
    kVnTabardChildAccept = 6,
    kVnTabardChildRandom = 7,
    kVnTabardChildCancel = 8,
    kVnTabardChildGold = 9,
};
constexpr uint32_t kVnTabardMinRank = 5;
uintptr_t VnGuildTabardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Guild registration (kind 8): the player-has-a-guild view or the form.
enum : uint32_t {
    kVnRegisterViewNone = 0,
    kVnRegisterViewHasGuild = 1,
    kVnRegisterViewForm = 2,
};
inline constexpr FrCode<FrNone, uint32_t*> kVnRegisterGetView{73};
enum : int32_t {
    kVnRegisterChildRegister = 0,
    kVnRegisterChildClose = 1,
    kVnRegisterChildForm = 2,
    kVnRegisterChildText = 3,
    kVnRegisterChildGold = 4,
    kVnRegisterChildError = 5,
    kVnRegisterFormChildName = 0,
    kVnRegisterFormChildTag = 1,
    kVnRegisterFormChildNameLabel = 2,
    kVnRegisterFormChildTagLabel = 3,
};
// The form inside the page's scroll view: name and tag entries.
inline constexpr FrCode<uint32_t, wchar_t*> kGuildRegisterFormGetName{70};  // the capacity, the buffer
inline constexpr FrCode<uint32_t, wchar_t*> kGuildRegisterFormGetTag{71};   // the capacity, the buffer
inline constexpr FrCode<FrNone, uint32_t*> kGuildRegisterFormIsValid{72};
// The name or the tag changed; the scroll view passes it on to the page.
inline constexpr FrNotice<> kGuildRegisterFormNotifyChanged{6};
constexpr uint32_t kVnRegisterNameChars = 32, kVnRegisterTagChars = 6;
uintptr_t GuildRegisterFormProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildRegisterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Faction adjustment (kind 6).
enum : int32_t {
    kVnFactionChildStatus = 0,
    kVnFactionChildTitle = 1,
    kVnFactionChildAdjust = 2,
    kVnFactionChildClose = 3,
    kVnFactionChildPanel = 4,
    kVnFactionChildError = 5,
    kFactionPanelChildCaption = 0,
    kFactionPanelChildPrompt = 1,
    kFactionPanelChildEdit = 2,
};
inline constexpr FrCode<FrNone, uint32_t*> kFactionPanelGetMatch{70};
inline constexpr FrCode<const wchar_t*> kFactionPanelSetName{71};
inline constexpr FrNotice<uint32_t> kFactionPanelNotifyMatch{6};  // 0 or 1
inline constexpr FrNotice<> kFactionPanelNotifyEnter{7};
inline constexpr FrNotice<const wchar_t**> kFactionPanelNotifyAskName{8};  // to fill
constexpr uint32_t kVnFactionAmount = 5000, kVnFactionNear = 2500, kVnFactionNameChars = 20;
// The side's row: {points stat, -, the other side's stat, title, six
// status texts, panel caption, prompt}; a side other than 0 is side 1.
const uint32_t* VnFactionSideRow(uint32_t side);
// The status text's row word for the page's state (leaning 4 = none).
uint32_t VnFactionStatusWord(uint32_t side, uint32_t leaning, bool hasGuild, uint32_t guildSide, int32_t points);
uintptr_t FactionConfirmPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildAdjustFactionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Guild hall services (kind 5): services 1 to 14, 15 none.
constexpr uint32_t kVnServiceFirst = 1, kVnServiceLast = 14, kVnServiceNone = 15;
enum : int32_t {
    kVnServicesChildHelp = 0,
    kVnServicesChildBuy = 1,
    kVnServicesChildClose = 2,
    kVnServicesChildList = 3,
    kVnServicesChildDetail = 4,
    kVnServicesChildError = 5,
    kServiceEntryChildPicture = 0,
    kServiceEntryChildOwned = 1,
    kServiceEntryChildName = 2,
    kServiceEntryChildDesc = 3,
    kServiceEntryChildGold = 4,
    kServiceEntryChildSelection = 5,
};
inline constexpr FrCode<> kServiceEntryDeselected{70};
inline constexpr FrCode<> kServiceEntrySelected{71};
inline constexpr FrCode<uint32_t> kServiceEntrySetOwned{72};    // 0 or 1
inline constexpr FrCode<uint32_t> kServiceEntrySetService{73};  // the service
inline constexpr FrCode<FrNone, uint32_t*> kServiceEntryGetService{74};
inline constexpr FrCode<FrNone, uint32_t*> kServiceEntryGetOwned{75};
inline constexpr FrCode<FrNone, uint32_t*> kVnServicesGetOwned{76};  // page: the owned mask
constexpr uint32_t kServiceEntryDetail = 0x1000;
// A service's texts and picture (14: none); texts 100298 for an id
// outside 1 to 14.
uint32_t VnServiceNameText(uint32_t service);
uint32_t VnServiceDescText(uint32_t service);
uint32_t VnServicePicture(uint32_t service);
// The price in gold; 0 for an id outside 1 to 14.
uint32_t VnServicePrice(uint32_t service);
uintptr_t GuildServiceEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildAddServiceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The account name page (kind 0).
enum : int32_t {
    kVnAcctNameChildText = 0,
    kVnAcctNameChildList = 1,
    kVnAcctNameChildExit = 2,
    kVnAcctNameChildSet = 3,
    kVnAcctNameChildConfirm = 4,
    kVnAcctNameChildError = 5,
    kAcctNameItemChildHighlight = 0,
    kAcctNameItemChildName = 1,
    kAcctNameItemChildCurrent = 2,
    kAcctNameConfirmChildText = 0,
    kAcctNameConfirmChildEdit = 1,
    kAcctNameConfirmChildConfirm = 2,
    kAcctNameConfirmChildCancel = 3,
};
constexpr uint32_t kVnAcctNameChars = 20;
// An item's data: the name and whether the account shows it now.
struct VnAcctNameItemData {
    const wchar_t* name;
    uint32_t current;
};
inline constexpr FrCode<> kAcctNameItemDeselected{70};
inline constexpr FrCode<> kAcctNameItemSelected{71};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kAcctNameItemGetName{72};  // appends the name and its 0
inline constexpr FrNotice<> kAcctNameConfirmNotifyYes{6};
inline constexpr FrNotice<> kAcctNameConfirmNotifyNo{7};
uintptr_t VnAcctNameItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnAcctNameConfirmProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnAcctNameSetProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Unlock points and credits -------------------------------------------------

// What an unlock is paid with: kinds 0 and 1 the PvP item and upgrade
// unlocks, 2 and 3 the cheap and the expensive skills; 4 has no price.
constexpr uint32_t kVnPointsKindNone = 4;
constexpr uint32_t kVnStatUnlockPoints = 11;  // the character stat that holds the balance
// The account's unlock credits come in five groups, each the unused
// counters of one or two account features and named by one feature. A
// points kind is paid by at most one group; kVnCreditGroupNone for none.
constexpr uint32_t kVnCreditGroups = 5, kVnCreditGroupNone = 5;
uint32_t VnCreditGroupOfKind(uint32_t pointsKind);
uint32_t VnCreditGroupAvailable(uint32_t group);  // group below kVnCreditGroups
uint32_t VnCreditGroupFeature(uint32_t group);    // the feature that names it
// The balance the character client last showed, never below 0.
uint32_t VnUnlockPoints();
// The unlock pages' choices go to the vendor as dialog choices; tests put
// a recorder in place of the character client's (null: the real one).
using VnDialogChoiceSender = uint32_t (*)(uint32_t value);
void VnSetDialogChoiceSender(VnDialogChoiceSender sender);
uint32_t VnSendDialogChoice(uint32_t value);

// The one-line points display: FrCreate(parent, style, id,
// VnRewardPointsProc, 0, name). With kVnRewardPointsBalance it follows the
// balance; else it shows a price in points, or the credit that will pay it.
enum : uint32_t {
    kVnRewardPointsColouring = 0x1000,  // red while the amount cannot be paid
    kVnRewardPointsBalance = 0x2000,
};
inline constexpr FrCode<FrNone, uint32_t*> kVnRewardPointsGetAffordable{70};
inline constexpr FrCode<uint32_t> kVnRewardPointsSetPrice{71};  // the price
inline constexpr FrCode<uint32_t> kVnRewardPointsSetKind{72};   // the points kind 0-4
enum : int32_t { kVnRewardPointsChildText = 0 };
uintptr_t VnRewardPointsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The account's available credits, group by group, the group that pays for
// the page's selection highlighted: FrCreate(parent, style, id,
// VnAccountFeaturesSummaryProc, 0, name) with style
// kVnFeaturesSummaryStyle.
constexpr uint32_t kVnFeaturesSummaryStyle = 0x1000;
inline constexpr FrCode<FrNone, uint32_t*> kVnFeaturesSummaryIsEmpty{70};  // 1 when no group has credits
inline constexpr FrCode<uint32_t> kVnFeaturesSummarySetKind{71};  // the points kind of the selection
enum : int32_t { kVnFeaturesSummaryChildText = 0 };
uintptr_t VnAccountFeaturesSummaryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The summary's text as it stands for the account and a points kind.
const uint16_t* VnAccountFeaturesText(uint32_t pointsKind);

// The UI events the unlock pages follow beside the vendor results.
enum : uint32_t {
};
// One hero as the server describes it (a ChCliTradeItem): 30 words.
enum : uint32_t {
    kVnHeroWordId = 0,
    kVnHeroWordProfession = 3,
    kVnHeroWordLookB = 5,
    kVnHeroWordLookA = 6,
    kVnHeroWordFlags = 8,
};
constexpr uint32_t kVnHeroUnlocked = 0x2;  // in the flags word

// ---- The unlock pages -----------------------------------------------------------

// Skills (kind 16): a row of profession buttons over the profession's
// skills, the price of the selected one and the balance.
enum : int32_t {
    kVnUnlockSkillChildSummary = 0,
    kVnUnlockSkillChildUnlock = 1,
    kVnUnlockSkillChildExit = 2,
    kVnUnlockSkillChildError = 3,
    kVnUnlockSkillChildList = 4,
    kVnUnlockSkillChildBalance = 5,
    kVnUnlockSkillChildPrice = 6,
    kVnUnlockSkillChildHelp = 7,
    kVnUnlockSkillChildProfFirst = 8,  // 8 .. 17, one per profession
    kVnUnlockSkillChildProfLast = 17,
};
// The price in points of a skill and the points kind that pays it.
uint32_t VnUnlockSkillPrice(uint32_t skill);
uint32_t VnUnlockSkillKind(uint32_t skill);

// Items (kind 15): twelve item-type filters over the offered items in one
// group per profession, the selected item in detail with its price.
enum : int32_t {
    kVnUnlockItemChildSummary = 0,
    kVnUnlockItemChildUnlock = 1,
    kVnUnlockItemChildExit = 2,
    kVnUnlockItemChildError = 3,
    kVnUnlockItemChildDetail = 4,
    kVnUnlockItemChildGroups = 5,
    kVnUnlockItemChildBalance = 6,
    kVnUnlockItemChildPrice = 7,
    kVnUnlockItemChildHelp = 8,
    kVnUnlockItemChildFilterFirst = 9,  // 9 .. 20
    kVnUnlockItemChildFilterLast = 20,
};
// The points kind of an offered item (kVnPointsKindNone: no price shown).
uint32_t VnUnlockItemKind(uint32_t item);
// An item-type filter button: FrCreate(parent, style, id,
// UnlockItemTypeButtonProc, 0, name); codes kVnProfessionGet and
// kVnProfessionSet read and set its value. A new button filters nothing (46).
constexpr uint32_t kVnItemTypeNone = 46;
uintptr_t UnlockItemTypeButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The image cell of a filter value, plus 1 while pressed.
uint32_t VnUnlockItemTypeImage(uint32_t value, bool pressed);

// The groups of the item page, one per profession, and their rows.
// Group key of an item: 0 for items that unlock an upgrade type, else the
// item's profession (none counting as 0).
uint32_t VnUnlockItemGroupKey(uint32_t item);
// Adds an item to its group in the page's group list, making the group
// when it is first needed.
void VnUnlockItemAdd(HFrame groups, uint32_t item);
inline constexpr FrCode<> kVnUnlockGroupClearSelection{70};
inline constexpr FrCode<const uint32_t*> kVnUnlockGroupAdd{72};  // the item
inline constexpr FrCode<FrNone, uint32_t*> kVnUnlockGroupSelected{74};  // the selected item, 0 none
// What a group tells the page through the group list (notification 6).
inline constexpr FrNotice<> kVnUnlockGroupNotifyDoubleClick{8};
inline constexpr FrNotice<> kVnUnlockGroupNotifyCleared{9};
inline constexpr FrNotice<uint32_t> kVnUnlockGroupNotifyShow{10};  // the item
enum : int32_t {
    kVnUnlockGroupChildHeader = 0,
    kVnUnlockGroupChildList = 1,
    kVnUnlockItemChildTag = 4,  // in a row: "TxtTag", the unlocked mark
};
constexpr uint32_t kVnUnlockGroupNoHeader = 11;  // group data of the upgrade group
uintptr_t UnlockItemGroupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UnlockItemEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Heroes (kind 14): the balance, the hero list with its detail panel, the
// price or the unlocked line of the selected hero.
enum : int32_t {
    kVnUnlockHeroChildHelp = 0,
    kVnUnlockHeroChildBalance = 1,
    kVnUnlockHeroChildPrice = 2,
    kVnUnlockHeroChildList = 3,
    kVnUnlockHeroChildUnlock = 4,
    kVnUnlockHeroChildExit = 5,
    kVnUnlockHeroChildError = 6,
};

// The hero list: the detail panel (child 0) above a scrolling list of
// entries (child 1). It tells its parent 6 on a double click and 7 with
// the hero (0 none) when the selection changes.
struct VnHeroDetail {
    uint32_t hero;
    uint32_t profession;
    uint32_t lookA;
    uint32_t lookB;
    uint32_t price;
    uint32_t flags;  // kVnHeroUnlocked
};
static_assert(sizeof(VnHeroDetail) == 24);
inline constexpr FrCode<const uint32_t*> kVnHeroListAdd{70};  // the hero record
inline constexpr FrCode<uint32_t, VnHeroDetail*> kVnHeroListGetDetail{71};  // the hero
inline constexpr FrCode<uint32_t> kVnHeroListMarkUnlocked{72};  // the hero
inline constexpr FrCode<FrNone, VnHeroDetail*> kVnHeroEntryGetDetail{72};
inline constexpr FrCode<> kVnHeroEntryMarkUnlocked{73};
inline constexpr FrCode<> kVnHeroDetailClear{70};
inline constexpr FrCode<const VnHeroDetail*> kVnHeroDetailShow{71};
enum : int32_t {
    kVnHeroListChildDetail = 0,
    kVnHeroListChildList = 1,
    kVnHeroEntryChildName = 0,
    kVnHeroEntryChildPrice = 2,
    kVnHeroEntryChildSelection = 3,
    kVnHeroDetailChildDoll = 0,
    kVnHeroDetailChildName = 1,
    kVnHeroDetailChildProfession = 2,
    kVnHeroDetailChildText = 3,
};
inline constexpr FrNotice<> kVnHeroListNotifyDoubleClick{6};
inline constexpr FrNotice<uint32_t> kVnHeroListNotifySelected{7};  // the hero, 0 none
uintptr_t VnUnlockHeroListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockHeroEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UnlockHeroDetailProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
