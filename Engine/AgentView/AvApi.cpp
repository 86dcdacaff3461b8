/*
 * Wires the agent views' frame work into five tables of step functions (init, shutdown, time, draw
 * and camera) and offers the views' public entry points. Each table starts as a copy of constant
 * defaults. Modules may replace the places that the views do not fill themselves through the
 * AvSet*Step setters, and AvResetSteps restores the defaults. The drivers walk each table in index
 * order and skip null places. The rest forwards cinematics, hiding, options, view creation and
 * removal, queries and targeting to the manager, the plugin callbacks and the broadcast events.
 */
#include "AvApi.h"
#include "AvApiLocal.h"
#include "AvCharAnim.h"
#include "AvOverhead.h"
#include "AvManagerLocal.h"
#include "AvFoot.h"
#include "AvMarker.h"
#include "AvMusic.h"
#include "AvSound.h"
#include "AvSelect.h"
#include "AvShadow.h"
#include "AvUtil.h"
#include "EdError.h"
#include "FrPayload.h"
#include "Log.h"
#include <array>
#include <cmath>
#include <iterator>

// ---- Frame steps ----------------------------------------------------------

namespace {

void InitClock() { AvClockReset(); }
// Seconds become whole milliseconds, rounded to the nearest: a dt of 0.0166 gives 16.6, so the
// agents advance 17 ms.
void TimeAgents(float dt) { AgAdvance(int32_t(std::lround(double(dt) * 1000))); }
void TimeClock(float dt) { AvClockAdvance(dt); }
// The manager updates every view first, then the character marker advances by the same dt.
void TimeViews(float dt) {
    AvManagerUpdate(dt);
    AvCharAdvanceMarker(dt);
}
void ShutdownAgents() { AgRemoveAll(1); }
void ShutdownPools() {}  // the manager's pools go with it
void TimeShadows(float) { AvShadowCommit(); }
// Each draw hands the shadows the controlled agent as their focus; the list is left untouched.
void DrawShadowFocus(float, Array<HHandle>*) { AvShadowUpdateFocusAgent(AvGetControlledAgent()); }
void DrawFootprints(float, Array<HHandle>* list) { AvFootprintCollect(list); }

// The places as the views fill them: their own, and those of the modules
// that are part of them; the others stay open for the modules that join.
constexpr std::array<AvPlainStep, kAvInitStepCount> kInitSteps = {
    AvManagerInit,    AvMapSnapshotTake, AvDecalInit, AvFootprintInit, AvShadowInit,
    AvCharInitShared, AvSelectInit,      AvSoundInit, AvMusicInit, InitClock,
};
// Runs in index order: the agents are removed first and the manager shuts down last, after the
// pools place; null places are skipped.
constexpr std::array<AvPlainStep, kAvShutdownStepCount> kShutdownSteps = {
    ShutdownAgents, AvUtilShutdown, nullptr,       nullptr,       nullptr, AvMusicShutdown,   AvSoundShutdown,
    AvTriggerShutdown, AvSelectShutdown, AvFlagShutdown, nullptr, AvCharShutdownShared, nullptr, AvCharAnimReleaseAll,
    nullptr,       AvShadowShutdown, AvFootprintShutdown, AvDecalShutdown, AvMapSnapshotDrop, ShutdownPools,
    AvManagerShutdown,
};
// Per frame the agents advance before the clock fires its triggers, and the views update after
// both; selection and the shadow commit follow.
constexpr std::array<AvTimeStepFn, kAvTimeStepCount> kTimeSteps = {
    TimeAgents, nullptr, AvDecalUpdate, AvMusicUpdate, TimeClock, TimeViews, AvSelectUpdate, TimeShadows,
};
// The views' place is handled in AvDraw.
constexpr std::array<AvDrawStepFn, kAvDrawStepCount> kDrawSteps = {nullptr, DrawShadowFocus, DrawFootprints};
constexpr std::array<AvCameraStepFn, kAvCameraStepCount> kCameraSteps = {AvCameraSet};

// Filled before any initialiser runs, so that a module may take its place
// from a static initialiser.
std::array<AvPlainStep, kAvInitStepCount> s_init = kInitSteps;
std::array<AvPlainStep, kAvShutdownStepCount> s_shutdown = kShutdownSteps;
std::array<AvTimeStepFn, kAvTimeStepCount> s_time = kTimeSteps;
std::array<AvDrawStepFn, kAvDrawStepCount> s_draw = kDrawSteps;
std::array<AvCameraStepFn, kAvCameraStepCount> s_camera = kCameraSteps;

// Places the views fill themselves.
constexpr bool kOwnInit[kAvInitStepCount] = {true, true, false, false, false, true, false, false, false, true};
constexpr bool kOwnShutdown[kAvShutdownStepCount] = {true,  true,  false, false, false, false, false,
                                                     true,  false, false, false, true,  false, true,
                                                     false, false, false, false, true,  true,  true};
constexpr bool kOwnTime[kAvTimeStepCount] = {true, false, false, false, true, true, false, false};
static_assert(std::size(kOwnInit) == kAvInitStepCount && std::size(kOwnShutdown) == kAvShutdownStepCount);

}  // namespace

