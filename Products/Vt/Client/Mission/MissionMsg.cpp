/*
 * Declares the mission area of the game protocol: the 15 formats the client sends and the 67 it
 * receives, each received format paired with the handler that serves it. The unit registers itself
 * while this file's statics are initialised, and the factory binds the mission property slot's
 * create and destroy to the mission client's context. Every receive handler is the mission
 * client's except for 0x1A1, which the party client serves, and 0x192, which goes to Ignore.
 */
#include "MissionMsg.h"
#include "GameMsg.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "Prop.h"
#include "PyCli.h"
#include <iterator>

using namespace MissionMsg;

// Accepted and ignored: the message carries nothing the client uses.
static uint32_t Ignore(const void*, void*) {
    return 1;
}

// A send row is a format array and its length in words.
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kSendRows[] = {
    ROW(k8E),
    ROW(k8F),
    ROW(k90),
    ROW(k91),
    ROW(k92),
    ROW(k93),
    ROW(k94),
    ROW(k96),
    ROW(k97),
    ROW(k98),
    ROW(k99),
    ROW(k9A),
    ROW(k9B),
    ROW(k9C),
    ROW(k9D),
};
#undef ROW
// A receive row adds the handler for the message of that format.
#define ROW(f, handler) {f, uint32_t(std::size(f)), handler}
// 0x1A1 has the party message 0x1D9's format and is served by the party
// client.
static const MsgRecvRow kRecvRows[] = {
    ROW(k173, MsCliOnMsg173),
    ROW(k174, MsCliOnMsg174),
    ROW(k175, MsCliOnMsg175),
    ROW(k176, MsCliOnMsg176),
    ROW(k177, MsCliOnMsg177),
    ROW(k178, MsCliOnMsg178),
    ROW(k179, MsCliOnMsg179),
    ROW(k17A, MsCliOnMsg17A),
    ROW(k17B, MsCliOnMsg17B),
    ROW(k17C, MsCliOnMsg17C),
    ROW(k17D, MsCliOnMsg17D),
    ROW(k17E, MsCliOnMsg17E),
    ROW(k17F, MsCliOnMsg17F),
    ROW(k180, MsCliOnMsg180),
    ROW(k181, MsCliOnMsg181),
    ROW(k182, MsCliOnMsg182),
    ROW(k184, MsCliOnMsg184),
    ROW(k185, MsCliOnMsg185),
    ROW(k186, MsCliOnMsg186),
    ROW(k187, MsCliOnMsg187),
    ROW(k188, MsCliOnMsg188),
    ROW(k189, MsCliOnMsg189),
    ROW(k18A, MsCliOnMsg18A),
    ROW(k18B, MsCliOnMsg18B),
    ROW(k18C, MsCliOnMsg18C),
    ROW(k18D, MsCliOnMsg18D),
    ROW(k18E, MsCliOnMsg18E),
    ROW(k18F, MsCliOnMsg18F),
    ROW(k190, MsCliOnMsg190),
    ROW(k191, MsCliOnMsg191),
    ROW(k192, Ignore),
    ROW(k193, MsCliOnMsg193),
    ROW(k194, MsCliOnMsg194),
    ROW(k195, MsCliOnMsg195),
    ROW(k196, MsCliOnMsg196),
    ROW(k197, MsCliOnMsg197),
    ROW(k198, MsCliOnMsg198),
    ROW(k199, MsCliOnMsg199),
    ROW(k19A, MsCliOnMsg19A),
    ROW(k19B, MsCliOnMsg19B),
    ROW(k19C, MsCliOnMsg19C),
    ROW(k19D, MsCliOnMsg19D),
    ROW(k19E, MsCliOnMsg19E),
    ROW(k19F, MsCliOnMsg19F),
    ROW(k1A0, MsCliOnMsg1A0),
    ROW(k1A1, PyCliOnMsg1A1),
    ROW(k1A2, MsCliOnMsg1A2),
    ROW(k1A3, MsCliOnMsg1A3),
    ROW(k1A4, MsCliOnMsg1A4),
    ROW(k1A5, MsCliOnMsg1A5),
    ROW(k1A6, MsCliOnMsg1A6),
    ROW(k1A7, MsCliOnMsg1A7),
    ROW(k1A8, MsCliOnMsg1A8),
    ROW(k1A9, MsCliOnMsg1A9),
    ROW(k1AA, MsCliOnMsg1AA),
    ROW(k1AB, MsCliOnMsg1AB),
    ROW(k1AC, MsCliOnMsg1AC),
    ROW(k1AD, MsCliOnMsg1AD),
    ROW(k1AE, MsCliOnMsg1AE),
    ROW(k1AF, MsCliOnMsg1AF),
    ROW(k1B0, MsCliOnMsg1B0),
    ROW(k1B1, MsCliOnMsg1B1),
    ROW(k1B2, MsCliOnMsg1B2),
    ROW(k1B3, MsCliOnMsg1B3),
    ROW(k1B4, MsCliOnMsg1B4),
    ROW(k1B5, MsCliOnMsg1B5),
    ROW(k1B6, MsCliOnMsg1B6),
};
#undef ROW
// Send ids run from 0x8E to 0x9D without 0x95, giving 15 rows; receive ids run from 0x173 to 0x1B6
// without 0x183, giving 67. Adding or removing a row means changing this count too.
static_assert(std::size(kSendRows) == 15 && std::size(kRecvRows) == 67);

static const GameMsgUnit kUnit = {"MissionMsg", kPropSlotMission, kSendRows, uint32_t(std::size(kSendRows)),
                                  kRecvRows,    uint32_t(std::size(kRecvRows))};
static bool MissionMsgRegister() { return GameMsgUnitRegister(&kUnit); }
// Runs with this file's static initialisation, which completes before MissionMsgRegisterFactory
// can run.
static const bool s_registered = MissionMsgRegister();

// The pointer returned here is what Destroy later receives and casts back to the mission client's
// context type.
static void* Create() {
    return MsCliContextCreate();
}

static void Destroy(void* context) {
    MsCliContextDestroy(static_cast<MsCli::CContext*>(context));
}

// Binds only the property slot's create and destroy; the message unit has already been registered
// by the static above.
void MissionMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotMission, Create);
    PropRegisterDestroy(kPropSlotMission, Destroy);
}
