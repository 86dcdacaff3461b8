/*
 * Registers the gadget message unit at static initialisation, both tables empty.
 */
#include "GameMsg.h"
#include "Prop.h"

static const GameMsgUnit kUnit = {"GdMsg", kPropSlotGadget, nullptr, 0, nullptr, 0};
static const bool s_registered = GameMsgUnitRegister(&kUnit);