// Passing a null fn empties an open place, because the drivers skip null entries.
void AvSetInitStep(AvInitStep step, AvPlainStep fn) {
    ASSERT(step < kAvInitStepCount && !kOwnInit[step]);
    s_init[step] = fn;
}

void AvSetShutdownStep(AvShutdownStep step, AvPlainStep fn) {
    ASSERT(step < kAvShutdownStepCount && !kOwnShutdown[step]);
    s_shutdown[step] = fn;
}

void AvSetTimeStep(AvTimeStepStep step, AvTimeStepFn fn) {
    ASSERT(step < kAvTimeStepCount && !kOwnTime[step]);
    s_time[step] = fn;
}

// Any draw place may be set except kAvDrawViews, whose work AvDraw does itself whatever the table
// holds.
void AvSetDrawStep(AvDrawStep step, AvDrawStepFn fn) {
    ASSERT(step < kAvDrawStepCount && step != kAvDrawViews);
    s_draw[step] = fn;
}

// The store place cannot be replaced; every other camera place can.
void AvSetCameraStep(AvCameraStep step, AvCameraStepFn fn) {
    ASSERT(step < kAvCameraStepCount && step != kAvCameraStore);
    s_camera[step] = fn;
}

// Drops every replacement made through the setters, including those made from static initialisers.
void AvResetSteps() {
    s_init = kInitSteps;
    s_shutdown = kShutdownSteps;
    s_time = kTimeSteps;
    s_draw = kDrawSteps;
    s_camera = kCameraSteps;
}

void AgentViewInit() {
    for (AvPlainStep step : s_init)
        if (step)
            step();
}

void AgentViewShutdown() {
    for (AvPlainStep step : s_shutdown)
        if (step)
            step();
}

// A zero dt skips the whole frame: the agents do not advance, the clock stands and no trigger
// fires.
void AvTimeStep(float dt) {
    if (dt == 0)
        return;
    for (AvTimeStepFn step : s_time)
        if (step)
            step(dt);
}

// first and count mark only the models that the views append; the entries added by the other draw
// steps lie outside that range. With 5 entries on entry and 3 models gathered, first is the list
// length at the views' place and count is 3.
void AvDraw(float dt, Array<HHandle>* list, uint32_t* first, uint32_t* count) {
    ASSERT(list && first && count);
    *first = list->Count();
    *count = 0;
    for (uint32_t step = 0; step < kAvDrawStepCount; ++step) {
        if (step == kAvDrawViews) {
            *first = list->Count();
            AvGatherModels(dt, list);
            *count = list->Count() - *first;
        } else if (s_draw[step]) {
            s_draw[step](dt, list);
        }
    }
}

void AvSetCamera(Vec3 eye, Vec3 target) {
    for (AvCameraStepFn step : s_camera)
        if (step)
            step(eye, target);
}

// ---- Cinematics -----------------------------------------------------------

namespace {
uint32_t s_savedShadows = 0;

// Only character views take part; the character part gets two calls in order: first the end of the
// scripted state, then a weapon refresh.
void EndCinematicView(IAgentView* view, void*) {
    if (view->typeCode != kAvTypeChar)
        return;
    AvCharCall call{kAvOpEndScripted, view->agentId, {}, {}, nullptr};
    AvCharForward(view, call);
    call = {kAvOpRefreshWeapons, view->agentId, {0}, {}, nullptr};
    AvCharForward(view, call);
}
}  // namespace

