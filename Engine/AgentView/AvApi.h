#pragma once
#include "Agent.h"
#include "Array.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// The one door through which the rest of the client reaches the agent
// views: the game view's frame steps, the client libraries' message
// handlers and the in-game UI. Every call names an agent; the view is
// looked up and the call handed to it. Agents named by the servers' data
// may have no view (not yet created, removed, out of range): such calls are
// ignored, or kept in the agent's character record for a view made later,
// and never reach an assertion. Main event context only.

class IAgentView;

// ---- Start, stop and the frame --------------------------------------------

// Once a map is loaded; the game view calls it when the game screen opens.
void AgentViewInit();
void AgentViewShutdown();
// Message 61: elapsed seconds. 0 advances nothing, not the agents either.
void AvTimeStep(float dt);
// Message 67: adds the frame's models to list; *first and *count give the
// range the views added.
void AvDraw(float dt, Array<HHandle>* list, uint32_t* first, uint32_t* count);
// Message 60, after the camera moved.
void AvSetCamera(Vec3 eye, Vec3 target);

// The steps of each frame call, in order. The modules that join the views
// later (decals, footprints, shadows, sounds, music, selection, ghosts,
// streaks, composites, projectiles, the character part) fill their places
// with AvSetStep; the views' own steps are filled here and cannot be
// replaced.
enum AvInitStep : uint32_t {
    kAvInitManager,
    kAvInitMapSnapshot,
    kAvInitDecals,
    kAvInitFootprints,
    kAvInitShadows,
    kAvInitCharShared,
    kAvInitSelection,
    kAvInitSounds,
    kAvInitMusic,
    kAvInitClock,
    kAvInitStepCount,
};
enum AvShutdownStep : uint32_t {
    kAvShutdownAgents,
    kAvShutdownUtil,
    kAvShutdownGhosts,
    kAvShutdownStreaks,
    kAvShutdownProjectiles,
    kAvShutdownMusic,
    kAvShutdownSounds,
    kAvShutdownTriggers,
    kAvShutdownSelection,
    kAvShutdownFlags,
    kAvShutdownItemDrops,
    kAvShutdownCharShared,
    kAvShutdownMannequins,
    kAvShutdownAnimSets,
    kAvShutdownGadgetDrops,
    kAvShutdownShadows,
    kAvShutdownFootprints,
    kAvShutdownDecals,
    kAvShutdownMapSnapshot,
    kAvShutdownPools,
    kAvShutdownManager,
    kAvShutdownStepCount,
};
enum AvTimeStepStep : uint32_t {
    kAvTimeAgents,
    kAvTimeGhostRetry,
    kAvTimeDecals,
    kAvTimeMusic,
    kAvTimeClock,
    kAvTimeViews,
    kAvTimeSelection,
    kAvTimeShadows,
    kAvTimeStepCount,
};
enum AvDrawStep : uint32_t {
    kAvDrawComposites,
    kAvDrawShadowFocus,
    kAvDrawFootprints,
    kAvDrawGhosts,
    kAvDrawViews,
    kAvDrawProjectiles,
    kAvDrawStreaks,
    kAvDrawStepCount,
};
enum AvCameraStep : uint32_t {
    kAvCameraStore,
    kAvCameraStepCount,
};

using AvPlainStep = void (*)();
using AvTimeStepFn = void (*)(float dt);
using AvDrawStepFn = void (*)(float dt, Array<HHandle>* list);
using AvCameraStepFn = void (*)(Vec3 eye, Vec3 target);
// A null function empties a place again (tests); the views' own places
// assert.
void AvSetInitStep(AvInitStep step, AvPlainStep fn);
void AvSetShutdownStep(AvShutdownStep step, AvPlainStep fn);
void AvSetTimeStep(AvTimeStepStep step, AvTimeStepFn fn);
void AvSetDrawStep(AvDrawStep step, AvDrawStepFn fn);
void AvSetCameraStep(AvCameraStep step, AvCameraStepFn fn);
// Every place back to what the views fill at start (tests).
void AvResetSteps();

