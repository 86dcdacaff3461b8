#pragma once
#include "Array.h"
#include <cstdint>
#include "FrPayload.h"

// The player trade: the one trade with another player that the local
// player can take part in at a time. The trade window and the game view
// make requests; each sends one trade message and waits as the pending
// request until the server's reply applies or drops it. The partner's side
// arrives in messages of its own. Every change is announced as a UI event.
// The record lives in property slot 22 of the main event context; main
// event context only.

struct TrdCliEntry {
    uint32_t item;
    uint32_t quantity;
};

// Gold and items in the order they were added; the same item may stand in
// more than one entry.
struct TrdCliOffer {
    uint32_t gold;
    Array<TrdCliEntry> items{32};
};

enum : uint32_t {
    kTrdCliOpen = 1u << 0,       // a trade is open
    kTrdCliSubmitted = 1u << 1,  // the own offer is submitted
    kTrdCliAccepted = 1u << 2,   // the player has accepted
};

// The request waiting for the server's reply.
enum : uint32_t {
    kTrdCliNone = 0,
    kTrdCliReqCancel = 1,
    kTrdCliReqAccept = 2,
    kTrdCliReqAddItem = 3,
    kTrdCliReqUnaccept = 4,
    kTrdCliReqRemoveItem = 5,
    kTrdCliReqWithdrawOffer = 6,
    kTrdCliReqSubmitOffer = 7,
};

struct TrdCliSess {
    uint32_t flags;
    uint32_t pending;
    uint32_t pendingArg1;  // item id (add, remove) or gold (submit)
    uint32_t pendingArg2;  // quantity (add, remove)
    TrdCliOffer ownOffer;
    TrdCliOffer partnerOffer;
    wchar_t* partnerName;  // own heap copy, null when none
};

// UI events; a record is valid only during the broadcast, a single number
// travels as a pointer to it.
struct TrdCliOpenedEvent {
    uint32_t byPartner;  // 1 when the partner opened it
    uint32_t partner;  // the agent
};
static_assert(sizeof(TrdCliOpenedEvent) == 8);
inline constexpr FrEvent<const uint32_t*> kTrdCliEventItemAdded{0x10000102};    // the item id
inline constexpr FrEvent<const uint32_t*> kTrdCliEventItemRemoved{0x10000103};  // the item id
inline constexpr FrEvent<> kTrdCliEventClosed{0x1000015D};  // the server closed the trade
inline constexpr FrEvent<> kTrdCliEventPartnerGold{0x1000015E};
inline constexpr FrEvent<> kTrdCliEventEnded{0x1000015F};
inline constexpr FrEvent<const TrdCliOpenedEvent*> kTrdCliEventOpened{0x10000160};
inline constexpr FrEvent<> kTrdCliEventPartnerSignal{0x10000161};
inline constexpr FrEvent<> kTrdCliEventPartnerCleared{0x10000162};
inline constexpr FrEvent<> kTrdCliEventLocked{0x10000163};  // the trade is locked
inline constexpr FrEvent<const uint32_t*> kTrdCliEventNotice{0x10000164};  // the value
inline constexpr FrEvent<> kTrdCliEventRefused{0x10000165};  // the pending request was refused
inline constexpr FrEvent<> kTrdCliEventDone{0x10000166};     // the pending request succeeded

// Quantities travel as bytes.
constexpr uint32_t kTrdCliQuantityMax = 255;
// The most entries the partner's offer holds: the server's items past it
// are refused (the trade cart shows seven).
constexpr uint32_t kTrdCliPartnerItemsMax = 64;

// ---- Context --------------------------------------------------------------

// A zero-filled record with both offers empty.
TrdCliSess* TrdCliContextCreate();
// Frees the partner name, both offers and the record; null is ignored.
void TrdCliContextDestroy(TrdCliSess* trade);
// Slot 22's record; asserts there is one.
TrdCliSess* TrdCliGetContext();

// ---- Requests -------------------------------------------------------------