// Saves the shadow setting of slot 0 and forces it to 1 for the cinematic; AvCinematicEnd restores
// the saved value.
void AvCinematicBegin() {
    AvSetMode(kAvModeCinematic);
    AvHideBegin();
    s_savedShadows = AvPrefsGetShadows(0);
    AvPrefsSetShadows(0, 1);
}

// Mode and hiding end before the character views are told, and the shadow setting comes back last.
void AvCinematicEnd() {
    AvClearMode(kAvModeCinematic);
    AvHideEnd();
    AvForEachView(EndCinematicView, nullptr);
    AvPrefsSetShadows(0, s_savedShadows);
}

bool AvIsCinematic() { return AvTestMode(kAvModeCinematic); }

void AvBeginHide() { AvHideBegin(); }
void AvEndHide() { AvHideEnd(); }
// Hiding is reported as the views not being shown, whoever started it.
bool AvIsHiding() { return !AvViewsShown(); }

void AvSetOptions(bool autoCombat, bool autoNonCombat, bool skillText) {
    AvSetAutoHostile(autoCombat);
    AvSetAutoNearby(autoNonCombat);
    AvSetStatusValue(skillText ? 1 : 0);
}

// The public flag bits are the views' filter bits, so AvSetViewFlag can pass them to
// AvViewSetFlags unchanged.
static_assert(kAvViewFlagName == kAvFlagFilterA && kAvViewFlagLabel == kAvFlagFilterB);

void AvSetNameMask(uint32_t mask) { AvSetFilterA(mask); }
void AvSetLabelMask(uint32_t mask) { AvSetFilterB(mask); }

// Only the name and label flags are accepted; an agent without a view is ignored.
void AvSetViewFlag(AgentId agent, uint32_t flag, bool on) {
    ASSERT(flag == kAvViewFlagName || flag == kAvViewFlagLabel);
    if (IAgentView* view = AvGetView(agent))
        AvViewSetFlags(view, flag, on);
}

// Returns 1 while a cinematic runs or an agent is observed, else 0.
uint32_t AvAutoFaceBlocked() { return AvIsCinematic() || AvIsObserving() ? 1 : 0; }

void AvLogNote() { LogPrintfA(2, "AgentView log saved to disk"); }
void AvSetMusicTheme(uint32_t theme) { AvMusicSetStateById(theme); }
void AvShowGroundMarker(const AgPos& at) { AvPlaceMoveMarker(at); }

// ---- Creation and removal -------------------------------------------------

namespace {

// The server may create agents while the views are stopped (before the
// game view starts them, or after it stopped them): those get no view.
bool ViewsRunning(const char* caller, AgentId agent) {
    if (AvManagerIsActive())
        return true;
    LogPrintfA(2, "%s(): agent %u gets no view while the views are stopped", caller, agent);
    return false;
}

// The checks run in order: the views are running, the agent is non-zero with a create plugin, and
// the agent has no view of any type. Allegiance falls back to 7 when the game state has no lookup.
// A null view from the plugin adds nothing and broadcasts nothing.
void AddCharView(AgentId agent, uint32_t classId, uint32_t playerNumber, const char* caller) {
    const AvPlugins& p = AvGetPlugins();
    if (!ViewsRunning(caller, agent))
        return;
    if (!agent || !p.charCreate) {
        LogPrintfA(2, "%s(): no character view can be made for agent %u", caller, agent);
        return;
    }
    if (IAgentView* old = AvGetView(agent)) {
        LogPrintfA(2, "%s(): agent %u already has a view of type %u", caller, agent, old->typeCode);
        return;
    }
    const AvGameState& g = AvGetGameState();
    const uint32_t allegiance = g.allegiance ? g.allegiance(agent) : 7;
    IAgentView* view = p.charCreate(agent, classId, allegiance, playerNumber);
    if (!view)
        return;
    AvManagerAddView(view);
    if (p.selectViewCreated)
        p.selectViewCreated(view);
    FrBroadcast(kAvEventCharViewCreated, agent);
}

}  // namespace