void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsCinematic();
// The game view's hold on the views' hiding, nested like the cinematic's:
// the views show again once every begin has had its end.
void AvBeginHide();
void AvEndHide();
bool AvIsHiding();
// The player's options: the automatic target among hostiles (combat) and
// among nearby agents (outside combat), and whether a skill's floating
// number names the skill in text rather than with its icon.
void AvSetOptions(bool autoCombat, bool autoNonCombat, bool skillText);
void AvLogNote();
// The map's music theme from the server: themes 0-22 set the music state
// of their row in the theme table; larger ones change nothing.
void AvSetMusicTheme(uint32_t theme);
// Where the player clicked the ground: the marker of the previous click
// goes, and while the views are shown a new one stands at the point.
void AvShowGroundMarker(const AgPos& at);
// The shadow quality 0-4; which must be 0.
uint32_t AvPrefsGetShadows(uint32_t which);
void AvPrefsSetShadows(uint32_t which, uint32_t quality);

// ---- Creation and removal -------------------------------------------------

void AvCreateCharView(AgentId agent, uint32_t classId);
void AvCreatePlayerView(AgentId agent, uint32_t classId, uint32_t playerNumber);
void AvDestroyCharView(AgentId agent);
void AvCreateGadgetView(AgentId agent, uint32_t gadgetId);
void AvDestroyGadgetView(AgentId agent);
void AvCreateItemView(AgentId agent, uint32_t itemId);
// The agent's item view reads its item again after a change; nothing when
// the agent shows no item.
void AvItemViewRefresh(AgentId agent);
// Removes the agent's item view unless a character's pickup of it is
// under way; nothing when the agent shows no item.
void AvRemoveItemView(AgentId agent);
// An item timer's value for the agent's item view (0: no timer runs);
// nothing without an item view.
void AvItemViewSetTimer(AgentId agent, uint32_t value);
// The value of the game server's item state message for the agent's item
// view; nothing without an item view.
void AvItemViewSetState(AgentId agent, uint32_t value);
// An item link for a character or gadget view of the agent; nothing for
// any other view or none.
void AvItemViewLink(uint32_t value, AgentId agent);

// ---- Queries --------------------------------------------------------------

bool AvHasView(AgentId agent);
uint32_t AvGetViewType(AgentId agent);  // 0 without a view
// The item an item view (type 1024) shows; 0 for any other view or none.
uint32_t AvGetItemViewItem(AgentId agent);
bool AvIsCharacter(AgentId agent);
// These four are asked about agents the UI got from the views: a missing
// view asserts.
Vec3 AvGetPosition(AgentId agent);
Vec2 AvGetFacing(AgentId agent);
Vec3 AvGetMotion(AgentId agent);
float AvGetHeight(AgentId agent);
bool AvMatchesFilter(AgentId agent, uint32_t mask);
// The views whose category test takes the mask show their names (view flag
// 1024) or their labels (view flag 4096); the others do not, nor does any
// view with mask 0. Each mask is remembered: the same mask again re-marks
// nothing, and views made later take the last one.
enum : uint32_t {
    kAvViewFlagName = 0x400,
    kAvViewFlagLabel = 0x1000,
};
void AvSetNameMask(uint32_t mask);
void AvSetLabelMask(uint32_t mask);
// One view's flag, until the next mask change re-marks it; flag is
// kAvViewFlagName or kAvViewFlagLabel. Ignored without a view.
void AvSetViewFlag(AgentId agent, uint32_t flag, bool on);
// The agent under the screen point, 0 for none.
AgentId AvPickAgent(uint32_t mask, Vec2 screen);

