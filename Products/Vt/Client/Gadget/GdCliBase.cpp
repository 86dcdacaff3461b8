/*
 * Routes owner and team numbers to gadget views and map props. Each gadget routine looks up the
 * agent's record and reaches the views only when its definition allows a view. Each prop routine
 * goes through s_map, a replaceable table of map functions, and first refuses with a log line when
 * no map is loaded. Owners resolve through GdCliOwnerTeam, which answers only in mission map
 * instance 1 and only for owners the mission's team table holds.
 */
#include "AvGadget.h"
#include "ConstColor.h"
#include "Cps.h"
#include "EdError.h"
#include "GdCli.h"
#include "GdCliLocal.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Map.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsnTeam.h"
#include <cstring>
#include <iterator>

// The gadget messages that drive gadget agents, their views and the map's
// props.

namespace {

// Prop animation index -> the model's animation id; 0 plays nothing.
constexpr uint32_t kAnimations[] = {
    0,          0x35e6ae29, 0x3d1f8a72, 0x31d3edc8, 0x30502bc2,
    0x30b261b9, 0x311497b0, 0x3176cda7, 0x31d9039e, 0x36f05e31,
};
// Keeps the table's length equal to the count that GdCliSetPropAnimation checks indexes against.
static_assert(std::size(kAnimations) == kGdCliAnimations);

// GdCliOwnerTeam answers only while the mission client reports this map instance.
constexpr uint32_t kMissionInstance = 1;

// Aggregate initialisation, so the order here must follow the field order of GdCliMapOps.
const GdCliMapOps kMapOps = {MapPropPlaySequence, MapSetPropPathing, StSetBlockerState, MapPropSetTint,
                             MapPropRestoreTexture, MapPropSetCallback, MapIsLoaded};
// The live copy that every prop routine calls. GdCliGetMapOps hands it out for its entries to be
// replaced, and GdCliResetMapOps puts kMapOps back.
GdCliMapOps s_map = kMapOps;

// defFlags comes from the definition when the agent was created, or is kGdCliNoView when that
// definition was not held.
bool HasView(const GdCliGadget* g) { return !(g->defFlags & kGdCliNoView); }

bool MapThere(const char* function, uint32_t prop) {
    if (s_map.isLoaded())
        return true;
    LogPrintfA(2, "%s(): prop %u: no map is loaded", function, prop);
    return false;
}

// Painter handed to the map by GdCliSetPropOwner; the map calls it back with the owner value it
// was given.
void Paint(HHandle texture, uintptr_t owner, uint32_t compositeAllowed) {
    GdCliColourByOwner(texture, owner, compositeAllowed);
}

}  // namespace

GdCliMapOps& GdCliGetMapOps() { return s_map; }
void GdCliResetMapOps() { s_map = kMapOps; }

// On false none of the outputs is written. The cape is copied only when the team has an emblem,
// and hasCape says which.
bool GdCliOwnerTeam(uint32_t owner, uint32_t* team, CompositeCapeRecord* cape, bool* hasCape) {
    ASSERT(team && cape && hasCape);
    if (MsCliGetMissionMap() != kMissionInstance || !MsnTeamGet(&MsCliMainContext()->teams, owner))
        return false;
    *team = MsCliGetAgentTeam(owner);
    const uint32_t* emblem = MsCliGetTeamEmblem(owner);
    *hasCape = emblem != nullptr;
    if (emblem)
        memcpy(cape, emblem, sizeof(CompositeCapeRecord));
    return true;
}

