/*
 * Builds the item area's send and receive tables and registers them as the "ItemMsg" game message
 * unit during static initialisation. Each receive row pairs a server format with its ItCliOnMsg
 * handler. Each send row holds a request format and its word count. ItemMsgRegisterFactory then
 * attaches create and destroy functions to the kPropSlotItem slot, which make and release an
 * ItCliContext.
 */
#include "ItemMsg.h"
#include "ItCli.h"
#include "Prop.h"
#include <iterator>

using namespace ItemMsgFormat;

// Each row's word count comes from the array's own size, so editing a format never leaves its
// count stale.
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kSendRows[] = {
    ROW(kSend6B), ROW(kSend6C), ROW(kSend6D), ROW(kSend6E), ROW(kSend6F), ROW(kSend70), ROW(kSend71),
    ROW(kSend72), ROW(kSend73), ROW(kSend74), ROW(kSend75), ROW(kSend76), ROW(kSend77), ROW(kSend78),
    ROW(kSend79), ROW(kSend7A), ROW(kSend7B), ROW(kSend7D), ROW(kSend7E), ROW(kSend7F), ROW(kSend80),
    ROW(kSend81), ROW(kSend82), ROW(kSend83), ROW(kSend84), ROW(kSend85), ROW(kSend86), ROW(kSend87),
    ROW(kSend88), ROW(kSend89), ROW(kSend8A), ROW(kSend8B), ROW(kSend8C), ROW(kSend8D),
};
#undef ROW
// Token pasting builds the format name and the handler name from one id, so a row cannot pair a
// format with another message's handler.
#define ROW(id) {kRecv##id, uint32_t(std::size(kRecv##id)), ItCliOnMsg##id}
static const MsgRecvRow kRecvRows[] = {
    ROW(138), ROW(139), ROW(13A), ROW(13B), ROW(13C), ROW(13D), ROW(13E), ROW(13F), ROW(140), ROW(141),
    ROW(142), ROW(143), ROW(144), ROW(145), ROW(146), ROW(147), ROW(148), ROW(149), ROW(14A), ROW(14B),
    ROW(14C), ROW(14E), ROW(14F), ROW(150), ROW(151), ROW(152), ROW(153), ROW(154), ROW(155), ROW(157),
    ROW(158), ROW(159), ROW(15A), ROW(15B), ROW(15C), ROW(15D), ROW(15E), ROW(15F), ROW(160), ROW(161),
    ROW(162), ROW(163), ROW(164), ROW(165), ROW(166), ROW(167), ROW(168), ROW(169), ROW(16A), ROW(16B),
    ROW(16C), ROW(16D), ROW(16E), ROW(16F), ROW(170), ROW(171),
};
#undef ROW
// The build fails if a row is added or dropped without these expected counts changing with it.
static_assert(std::size(kSendRows) == 34 && std::size(kRecvRows) == 56);

static const GameMsgUnit kUnit = {"ItemMsg", kPropSlotItem, kSendRows, uint32_t(std::size(kSendRows)),
                                  kRecvRows, uint32_t(std::size(kRecvRows))};
static bool ItemMsgRegister() { return GameMsgUnitRegister(&kUnit); }
// Registration happens when this static is initialised, not when ItemMsgRegisterFactory is called.
static const bool s_registered = ItemMsgRegister();

static void* Create() {
    return ItCliContextCreate();
}

// The pointer must be one returned by Create, since it is cast straight back to ItCliContext.
static void Destroy(void* context) {
    ItCliContextDestroy(static_cast<ItCliContext*>(context));
}

// Reading s_registered here keeps the registering static referenced from a function that callers
// use.
void ItemMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotItem, Create);
    PropRegisterDestroy(kPropSlotItem, Destroy);
}
