/*
 * Works out what clicking or keying at an agent does, and what a plain left click on the world
 * does. GmViewInteract checks the agent's view, the observer map, the view flags and the
 * controlled agent's state, then either answers a query or runs the agent's default core action.
 * When nothing runs, it feeds the click-hint counter and may send a party call-out.
 * GmViewWorldClick uses the hover point kept in the shared view state: it may follow an agent,
 * broadcast a selection, or walk to that point.
 */
#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "TextApi.h"
#include "GmCam.h"
#include "ConstMission.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include <cmath>

// Clicking and keying at agents: the default core action, the category
// queries of the UI events, and the hint for players who keep clicking
// agents that have nothing to offer.

namespace {
enum : uint32_t {
    kActionNone = 6,
    kActionDefault = 1,
    kViewCharacter = 219,
    kStateCannotAct = 0x10,
    kMapNoHint = 0x40000,
    kHintAfter = 5,
    kCalloutCannotAct = 0,
    kCalloutOther = 10,
};

// The maps of the first steps, where a new player learns to click.
bool HintMap() {
    uint32_t map = GmViewGetServices()->mapId();
    // Ids past the table end count as no hint map, so ConstMissionGet is only called with an id
    // inside the table.
    if (map >= ConstMissionTable().Count())
        return false;
    const ConstMission::CMap* record = ConstMissionGet(map);
    return (record->backdrop == 7 || record->backdrop == 11) && !(record->flags & kMapNoHint);
}

// Clicks faster than one a second add up; at five the hint shows.
void CountRepeat() {
    if (!HintMap())
        return;
    GmViewState* state = GmViewGetState();
    state->interactRepeat += 1.0f;
    if (state->interactRepeat < float(kHintAfter))
        return;
    // The count goes back to zero whenever it reaches five, even when the hint child is hidden, so
    // each hint needs five more counted clicks.
    state->interactRepeat = 0;
    if (state->hideMask[kGmViewChildHint] & (1u << kGmHidePlacement))
        return;
    const GmViewHintRecord hint = {0x10000000, TextEncodeString(kGmTextClickHint), 0, 15000, 18};
    FrBroadcast(kChCliEventHint, &hint);
}
}  // namespace

uint32_t GmViewInteract(HFrame, uint32_t agent, uint32_t interact, uint32_t mode) {
    // Mode 4, and mode 1 without 2, are refused here.
    ASSERT(!(mode & 4) && !((mode & 1) && !(mode & 2)));
    const GmViewServices* sv = GmViewGetServices();
    const GmViewInputServices* in = GmViewGetInputServices();
    // For example, mode 2 is a query, while mode 3 runs the action and also tells the camera.
    uint32_t query = (mode & 2) && !(mode & 1);
    uint32_t viewType = agent ? sv->agentViewType(agent) : 0;
    // An absent agent, or one with no view, answers 0 even to a query.
    if (!viewType)
        return 0;
    if (sv->observerMap())
        return 1;
    uint32_t controlled = in->controlledWithView();
    uint32_t flags = GmViewGetState()->flags;
    uint32_t kind = kActionNone;
    // The left-walk preference only blocks queries; the skill toggle, a controlled agent that
    // cannot act, or clicking the controlled agent itself block every mode.
    bool acts = !(flags & kGmViewSkillToggle) && !(query && (flags & kGmViewNoLeftWalkPref)) &&
                !(in->charState(controlled) & kStateCannotAct) && agent != controlled;
    if (acts) {
        if (query && viewType == kViewCharacter) {
            uint32_t category = in->category(agent);
            if (category == 1 || category == 2 || category == 4 || category == 5)
                return category - 1;
        }
        kind = in->defaultAction(agent);
        if (!query && kind != kActionNone) {
            // When interact is set, default kinds 0, 2, 3 and 5 all become kind 1.
            if (interact && (kind == 0 || kind == 2 || kind == 3 || kind == 5))
                kind = kActionDefault;
            if (mode & 2)
                GmCamNoteInteract();
            in->doAction(kind, agent);
            return 0;
        }
    }
    if (query)
        return kind;
    // Nothing to do with the agent: clicks like this may earn the hint.
    if (acts)
        CountRepeat();
    if (in->calloutKeyHeld()) {
        uint32_t callout = viewType == kViewCharacter && (in->charState(agent) & kStateCannotAct) ? kCalloutCannotAct
                                                                                                    : kCalloutOther;
        in->callout(callout, agent);
    }
    return 0;
}

namespace {
enum : uint32_t {
    kModifiersAll = 7,
    kPickFollow = 0xdb,
    kPickObserver = 0x40026db,
    kPickPlayer = 0x60026db,
    kMapNoGroundClick = 467,
};
}  // namespace

void GmViewWorldClick(HFrame view, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    const GmViewServices* sv = GmViewGetServices();
    const GmViewInputServices* in = GmViewGetInputServices();
    GmViewState* state = GmViewGetState();
    if (!std::isfinite(state->hover[0]) || !std::isfinite(state->hover[1]))
        return;
    for (uint32_t row : {25u, 55u})
        if (FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)))
            GmViewOpenWindow(view, row, 0, 0);
    FrSetFocus(0);
    // With all three modifier bits held and the map allowing it, the click is used up here even
    // when no agent is picked, so it neither selects nor walks.
    if ((mouse->modifiers & kModifiersAll) == kModifiersAll && in->mapFollowClick()) {
        uint32_t agent = sv->pickAgent(state->hover, kPickFollow);
        if (agent && sv->agentViewType(agent))
            GmCamFollowAgent(agent);
        return;
    }
    uint32_t observer = sv->observerMap();
    uint32_t agent = sv->pickAgent(state->hover, observer ? kPickObserver : kPickPlayer);
    if (agent) {
        // Bit 0 of doubleClick picks request kind 3 over 2.
        const GmSelectRequest record = {mouse->doubleClick & 1 ? 3u : 2u, agent};
        FrBroadcast(kGmEvtSelect, &record);
        return;
    }
    const uint32_t noWalk = uint32_t(kGmViewSkillToggle) | uint32_t(kGmViewNoGroundWalk);
    // Ground clicks that miss every agent do nothing on observer maps, on map 467, or while the
    // skill toggle or no-ground-walk flag is set.
    if (observer || (state->flags & noWalk) || sv->mapId() == kMapNoGroundClick)
        return;
    GmCamNoteInteract();
    in->walkToPoint(state->hover);
}
