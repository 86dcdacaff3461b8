#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the trade window and its cart, declared
// once with what they carry; senders and receivers both go through these
// declarations (FrPayload.h). The cart's entry record lives beside the cart
// (GmTradeCart.h).

struct GmTradeCartEntry;

// ---- Trade window (GmTradeProc) ----------------------------------------
// What the trade window answers about itself.
struct GmTradeStateAnswer {
    int32_t state;
    int32_t request;   // the request waiting for its answer
    int32_t removals;  // removals not sent yet
};
static_assert(sizeof(GmTradeStateAnswer) == 12);
inline constexpr FrCode<> kGmTradeShowView{70};  // presses the view button of the prompt
inline constexpr FrCode<FrNone, uint32_t*> kGmTradeAskFullView{71};  // 1 once the full view shows; answers it too
inline constexpr FrCode<FrNone, uint32_t*> kGmTradeAskPartner{72};   // the partner's player number; answers it too
inline constexpr FrCode<FrNone, GmTradeStateAnswer*> kGmTradeAskState{73};
inline constexpr FrNotice<> kGmTradeNotifyEnded{6};
inline constexpr FrNotice<> kGmTradeNotifyViewed{7};

// ---- Trade cart (GmTradeCartProc) and its slots ------------------------
inline constexpr FrCode<const GmTradeCartEntry*> kGmTradeCartPut{70};  // into the next slot, the parent not told
inline constexpr FrCode<> kGmTradeCartConfirm{71};  // the parent keeps the last reported addition
inline constexpr FrCode<> kGmTradeCartEmpty{72};    // every slot emptied, last first, each reported
inline constexpr FrCode<> kGmTradeCartRefuse{73};   // the parent drops the last addition again, unreported
inline constexpr FrCode<uint32_t> kGmTradeCartSetReadOnly{74};  // 0 or 1
inline constexpr FrCode<uint32_t> kGmTradeCartFreeze{75};       // 0 or 1: a frozen cart empties no slot
inline constexpr FrNotice<const GmTradeCartEntry*> kGmTradeCartNotifyAdded{6};  // the item put in, its quantity chosen
inline constexpr FrNotice<const GmTradeCartEntry*> kGmTradeCartNotifyRemoved{7};  // an item left a slot
// What a slot asks its cart (through the slot list's item record).
inline constexpr FrNotice<FrNone, uint32_t*> kGmTradeCartSlotAskReadOnly{6};
inline constexpr FrNotice<uint32_t, uint32_t*> kGmTradeCartSlotAskNew{7};  // the item: 1 when not in the cart yet
inline constexpr FrNotice<uint32_t> kGmTradeCartSlotTake{8};  // 0 (take the slot's own item out) or the item dropped in
