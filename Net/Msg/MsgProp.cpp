/*
 * Registers, at static initialisation, the create and destroy functions for
 * kPropSlotMsgConnection, which build and free an array of connection pointers, and clears one
 * entry of the current context's array.
 */
#include "MsgProp.h"
#include "Array.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

using MsgConnSlots = Array<CMsgConn*>;

static void* MsgPropCreate() {
    return new (MEM_ALLOC(sizeof(MsgConnSlots), 0)) MsgConnSlots(64);
}

static void MsgPropDestroy(void* object) {
    auto* slots = static_cast<MsgConnSlots*>(object);
    slots->~MsgConnSlots();
    MemFree(slots);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotMsgConnection, MsgPropCreate);
    PropRegisterDestroy(kPropSlotMsgConnection, MsgPropDestroy);
    return true;
}();

void MsgPropClear(CMsgConn* connection, uint32_t index) {
    auto* slots = static_cast<MsgConnSlots*>(PropGet(kPropSlotMsgConnection));
    ASSERT(slots);
    // Only this entry changes and the array keeps its length, so the other connections' indexes
    // stay valid.
    ASSERT((*slots)[index] == connection);
    (*slots)[index] = nullptr;
}
