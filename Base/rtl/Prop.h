#pragma once
#include <cstdint>

// Property slots: module state that belongs to the game in progress lives
// in the slots of its event context's set rather than in globals. Each
// owning module registers, at static initialisation, how its slot object is
// made and destroyed. The set current on a thread is the executive's
// (ExeThreadGetSlots); a thread without one reads and writes one static
// default set, which counts as interactive.

enum PropSlot : uint32_t {
    kPropSlotRandom = 0,
    kPropSlotTimeOverride = 1,
    kPropSlotAgents = 2,
    kPropSlotEventContext = 3,
    kPropSlotMap = 5,  // no create or destroy: the map's load and unload set it
    kPropSlotText = 6,
    kPropSlotFileClient = 8,  // destroy function only
    kPropSlotMsgConnection = 9,
    kPropSlotAccount = 10,
    kPropSlotCharacter = 11,
    kPropSlotCinematic = 12,
    kPropSlotGadget = 14,
    kPropSlotGuild = 15,
    kPropSlotItem = 16,
    kPropSlotMission = 17,
    kPropSlotParty = 19,
    kPropSlotTrade = 22,
    kPropSlotCount = 24,
};

// Flags of PropContextCreate.
enum : uint32_t {
    kPropInteractive = 1,  // without it the set is not interactive
    kPropNoCreate = 2,     // leave every slot null: no create function runs
};

struct PropContext;

// A current set of this value (all ones) means the thread has no slots at
// all: reads give null and writes assert.
inline PropContext* PropNoSlots() {
    return reinterpret_cast<PropContext*>(~uintptr_t(0));
}

using PropCreateProc = void* (*)();
using PropDestroyProc = void (*)(void* object);

// From static initialisers only, before any set exists; the last
// registration for a slot wins (null removes it).
void PropRegisterCreate(uint32_t slot, PropCreateProc create);
void PropRegisterDestroy(uint32_t slot, PropDestroyProc destroy);

// Makes a set and runs the create functions in slot order with it current,
// so each can read the slots made before its own.
PropContext* PropContextCreate(uint32_t flags);
// Runs the destroy functions of the non-null slots in reverse slot order
// with the set current, then frees it. The set must not stay current: if
// it was, the thread is left with none.
void PropContextDestroy(PropContext* context);

void* PropGet(uint32_t slot);
void PropSet(uint32_t slot, void* object);
bool PropIsInteractive();  // false too on a thread with no slots at all
