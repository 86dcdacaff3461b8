/*
 * Holds the views' selection state in one file-static record: the selected agent, the automatic
 * target, the highlighted secondary, the outlined agent, the rule switches, a stickiness timer and
 * what a suspension saved. Outside shutdown, the pair changes only in AvSetSelection, which moves
 * the marked ring to the primary (the selected agent, else the automatic target), moves the
 * highlight to the secondary and broadcasts an AvSelectionEvent. AvSelectUpdate decays the
 * stickiness and re-runs the automatic-target rules every third step, scoring hostiles with
 * AvSelectHostileScore before falling back to the nearest agent. AvSelectInit first shuts down,
 * then loads the ring textures and plugs this module into the views' selection places unless they
 * are already filled.
 */
#include "AvSelect.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvManager.h"
#include "AvMarker.h"
#include "AvUtil.h"
#include "EdError.h"
#include "File.h"
#include "FrPayload.h"
#include "GrDevice.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Map.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kRingTextureA = 9089;
constexpr uint32_t kRingTextureB = 9091;
constexpr uint32_t kRingTextureFlags = 0x20;
// Seconds a newly chosen automatic target is favoured; at the full 0.2, BestHostile's boost is
// 1.1.
constexpr float kStickySeconds = 0.2f;
constexpr uint32_t kNoSelectFlag = 0x10000;  // the appearance flag word's "never selected"

struct SelectState {
    AgentId selected = 0;
    AgentId autoTarget = 0;
    AgentId secondary = 0;  // the highlighted automatic target
    AgentId outlined = 0;
    // A selected character whose view was removed; AvSelectViewCreated selects it again when the
    // view returns, and any non-zero selection clears it.
    AgentId pendingReselect = 0;
    bool autoHostile = false;
    bool autoNearby = false;
    float stickiness = 0;
    uint32_t evaluateCountdown = 0;
    AgentId savedSelected = 0;
    AgentId savedOutlined = 0;
    HGrTexture textureA = nullptr;
    HGrTexture textureB = nullptr;
    bool ownPlaces = false;  // the views' selection places are this module's
};
SelectState s_sel;

IAgentView* NeedView(AgentId agent) {
    IAgentView* v = AvGetView(agent);
    ASSERT(v);
    return v;
}

AgentId Primary(AgentId selected, AgentId autoTarget) { return selected ? selected : autoTarget; }

// An automatic target beside a selected character of allegiance 3 stays
// unlit: the two would read as one group.
AgentId Secondary(AgentId primary, AgentId autoTarget) {
    // An automatic target that is also the primary already has the marked ring and gets no
    // highlight.
    if (autoTarget == primary)
        return 0;
    if (primary && AvGetCharView(primary) && AvGetAllegiance(primary) == 3)
        return 0;
    return autoTarget;
}

HGrTexture LoadRingTexture(uint32_t file) {
    // Without a graphics device the texture stays null, and AvSelectCreateRing then makes rings
    // with no layers.
    if (!GrDeviceExists())
        return nullptr;
    wchar_t name[32];
    FileIdToName(file, name);
    return GrTextureLoad(name, kRingTextureFlags);
}

// ---- The views' places --------------------------------------------------------

void ViewCreated(IAgentView* view) { AvSelectViewCreated(view->agentId); }
void ViewRemoved(IAgentView* view) { AvSelectViewRemoved(view->agentId, view->typeCode == kAvTypeChar); }
void Suspend() { AvSelectSuspend(true); }
void Resume() { AvSelectSuspend(false); }

// ---- The automatic target -----------------------------------------------------

AgentId BestHostile() {
    Array<AgentId> agents{16};
    AvListAgents(kAvSelectHostileMask, &agents);
    const Vec3 focus = AvGetFocusPoint();
    const Vec2 c = *AvCameraGetFlatDirection();
    // Example: with stickiness 0.2 the boost is 1.1, so a current target scoring 0.5 holds against
    // a challenger up to 0.55, and as a challenger it wins above 0.5/1.1, about 0.455.
    const float boost = 1 + 0.5f * s_sel.stickiness;
    AgentId best = 0;
    float bestScore = 0;
    for (AgentId agent : agents) {
        const IAgentView* v = AvGetView(agent);
        if (!v)
            continue;
        const float score = AvSelectHostileScore({v->position.x - focus.x, v->position.y - focus.y}, c);
        // The current target keeps its place against a challenger that is
        // only a little better, so that the ring does not flicker.
        float bar = bestScore;
        if (agent == s_sel.autoTarget)
            bar /= boost;
        else if (best && best == s_sel.autoTarget)
            bar *= boost;
        // Strictly greater, so a score of 0 never wins; best stays 0 exactly while bestScore is 0.
        if (bar < score) {
            best = agent;
            bestScore = score;
        }
    }
    ASSERT((best == 0) == (bestScore == 0));
    return best;
}

