#pragma once
#include "Array.h"
#include "Hash.h"
#include "Agent.h"
#include "ItCli.h"
#include "ItemTimer.h"
#include "Pool.h"
#include <cstdint>

struct ItemNameBuilder;

// The item client's records and the operations its files share.

namespace ItemClient {

struct CBag;
struct CInventory;

enum : uint32_t {
    kStateTimer = 0x1,
    kStateComplete = 0x2,     // names and modifiers have arrived
    kStateInventory = 0x4,    // in a bag slot, or providing a bag in a bag position
};

enum : uint32_t {
    kFlagComposite = 0x4,
    kFlagTwoHanded = 0x200000,
};

constexpr uint16_t kValueNone = 1498;
constexpr uint8_t kProfessionNone = 11;
constexpr uint32_t kModifierEnd = 0xC0000000;
constexpr uint32_t kModifierMax = 64;  // words a names message carries

struct CItem {
    uint32_t id;
    uint32_t agent;  // the world agent showing the item, 0 when none
    CBag* providedBag;
    CBag* holdingBag;
    uint32_t* modifiers;  // ends with kModifierEnd
    uint32_t modifierCount;  // words with the end word, 0 without an array
    wchar_t* customText;
    CItemModel appearance;
    uint32_t kindCode;
    uint16_t* description;
    uint16_t* baseName;
    uint16_t* fullName;
    uint16_t* singleName;
    uint32_t state;
    uint32_t nameArgument;  // kept across general updates
    uint16_t valueCode;
    uint8_t valueArg;
    uint16_t quantity;
    uint8_t weaponSetMask;  // bit n: in weapon set n
    uint8_t profession;
    uint8_t slot;
};

enum : uint32_t {
    kBagCarried = 1,
    kBagEquipment = 2,
    kBagSpecial3 = 3,
    kBagStorage = 4,
    kBagSpecial5 = 5,
    kBagFresh = 7,
};
constexpr uint32_t kBagPositions = 21;  // 0-20; 21 means held apart or not attached
constexpr uint32_t kBagCarriedPositions = 5;

struct CBag {
    uint32_t kind;
    uint32_t position;
    uint32_t bagId;
    CItem* item;  // the item providing the bag
    uint32_t occupied;
    CInventory* inventory;  // set on attach
    Array<CItem*> slots;
};

constexpr uint32_t kWeaponSets = 4;

struct CWeaponSet {
    CItem* lead;
    CItem* offHand;
};

}  // namespace ItemClient

struct ItCliEquipmentEntry {
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueCount;
    uint32_t values[3];
    uint32_t valueC;
};
struct ItCliEquipmentRecord {
    uint32_t count;
    ItCliEquipmentEntry entries[7];
    uint32_t ready;
};
static_assert(sizeof(ItCliEquipmentRecord) == 204);

namespace ItemClient {

struct CInventory {
    uint32_t id;
    CBag* bags[kBagPositions];
    CBag* equipment;
    CItem* bundle;
    uint32_t storageBagCount;
    CWeaponSet weaponSets[kWeaponSets];
    uint32_t activeWeaponSet;
    ItCliEquipmentRecord* equipmentRecord;
    uint32_t notOwn;
    uint32_t goldCarried;
    uint32_t goldStored;
    HashLink link;
};

struct CFileTable {
    struct FileDef {
        uint32_t fileId;
        HashLink link;
        uint32_t ready;
    };
    Hash<FileDef> defs;
    Pool defPool;
    Array<uint32_t> manifest{64};
    Array<uint32_t> waiting{64};  // item ids
    uint32_t callbackRegistered = 0;
    uint32_t notify = 0;
};

}  // namespace ItemClient

struct ItCliContext;

