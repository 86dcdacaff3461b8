/*
 * Declares the guild message unit: 13 send formats and 31 receive formats, each receive format
 * paired with its GuCliOnMsg handler. The unit is registered with the game message layer while the
 * namespace-scope s_registered is initialized. GuildMsgRegisterFactory ties the guild prop slot to
 * creating and destroying the client context. The GuCliSend functions pack their arguments in
 * format order, with the request id always first and pointers passed as integers, and hand them to
 * GameMsgSendFields under their own names for logging.
 */
#include "GuildMsg.h"
#include "EdError.h"
#include "GameMsg.h"
#include "GuCli.h"
#include "GuildMsgLocal.h"
#include "Prop.h"
#include <cstring>
#include <iterator>

using namespace GuildMsg;

namespace {

// Each row pairs a format array with its element count, taken by std::size so the count follows
// the array.
#define ROW(f) {f, uint32_t(std::size(f))}
const MsgSendRow kSendRows[] = {
    ROW(kCBA), ROW(kCBB), ROW(kCBC), ROW(kCBD), ROW(kCBE), ROW(kCBF), ROW(kCC0),
    ROW(kCC1), ROW(kCC2), ROW(kCC3), ROW(kCC4), ROW(kCC5), ROW(kCC6),
};
#undef ROW
static_assert(std::size(kSendRows) == 13);

// Receive rows add the handler that the game message layer calls with each decoded record.
#define ROW(f, h) {f, uint32_t(std::size(f)), h}
const MsgRecvRow kRecvRows[] = {
    ROW(kS119, GuCliOnMsg119), ROW(kS11A, GuCliOnMsg11A), ROW(kS11B, GuCliOnMsg11B), ROW(kS11C, GuCliOnMsg11C),
    ROW(kS11D, GuCliOnMsg11D), ROW(kS11E, GuCliOnMsg11E), ROW(kS11F, GuCliOnMsg11F), ROW(kS120, GuCliOnMsg120),
    ROW(kS121, GuCliOnMsg121), ROW(kS122, GuCliOnMsg122), ROW(kS123, GuCliOnMsg123), ROW(kS124, GuCliOnMsg124),
    ROW(kS125, GuCliOnMsg125), ROW(kS126, GuCliOnMsg126), ROW(kS127, GuCliOnMsg127), ROW(kS128, GuCliOnMsg128),
    ROW(kS129, GuCliOnMsg129), ROW(kS12A, GuCliOnMsg12A), ROW(kS12B, GuCliOnMsg12B), ROW(kS12C, GuCliOnMsg12C),
    ROW(kS12D, GuCliOnMsg12D), ROW(kS12E, GuCliOnMsg12E), ROW(kS12F, GuCliOnMsg12F), ROW(kS130, GuCliOnMsg130),
    ROW(kS131, GuCliOnMsg131), ROW(kS132, GuCliOnMsg132), ROW(kS133, GuCliOnMsg133), ROW(kS134, GuCliOnMsg134),
    ROW(kS135, GuCliOnMsg135), ROW(kS136, GuCliOnMsg136), ROW(kS137, GuCliOnMsg137),
};
#undef ROW
static_assert(std::size(kRecvRows) == 31);

// Both the prop slot and the two tables are given to the layer together; the asserted row counts
// guard the sizes passed here.
const GameMsgUnit kUnit = {"GuildMsg", kPropSlotGuild, kSendRows, uint32_t(std::size(kSendRows)),
                           kRecvRows, uint32_t(std::size(kRecvRows))};
bool GuildMsgRegister() { return GameMsgUnitRegister(&kUnit); }
// The initializer runs the registration; naming s_registered in GuildMsgRegisterFactory keeps a
// reference to it.
const bool s_registered = GuildMsgRegister();

// The largest record the guild sends (0xC5: id, transaction, 256 characters).
constexpr uint32_t kRecordMax = 520;
// The assertions keep kRecordMax equal to the largest send record, with the two other
// variable-length text formats below it, all within the fields layer's limit.
static_assert(GameMsgRecordSize(kCC5) == kRecordMax);
static_assert(GameMsgRecordSize(kCBC) < kRecordMax && GameMsgRecordSize(kCC6) < kRecordMax);

static_assert(kRecordMax <= kGameMsgFieldsRecordMax);

// Strings and ids travel as uintptr_t values in the same field list as the plain numbers.
uintptr_t P(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace

// The prop slot creates a GuCliContext on demand and destroys it through GuCliContextDestroy,
// casting back from void*.
void GuildMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotGuild, [] { return static_cast<void*>(GuCliContextCreate()); });
    PropRegisterDestroy(kPropSlotGuild, [](void* context) { GuCliContextDestroy(static_cast<GuCliContext*>(context)); });
}

// The id comes first in every field list; the name pointer follows as an integer.
void GuCliSendBA(const wchar_t* name, uint32_t id) { GameMsgSendFields("GuCliSendBA()", kCBA, {id, P(name)}); }
void GuCliSendBB(const wchar_t* name, uint32_t id) { GameMsgSendFields("GuCliSendBB()", kCBB, {id, P(name)}); }
void GuCliSendBC(const wchar_t* text, uint32_t kind, uint32_t id) { GameMsgSendFields("GuCliSendBC()", kCBC, {id, P(text), kind}); }
void GuCliSendBD(const uint8_t guild[16], uint32_t kind, uint32_t id) {
    GameMsgSendFields("GuCliSendBD()", kCBD, {id, P(guild), kind});
}
void GuCliSendBE(const uint8_t guild[16], uint32_t kind, uint32_t id) {
    GameMsgSendFields("GuCliSendBE()", kCBE, {id, P(guild), kind});
}
void GuCliSendBF(const wchar_t* name, uint32_t id) { GameMsgSendFields("GuCliSendBF()", kCBF, {id, P(name)}); }
void GuCliSendC0(uint32_t value, uint32_t id) { GameMsgSendFields("GuCliSendC0()", kCC0, {id, value}); }
void GuCliSendC1(const wchar_t* name, uint32_t id) { GameMsgSendFields("GuCliSendC1()", kCC1, {id, P(name)}); }
void GuCliSendC2(uint32_t id) { GameMsgSendFields("GuCliSendC2()", kCC2, {id}); }
void GuCliSendC3(uint32_t id) { GameMsgSendFields("GuCliSendC3()", kCC3, {id}); }
void GuCliSendC4(const wchar_t* name, uint32_t id) { GameMsgSendFields("GuCliSendC4()", kCC4, {id, P(name)}); }
void GuCliSendC5(const wchar_t* text, uint32_t id) { GameMsgSendFields("GuCliSendC5()", kCC5, {id, P(text)}); }
// Here kind precedes the text, unlike GuCliSendBC, because the field list must follow the format's
// order.
void GuCliSendC6(const wchar_t* text, uint32_t kind, uint32_t id) { GameMsgSendFields("GuCliSendC6()", kCC6, {id, kind, P(text)}); }