AgentId NearbyAgent() {
    Array<AgentId> agents{16};
    AvListAgents(kAvSelectNearbyMask, &agents);
    const Vec3 f = AvGetFocusPoint();
    AgentId best = 0;
    // Only agents within 200 units of the focus point in three dimensions count (200 squared is
    // 40000).
    float bestD2 = 40000.0f;
    for (AgentId agent : agents) {
        const IAgentView* v = AvGetView(agent);
        if (!v)
            continue;
        const float dx = v->position.x - f.x, dy = v->position.y - f.y, dz = v->position.z - f.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < bestD2 || (!best && d2 <= bestD2)) {
            best = agent;
            bestD2 = d2;
        }
    }
    return best;
}

void EvaluateAutoTarget() {
    AgentId result = 0;
    // The hostile rule is tried first; the nearby rule runs only when it finds nothing.
    if (AvViewsShown()) {
        if (s_sel.autoHostile)
            result = BestHostile();
        if (!result && s_sel.autoNearby)
            result = NearbyAgent();
    }
    if (result != s_sel.autoTarget) {
        // A change restarts the favour for the new target and keeps the selected agent.
        s_sel.stickiness = kStickySeconds;
        AvSetSelection(s_sel.selected, result);
    }
}

}  // namespace

// ---- Start and stop -------------------------------------------------------------

void AvSelectInit() {
    // Shutting down first releases textures and places from an earlier start and zeroes the state.
    AvSelectShutdown();
    s_sel.textureA = LoadRingTexture(kRingTextureA);
    s_sel.textureB = LoadRingTexture(kRingTextureB);
    AvPlugins& p = AvGetPlugins();
    // A test's own selection double plugged in before the start keeps its places.
    s_sel.ownPlaces = !p.selectCreateRing && !p.selectAgent;
    if (s_sel.ownPlaces) {
        p.selectCreateRing = AvSelectCreateRing;
        p.selectViewCreated = ViewCreated;
        p.selectViewRemoved = ViewRemoved;
        p.selectSuspend = Suspend;
        p.selectResume = Resume;
        p.selectAgent = AvSelectAgent;
        p.selectSetOutlined = AvSetOutlined;
    }
}

void AvSelectShutdown() {
    HandleCloseIfSet(s_sel.textureA);
    HandleCloseIfSet(s_sel.textureB);
    // Places are emptied only when this module filled them, leaving a test's double in place.
    if (s_sel.ownPlaces) {
        AvPlugins& p = AvGetPlugins();
        p.selectCreateRing = nullptr;
        p.selectViewCreated = nullptr;
        p.selectViewRemoved = nullptr;
        p.selectSuspend = nullptr;
        p.selectResume = nullptr;
        p.selectAgent = nullptr;
        p.selectSetOutlined = nullptr;
    }
    AvMoveMarkerForget();
    s_sel = {};
}

// ---- The pair -------------------------------------------------------------------

void AvSetSelection(AgentId selected, AgentId autoTarget) {
    ASSERT(!selected || AvGetView(selected));
    ASSERT(!autoTarget || AvGetView(autoTarget));
    if (selected)
        s_sel.pendingReselect = 0;
    if (!AvViewsShown())
        return;
    if (selected == s_sel.selected && autoTarget == s_sel.autoTarget)
        return;
    const AgentId oldPrimary = Primary(s_sel.selected, s_sel.autoTarget);
    const AgentId primary = Primary(selected, autoTarget);
    // The marked ring follows the primary; with selected 0 it falls to the automatic target.
    if (primary != oldPrimary) {
        if (oldPrimary)
            AvViewSetMarked(NeedView(oldPrimary), false);
        if (primary)
            AvViewSetMarked(NeedView(primary), true);
    }
    const AgentId secondary = Secondary(primary, autoTarget);
    if (secondary != s_sel.secondary) {
        if (s_sel.secondary)
            AvViewSetHighlighted(NeedView(s_sel.secondary), false);
        if (secondary)
            AvViewSetHighlighted(NeedView(secondary), true);
    }
    // The change flags compare with the stored pair, so the event is built before the pair is
    // stored.
    AvSelectionEvent e{primary,    primary != oldPrimary ? 1u : 0u,
                       autoTarget, autoTarget != s_sel.autoTarget ? 1u : 0u,
                       selected,   selected != s_sel.selected ? 1u : 0u};
    s_sel.selected = selected;
    s_sel.autoTarget = autoTarget;
    s_sel.secondary = secondary;
    FrBroadcast(kAvEventSelection, &e);
}

