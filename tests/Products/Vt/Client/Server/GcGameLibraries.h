#pragma once
#include "AcctCliApi.h"
#include "ChCli.h"
#include "ExeTime.h"
#include "GuCli.h"
#include "ItCli.h"
#include "MsCli.h"
#include "Prop.h"
#include "PyCli.h"

// A game connection's property set makes no contexts. These put into it
// the client libraries that a game's end resets, and the text module's
// context borrowed from a full set made beside it; the libraries go with
// the connection's set. Teardown: the borrowed context out of the
// connection's set (PropSet(kPropSlotText, nullptr)) before that set goes,
// then GcGameFreeFullSet.
inline PropContext* GcGameMakeLibraries(PropContext* connectionSet) {
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    void* text = PropGet(kPropSlotText);
    ExeThreadSetSlots(connectionSet);
    PropSet(kPropSlotText, text);
    PropSet(kPropSlotAccount, AcctCliContextCreate());
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    PropSet(kPropSlotMission, MsCliContextCreate());
    PropSet(kPropSlotItem, ItCliContextCreate());
    PropSet(kPropSlotParty, PyCliContextCreate());
    PropSet(kPropSlotGuild, GuCliContextCreate());
    return full;
}

inline void GcGameFreeFullSet(PropContext* full) {
    ExeThreadSetSlots(full);
    PropContextDestroy(full);
    ExeThreadSetSlots(nullptr);
}
