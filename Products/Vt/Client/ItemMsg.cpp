/*
 * Registers the item message unit, which has no send or receive rows of its own, binds the item
 * property slot to the item client's context, and sends request 0x8B.
 */
#include "ItemMsg.h"
#include "ItCli.h"
#include "Prop.h"

static const GameMsgUnit kUnit = {"ItemMsg", kPropSlotItem, nullptr, 0, nullptr, 0};
static const bool s_registered = GameMsgUnitRegister(&kUnit);

static void* Create() {
    return ItCliContextCreate();
}

static void Destroy(void* context) {
    ItCliContextDestroy(static_cast<ItCliContext*>(context));
}

void ItemMsgRegisterFactory() {
    (void)s_registered;
    PropRegisterCreate(kPropSlotItem, Create);
    PropRegisterDestroy(kPropSlotItem, Destroy);
}

void ItCliSend8B(uint32_t inventory) {
    struct {
        uint32_t id;
        uint32_t inventory;
    } record = {0x8B, inventory};
    // The record must have the size the 0x8B format gives.
    static_assert(sizeof record == GameMsgRecordSize(ItemMsgFormat::kSend8B));
    GameMsgSend("ItCliSend8B", sizeof record, &record);
}