namespace ItemClient {

struct CTimer;

// A timer's place in the context's timer table, keyed by item id.
struct CTimerKey {
    uint32_t item;
    CTimer* timer;
    HashLink link;
};

// The timer the game server runs on an item; one per item at most. Its
// expiry is ItCliTimerExpire.
struct CTimer : ItemTimer {
    ~CTimer() override;
    void Fire(uint32_t key, uint32_t value) override;
    ItCliContext* owner = nullptr;
    uint32_t item = 0;
    uint32_t value = 0;  // what the item's view shows
    CTimerKey key{};
};

// The link between an item and the world agent that shows it.
struct CWatcher {
    AgentId agent;
    uint32_t item;
    CWatcher* next;
};

struct CMarketEntry {
    uint32_t item;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t time;  // seconds since 1970 (UTC) when listed
};
struct CMarketList {
    Array<CMarketEntry> entries{16};
    uint32_t value;
};
constexpr uint32_t kMarketLists = 6;

}  // namespace ItemClient

// A cell of the item text table: four encoded texts, null when not set.
struct ItCliTextCell {
    uint16_t* texts[4];
};
struct ItCliTextRow {
    Array<ItCliTextCell> cells{16};
};
// Rows are books' indexes, columns a u8.
constexpr uint32_t kItCliTextRowLimit = 256;
constexpr uint32_t kItCliTextColumnLimit = 256;

struct ItCliContext {
    Hash<ItemClient::CTimerKey> timers;
    ItemClient::CWatcher* watchers = nullptr;
    Array<ItemClient::CMarketEntry> pending{16};
    ItemClient::CMarketList* market[ItemClient::kMarketLists] = {};
    Array<ItCliTextRow*> texts{16};
    Array<ItemClient::CBag*> bags{64};  // by table index, not bag id
    Pool bagPool;
    Array<uint32_t> freeBags{64};
    ItemClient::CFileTable files;
    Array<ItemClient::CItem*> items{64};  // by item id; slots may be null
    Pool itemPool;
    Hash<ItemClient::CInventory> inventories;
    ItemClient::CInventory* own = nullptr;
    ItemNameBuilder* names = nullptr;
};

// The context of the current property set (asserted).
ItCliContext* ItCliGetContext();

// The download system as the item client calls it; tests put their own
// functions in its place. list is the download system's own: 2 waits for
// the file client to be idle too.
struct ItCliDownload {
    void (*request)(uint32_t count, const uint32_t* ids, uint32_t flags);
    void (*callWhenIdle)(void (*callback)(), uint32_t list);
    void (*cancel)(void (*callback)());
};
ItCliDownload& ItCliGetDownload();
// Back to the download system's functions.
void ItCliResetDownload();

// The agent views as the item client calls them; tests put their own
// functions in place.
struct ItCliViews {
    void (*create)(AgentId agent, uint32_t item);
    void (*remove)(AgentId agent);
    void (*setTimer)(AgentId agent, uint32_t value);
    void (*setState)(AgentId agent, uint32_t value);
    void (*link)(uint32_t value, AgentId agent);
};
ItCliViews& ItCliGetViews();
void ItCliResetViews();

// How the senders hand over a filled record (GameMsgSend); tests put their
// own function in place.
using ItCliSendFn = void (*)(const char* sender, uint32_t recordSize, const void* record);
ItCliSendFn& ItCliGetSend();
void ItCliResetSend();

// ---- timers (ItCliAssign.cpp)
// Finds or makes the item's timer, stores the value and schedules the
// expiry after delayMs; a delay of 0 expires at once and leaves no timer
// (null). The item exists and has state bit 0 set (asserted).
ItemClient::CTimer* ItCliTimerStart(ItCliContext* context, uint32_t delayMs, uint32_t value, uint32_t item);
ItemClient::CTimer* ItCliTimerFind(ItCliContext* context, uint32_t item);
// The item exists (asserted); with state bit 0 its timer goes without its
// expiry and the item's view shows no timer.
void ItCliTimerCancel(ItCliContext* context, uint32_t item);
void ItCliTimerExpire(ItemClient::CTimer* timer, uint32_t argument);

// ---- items in the world (ItCliAgent.cpp)
void ItCliAgentRegister();
void ItCliAgentOnNotify(AgentId agent, uint32_t item, AgNotifyCallback* handler, void** data);
void ItCliAgentDispatch(const AgNotification* notification, int32_t stampDelta);
// Forgets every watcher (the context goes; the agent engine delivers no
// more).
void ItCliAgentFreeAll(ItCliContext* context);