void AvSelectAgent(AgentId agent) {
    // The game server names agents too (an observed player): one without a
    // view cannot be selected.
    if (agent && !AvGetView(agent)) {
        LogPrintfA(2, "AvSelectAgent(): agent %u has no view", agent);
        return;
    }
    AvSetSelection(agent, s_sel.autoTarget);
}
AgentId AvGetSelected() { return s_sel.selected; }
AgentId AvGetAutoTarget() { return s_sel.autoTarget; }
AgentId AvGetOutlined() { return s_sel.outlined; }
AgentId AvGetSelectedOrAuto() { return Primary(s_sel.selected, s_sel.autoTarget); }
AgentId AvSelectGetPendingReselect() { return s_sel.pendingReselect; }

void AvSetOutlined(AgentId agent) {
    ASSERT(!agent || AvGetView(agent));
    // Hidden views or the same agent change nothing; the outline uses the views' selected look.
    if (!AvViewsShown() || agent == s_sel.outlined)
        return;
    if (s_sel.outlined)
        AvViewSetSelected(NeedView(s_sel.outlined), false);
    if (agent)
        AvViewSetSelected(NeedView(agent), true);
    s_sel.outlined = agent;
}

void AvSetAutoHostile(bool on) {
    if (on == s_sel.autoHostile)
        return;
    s_sel.autoHostile = on;
    EvaluateAutoTarget();
}

void AvSetAutoNearby(bool on) {
    if (on == s_sel.autoNearby)
        return;
    s_sel.autoNearby = on;
    EvaluateAutoTarget();
}

void AvSelectUpdate(float dt) {
    s_sel.stickiness = std::max(s_sel.stickiness - dt, 0.0f);
    if (s_sel.evaluateCountdown > 0) {
        // Evaluation runs when the countdown falls from 1 to 0 or is already 0, then restarts at
        // 2: step one evaluates, step two leaves 1, step three evaluates again.
        const uint32_t was = s_sel.evaluateCountdown--;
        if (was != 1)
            return;
    }
    EvaluateAutoTarget();
    s_sel.evaluateCountdown = 2;
}

void AvSelectSuspend(bool on) {
    if (on) {
        // Both agents are read before the clearing calls overwrite them; the automatic target is
        // cleared too and is not saved.
        const AgentId selected = s_sel.selected, outlined = s_sel.outlined;
        AvSetSelection(0, 0);
        AvSetOutlined(0);
        s_sel.savedSelected = selected;
        s_sel.savedOutlined = outlined;
        return;
    }
    // Only agents still selectable are restored, and the selection keeps whatever automatic target
    // is current.
    if (s_sel.savedSelected && AvSelectMaySelect(s_sel.savedSelected))
        AvSetSelection(s_sel.savedSelected, s_sel.autoTarget);
    if (s_sel.savedOutlined && AvSelectMaySelect(s_sel.savedOutlined))
        AvSetOutlined(s_sel.savedOutlined);
    s_sel.savedSelected = 0;
    s_sel.savedOutlined = 0;
}

bool AvSelectMaySelect(AgentId agent) {
    if (AvMapGetMissionMap() != 1)
        return false;
    if (!AvGetView(agent))
        return false;
    if (AvGetCharView(agent)) {
        const AvGameState& g = AvGetGameState();
        const uint32_t* appearance = g.agentAppearance ? g.agentAppearance(agent) : nullptr;
        // Word 4 of the appearance carries the never-selected flag; without the hook or an
        // appearance, the character may be selected.
        if (appearance && (appearance[4] & kNoSelectFlag))
            return false;
    }
    return true;
}

void AvSelectViewCreated(AgentId agent) {
    if (agent && agent == s_sel.pendingReselect && AvSelectMaySelect(agent))
        AvSetSelection(agent, s_sel.autoTarget);
}

void AvSelectViewRemoved(AgentId agent, bool isCharacter) {
    if (!agent)
        return;
    if (agent == s_sel.selected || agent == s_sel.autoTarget) {
        const bool wasSelected = agent == s_sel.selected;
        // The agent leaves each role it held and the other role is kept; an agent that was both
        // selected and automatic target leaves 0, 0.
        AvSetSelection(wasSelected ? 0 : s_sel.selected, agent == s_sel.autoTarget ? 0 : s_sel.autoTarget);
        // Set after AvSetSelection, and only for a selected character, so the recreated character
        // view is selected again.
        if (wasSelected && isCharacter)
            s_sel.pendingReselect = agent;
    }
    if (agent == s_sel.outlined)
        AvSetOutlined(0);
}