// The bars as shown: fraction = min(current, cap) in 0..1; a dead
// character (state 0x10) shows fraction 0, rate 0 and cap 1.0.
struct AvBarInfo {
    float fraction;
    uint32_t maximum;
    float rate;
    float cap;
    uint32_t state;
};
void AvGetCharEnergyBar(AgentId agent, AvBarInfo* out);
void AvGetCharHealthBar(AgentId agent, AvBarInfo* out);
uint32_t AvGetCharLevel(AgentId agent);
uint32_t AvGetCharState(AgentId agent);
void AvGetCharProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary);
uint32_t AvGetAllegiance(AgentId agent);  // 7 without a character view
uint32_t AvGetPlayerNumber(AgentId agent);
bool AvIsPlayerCharacter(AgentId agent);
// The character view's own values. An agent without a character view (one
// the server removed since the caller last looked) answers 0, and the
// colour leaves out as it was.
uint32_t AvGetCharEventByte(AgentId agent);
uint32_t AvGetCharTeam(AgentId agent);  // 1-7 a team colour, 0 none
// The name's colour as the label shows it, 0xAARRGGBB; secondary asks for
// the team's second colour. False without a character view.
bool AvGetNameColor(uint32_t* out, AgentId agent, bool secondary);
// Flag 0x10 (a henchman) of the appearance block of the character's NPC or
// player record.
bool AvIsCharClassFlagged(AgentId agent);
// The agent's colour on the maps, 0xAARRGGBB with alpha 255: grey while its
// character is dead, red for allegiance 3, yellow-green for 6, else green.
// Asked about agents the UI got from the views: a missing view asserts.
uint32_t AvGetAgentColor(AgentId agent);

// ---- The character record -------------------------------------------------
// Values the servers send whether or not the agent has a view yet. Agent 0
// is refused.
void AvResetCharData(AgentId agent);
void AvSetCharDataWord(AgentId agent, uint32_t word);
void AvSetCharDataShort(AgentId agent, uint32_t value);
void AvSetCharLevel(AgentId agent, uint32_t level);
void AvQueueLevelChange(AgentId agent, uint32_t level);
void AvSetCharProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
// bar 0 energy, 1 health.
void AvSetCharBar(AgentId agent, uint32_t bar, float current, float cap, uint32_t maximum);
void AvSetCharBarValue(AgentId agent, uint32_t bar, float current, float rate);
void AvSetCharTeam(AgentId agent, uint32_t team);
void AvSetCharPose(AgentId agent, uint32_t pose);
// The record takes the state at once, the view in turn; without a view,
// announce tells the UI of a change of its announced bits.
void AvSetCharState(AgentId agent, uint32_t state, bool announce = true);

// ---- Character commands ---------------------------------------------------
// Each hands the call to the agent's character view (the character part's
// AvPlugins::charCommand), or does what its comment says without one.

// Operations of the character part, in the order the calls list them.
enum AvCharOp : uint32_t {
    kAvOpSetTeamColorShown,
    kAvOpPlayScripted,
    kAvOpEndScripted,
    kAvOpPlayLayer,
    kAvOpStopLayer,
    kAvOpSetLayerWeight,
    kAvOpPlaySound,
    kAvOpSetFade,
    kAvOpRefreshWeapons,
    kAvOpRebuildModel,
    kAvOpQueueAction,  // args[0] the action type
    kAvOpQueueEquip,
    kAvOpQueueWeapons,
    kAvOpQueueProjectile,
    kAvOpQueueEffect,  // args[0] the effect type; pointer: null, or its six payload words
    kAvOpClearEffect3,
    kAvOpSetGlow,
    kAvOpSignal,
    kAvOpSetDisguise,
    kAvOpClearDisguise,
    kAvOpSetTiming,
    kAvOpRefreshPartyFlag,
    kAvOpSetSpeechSound,  // pointer: the sound handle (the view keeps a duplicate)
    kAvOpStopSpeech,
    kAvOpApplyCacheRecord,  // pointer: the character client's record of the agent
    kAvOpBuildPortrait,     // pointer: AvPortraitOut
    kAvOpCount,
};
struct AvCharCall {
    AvCharOp op;
    AgentId agent;
    uint32_t args[6];
    float values[2];
    const void* pointer;
};