// An ordinary character gets player number 0.
void AvCreateCharView(AgentId agent, uint32_t classId) { AddCharView(agent, classId, 0, "AvCreateCharView"); }

void AvCreatePlayerView(AgentId agent, uint32_t classId, uint32_t playerNumber) {
    AddCharView(agent, classId, playerNumber, "AvCreatePlayerView");
}

// The destroyed event is broadcast even when the agent had no character view.
void AvDestroyCharView(AgentId agent) {
    if (IAgentView* view = AvGetCharView(agent))
        AvManagerRemoveView(view);
    FrBroadcast(kAvEventCharViewDestroyed, agent);
}

// An existing view of any type blocks a gadget view, which is only logged.
void AvCreateGadgetView(AgentId agent, uint32_t gadgetId) {
    const AvPlugins& p = AvGetPlugins();
    if (!ViewsRunning("AvCreateGadgetView", agent))
        return;
    if (!agent || AvGetView(agent)) {
        LogPrintfA(2, "AvCreateGadgetView(): agent %u has a view already or is no agent", agent);
        return;
    }
    if (!p.gadgetCreate)
        return;
    if (IAgentView* view = p.gadgetCreate(agent, gadgetId))
        AvManagerAddView(view);
}

void AvDestroyGadgetView(AgentId agent) {
    IAgentView* view = AvGetGadgetView(agent);
    if (!view) {
        LogPrintfA(2, "AvDestroyGadgetView(): agent %u has no gadget view", agent);
        return;
    }
    AvManagerRemoveView(view);
}

// An item replaces whatever view the agent has, after logging its type; the old view is removed
// even when no item plugin then creates a new one.
void AvCreateItemView(AgentId agent, uint32_t itemId) {
    if (!ViewsRunning("AvCreateItemView", agent))
        return;
    if (!agent) {
        LogPrintfA(2, "AvCreateItemView(): agent 0");
        return;
    }
    if (IAgentView* old = AvGetView(agent)) {
        LogPrintfA(2, "Agentview type %d replaced by item", int(old->typeCode));
        AvManagerRemoveView(old);
    }
    const AvPlugins& p = AvGetPlugins();
    if (!p.itemCreate)
        return;
    if (IAgentView* view = p.itemCreate(agent, itemId))
        AvManagerAddView(view);
}

void AvItemViewRefresh(AgentId agent) {
    IAgentView* view = AvGetItemView(agent);
    const AvPlugins& p = AvGetPlugins();
    if (view && p.itemRefresh)
        p.itemRefresh(view);
}

void AvRemoveItemView(AgentId agent) {
    // A character's pickup under way removes it when it completes.
    IAgentView* view = AvGetItemView(agent);
    // An item view reserved for pickup stays; an agent without an item view is ignored silently.
    if (view && !(view->flags & kAvFlagType10000))
        AvManagerRemoveView(view);
}

void AvItemViewSetTimer(AgentId agent, uint32_t value) {
    IAgentView* view = AvGetItemView(agent);
    const AvPlugins& p = AvGetPlugins();
    if (view && p.itemSetTimer)
        p.itemSetTimer(view, value);
}

void AvItemViewSetState(AgentId agent, uint32_t value) {
    IAgentView* view = AvGetItemView(agent);
    const AvPlugins& p = AvGetPlugins();
    if (view && p.itemSetState)
        p.itemSetState(view, value);
}

// The value goes to the agent's character view, or to its gadget view when it has none; item views
// are not looked up.
void AvItemViewLink(uint32_t value, AgentId agent) {
    IAgentView* view = AvGetCharView(agent);
    if (!view)
        view = AvGetGadgetView(agent);
    const AvPlugins& p = AvGetPlugins();
    if (view && p.itemLink)
        p.itemLink(view, value, agent);
}

// ---- Queries --------------------------------------------------------------

bool AvHasView(AgentId agent) { return AvGetView(agent) && AgIsAgentActive(agent); }

uint32_t AvGetViewType(AgentId agent) {
    IAgentView* v = AvGetView(agent);
    return v ? v->typeCode : 0;
}

bool AvIsCharacter(AgentId agent) {
    if (AvGetCharView(agent))
        return true;
    const AvPlugins& p = AvGetPlugins();
    return p.charKnowsAgent && p.charKnowsAgent(agent);
}

