#include "MsCli.h"
#include "AvManager.h"
#include "EdError.h"
#include "Mem.h"
#include "MissionMsg.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include <cstring>
#include <new>

MsCli::CContext::CContext() : skillFiles(64), scores(16), serverText(128) {
    settings.Init(HASH_OFFSET(CSetting, link));
    secondNumbers.Init(HASH_OFFSET(CNamedText, link));
    texts.Init(HASH_OFFSET(CNamedText, link));
    observe.byId.Init(HASH_OFFSET(CObservedMatch, link));
    tournaments.shown = tournaments.filling = &tournaments.tables[0];
}

MsCli::CContext::~CContext() {
    MsCliClearMission(this);
    MsCliSettingsFree(this);
    MsCliTournClear(this);
    MsCliObserveClear(this);
    MsCliFeatClear(this);
}

MsCli::CContext* MsCliContextCreate() {
    // Zero-filled first: every member not named below starts at 0.
    auto* context = new (MEM_ALLOC(sizeof(MsCli::CContext), kMemZero)) MsCli::CContext;
    for (int32_t& mask : context->chapterMasks)
        mask = -1;
    context->previousMapId = kMsCliNoMap;
    context->previousMissionMap = kMsCliNoMissionMap;
    MsCliReset(context);
    return context;
}

void MsCliContextDestroy(MsCli::CContext* context) {
    context->~CContext();
    MemFree(context);
}

void MsCliReset(MsCli::CContext* context) {
    ASSERT(context);
    context->mapId = kMsCliNoMap;
    context->connectionFlags = 0;
    context->district = -1;
    context->districtLanguage = kMsCliNoLanguage;
    context->missionMap = kMsCliNoMissionMap;
    context->stateFlags = 0;
    context->serverTimeOffset = 0;
    context->itemNotice = 0;
    context->characterName[0] = 0;
    MsCliClearMission(context);
    MsCliTournClear(context);
    MsCliObserveClear(context);
    MsCliFeatClear(context);
    MsCliManifestReset(context);
    // The previous map and kind stay: they name the last map entered
    // without the entry flag, across the end of a game.
}

MsCli::CContext* MsCliFind() {
    return static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
}

MsCli::CContext* MsCliMainContext() {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    return c;
}

// The views take the kind and id of the map entered when they start (name
// colours and label rules follow them), ask whether the entry runs and,
// on team maps, the mission's value (foes without a team grey above 1).
static const bool s_registered = [] {
    MissionMsgRegisterFactory();
    AvGameState& views = AvGetGameState();
    views.missionMap = MsCliGetMissionMap;
    views.mapId = MsCliGetMapId;
    views.mapEntryFlag = MsCliGetMapEntryFlag;
    views.missionValue = MsCliGetMissionValue;
    return true;
}();
