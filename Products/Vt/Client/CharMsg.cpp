/*
 * Registers the "CharMsg" message unit for the character property slot during static
 * initialisation, and leaves slot creation to the character client.
 */
#include "CharMsg.h"
#include "ChCli.h"
#include "GameMsg.h"
#include "Prop.h"

static const GameMsgUnit kUnit = {"CharMsg", kPropSlotCharacter, nullptr, 0, nullptr, 0};
static const bool s_registered = GameMsgUnitRegister(&kUnit);

void CharMsgRegisterFactory() {
    (void)s_registered;
    ChCliContextRegister();
}
