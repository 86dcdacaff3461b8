#pragma once
#include "AvAgent.h"
#include "Partition.h"
#include <cstdint>

// The owner of every agent view of the main event context: views indexed
// by agent id, kept in a spatial partition, updated and gathered each
// frame, picked under the mouse and cycled for the keyboard; the controlled
// and observed agents, the focus point, two filters chosen by the UI, and
// hiding. Main event context only.

struct AvCharCall;
struct CompositeCapeRecord;

// What the client's game state answers the views (the character and
// mission clients). Tests and the client libraries fill it; an entry left
// null answers as an empty game would.
struct AvMapMarker {
    float x, y;
    uint32_t plane;
    uint32_t word;
};
struct AvGameState {
    uint32_t (*allegiance)(AgentId agent);  // 7 when unknown
    AgentId (*playerAgent)();               // the local player's own agent, 0 for none
    // The character client's item in the agent's hand 0 or 1; 0 for none.
    uint32_t (*agentWeapon)(AgentId agent, uint32_t hand);
    // Other players' characters drawn in full texture quality everywhere
    // (the player's preference); null or false: only on explorable maps.
    bool (*playerResolution)();
    bool (*mapMarker)(uint32_t number, AvMapMarker* out);
    uint32_t (*missionMap)();  // 0 town or outpost, 1 explorable or mission, 2 none
    uint32_t (*mapId)();       // 877 for none
    uint32_t (*mapEntryFlag)();
    uint32_t (*classFlags)(uint32_t classId);  // appearance flags of a character class
    // Names and guilds as the character and guild clients show them:
    // encoded strings valid until the texts' next release, null for none.
    const uint16_t* (*agentName)(AgentId agent);
    const uint16_t* (*ownDisplayName)();
    const uint16_t* (*guildTag)(uint32_t guild);
    // The second label line of a player's guild entry.
    const uint16_t* (*guildText)(uint32_t entry, uint32_t field6);
    bool (*guildCape)(uint32_t guild, CompositeCapeRecord* out);
    uint32_t (*ownGuild)();
    bool (*guildAllied)(uint32_t guild);
    uint32_t (*allianceSize)(uint32_t guild);  // the guild's value in the own alliance
    // The player record's value and the guild entry it names (0 none).
    uint32_t (*playerRank)(uint32_t player);
    uint32_t (*playerGuildEntry)(uint32_t player);
    uint32_t (*missionValue)();
    // The player's party holds the agent: a player's character by its
    // player number (0 for any other character), else by the agent; the
    // character client's own party check accepts it.
    bool (*partyHolds)(AgentId agent, uint32_t playerNumber);
    bool (*partyAccepts)(AgentId agent);
    // The map's water: the surface's z (downwards) and kind 0-3. Null
    // entries ask the current map.
    float (*waterLevel)();
    uint32_t (*waterKind)();
    // The surface code under a point; null asks the current map.
    uint32_t (*surface)(const AgPos& at);
    // The eight-word appearance block of the agent's character, null for
    // none (word 4 the flags).
    const uint32_t* (*agentAppearance)(AgentId agent);
};

// What the modules built on the views plug in: the selection module, the
// character part, item and gadget views. An entry left null does nothing
// (creation then refuses).
struct AvPlugins {
    HMapOverlay (*selectCreateRing)(uint32_t ringKind, float radius);
    void (*selectViewCreated)(IAgentView* view);
    void (*selectViewRemoved)(IAgentView* view);
    void (*selectSuspend)();
    void (*selectResume)();
    IAgentView* (*charCreate)(AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t playerNumber);
    void (*charAdvanceQueue)(float dt);
    bool (*charQueueCongested)();
    void (*charFlushQueue)();
    void (*charPrepareGather)();
    // After the character views gathered: their shadows drew into
    // textures, so rendering goes back to the screen.
    void (*charEndGather)();
    void (*charGatherMannequins)(Array<HModel>* list);
    void (*charSetControlled)(IAgentView* view, bool controlled);
    bool (*charKnowsAgent)(AgentId agent);
    // The character view's own values and commands (AvApi.h's calls).
    uint32_t (*charAllegiance)(IAgentView* view);
    uint32_t (*charPlayerNumber)(IAgentView* view);
    void (*charCommand)(IAgentView* view, const AvCharCall& call);
    // Without a view: the character part's record keeps the call.
    void (*charRecord)(const AvCharCall& call);
    // The agent's character record changed; the view copies it.
    void (*charDataChanged)(IAgentView* view);
    // The values the view shows now (they may lag the record); null to
    // read the record.
    const IAgentView::CCharData* (*charCurrentData)(IAgentView* view);
    uint32_t (*charProfession)(IAgentView* view, uint32_t which);
    void (*selectAgent)(AgentId agent);
    void (*selectSetOutlined)(AgentId agent);
    IAgentView* (*itemCreate)(AgentId agent, uint32_t itemId);
    void (*itemRefreshLabel)(IAgentView* view);
    void (*itemRefresh)(IAgentView* view);
    void (*itemSetTimer)(IAgentView* view, uint32_t value);
    void (*itemSetState)(IAgentView* view, uint32_t value);
    // A character or gadget view given an item link.
    void (*itemLink)(IAgentView* view, uint32_t value, AgentId agent);
    IAgentView* (*gadgetCreate)(AgentId agent, uint32_t gadgetId);
};

