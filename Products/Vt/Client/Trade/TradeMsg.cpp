/*
 * Describes the trade's messages to the message layer and sends the client's records. The send
 * rows pair each outgoing format with its word count; the receive rows add the TrdCli handler for
 * each incoming format. Both sets go into kUnit under kPropSlotTrade, which is registered by
 * s_registered's initialiser. TradeMsgRegisterFactory adds the slot's context create and destroy
 * callbacks, and each TrdCliSend function packs its arguments into a record through Send.
 */
#include "TradeMsg.h"
#include "EdError.h"
#include "Prop.h"
#include "TrdCli.h"
#include <cstring>
#include <initializer_list>
#include <iterator>

using namespace TradeMsg;

namespace {

#define ROW(f) {f, uint32_t(std::size(f))}
const MsgSendRow kSendRows[] = {
    ROW(kC00), ROW(kC01), ROW(kC02), ROW(kC03), ROW(kC04), ROW(kC05), ROW(kC06), ROW(kC07),
};
#undef ROW
static_assert(std::size(kSendRows) == 8);

#define ROW(f, h) {f, uint32_t(std::size(f)), h}
const MsgRecvRow kRecvRows[] = {
    ROW(kS00, TrdCliOnMsg00), ROW(kS01, TrdCliOnMsg01), ROW(kS02, TrdCliOnMsg02), ROW(kS03, TrdCliOnMsg03),
    ROW(kS04, TrdCliOnMsg04), ROW(kS05, TrdCliOnMsg05), ROW(kS06, TrdCliOnMsg06), ROW(kS07, TrdCliOnMsg07),
    ROW(kS08, TrdCliOnMsg08), ROW(kS09, TrdCliOnMsg09),
};
#undef ROW
static_assert(std::size(kRecvRows) == 10);

const GameMsgUnit kUnit = {"TradeMsg", kPropSlotTrade, kSendRows, uint32_t(std::size(kSendRows)),
                           kRecvRows, uint32_t(std::size(kRecvRows))};
bool TradeMsgRegister() { return GameMsgUnitRegister(&kUnit); }
const bool s_registered = TradeMsgRegister();

// The largest record the trade sends: id, item, quantity.
constexpr uint32_t kRecordMax = 12;
// Send's fixed buffer has to hold the largest trade formats, and this check enforces that at
// compile time.
static_assert(GameMsgRecordSize(kC02) == kRecordMax && GameMsgRecordSize(kC05) == kRecordMax);

// Fills a record of plain number fields, one argument per field.
template <size_t N>
void Send(const char* sender, const uint32_t (&format)[N], std::initializer_list<uint32_t> args) {
    // The record is zeroed. Its first 4 bytes are the format's first word, and field n gets the
    // nth argument at the format's offset. Only GameMsgRecordSize bytes are sent.
    ASSERT(args.size() == N - 1 && GameMsgRecordSize(format) <= kRecordMax);
    uint8_t record[kRecordMax] = {};
    memcpy(record, &format[0], 4);
    const uint32_t* arg = args.begin();
    for (uint32_t n = 1; n < N; ++n, ++arg)
        memcpy(record + GameMsgFieldOffset(format, n), arg, 4);
    GameMsgSend(sender, GameMsgRecordSize(format), record);
}

}  // namespace

void TradeMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotTrade, [] { return static_cast<void*>(TrdCliContextCreate()); });
    // The destroy callback casts the slot's pointer back to the type that the create callback
    // returned.
    PropRegisterDestroy(kPropSlotTrade, [](void* context) { TrdCliContextDestroy(static_cast<TrdCliSess*>(context)); });
}

void TrdCliSend00(uint32_t agent) { Send("TrdCliSend00()", kC00, {agent}); }
void TrdCliSend01() { Send("TrdCliSend01()", kC01, {}); }
// Only the low 8 bits of quantity are sent: 300 goes out as 44.
void TrdCliSend02(uint32_t item, uint32_t quantity) { Send("TrdCliSend02()", kC02, {item, quantity & 0xFF}); }
void TrdCliSend03(uint32_t gold) { Send("TrdCliSend03()", kC03, {gold}); }
void TrdCliSend04() { Send("TrdCliSend04()", kC04, {}); }
void TrdCliSend05(uint32_t item, uint32_t quantity) { Send("TrdCliSend05()", kC05, {item, quantity & 0xFF}); }
void TrdCliSend06() { Send("TrdCliSend06()", kC06, {}); }
void TrdCliSend07() { Send("TrdCliSend07()", kC07, {}); }