// Ignored without a character view.
void AvSetTeamColorShown(AgentId agent, uint32_t on);
void AvPlayScripted(AgentId agent, uint32_t key, uint32_t a, uint32_t b);
void AvEndScripted(AgentId agent);
void AvPlayLayer(AgentId agent, uint32_t key, float weight, uint32_t flags);
void AvStopLayer(AgentId agent, uint32_t key);
void AvSetLayerWeight(AgentId agent, uint32_t key, float weight);
void AvPlayCharSound(AgentId agent, const wchar_t* file, uint32_t flags);
// The character's mouth follows the sound's level until it ends or stops.
void AvSetSpeechSound(AgentId agent, HHandle sound);
void AvStopSpeech(AgentId agent);
void AvSetCharFade(AgentId agent, float target, float duration);
// The character client hands over its record of the agent after the
// agent's allegiance word changed: the view takes its relation to the
// player again from the client (AvGameState::allegiance), with the name
// and bar colours and the selection look that follow from it. The record
// stays the client's; the views only pass it on.
void AvApplyCacheRecord(AgentId agent, const void* record);
// A second composite of the character for the windows (dolls, portraits)
// and its model, dressed like the body: both the caller's to close, both
// null without a character view or a body to copy.
struct AvPortraitOut {
    HHandle* model;
    HHandle* composite;
};
void AvBuildPortrait(AgentId agent, HHandle* model, HHandle* composite);
void AvRefreshCharWeapons(AgentId agent, uint32_t clear);
void AvRebuildCharModel(AgentId agent);
void AvRefreshCharModel(AgentId agent);
// Action types 0, 1, 2, 15, 17, 18, 19, 22, 23 and the queue operations
// for 3, 5, 6, 7, 8, 13, 21, 24, 25, 12: the type and up to four words.
// The words by type: 3 target, attack flags, off hand; 5 key, variant,
// flags; 6 -, level; 7 and 8 key, level; 12 projectile key, item; 13
// value; 21 target, skill, off hand; 24 cast time (float bits); 25
// target, skill. Any other type is refused with a log line.
void AvQueueAction(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Effect types 0, 1, 3, 4, 5, 7, 8, 9, 13, 19.
void AvQueueEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void AvClearEffect3(AgentId agent);
void AvSetGlow(AgentId agent, uint32_t index);
void AvSignalAgent(AgentId agent);
void AvRefreshPartyFlag(AgentId agent);
// The party-dependent look of one character view, or of every one the view
// manager holds (after a party change); nothing without a manager or view.
void AvRefreshAgentView(AgentId agent);
void AvRefreshAllAgentViews();
// Refused with a log line without a character view (servers' data).
void AvQueueEquip(AgentId agent, uint32_t slot, uint32_t item);
void AvQueueWeapons(AgentId agent, uint32_t slot);
void AvSetDisguise(AgentId agent, const wchar_t* name);
void AvClearDisguise(AgentId agent);
void AvSetCharTiming(AgentId agent, float a, float b);
// Agent 0 refused; without a view the character part's record keeps it.
// The shot of a projectile (its key and effect) flying for flightTime
// seconds to the point {x, y, plane}.
void AvQueueProjectile(AgentId agent, uint32_t key, float flightTime, uint32_t effect, float x, float y,
                       uint32_t plane);
// Effect types 2, 11, 14, 15, 16, 18 the same way.
void AvQueueRecordedEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Runs the callback at once while no character action is queued, else
// once every action queued before it has finished.
void AvPostCallback(void (*callback)(uintptr_t user), uintptr_t user);
// Any view; refused with a log line without one.
void AvSetOpacity(AgentId agent, uint32_t value);
// Nothing.
void AvIgnoreAgent(AgentId agent);

// ---- Targets and the controlled agent -------------------------------------

// Each selects the result (AvPlugins::selectAgent) and answers its agent,
// 0 for none.
AgentId AvTargetNearestAgent(uint32_t mask);
AgentId AvTargetNextAgent(uint32_t mask);
AgentId AvTargetPreviousAgent(uint32_t mask);
AgentId AvTargetRightAgent(uint32_t mask);
AgentId AvTargetLeftAgent(uint32_t mask);
void AvTargetResetAll();
void AvControlAgent(AgentId agent);
// A player of another group left the world: the views forget it (it is
// watched no more).
void AvForgetPlayer(AgentId agent);
// Nonzero while the views' mode keeps the controlled character from
// turning by itself: a cinematic or watching another agent.
uint32_t AvAutoFaceBlocked();
void AvObserve(AgentId agent);