AvGameState& AvGetGameState();
// Both back to empty (tests).
void AvResetHooks();
AvPlugins& AvGetPlugins();

enum : uint32_t {
    kAvModeCinematic = 1,
    kAvModeObserving = 4,
};

// The map snapshot taken at start: the mission-map kind and the current
// map's type and flags (0 when the map has no record).
void AvMapSnapshotTake();
void AvMapSnapshotDrop();
uint32_t AvMapGetMissionMap();
uint32_t AvMapGetType();
uint32_t AvMapGetFlags();

// Builds the partition over the current map's rectangle (a map must be
// loaded) and clears every value.
void AvManagerInit();
// Removes every view and frees everything.
void AvManagerShutdown();
bool AvManagerIsActive();
void AvManagerAddView(IAgentView* view);
// Out of the cycle, the hover list and the selection, flushed, unlinked,
// out of the table and the partition, then destroyed.
void AvManagerRemoveView(IAgentView* view);

IAgentView* AvGetView(AgentId agent);
IAgentView* AvGetCharView(AgentId agent);
IAgentView* AvGetGadgetView(AgentId agent);
IAgentView* AvGetItemView(AgentId agent);
// Every view in table order.
void AvForEachView(void (*visit)(IAgentView* view, void* user), void* user);

// Appends, in table order, the agents whose views match the mask.
void AvListAgents(uint32_t mask, Array<AgentId>* out);
void AvListAgentsInRect(const float rect[4], uint32_t mask, Array<AgentId>* out);
// The view under the screen point (normalised device x and y), or null.
IAgentView* AvPick(uint32_t mask, Vec2 screen);

void AvManagerUpdate(float dt);
// Adds duplicates of this frame's view models to out.
void AvGatherModels(float dt, Array<HModel>* out);
// Closed at the start of the next update.
void AvManagerDeferRelease(HModel model);

void AvSetControlledAgent(AgentId agent);
void AvObserveAgent(AgentId agent);
void AvSetFocusPoint(Vec3 point);
Vec3 AvGetFocusPoint();
AgentId AvGetControlledAgent();
// The controlled agent when it has a view, else 0.
AgentId AvGetPlayerAgent();
AgentId AvGetObservedAgent();
void AvSetFilterA(uint32_t mask);
void AvSetFilterB(uint32_t mask);
void AvRefreshFilters(IAgentView* view);
void AvSetMode(uint32_t bits);
void AvClearMode(uint32_t bits);
bool AvTestMode(uint32_t bits);
bool AvIsObserving();
void AvHideBegin();
void AvHideEnd();
bool AvViewsShown();
void AvEngagedAdd();
void AvEngagedRemove();
bool AvIsEngaged();
void AvSetStatusValue(uint32_t value);
uint32_t AvGetStatusValue();

// Keyboard target cycling over the views that match the mask; each answers
// the new target or null.
IAgentView* AvTargetNearest(uint32_t mask);
IAgentView* AvTargetNext(uint32_t mask);
IAgentView* AvTargetPrevious(uint32_t mask);
IAgentView* AvTargetRight(uint32_t mask);
IAgentView* AvTargetLeft(uint32_t mask);
void AvTargetReset();
IAgentView* AvTargetCurrent();
// The views already cycled through, in order.
void AvTargetListCycled(Array<IAgentView*>* out);

// Pools of the character views' action and effect records.
void* AvActionAlloc(uint32_t size);
void AvActionFree(void* record);
void* AvEffectAlloc(uint32_t size);
void AvEffectFree(void* record);

// For tests and the benchmark: the partition, and whether gathering and
// picking use it (off, every view counts as stamped).
CPartition* AvManagerPartition();
void AvManagerUsePartition(bool on);
