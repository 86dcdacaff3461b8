/*
 * Binds the trade record to property slot 22 and gives the windows and the receive rows their
 * entry points. Each request wrapper fetches slot 22's record and hands it to the TrdCliSess
 * steps, and the queries read the same record. Each receive row pulls its fields out of the server
 * record by the TradeMsg formats and calls the matching answer step. Anything that reaches the
 * record through TrdCliGetContext asserts that it exists, while TrdCliClose also copes with there
 * being none.
 */
#include "EdError.h"
#include "GameMsg.h"
#include "Mem.h"
#include "Prop.h"
#include "Str.h"
#include "TradeMsg.h"
#include "TrdCli.h"
#include <new>

using namespace TradeMsg;

// The trade record of slot 22 and the operations the windows and the
// receive rows reach it by.

namespace {

// Runs the factory registration while this unit is statically initialised; the bool only gives the
// call a place to run.
const bool s_factory = (TradeMsgRegisterFactory(), true);

// Reads field n of a server record as a 32-bit value. n indexes the format row, whose entry 0 is
// the message id, so kS02's code is field 1 and its value is field 2.
template <size_t N>
uint32_t Field(const void* record, const uint32_t (&format)[N], uint32_t n) {
    return GameMsgReadU32(record, GameMsgFieldOffset(format, n));
}

}  // namespace

// ---- Context --------------------------------------------------------------

TrdCliSess* TrdCliContextCreate() {
    (void)s_factory;
    // kMemZero zero-fills the block, and placement new then value-initialises the record: flags 0,
    // no pending request, a null partner name and both offers' arrays constructed.
    void* block = MEM_ALLOC(sizeof(TrdCliSess), kMemZero);
    return new (block) TrdCliSess();
}

void TrdCliContextDestroy(TrdCliSess* trade) {
    if (!trade)
        return;
    // The partner name is a separate heap copy, so it is freed on its own before the destructor
    // runs and the block is released.
    MemFree(trade->partnerName);
    trade->~TrdCliSess();
    MemFree(trade);
}

TrdCliSess* TrdCliGetContext() {
    auto* trade = static_cast<TrdCliSess*>(PropGet(kPropSlotTrade));
    ASSERT(trade);
    return trade;
}

// ---- Requests -------------------------------------------------------------

uint32_t TrdCliCancel() {
    // The checks run in this order, so with no trade open the call reports success even while
    // another request is pending. Cancel carries no arguments, so only pending is set.
    TrdCliSess* trade = TrdCliGetContext();
    if (!(trade->flags & kTrdCliOpen))
        return 1;
    if (trade->pending)
        return 0;
    trade->pending = kTrdCliReqCancel;
    TrdCliSend01();
    return 1;
}

uint32_t TrdCliAccept() { return TrdCliSessAccept(TrdCliGetContext()); }

uint32_t TrdCliAddItem(uint32_t item, uint32_t quantity) {
    return TrdCliSessAddItem(TrdCliGetContext(), item, quantity);
}

uint32_t TrdCliUnaccept() {
    TrdCliSess* trade = TrdCliGetContext();
    // Unaccept is possible only after TrdCliAccept has set kTrdCliAccepted. A success later clears
    // both kTrdCliSubmitted and kTrdCliAccepted.
    if (trade->pending || !(trade->flags & kTrdCliAccepted))
        return 0;
    trade->pending = kTrdCliReqUnaccept;
    TrdCliSend04();
    return 1;
}

uint32_t TrdCliRemoveItem(uint32_t item) { return TrdCliSessRemoveItem(TrdCliGetContext(), item); }

uint32_t TrdCliWithdrawOffer() { return TrdCliSessWithdrawOffer(TrdCliGetContext()); }

uint32_t TrdCliSubmitOffer(uint32_t gold) { return TrdCliSessSubmitOffer(TrdCliGetContext(), gold); }

// ---- Queries and the rest -------------------------------------------------

uint32_t TrdCliIsBusy() { return TrdCliGetContext()->pending; }

void TrdCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
    TrdCliOfferGet(&TrdCliGetContext()->ownOffer, gold, count, entries);
}

void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
    TrdCliOfferGet(&TrdCliGetContext()->partnerOffer, gold, count, entries);
}

void TrdCliSetPartnerName(const wchar_t* name) {
    TrdCliSess* trade = TrdCliGetContext();
    MemFree(trade->partnerName);
    // The old copy is freed first, so repeated calls keep only the newest name. Null leaves no
    // name, which TrdCliIsPartnerName then reports as no match.
    trade->partnerName = name ? StrDupW(name) : nullptr;
}

uint32_t TrdCliIsPartnerName(const wchar_t* name) {
    const wchar_t* partner = TrdCliGetContext()->partnerName;
    // StrCompareW gives 0 for equal strings. A null on either side answers 0 without comparing.
    return partner && name && !StrCompareW(partner, name) ? 1 : 0;
}

void TrdCliClose() {
    // Game end runs with or without the trade's context in the set.
    auto* trade = static_cast<TrdCliSess*>(PropGet(kPropSlotTrade));
    if (!trade)
        return;
    // Unlike End, this empties the offers without announcing the own entries as removed and
    // without broadcasting any event.
    TrdCliOfferClear(&trade->ownOffer);
    TrdCliOfferClear(&trade->partnerOffer);
    trade->flags = 0;
    trade->pending = kTrdCliNone;
    trade->pendingArg1 = 0;
}

// ---- Receive rows ---------------------------------------------------------

uint32_t TrdCliOnMsg00(const void* record, void*) {
    // Message 00 is a trade opened towards the player. The answer step also sends the client's
    // message 00 back with the same agent id.
    TrdCliOnOpenAck(TrdCliGetContext(), Field(record, kS00, 1));
    return 1;
}

uint32_t TrdCliOnMsg01(const void* record, void*) {
    TrdCliOnReply(TrdCliGetContext(), Field(record, kS01, 1));
    return 1;
}

uint32_t TrdCliOnMsg02(const void* record, void*) {
    // Both fields of message 02 are passed on, but the answer step broadcasts only a code of 0.
    TrdCliOnNotice(TrdCliGetContext(), Field(record, kS02, 1), Field(record, kS02, 2));
    return 1;
}

uint32_t TrdCliOnMsg03(const void* record, void*) {
    TrdCliOnPartnerGold(TrdCliGetContext(), Field(record, kS03, 1));
    return 1;
}

uint32_t TrdCliOnMsg04(const void* record, void*) {
    TrdCliOnPartnerItem(TrdCliGetContext(), Field(record, kS04, 1), Field(record, kS04, 2));
    return 1;
}

uint32_t TrdCliOnMsg05(const void* record, void*) {
    // Message 05 reports that the player's own trade opened, and it is handled without any reply
    // to the server.
    TrdCliOnOpen(TrdCliGetContext(), Field(record, kS05, 1));
    return 1;
}

uint32_t TrdCliOnMsg06(const void*, void*) {
    TrdCliOnPartnerSignal(TrdCliGetContext());
    return 1;
}

uint32_t TrdCliOnMsg07(const void*, void*) {
    TrdCliOnPartnerOfferClearedUnaccept(TrdCliGetContext());
    return 1;
}

uint32_t TrdCliOnMsg08(const void*, void*) {
    TrdCliOnPartnerOfferCleared(TrdCliGetContext());
    return 1;
}

uint32_t TrdCliOnMsg09(const void*, void*) {
    TrdCliOnEnded(TrdCliGetContext());
    return 1;
}