void GdCliColourByOwner(HHandle texture, uintptr_t owner, uint32_t compositeAllowed) {
    uint32_t team = 0;
    CompositeCapeRecord cape{};
    bool hasCape = false;
    // Also refuses a null texture and any owner wider than 32 bits before the team lookup.
    if (!texture || owner > UINT32_MAX || !GdCliOwnerTeam(uint32_t(owner), &team, &cape, &hasCape)) {
        LogPrintfA(2, "GdCliColourByOwner(): owner %u is not known", uint32_t(owner));
        return;
    }
    // An allowed emblem wins over the plain tint. Without one, team 0 leaves the texture as it is.
    if (compositeAllowed && hasCape) {
        CpsPaintEmblem(texture, 0, team, &cape);
        return;
    }
    if (!team)
        return;
    const ConstColor::CTint* tint = ConstColorTeamTint(team);
    GrTextureAdjustColor(texture, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
}

void GdCliLaunch(AgentId agent) {
    GdCliGadget* g = GdCliFindGadget(agent);
    if (!g)
        return;
    if (HasView(g))
        AvLaunchGadget(agent);
    // The open bit is cleared even for a gadget without a view.
    g->state &= ~kGdCliStateOpen;
}

void GdCliSetGadgetTeam(AgentId agent, uint32_t team) {
    GdCliGadget* g = GdCliFindGadget(agent);
    if (g && HasView(g))
        AvTintGadgetTeam(agent, team);
}

void GdCliSetGadgetOwner(AgentId agent, uint32_t owner) {
    GdCliGadget* g = GdCliFindGadget(agent);
    if (!g)
        return;
    uint32_t team = 0;
    CompositeCapeRecord cape{};
    bool hasCape = false;
    // Only checks that the mission knows the owner; the team and cape found here are not used.
    if (!GdCliOwnerTeam(owner, &team, &cape, &hasCape)) {
        LogPrintfA(2, "GdCliSetGadgetOwner(): agent %u: owner %u is not known to the mission", agent, owner);
        return;
    }
    if (HasView(g))
        AvTintGadgetOwner(agent, owner);
}

void GdCliSetGadgetState(AgentId agent, uint32_t flags) {
    GdCliGadget* g = GdCliFindGadget(agent);
    if (!g)
        return;
    // Bits that differ from the held state. Example: held 0, new open|disabled opens the view and
    // then sets it disabled; repeating the same flags opens it again but skips the disabled call.
    const uint32_t changed = g->state ^ flags;
    g->state = flags;
    if (!HasView(g))
        return;
    if (flags & kGdCliStateOpen)
        AvOpenGadget(agent, flags);
    else
        AvCloseGadget(agent, flags);
    if (changed & kGdCliStateDisabled)
        AvSetGadgetDisabled(agent, (flags & kGdCliStateDisabled) != 0);
}

void GdCliSetPropAnimation(uint32_t prop, uint32_t index, uint32_t flags) {
    if (!MapThere("GdCliSetPropAnimation", prop))
        return;
    if (index >= kGdCliAnimations) {
        LogPrintfA(2, "GdCliSetPropAnimation(): prop %u: animation index %u is out of range", prop, index);
        return;
    }
    if (!kAnimations[index])
        return;
    // Flag bit 0 adds 3 and bit 1 adds 4 to the mode; flags 3 give mode 7, flags 2 give 4.
    const uint32_t mode = ((flags & 1) ? 3u : 0u) | ((flags & 2) ? 4u : 0u);
    s_map.playSequence(prop, kAnimations[index], mode);
}

void GdCliSetPropTeam(uint32_t prop, uint32_t team) {
    if (!MapThere("GdCliSetPropTeam", prop))
        return;
    // Team 0 brings back the prop's own textures 1 and 2 instead of tinting.
    if (!team) {
        s_map.restoreTexture(prop, 1);
        s_map.restoreTexture(prop, 2);
        return;
    }
    // The row's first value is the adjustment's mode; the map carries it
    // as a word.
    const ConstColor::CTint* tint = ConstColorTeamTint(team);
    // A mode of 0 or less goes to the map as 0; the rest of the row follows as the tint values.
    s_map.setTint(prop, tint->t[0] > 0 ? uint32_t(tint->t[0]) : 0u, tint->t + 1);
}

void GdCliSetPropOwner(uint32_t prop, uint32_t owner) {
    if (!MapThere("GdCliSetPropOwner", prop))
        return;
    if (!owner) {
        s_map.setPainter(prop, 0, nullptr);
        return;
    }
    uint32_t team = 0;
    CompositeCapeRecord cape{};
    bool hasCape = false;
    if (!GdCliOwnerTeam(owner, &team, &cape, &hasCape)) {
        LogPrintfA(2, "GdCliSetPropOwner(): prop %u: owner %u is not known to the mission", prop, owner);
        return;
    }
    s_map.setPainter(prop, owner, Paint);
}

void GdCliSetPropBlockers(uint32_t prop, uint32_t states, uint32_t mask) {
    if (!MapThere("GdCliSetPropBlockers", prop))
        return;
    // Each bit set in mask names one pathing index. Example: mask 5 and states 1 make index 0
    // blocking (pathing 0, blocker state 2) and index 2 open (pathing 1, state 1).
    for (uint32_t k = 0; k < 32; ++k) {
        if (!(mask >> k & 1))
            continue;
        const bool blocking = states >> k & 1;
        s_map.setPathing(prop, k, blocking ? 0 : 1);
        s_map.setBlockerState(int32_t(prop), blocking ? 2 : 1);
    }
}