// Each returns 1 when its message was sent and 0 when it was refused: a
// refused request sends nothing and changes nothing. Every request is
// refused while another is pending.
uint32_t TrdCliCancel();  // 1 without sending when no trade is open
uint32_t TrdCliAccept();  // sets kTrdCliAccepted at once
// Refused also for a quantity of 0 or above kTrdCliQuantityMax.
uint32_t TrdCliAddItem(uint32_t item, uint32_t quantity);
uint32_t TrdCliUnaccept();              // refused while not accepted
uint32_t TrdCliRemoveItem(uint32_t item);  // refused for an item not in the own offer
uint32_t TrdCliWithdrawOffer();         // refused while not submitted
uint32_t TrdCliSubmitOffer(uint32_t gold);  // refused while submitted; sets kTrdCliSubmitted at once

// The same steps on a given record.
uint32_t TrdCliSessAccept(TrdCliSess* trade);
uint32_t TrdCliSessAddItem(TrdCliSess* trade, uint32_t item, uint32_t quantity);
uint32_t TrdCliSessRemoveItem(TrdCliSess* trade, uint32_t item);
uint32_t TrdCliSessWithdrawOffer(TrdCliSess* trade);
uint32_t TrdCliSessSubmitOffer(TrdCliSess* trade, uint32_t gold);

// ---- Queries and the rest -------------------------------------------------

uint32_t TrdCliIsBusy();  // non-zero while a request is pending
// The offer's gold, entry count and entries (valid until the offer changes).
void TrdCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries);
void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries);
// Stores a copy of the name (an empty one as an empty string); null frees it.
void TrdCliSetPartnerName(const wchar_t* name);
// 1 when a partner name is stored and equals name exactly.
uint32_t TrdCliIsPartnerName(const wchar_t* name);
// Ends the trade silently: both offers empty, flags and the pending request
// cleared. The map client calls it when the game ends.
void TrdCliClose();

// ---- Offers ---------------------------------------------------------------

void TrdCliOfferClear(TrdCliOffer* offer);  // gold 0, entries freed
void TrdCliOfferAppend(TrdCliOffer* offer, uint32_t item, uint32_t quantity);
uint32_t TrdCliOfferAppendPair(TrdCliOffer* offer, const TrdCliEntry& entry);  // the new count
// The first entry with the item, null when none.
const TrdCliEntry* TrdCliOfferFind(const TrdCliOffer* offer, uint32_t item);
// The index of the first entry with both equal, -1 when none.
int32_t TrdCliOfferIndexOf(const TrdCliOffer* offer, uint32_t item, uint32_t quantity);
// Keeps the order of the rest; asserts index is below the count.
void TrdCliOfferRemoveAt(TrdCliOffer* offer, uint32_t index);
void TrdCliOfferGet(const TrdCliOffer* offer, uint32_t* gold, uint32_t* count, const TrdCliEntry** entries);

// ---- Server's answers -----------------------------------------------------

// The trade unit's rows: each takes the whole record and returns 1.
uint32_t TrdCliOnMsg00(const void* record, void* user);
uint32_t TrdCliOnMsg01(const void* record, void* user);
uint32_t TrdCliOnMsg02(const void* record, void* user);
uint32_t TrdCliOnMsg03(const void* record, void* user);
uint32_t TrdCliOnMsg04(const void* record, void* user);
uint32_t TrdCliOnMsg05(const void* record, void* user);
uint32_t TrdCliOnMsg06(const void* record, void* user);
uint32_t TrdCliOnMsg07(const void* record, void* user);
uint32_t TrdCliOnMsg08(const void* record, void* user);
uint32_t TrdCliOnMsg09(const void* record, void* user);

// What they do, on a given record.
void TrdCliOnOpenAck(TrdCliSess* trade, uint32_t agent);
void TrdCliOnOpen(TrdCliSess* trade, uint32_t agent);
void TrdCliOnReply(TrdCliSess* trade, uint32_t code);
void TrdCliOnNotice(TrdCliSess* trade, uint32_t code, uint32_t value);
void TrdCliOnPartnerGold(TrdCliSess* trade, uint32_t gold);
void TrdCliOnPartnerItem(TrdCliSess* trade, uint32_t item, uint32_t quantity);
void TrdCliOnPartnerSignal(TrdCliSess* trade);
void TrdCliOnPartnerOfferClearedUnaccept(TrdCliSess* trade);
void TrdCliOnPartnerOfferCleared(TrdCliSess* trade);
void TrdCliOnEnded(TrdCliSess* trade);
// Announces every own entry as removed (kTrdCliEventItemRemoved), in order.
void TrdCliAnnounceRemovedItems(TrdCliSess* trade);