void AvSelectRefreshAgent(AgentId agent) {
    if (!agent || !AvViewsShown() || !AvGetView(agent))
        return;
    const AgentId primary = Primary(s_sel.selected, s_sel.autoTarget);
    // Clearing and then setting the mark makes the view show it afresh for its new state.
    if (agent == primary) {
        IAgentView* v = NeedView(agent);
        AvViewSetMarked(v, false);
        AvViewSetMarked(v, true);
    }
    // The primary's allegiance decides whether the automatic target is lit.
    const AgentId secondary = Secondary(primary, s_sel.autoTarget);
    // The highlight is redone when the secondary changed or when the refreshed agent is the
    // secondary itself.
    if (secondary != s_sel.secondary || agent == secondary) {
        if (s_sel.secondary)
            AvViewSetHighlighted(NeedView(s_sel.secondary), false);
        if (secondary)
            AvViewSetHighlighted(NeedView(secondary), true);
        s_sel.secondary = secondary;
    }
    if (agent == s_sel.outlined) {
        IAgentView* v = NeedView(agent);
        AvViewSetSelected(v, false);
        AvViewSetSelected(v, true);
    }
}

// ---- Rings and scores -------------------------------------------------------------

HMapOverlay AvSelectCreateRing(uint32_t kind, float radius) {
    ASSERT(kind <= 2);
    if (!MapIsLoaded())
        return nullptr;
    HGrTexture textures[2] = {};
    uint32_t modes[2] = {};
    uint32_t count = 0;
    static const MapOverlayParam kPulse[] = {
        {0, kMapOverlayScaleAmount, 0.25f}, {0, kMapOverlayScaleFrequency, 0.3333333f},
        {1, kMapOverlayScaleAmount, 0.25f}, {1, kMapOverlayScaleFrequency, 0.3333333f},
        {1, kMapOverlayScalePhase, 1.5f},
    };
    static const MapOverlayParam kSpin[] = {{0, kMapOverlaySpinSpeed, 0.7853982f}};
    const MapOverlayParam* params = nullptr;
    uint32_t paramCount = 0;
    // Kind 0 is one spinning layer of texture B, kind 1 is two pulsing layers of texture A, and
    // kind 2 is one still layer of texture A.
    switch (kind) {
    case 0:
        textures[0] = s_sel.textureB;
        modes[0] = 18;
        count = 1;
        params = kSpin;
        paramCount = 1;
        break;
    case 1:
        textures[0] = textures[1] = s_sel.textureA;
        modes[0] = modes[1] = 6;
        count = 2;
        params = kPulse;
        paramCount = uint32_t(std::size(kPulse));
        break;
    default:
        textures[0] = s_sel.textureA;
        modes[0] = 2;
        count = 1;
        break;
    }
    // Without a graphics device there are no textures: the ring still
    // exists, with no layer to draw.
    if (!textures[0])
        count = paramCount = 0;
    HMapOverlay ring = MapOverlayCreateCircle(radius, count, textures, modes);
    if (paramCount)
        MapOverlaySetLayerParams(ring, paramCount, params);
    return ring;
}

float AvSelectHostileScore(Vec2 offset, Vec2 c) {
    const float d2 = offset.x * offset.x + offset.y * offset.y;
    // Beyond 1250 units (1250 squared is 1562500) the score is 0.
    if (d2 > 1562500.0f)
        return 0;
    const float d = std::sqrt(d2);
    // g falls linearly from 1 at the focus point to 0 at 168 units.
    const float g = std::max((168 - d) * 0.005952381f, 0.0f);
    // u is the cosine between the offset and the camera's direction, and 0 at the focus point
    // itself.
    const float u = d > 0 ? (offset.x * c.x + offset.y * c.y) / d : 0;
    const float v = 2 * (u - 0.5f);
    const float h = std::max((12499.997f - d) * 0.00008000002f, 0.0f);
    // Only agents within 60 degrees of the camera direction (u above 0.5) count as ahead; v cubed
    // runs from 0 there to 1 straight ahead.
    const float ahead = u > 0.5f ? v * v * v : 0;
    // Examples: at the focus point, g 1 and ahead 0 give 0.8333*1.2 = 1; straight ahead at 600
    // units, g 0, ahead 1 and h 0.952 give 0.793; behind and beyond 168 units, the score is 0.
    return 0.8333333f * (0.2f * (1 - (1 - g) * (1 - g)) + g + ahead * (h - g));
}
