#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "TextApi.h"

using namespace ChCli;

namespace {

constexpr uint32_t kDialogOptionFull = 12;   // 0xce: {value, b, c}
constexpr uint32_t kDialogOptionShort = 13;  // 0xce: {value, b}
constexpr uint32_t kServiceCostKind = 15;
constexpr uint32_t kPairFlag = 0x80000000u;

ChCliDialogState s_dialog;  // main event context only

// The shapes of the dialog records after their four common words.
enum class Shape { kWords, kArray, kEntries, kText, kPairs };

// The kinds whose window reads one message's record: the merchant (1)
// and the collector (2) a text's {scale, count, entries, ...}, the crafter
// (3) an entry list's {value, count, entries}, the skill trainer (10) the
// pairs. The kind is the server's: another message with it would have the
// window take a count and a pointer from words its record does not hold.
constexpr struct {
    uint32_t kind;
    Shape shape;
} kKindShapes[] = {{1, Shape::kText}, {2, Shape::kText}, {3, Shape::kEntries}, {kChCliDialogPairsKind, Shape::kPairs}};

bool KindFits(const char* function, uint32_t kind, Shape shape) {
    for (const auto& k : kKindShapes)
        if (k.kind == kind && k.shape != shape)
            return ChCliRefuse(function, "kind %u is read as another message's record", kind);
    return true;
}


bool Append(Array<uint32_t>* list, uint32_t count, const uint32_t* values, const char* function) {
    if (count > kChCliListValuesMax)
        return ChCliRefuse(function, "%u values, at most %u", count, kChCliListValuesMax);
    if (count > kChCliListMax - list->count)
        return ChCliRefuse(function, "the list holds %u values, %u more pass %u", list->count, count, kChCliListMax);
    ASSERT(values || !count);
    list->AddRange(values, count);
    return true;
}

ChCliDialogHead Head(uint32_t kind, uint32_t value = 0) {
    return {kind, s_dialog.speaker, value, s_dialog.fresh};
}

// Every dialog event carries the fresh flag once.
void SendDialog(const ChCliDialogHead* record) {
    FrBroadcast(kChCliEventDialog, record);
    s_dialog.fresh = 0;
}

}  // namespace

ChCliDialogState& ChCliDialogStateGet() { return s_dialog; }

// ---- The lists ------------------------------------------------------------

bool ChCliRecvEntryValues(uint32_t count, const uint32_t* values) {
    return Append(&ChCliContextGet()->entries, count, values, "ChCliRecvEntryValues");
}

bool ChCliRecvCostValues(uint32_t count, const uint32_t* values) {
    return Append(&ChCliContextGet()->costs, count, values, "ChCliRecvCostValues");
}

bool ChCliRecvListValues(uint32_t selector, uint32_t count, const uint32_t* values) {
    ChCliContext* c = ChCliContextGet();
    return Append(selector ? &c->costs : &c->entries, count, values, "ChCliRecvListValues");
}

// ---- Dialogs --------------------------------------------------------------

bool ChCliRecvDialogSpeaker(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    if (c->ownCharacter)
        ChCliFaceAgent(c->ownCharacter, agent);
    s_dialog.speaker = agent;
    s_dialog.fresh = 1;
    return true;
}

bool ChCliRecvDialogValue(uint32_t kind, uint32_t value) {
    if (!KindFits("ChCliRecvDialogValue", kind, Shape::kWords))
        return false;
    // The server picks the message of a kind: pages that read the words
    // after the head (words 4 to 6) find zeros, never the stack beyond.
    const ChCliDialogWordsEvent event = {Head(kind, value), {0, 0, 0}};
    SendDialog(&event.head);
    return true;
}

bool ChCliRecvDialogByte(uint32_t kind, uint32_t value) {
    if (!KindFits("ChCliRecvDialogByte", kind, Shape::kWords))
        return false;
    const ChCliDialogWordsEvent event = {Head(kind), {value, 0, 0}};
    SendDialog(&event.head);
    return true;
}

bool ChCliRecvDialogPair(uint32_t kind, uint32_t a, uint32_t b) {
    if (!KindFits("ChCliRecvDialogPair", kind, Shape::kWords))
        return false;
    const ChCliDialogWordsEvent event = {Head(kind), {a, b, 0}};
    SendDialog(&event.head);
    return true;
}

bool ChCliRecvDialogArray(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* values) {
    if (count > kChCliListValuesMax)
        return ChCliRefuse("ChCliRecvDialogArray", "%u values, at most %u", count, kChCliListValuesMax);
    if (!KindFits("ChCliRecvDialogArray", kind, Shape::kArray))
        return false;
    ASSERT(values || !count);
    const ChCliDialogArrayEvent event = {Head(kind, value), count, values};
    SendDialog(&event.head);
    return true;
}

bool ChCliRecvDialogEntries(uint32_t kind, uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    // The list was this message's: refused, it goes all the same.
    if (!KindFits("ChCliRecvDialogEntries", kind, Shape::kEntries)) {
        c->entries.Clear();
        return false;
    }
    const ChCliDialogEntriesEvent event = {Head(kind), value, c->entries.count, c->entries.data};
    SendDialog(&event.head);
    c->entries.Clear();
    return true;
}

