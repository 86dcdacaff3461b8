/*
 * Registers the account message unit with the game message system at static initialisation, and
 * binds property slot kPropSlotAccount's create and destroy functions to the account client
 * context.
 */
#include "AccountMsg.h"
#include "AcctCliApi.h"
#include "GameMsg.h"
#include "Prop.h"

static const GameMsgUnit kUnit = {"AccountMsg", kPropSlotAccount, nullptr, 0, nullptr, 0};
static const bool s_registered = GameMsgUnitRegister(&kUnit);

static void* Create() {
    return AcctCliContextCreate();
}

static void Destroy(void* context) {
    AcctCliContextDestroy(static_cast<AcctCliContext*>(context));
}

void AccountMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotAccount, Create);
    PropRegisterDestroy(kPropSlotAccount, Destroy);
}
