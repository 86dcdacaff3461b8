#include "MissionMsg.h"
#include "GameMsg.h"
#include "MsCli.h"
#include "Prop.h"

static const GameMsgUnit kUnit = {"MissionMsg", kPropSlotMission, nullptr, 0, nullptr, 0};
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