bool ChCliRecvDialogText(uint32_t kind, const wchar_t* text) {
    ASSERT(text);
    ChCliContext* c = ChCliContextGet();
    // The first entry says what the text is about: a text without it has
    // nothing to show.
    if (!c->entries.count)
        return ChCliRefuse("ChCliRecvDialogText", "kind %u text with an empty entry list", kind);
    // The page shows the text as an encoded string: an empty one is none, a
    // text that is not one is refused, and the list that was this
    // message's goes with it, or the next page would show both.
    if (text[0] && !TextIsValid(reinterpret_cast<const uint16_t*>(text))) {
        c->entries.Clear();
        return ChCliRefuse("ChCliRecvDialogText", "kind %u text is not a valid encoded string", kind);
    }
    if (!KindFits("ChCliRecvDialogText", kind, Shape::kText)) {
        c->entries.Clear();
        return false;
    }
    const ChCliDialogTextEvent event = {Head(kind), 1.0f, c->entries.count - 1, c->entries.data + 1,
                                        text[0] ? text : nullptr, c->entries.data[0]};
    SendDialog(&event.head);
    c->entries.Clear();
    return true;
}

bool ChCliRecvDialogPairs(uint32_t kind) {
    ChCliContext* c = ChCliContextGet();
    if (kind == kChCliDialogPairsKind) {
        Array<ChCliDialogPair> pairs(64);
        pairs.Make(c->entries.count);
        for (uint32_t i = 0; i < c->entries.count; ++i)
            pairs.data[i] = {c->entries.data[i] & ~kPairFlag, c->entries.data[i] >> 31};
        const ChCliDialogPairsEvent event = {Head(kind), pairs.count, pairs.count ? pairs.data : nullptr};
        SendDialog(&event.head);
        pairs.Free();
    }
    c->entries.Clear();
    return true;
}

bool ChCliRecvDialogOption(uint32_t kind, uint32_t value, uint32_t b, uint32_t c) {
    if (kind == kDialogOptionFull) {
        const ChCliDialogWordsEvent event = {Head(kind), {value, b, c}};
        SendDialog(&event.head);
    } else if (kind == kDialogOptionShort) {
        const ChCliDialogWordsEvent event = {Head(kind), {value, b, 0}};
        SendDialog(&event.head);
    }
    return true;
}

// ---- Service windows ------------------------------------------------------

bool ChCliRecvOfferList(uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    const ChCliListsEvent event = {value, c->entries.count, c->entries.data};
    FrBroadcast(kChCliEventOfferList, &event);
    c->entries.Clear();
    return true;
}

bool ChCliRecvPriceList(uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    // Each entry has its price: lists of different lengths pair nothing.
    // Both were this message's, so both go, or every later list would
    // pair wrong too.
    if (c->entries.count != c->costs.count) {
        const uint32_t entries = c->entries.count, costs = c->costs.count;
        c->entries.Clear();
        c->costs.Clear();
        return ChCliRefuse("ChCliRecvPriceList", "%u entries but %u costs", entries, costs);
    }
    const ChCliPriceListEvent event = {value, c->entries.count, c->entries.data, c->costs.data};
    FrBroadcast(kChCliEventPriceList, &event);
    c->entries.Clear();
    c->costs.Clear();
    return true;
}

bool ChCliRecvUnlockList(uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    const ChCliUnlockListEvent event = {value, c->entries.count, c->entries.data, c->costs.count, c->costs.data};
    FrBroadcast(kChCliEventUnlockList, &event);
    c->entries.Clear();
    c->costs.Clear();
    return true;
}

bool ChCliRecvListsNotice() {
    ChCliContext* c = ChCliContextGet();
    const ChCliListsNoticeEvent event = {c->costs.count, c->costs.data, c->entries.count, c->entries.data};
    FrBroadcast(kChCliEventListsNotice, &event);
    c->entries.Clear();
    c->costs.Clear();
    return true;
}

bool ChCliRecvServiceValue(uint32_t value8, uint32_t value) {
    const ChCliServiceValueEvent event = {value8, value};
    FrBroadcast(kChCliEventServiceValue, &event);
    return true;
}

bool ChCliRecvServiceClose(uint32_t value) {
    FrBroadcast(kChCliEventServiceClose, &value);
    return true;
}

bool ChCliRecvServiceCost(uint32_t a, uint32_t b) {
    const ChCliServiceCostEvent event = {kServiceCostKind, a, b};
    FrBroadcast(kChCliEventServiceCost, &event);
    return true;
}

bool ChCliRecvTradeValue(uint32_t a, uint32_t b) {
    const ChCliTradeValueEvent event = {a, b};
    FrBroadcast(kChCliEventTradeValue, &event);
    return true;
}

bool ChCliRecvTradeItems(uint32_t value, uint32_t count, const ChCliTradeItem* items) {
    if (count > kChCliTradeItemsMax)
        return ChCliRefuse("ChCliRecvTradeItems", "%u items, at most %u", count, kChCliTradeItemsMax);
    ASSERT(items || !count);
    const ChCliTradeItemsEvent event = {value, count, items};
    FrBroadcast(kChCliEventTradeItems, &event);
    return true;
}