// ---- market lists (ItCliMarket.cpp)
// Entries waiting for their list's commit; more are refused.
constexpr uint32_t kItCliMarketPendingMax = 4096;
void ItCliMarketAddEntry(ItCliContext* context, uint32_t item, uint32_t valueA, uint32_t valueB, uint32_t age);
// index below kMarketLists (asserted).
void ItCliMarketCommitList(ItCliContext* context, uint32_t index, uint32_t value);
void ItCliMarketRemoveItem(ItCliContext* context, uint32_t item);
void ItCliMarketReset(ItCliContext* context);

// ---- the item text table (ItCliMsg.cpp)
// row and column within the limits (asserted); each text null or valid.
void ItCliTextTableSet(ItCliContext* context, uint32_t row, uint32_t column, const uint16_t* const texts[4]);
bool ItCliTextTableGet(const ItCliContext* context, uint32_t row, uint32_t column, const uint16_t* texts[4]);
void ItCliTextTableFree(ItCliContext* context);

// ---- items (ItCliItem.cpp)
ItemClient::CItem* ItCliItemFind(ItCliContext* context, uint32_t id);  // null when none
ItemClient::CItem* ItCliItemCreate(ItCliContext* context, uint32_t id);
void ItCliItemFree(ItCliContext* context, ItemClient::CItem* item);
void ItCliItemRemove(ItCliContext* context, uint32_t id);
void ItCliItemFreeAll(ItCliContext* context);
void ItCliItemFreeTexts(ItemClient::CItem* item);
void ItCliItemChanged(ItemClient::CItem* item);
void ItCliItemBuildTexts(ItCliContext* context, ItemClient::CItem* item);
// Replaces the heap copy in *field by a copy of the encoded text (null for
// none).
void ItCliItemStoreText(uint16_t** field, const uint16_t* text);
uint32_t ItCliItemModValue(const ItemClient::CItem* item, uint32_t modifier, uint32_t defaultValue);
uint32_t ItCliItemModArg(const ItemClient::CItem* item, uint32_t modifier, uint32_t defaultValue);
// words must not end with the end word (the caller checked).
void ItCliItemSetModifiers(ItemClient::CItem* item, uint32_t count, const uint32_t* words);

// The nine general fields of the item messages, in message order.
struct ItCliGeneral {
    uint32_t id;
    uint32_t modelField;  // bit 31 asks for the model file
    uint32_t type;
    uint32_t appearanceByte;
    uint32_t appearanceWord;
    uint32_t value;  // value code + 1, 0 for none
    uint32_t valueArg;
    uint32_t flags;
    uint32_t appearanceValue;
};
ItemClient::CItem* ItCliItemSetGeneral(ItCliContext* context, const ItCliGeneral& fields, bool* existed);
// name is a valid encoded string; count <= kModifierMax words without the end
// word (the caller checked both).
void ItCliItemSetName(ItCliContext* context, ItemClient::CItem* item, uint32_t kindCode, uint32_t quantity,
                      const uint16_t* name, uint32_t count, const uint32_t* words);
void ItCliItemSetNameArg(ItCliContext* context, ItemClient::CItem* item, uint32_t value);

// ---- the model file table (ItCliItem.cpp)
void ItCliFileTableInit(ItemClient::CFileTable* table);
void ItCliFileTableFree(ItemClient::CFileTable* table);
void ItCliFileTableRequest(ItemClient::CFileTable* table, uint32_t item, uint32_t count, const uint32_t* fileIds);
void ItCliFileTableRequestComposite(ItemClient::CFileTable* table, uint32_t modelFileId);
void ItCliFileTableOnReady();
void ItCliFileTableClear(ItemClient::CFileTable* table);
// The file's entry, null when it was never asked for.
const ItemClient::CFileTable::FileDef* ItCliFileTableFind(const ItemClient::CFileTable* table, uint32_t fileId);

// ---- bags (ItCliBag.cpp)
ItemClient::CBag* ItCliBagNew(ItCliContext* context);
void ItCliBagSetup(ItemClient::CBag* bag, uint32_t kind, uint32_t position, uint32_t bagId, uint32_t slotCount,
                   ItemClient::CItem* item);
