/*
 * Registers the cinematic message unit with the game message layer during static initialisation,
 * under the cinematic property slot. It has one send row for 0x69 and eight receive rows for 0x100
 * to 0x107. Each receive handler reads its fields from the raw record by their position in its
 * format, forwards them to the matching CiCli routine and returns 1. The factory function
 * separately registers the property slot's create and destroy callbacks, which wrap the CiCli
 * context.
 */
#include "CinematicMsg.h"
#include "CiCli.h"
#include "Prop.h"
#include <iterator>

using namespace CinematicMsg;

namespace {

// word is a position in the format array, whose entry 0 holds the message id, so the first field
// is word 1.
template <const auto& Format>
uint32_t Field(const void* record, uint32_t word) {
    return GameMsgReadU32(record, GameMsgFieldOffset(Format, word));
}

uint32_t On100(const void*, void*) {
    CiCliOnMsg100();
    return 1;
}
uint32_t On101(const void* r, void*) {
    CiCliOnMsg101(Field<kS101>(r, 1), Field<kS101>(r, 2));
    return 1;
}
uint32_t On102(const void* r, void*) {
    CiCliOnMsg102(Field<kS102>(r, 1));
    return 1;
}
uint32_t On103(const void* r, void*) {
    CiCliOnMsg103(Field<kS103>(r, 1));
    return 1;
}
uint32_t On104(const void* r, void*) {
    // The connection ends every string inside its field.
    const auto* name = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(r) + GameMsgFieldOffset(kS104, 3));
    CiCliOnMsg104(Field<kS104>(r, 1), Field<kS104>(r, 2), name);
    return 1;
}
uint32_t On105(const void*, void*) {
    CiCliOnMsg105();
    return 1;
}
uint32_t On106(const void* r, void*) {
    // The count is read from the record, and the array's bytes start at field 2's offset; both go
    // to CiCliOnMsg106 unchanged.
    const uint32_t count = Field<kS106>(r, 1);
    CiCliOnMsg106(count, static_cast<const uint8_t*>(r) + GameMsgFieldOffset(kS106, 2));
    return 1;
}
uint32_t On107(const void*, void*) {
    CiCliOnMsg107();
    return 1;
}

#define ROW(f) {f, uint32_t(std::size(f))}
const MsgSendRow kSendRows[] = {ROW(kC69)};
#undef ROW
#define ROW(f, h) {f, uint32_t(std::size(f)), h}
const MsgRecvRow kRecvRows[] = {
    ROW(kS100, On100), ROW(kS101, On101), ROW(kS102, On102), ROW(kS103, On103),
    ROW(kS104, On104), ROW(kS105, On105), ROW(kS106, On106), ROW(kS107, On107),
};
#undef ROW
// Guards the eight receive rows against one being dropped from the list.
static_assert(std::size(kRecvRows) == 8);

const GameMsgUnit kUnit = {"CinematicMsg", kPropSlotCinematic, kSendRows, uint32_t(std::size(kSendRows)),
                           kRecvRows,      uint32_t(std::size(kRecvRows))};
bool CinematicMsgRegister() { return GameMsgUnitRegister(&kUnit); }
// Initialising this namespace-scope constant runs the registration during static initialisation.
const bool s_registered = CinematicMsgRegister();

}  // namespace

void CinematicMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotCinematic, [] { return static_cast<void*>(CiCliContextCreate()); });
    PropRegisterDestroy(kPropSlotCinematic,
                        [](void* context) { CiCliContextDestroy(static_cast<CiCliContext*>(context)); });
}

void CinematicMsgSend69() {
    // The record holds only the message id, and the assert ties its size to kC69's layout.
    const uint32_t record[] = {kC69[0]};
    static_assert(sizeof record == GameMsgRecordSize(kC69));
    GameMsgSend("CinematicMsgSend69()", sizeof record, record);
}
