/*
 * Connects the mission messages to the game message layer and supplies the per-thread mission
 * context. The send rows list the field tables of outgoing messages. The receive rows pair the
 * field table of each incoming message with the MsCli handler that processes it, or with Ignore.
 * kUnit ties both tables to kPropSlotMission and is registered during static initialization.
 * MissionMsgRegisterFactory installs Create and Destroy for that slot, so it can hold an MsCli
 * context.
 */
#include "MissionMsg.h"
#include "GameMsg.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "Prop.h"
#include <iterator>

using namespace MissionMsg;

// Accepted and ignored: the message carries nothing the client uses.
static uint32_t Ignore(const void*, void*) {
    return 1;
}

// Each row takes its field count from std::size, so the count follows the table.
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kSendRows[] = {ROW(k8F), ROW(k91), ROW(k92), ROW(k97), ROW(k98)};
#undef ROW
#define ROW(f, handler) {f, uint32_t(std::size(f)), handler}
static const MsgRecvRow kRecvRows[] = {
    ROW(k173, MsCliOnMsg173), ROW(k181, MsCliOnMsg181), ROW(k182, MsCliOnMsg182), ROW(k18C, MsCliOnMsg18C),
    ROW(k18E, MsCliOnMsg18E), ROW(k192, Ignore),        ROW(k193, MsCliOnMsg193), ROW(k194, MsCliOnMsg194),
    ROW(k196, MsCliOnMsg196), ROW(k19A, MsCliOnMsg19A), ROW(k19E, MsCliOnMsg19E), ROW(k19F, MsCliOnMsg19F),
    ROW(k1A0, MsCliOnMsg1A0), ROW(k1A9, MsCliOnMsg1A9), ROW(k1AA, MsCliOnMsg1AA), ROW(k1AF, MsCliOnMsg1AF),
    ROW(k1B0, MsCliOnMsg1B0), ROW(k1B5, MsCliOnMsg1B5),
};
#undef ROW

static const GameMsgUnit kUnit = {"MissionMsg", kPropSlotMission, kSendRows, uint32_t(std::size(kSendRows)),
                                  kRecvRows,    uint32_t(std::size(kRecvRows))};
// Registration runs once, when this static is initialized.
static const bool s_registered = GameMsgUnitRegister(&kUnit);

static void* Create() {
    return MsCliContextCreate();
}

static void Destroy(void* context) {
    MsCliContextDestroy(static_cast<MsCli::CContext*>(context));
}

void MissionMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotMission, Create);
    PropRegisterDestroy(kPropSlotMission, Destroy);
}