void ItCliBagSetSlot(ItemClient::CBag* bag, uint32_t slot, ItemClient::CItem* item);
void ItCliBagResize(ItemClient::CBag* bag, uint32_t slotCount);
void ItCliBagCompact(ItemClient::CBag* bag);
void ItCliBagClearItems(ItemClient::CBag* bag);
void ItCliBagFree(ItCliContext* context, ItemClient::CBag* bag);
void ItCliBagFreeAll(ItCliContext* context);
ItemClient::CBag* ItCliBagFind(ItCliContext* context, uint32_t bagId);
// The position a bag of this kind takes: the sent one for kinds 1 and 4,
// 6 and 5 for the two special bags, 21 for every other kind.
uint32_t ItCliBagPositionOf(uint32_t kind, uint32_t sentPosition);

// ---- inventories (ItCliInv.cpp)
using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;
CInventory* ItCliInvFind(ItCliContext* context, uint32_t id);  // null when none
CInventory* ItCliInvCreate(ItCliContext* context, uint32_t id, uint32_t notOwnFlag);
void ItCliInvDelete(ItCliContext* context, uint32_t id);
void ItCliInvDestroyAll(ItCliContext* context);
CBag* ItCliInvGetBag(CInventory* inv, uint32_t position);
uint32_t ItCliInvGetBagId(CInventory* inv, uint32_t position);
void ItCliInvAddBag(CInventory* inv, CBag* bag);
void ItCliInvEquipBag(CInventory* inv, CBag* bag, uint32_t position);
void ItCliInvUnequipBag(CInventory* inv, CBag* bag);
void ItCliInvRemoveBag(CInventory* inv, CBag* bag);
void ItCliInvSwapBags(CInventory* inv, uint32_t a, uint32_t b);
void ItCliInvResizeBag(CInventory* inv, CBag* bag, uint32_t slotCount);
void ItCliInvCompactBag(CInventory* inv, CBag* bag);
void ItCliInvPlaceItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
void ItCliInvRemoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
void ItCliInvMoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
void ItCliInvUnplaceItem(CInventory* inv, CItem* item);
void ItCliInvSwapItems(CInventory* inv, CItem* a, CItem* b);
void ItCliInvSetBundle(CInventory* inv, CItem* item);
void ItCliInvSetActiveWeaponSet(CInventory* inv, uint32_t set);
void ItCliInvSetWeaponSet(CInventory* inv, uint32_t set, CItem* lead, CItem* offHand);
void ItCliInvSyncActiveWeaponSet(CInventory* inv);
void ItCliInvDropFromWeaponSets(CInventory* inv, CItem* item);
CItem* ItCliInvGetEquipped(CInventory* inv, uint32_t slot);
uint32_t ItCliInvIsEquippedShown(CInventory* inv, const CItem* item);
void ItCliInvGetWeaponSet(CInventory* inv, uint32_t set, uint32_t* lead, uint32_t* offHand);
CBag* ItCliInvFindBagByKind(CInventory* inv, uint32_t kind, CBag* after);
CItem* ItCliInvFindItemByKind(CInventory* inv, uint32_t bagKind, uint32_t kindCode, CItem* after);
uint32_t ItCliInvFirstFreeCarriedBag(CInventory* inv);
uint32_t ItCliInvCopyBagItems(CBag* bag, Array<uint32_t>* out);
void ItCliInvCollectItems(CInventory* inv, uint32_t group, uint32_t max, uint32_t* ids, uint32_t* count);
void ItCliInvAddGoldCarried(CInventory* inv, int32_t delta);
void ItCliInvAddGoldStored(CInventory* inv, int32_t delta);
void ItCliInvRequestEquipmentRecord(CInventory* inv);
void ItCliInvEquipmentRecordReady(CInventory* inv);
void ItCliInvRefreshHand(CInventory* inv, uint32_t hand);
// The inventory of the bag an item lies in or provides, null when neither
// is attached.
CInventory* ItCliInvOfItem(const CItem* item);
// Takes an item out of every place that points at it (its slot, the bag it
// provides, weapon sets and bundles of every inventory), before its record
// goes.
void ItCliInvForgetItem(ItCliContext* context, CItem* item);
