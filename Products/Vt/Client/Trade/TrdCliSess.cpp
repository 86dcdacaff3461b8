/*
 * Runs the player trade record's state machine. A request step checks that nothing is pending,
 * stores the request kind and its arguments in pending, pendingArg1 and pendingArg2, and sends one
 * message. The server's reply code then runs Succeeded or Refused, which apply or undo that stored
 * request and clear pending. The other answer steps update the partner's offer or the flags
 * directly and broadcast UI events, and End tears the trade down after announcing the own items as
 * removed. The offer helpers wrap the entry array with linear searches that keep the insertion
 * order.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "TradeMsg.h"
#include "TrdCli.h"

// The trade record's steps: the requests that wait for a reply, the
// server's answers and the offers. A request changes the offers only when
// the reply accepts it; submission and acceptance show at once and are
// undone by a refusal.

namespace {

// The item is taken by value, so the event carries the address of a local copy that lives through
// the broadcast.
void BroadcastItem(FrEvent<const uint32_t*> code, uint32_t item) { FrBroadcast(code, &item); }

void Request(TrdCliSess* trade, uint32_t pending, uint32_t arg1, uint32_t arg2) {
    trade->pending = pending;
    trade->pendingArg1 = arg1;
    trade->pendingArg2 = arg2;
}

void ClearArgs(TrdCliSess* trade) { trade->pendingArg1 = trade->pendingArg2 = 0; }

// Ends the trade after the own entries were announced as removed.
void End(TrdCliSess* trade, FrEvent<> code) {
    // The announcement runs before the offers are cleared because it reads the own entries.
    // Listeners of the close or end event still see the old flags and offers, which are reset only
    // afterwards.
    TrdCliAnnounceRemovedItems(trade);
    FrBroadcast(code);
    trade->flags = 0;
    trade->pending = kTrdCliNone;
    TrdCliOfferClear(&trade->ownOffer);
    TrdCliOfferClear(&trade->partnerOffer);
}

void Succeeded(TrdCliSess* trade) {
    // Applies the stored request. Add appends the entry and announces it, unaccept drops both the
    // submitted and accepted flags, remove deletes the matching entry, withdraw drops the
    // submitted flag and submit stores the gold. Cancel and accept need nothing more, since accept
    // already set its flag when it was sent.
    switch (trade->pending) {
    case kTrdCliReqAddItem:
        TrdCliOfferAppend(&trade->ownOffer, trade->pendingArg1, trade->pendingArg2);
        BroadcastItem(kTrdCliEventItemAdded, trade->pendingArg1);
        ClearArgs(trade);
        break;
    case kTrdCliReqUnaccept:
        trade->flags &= ~(kTrdCliSubmitted | kTrdCliAccepted);
        trade->pendingArg1 = 0;
        break;
    case kTrdCliReqRemoveItem: {
        // Matches the item and quantity that TrdCliSessRemoveItem recorded from the first entry
        // with that item. For item 7 held with quantities 3 and then 5, the request recorded 3, so
        // the entry with 3 goes and the one with 5 stays. If nothing matches, nothing is removed
        // or announced, but the request still ends as done.
        const int32_t at = TrdCliOfferIndexOf(&trade->ownOffer, trade->pendingArg1, trade->pendingArg2);
        if (at >= 0) {
            TrdCliOfferRemoveAt(&trade->ownOffer, uint32_t(at));
            BroadcastItem(kTrdCliEventItemRemoved, trade->pendingArg1);
        }
        ClearArgs(trade);
        break;
    }
    case kTrdCliReqWithdrawOffer:
        trade->flags &= ~kTrdCliSubmitted;
        trade->pendingArg1 = 0;
        break;
    case kTrdCliReqSubmitOffer:
        trade->ownOffer.gold = trade->pendingArg1;
        trade->pendingArg1 = 0;
        break;
    default:
        break;
    }
    // pending is cleared before the done event, so a listener can make the next request at once
    // instead of being refused as busy.
    trade->pending = kTrdCliNone;
    FrBroadcast(kTrdCliEventDone);
}

void Refused(TrdCliSess* trade) {
    // Undoes what a request showed at once, which is accept's flag and submit's flag. Add and
    // remove only drop their stored arguments, and the other kinds need nothing.
    switch (trade->pending) {
    case kTrdCliReqAccept:
        trade->flags &= ~kTrdCliAccepted;
        break;
    case kTrdCliReqAddItem:
    case kTrdCliReqRemoveItem:
        ClearArgs(trade);
        break;
    case kTrdCliReqSubmitOffer:
        trade->flags &= ~kTrdCliSubmitted;
        trade->pendingArg1 = 0;
        break;
    default:
        break;
    }
    // As in Succeeded, pending is cleared before the event so that listeners can retry straight
    // away.
    trade->pending = kTrdCliNone;
    FrBroadcast(kTrdCliEventRefused);
}

}  // namespace

// ---- Requests -------------------------------------------------------------

uint32_t TrdCliSessAccept(TrdCliSess* trade) {
    ASSERT(trade);
    if (trade->pending)
        return 0;
    // The flag is set before the reply so the window shows acceptance at once. A refusal clears it
    // again, and a success leaves it set.
    Request(trade, kTrdCliReqAccept, 0, 0);
    trade->flags |= kTrdCliAccepted;
    TrdCliSend07();
    return 1;
}

uint32_t TrdCliSessAddItem(TrdCliSess* trade, uint32_t item, uint32_t quantity) {
    ASSERT(trade);
    if (trade->pending)
        return 0;
    // Quantities travel as one byte, so only 1 to 255 is allowed. 255 is sent, while 0 and 256 are
    // refused with a log line and nothing is left pending.
    if (!quantity || quantity > kTrdCliQuantityMax) {
        LogPrintfA(2, "TrdCliSessAddItem(): item %u with quantity %u, not 1 to %u", item, quantity,
                   kTrdCliQuantityMax);
        return 0;
    }
    Request(trade, kTrdCliReqAddItem, item, quantity);
    TrdCliSend02(item, quantity);
    return 1;
}

uint32_t TrdCliSessRemoveItem(TrdCliSess* trade, uint32_t item) {
    ASSERT(trade);
    if (trade->pending)
        return 0;
    // Only the first entry with the item counts, and its quantity is what the request removes.
    // When an item stands in several entries, one request takes out one entry.
    const TrdCliEntry* entry = TrdCliOfferFind(&trade->ownOffer, item);
    if (!entry)
        return 0;
    Request(trade, kTrdCliReqRemoveItem, item, entry->quantity);
    // Sends pendingArg2, the quantity just copied from the found entry.
    TrdCliSend05(item, trade->pendingArg2);
    return 1;
}

uint32_t TrdCliSessWithdrawOffer(TrdCliSess* trade) {
    ASSERT(trade);
    // Withdrawal needs a submitted offer. A success clears kTrdCliSubmitted but leaves the own
    // gold at its last accepted value.
    if (trade->pending || !(trade->flags & kTrdCliSubmitted))
        return 0;
    Request(trade, kTrdCliReqWithdrawOffer, 0, 0);
    TrdCliSend06();
    return 1;
}

uint32_t TrdCliSessSubmitOffer(TrdCliSess* trade, uint32_t gold) {
    ASSERT(trade);
    if (trade->pending || (trade->flags & kTrdCliSubmitted))
        return 0;
    Request(trade, kTrdCliReqSubmitOffer, gold, 0);
    // The gold waits in pendingArg1 and reaches the own offer only on success. The submitted flag
    // shows at once, and a refusal clears it.
    trade->flags |= kTrdCliSubmitted;
    TrdCliSend03(gold);
    return 1;
}

// ---- Server's answers -----------------------------------------------------

void TrdCliOnOpenAck(TrdCliSess* trade, uint32_t agent) {
    ASSERT(trade);
    trade->flags |= kTrdCliOpen;
    // Answers the server's opening with the client's message 00, carrying the same agent id,
    // before telling the UI.
    TrdCliSend00(agent);
    const TrdCliOpenedEvent record = {1, agent};
    FrBroadcast(kTrdCliEventOpened, &record);
}

void TrdCliOnOpen(TrdCliSess* trade, uint32_t agent) {
    ASSERT(trade);
    trade->flags |= kTrdCliOpen;
    const TrdCliOpenedEvent record = {0, agent};
    FrBroadcast(kTrdCliEventOpened, &record);
}

void TrdCliOnReply(TrdCliSess* trade, uint32_t code) {
    ASSERT(trade);
    // A reply with no trade open is logged and ignored, and any pending request stays in place.
    if (!(trade->flags & kTrdCliOpen)) {
        LogPrintfA(2, "TrdCliOnReply(): reply code %u without an open trade", code);
        return;
    }
    switch (code) {
    case 0:
        Succeeded(trade);
        break;
    case 1:
        Refused(trade);
        break;
    case 2:
        End(trade, kTrdCliEventClosed);
        break;
    case 3:
        // Code 3 only announces the lock. The pending request stays until a later reply.
        FrBroadcast(kTrdCliEventLocked);
        break;
    default:
        LogPrintfA(2, "TrdCliOnReply(): reply code %u, at most 3", code);
        break;
    }
}

// The server sends notices only with code 0; any other is its mistake.
void TrdCliOnNotice(TrdCliSess* trade, uint32_t code, uint32_t value) {
    ASSERT(trade);
    if (code) {
        LogPrintfA(2, "TrdCliOnNotice(): notice code %u with value %u, not 0", code, value);
        return;
    }
    FrBroadcast(kTrdCliEventNotice, &value);
}

void TrdCliOnPartnerGold(TrdCliSess* trade, uint32_t gold) {
    ASSERT(trade);
    // The gold is stored without checking kTrdCliOpen, unlike a partner's item.
    trade->partnerOffer.gold = gold;
    FrBroadcast(kTrdCliEventPartnerGold);
}

void TrdCliOnPartnerItem(TrdCliSess* trade, uint32_t item, uint32_t quantity) {
    ASSERT(trade);
    if (!(trade->flags & kTrdCliOpen)) {
        LogPrintfA(2, "TrdCliOnPartnerItem(): item %u with no trade open", item);
        return;
    }
    // With 64 entries already held, the 65th item is logged and dropped. Partner items are stored
    // without any UI event.
    if (trade->partnerOffer.items.count >= kTrdCliPartnerItemsMax) {
        LogPrintfA(2, "TrdCliOnPartnerItem(): item %u past the offer's %u entries", item, kTrdCliPartnerItemsMax);
        return;
    }
    TrdCliOfferAppendPair(&trade->partnerOffer, {item, quantity});
}

void TrdCliOnPartnerSignal(TrdCliSess* trade) {
    ASSERT(trade);
    FrBroadcast(kTrdCliEventPartnerSignal);
}

void TrdCliOnPartnerOfferClearedUnaccept(TrdCliSess* trade) {
    ASSERT(trade);
    TrdCliOfferClear(&trade->partnerOffer);
    // Besides emptying the partner's offer, this clears the player's own acceptance, so
    // TrdCliUnaccept is refused until the player accepts again.
    trade->flags &= ~kTrdCliAccepted;
    FrBroadcast(kTrdCliEventPartnerCleared);
}

void TrdCliOnPartnerOfferCleared(TrdCliSess* trade) {
    ASSERT(trade);
    TrdCliOfferClear(&trade->partnerOffer);
    FrBroadcast(kTrdCliEventPartnerCleared);
}

void TrdCliOnEnded(TrdCliSess* trade) {
    ASSERT(trade);
    End(trade, kTrdCliEventEnded);
}

void TrdCliAnnounceRemovedItems(TrdCliSess* trade) {
    ASSERT(trade);
    // A listener may not change the offer; the item ids are read before each
    // broadcast all the same.
    for (uint32_t i = 0; i < trade->ownOffer.items.count; ++i)
        BroadcastItem(kTrdCliEventItemRemoved, trade->ownOffer.items[i].item);
}

// ---- Offers ---------------------------------------------------------------

void TrdCliOfferClear(TrdCliOffer* offer) {
    ASSERT(offer);
    offer->gold = 0;
    // Resets the gold as well as the entries, so a cleared offer reports 0 gold and 0 entries.
    offer->items.Free();
}

void TrdCliOfferAppend(TrdCliOffer* offer, uint32_t item, uint32_t quantity) {
    TrdCliOfferAppendPair(offer, {item, quantity});
}

uint32_t TrdCliOfferAppendPair(TrdCliOffer* offer, const TrdCliEntry& entry) {
    ASSERT(offer);
    offer->items.Add(entry);
    return offer->items.count;
}

const TrdCliEntry* TrdCliOfferFind(const TrdCliOffer* offer, uint32_t item) {
    ASSERT(offer);
    for (const TrdCliEntry& e : offer->items)
        if (e.item == item)
            return &e;
    return nullptr;
}

// Returns int32_t so that -1 can mean no match. The caller converts the index back to unsigned
// only after checking that it is at least 0.
int32_t TrdCliOfferIndexOf(const TrdCliOffer* offer, uint32_t item, uint32_t quantity) {
    ASSERT(offer);
    for (uint32_t i = 0; i < offer->items.count; ++i)
        if (offer->items[i].item == item && offer->items[i].quantity == quantity)
            return int32_t(i);
    return -1;
}

void TrdCliOfferRemoveAt(TrdCliOffer* offer, uint32_t index) {
    ASSERT(offer && index < offer->items.count);
    offer->items.RemoveAt(index);
}

void TrdCliOfferGet(const TrdCliOffer* offer, uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
    // Hands out the array's own storage, not a copy, so the pointer holds only until the next add,
    // remove or clear.
    ASSERT(offer && gold && count && entries);
    *gold = offer->gold;
    *count = offer->items.count;
    *entries = offer->items.data;
}