// Asserts that the agent has a view; the accessors below dereference the result directly.
static IAgentView* NeedView(AgentId agent) {
    IAgentView* v = AvGetView(agent);
    ASSERT(v);
    return v;
}

Vec3 AvGetPosition(AgentId agent) { return NeedView(agent)->position; }
Vec2 AvGetFacing(AgentId agent) { return NeedView(agent)->facing; }

Vec3 AvGetMotion(AgentId agent) {
    Vec3 m;
    AvViewGetMotion(NeedView(agent), &m);
    return m;
}

// The height of the pick cylinder, bounds[1].
float AvGetHeight(AgentId agent) { return NeedView(agent)->PickHeight(); }

// An agent without a view matches no mask; no weight is asked for.
bool AvMatchesFilter(AgentId agent, uint32_t mask) {
    IAgentView* v = AvGetView(agent);
    return v && v->MatchesFilter(mask, nullptr);
}

AgentId AvPickAgent(uint32_t mask, Vec2 screen) {
    IAgentView* v = AvPick(mask, screen);
    return v ? v->agentId : 0;
}

uint32_t AvGetAllegiance(AgentId agent) {
    IAgentView* v = AvGetCharView(agent);
    const AvPlugins& p = AvGetPlugins();
    // Without a character view or the plugin the answer is 7, the same fallback that creation
    // uses.
    return v && p.charAllegiance ? p.charAllegiance(v) : 7;
}

uint32_t AvGetPlayerNumber(AgentId agent) {
    IAgentView* v = AvGetCharView(agent);
    const AvPlugins& p = AvGetPlugins();
    return v && p.charPlayerNumber ? p.charPlayerNumber(v) : 0;
}

bool AvIsPlayerCharacter(AgentId agent) { return AvGetPlayerNumber(agent) != 0; }

// Colours are ARGB with full alpha: dead characters are grey, allegiance 3 is red, 6 is
// yellow-green and every other allegiance is green.
uint32_t AvGetAgentColor(AgentId agent) {
    NeedView(agent);
    constexpr uint32_t kDead = 0x10;
    if (AvGetCharState(agent) & kDead)
        return 0xFFA0A0A0u;
    switch (AvGetAllegiance(agent)) {
    case 3:
        return 0xFFFF0000u;
    case 6:
        return 0xFFA0FF00u;
    default:
        return 0xFF00FF00u;
    }
}

// ---- Targets and the controlled agent -------------------------------------

namespace {

// The selection plugin is called even when no view was found, and is then handed agent 0.
AgentId Select(IAgentView* v) {
    const AgentId agent = v ? v->agentId : 0;
    if (auto select = AvGetPlugins().selectAgent)
        select(agent);
    return agent;
}

}  // namespace

AgentId AvTargetNearestAgent(uint32_t mask) { return Select(AvTargetNearest(mask)); }
AgentId AvTargetNextAgent(uint32_t mask) { return Select(AvTargetNext(mask)); }
AgentId AvTargetPreviousAgent(uint32_t mask) { return Select(AvTargetPrevious(mask)); }
AgentId AvTargetRightAgent(uint32_t mask) { return Select(AvTargetRight(mask)); }
AgentId AvTargetLeftAgent(uint32_t mask) { return Select(AvTargetLeft(mask)); }

// After the targeting reset, the selection plugin gets agent 0 and the outline plugin gets 0.
void AvTargetResetAll() {
    AvTargetReset();
    Select(nullptr);
    if (auto outline = AvGetPlugins().selectSetOutlined)
        outline(0);
}

void AvControlAgent(AgentId agent) {
    // Stored before the broadcast, so the receivers already see the new controlled agent.
    AvSetControlledAgent(agent);
    FrBroadcast(kAvEventControlledAgent, agent);
}

// The agent must be observable; its marker's fields are copied into the stack payload that the
// receivers read.
void AvObserve(AgentId agent) {
    AvMapMarker marker;
    const bool found = AvObserveAgentLocal(agent, &marker);
    ASSERT(found);
    const AvObserveEvent payload{agent, marker.x, marker.y, marker.plane, marker.word};
    FrBroadcast(kAvEventObserveAgent, &payload);
}
