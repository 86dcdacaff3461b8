/*
 * Works out how a character view looks and is picked in the UI: its name colour, shown name, label
 * records, highlight ring, ray picking and filter matching. AvCharGetNameColor feeds the labels
 * and the highlight, and AvCharGetName feeds the labels and the log. The agent-keyed wrappers look
 * up the view first and return 0 or false when the agent has no character view.
 */
#include "AvChar.h"
#include "AvUtil.h"
#include "ConstColor.h"
#include "EdError.h"
#include "Log.h"
#include "TextApi.h"

// How the UI shows a character: its name colour, name, labels and
// selection ring, and which picks and filters it answers.

namespace {

// Map flag bit. On mission map 1 it switches name colours to team colours, and in GetHighlight it
// selects ring kind 0 for relation 3.
constexpr uint32_t kMapFlagTeams = 0x40000;
constexpr uint32_t kGrey = 0xFFA0A0A0;

// Text ids of names with guild tags and of the dead.
constexpr uint32_t kTextNameTag = 2067;
constexpr uint32_t kTextNameOwnGuild = 2068;
constexpr uint32_t kTextNameAllied = 32577;
constexpr uint32_t kTextDeadName = 2027;

// Word 4 of the appearance block. It is 0 when the view has no block, so every block bit test then
// fails.
uint32_t BlockFlags(const AvCharView* v) {
    const uint32_t* appearance = AvCharAppearance(v);
    return appearance ? appearance[4] : 0;
}

// Each colour channel x 3 / 4, alpha kept.
uint32_t Dimmed(uint32_t c) {
    // Example: 0xFF804020 becomes 0xFF603018. Integer division truncates each channel.
    uint32_t out = c & 0xFF000000u;
    for (uint32_t shift : {0u, 8u, 16u})
        out |= (((c >> shift) & 0xFF) * 3 / 4) << shift;
    return out;
}

// Relations 1-6 and the filter bits that match them, then the bits that
// exclude them from the dead and from the living.
constexpr uint32_t kRelationBits[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
// These are indexed by relation like kRelationBits. Index 0 is never read, because relation 0 is
// rejected before these tables are used.
constexpr uint32_t kDeadExclusion[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
constexpr uint32_t kLivingExclusion[7] = {0, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};

}  // namespace

uint32_t AvGetCharEventByte(AgentId agent) {
    const AvCharView* v = AvCharOf(AvGetCharView(agent));
    return v ? v->eventByte : 0;
}

uint32_t AvGetCharTeam(AgentId agent) {
    const AvCharView* v = AvCharOf(AvGetCharView(agent));
    if (!v)
        return 0;
    // The persistent record's team takes precedence over the current data's whenever the record
    // exists.
    return v->persistent ? v->persistent->team : v->current.team;
}

bool AvGetNameColor(uint32_t* out, AgentId agent, bool secondary) {
    ASSERT(out);
    const AvCharView* v = AvCharOf(AvGetCharView(agent));
    if (!v)
        return false;
    *out = AvCharGetNameColor(v, secondary);
    return true;
}

bool AvIsCharClassFlagged(AgentId agent) {
    const AvCharView* v = AvCharOf(AvGetCharView(agent));
    return v && (BlockFlags(v) & kAvAppearanceHenchman);
}

uint32_t AvCharGetNameColor(const AvCharView* v, bool secondary) {
    ASSERT(v);
    const bool dead = (v->charFlags & kAvCharDead) != 0;
    // Base colour: death takes precedence over relations 3 and 6. The player and team branches
    // below may return their own colour instead.
    uint32_t colour = 0xFF00FF00;
    if (dead)
        colour = kGrey;
    else if (v->relation == 3)
        colour = 0xFFFF0000;
    else if (v->relation == 6)
        colour = 0xFFA0FF00;
    const AvGameState& g = AvGetGameState();
    const uint32_t missionMap = AvMapGetMissionMap();
    // Players on mission map 0 take a colour from control or rank and never show death. Rank 0 or
    // 1 picks the first colour, and rank 0 is also what a missing rank hook gives. Rank 2 and
    // above picks the second.
    if (v->playerNumber && missionMap == 0) {
        if (v->charFlags & kAvCharControlled)
            return 0xFF40FF40;
        const uint32_t rank = g.playerRank ? g.playerRank(v->playerNumber) : 0;
        return rank < 2 ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (missionMap == 1 && (AvMapGetFlags() & kMapFlagTeams)) {
        if (v->current.team) {
            uint32_t team = 0;
            if (secondary)
                ConstColorTeamSecondary(&team, v->current.team);
            else
                ConstColorTeamPrimary(&team, v->current.team);
            return dead ? Dimmed(team) : team;
        }
        // Without a team, relation 3 turns grey once the mission value exceeds 1. Otherwise the
        // base colour stands.
        if (g.missionValue && g.missionValue() > 1 && v->relation == 3)
            return kGrey;
    }
    return colour;
}

const uint16_t* AvCharGetName(const AvCharView* v) {
    ASSERT(v);
    const AvGameState& g = AvGetGameState();
    const uint16_t* name = v->agentId && g.agentName ? g.agentName(v->agentId) : nullptr;
    if (!name)
        return nullptr;
    if (v->playerNumber) {
        const uint32_t guild = v->current.guild;
        const uint16_t* tag = guild && g.guildTag ? g.guildTag(guild) : nullptr;
        if (!tag)
            return name;
        // The own character shows its tag only while it has no display
        // name of its own.
        if ((v->charFlags & kAvCharControlled) && g.ownDisplayName && g.ownDisplayName())
            return name;
        // The tag text is the default. Outside mission map 1, the own guild picks its own text,
        // and so does an allied guild whose alliance has more than one member.
        uint32_t text = kTextNameTag;
        if (AvMapGetMissionMap() != 1) {
            if (g.ownGuild && guild == g.ownGuild())
                text = kTextNameOwnGuild;
            else if (g.guildAllied && g.guildAllied(guild) && g.allianceSize && g.allianceSize(guild) > 1)
                text = kTextNameAllied;
        }
        return TextEncodeStringArgs(text, 10, name, 10, tag, 0);
    }
    // Players have already returned above, so the dead-name text applies only to non-players.
    if (v->charFlags & kAvCharDead)
        return TextEncodeStringArgs(kTextDeadName, 10, name, 0);
    return name;
}

void AvCharLog(int level, const AvCharView* v, const char* text) {
    ASSERT(v && text);
    if (const uint16_t* name = AvCharGetName(v))
        AvLogText(level, name, "%s", text);
    else
        LogPrintfA(level, "%s", text);
}

void AvCharView::GetLabel(AvLabelRecord* main, AvLabelRecord* second) {
    const uint32_t colour = AvCharGetNameColor(this, true);
    if (main)
        *main = {AvCharGetName(this), 0, colour, (colour & 0x00FFFFFF) | 0xC0000000u, 0};
    if (!second)
        return;
    *second = {};
    const AvGameState& g = AvGetGameState();
    const uint32_t entry = playerNumber && g.playerGuildEntry ? g.playerGuildEntry(playerNumber) : 0;
    // In these cases second stays zeroed and so carries no text: non-players, players with no
    // guild entry, mission map 1, or a missing guildText hook.
    if (!entry || AvMapGetMissionMap() == 1 || !g.guildText)
        return;
    second->text = g.guildText(entry, (charFlags & kAvCharField6) ? 1 : 0);
    second->colour = Dimmed(colour);
}

void AvCharView::GetHighlight(uint32_t emphasised, AvHighlight* out) {
    ASSERT(out);
    // Emphasis changes only the alpha of the primary name colour. The ring kind is 0 only for
    // relation 3 on team-flagged maps.
    const uint32_t alpha = emphasised ? 192 : 96;
    out->colour = (AvCharGetNameColor(this, false) & 0x00FFFFFF) | (alpha << 24);
    out->ringKind = (AvMapGetFlags() & kMapFlagTeams) && relation == 3 ? 0 : 1;
}

bool AvCharView::HitTestRay(Vec3 origin, Vec3 direction, float* distance) {
    ASSERT(distance);
    if (!visibility)
        return false;
    // The dead lie on the ground: only their lowest fifth is picked.
    const float h = PickHeight();
    // With h = 2, a living body spans offsets 0.4 to 1.6 below position.z, which is its middle
    // three fifths. A dead one spans 0 to 0.4.
    const float top = (charFlags & kAvCharDead) ? position.z - 0.2f * h : position.z - 0.8f * h;
    const float bottom = (charFlags & kAvCharDead) ? position.z : position.z - 0.2f * h;
    return AvRayHitsCylinder({position.x, position.y}, origin, PickRadius(), top, bottom, direction, distance);
}

bool AvCharView::MatchesFilter(uint32_t mask, float* weight) {
    if (weight)
        *weight = 0;
    const uint32_t block = BlockFlags(this);
    // Appearance bit 0x10000 rejects at once. The next three mask tests accept before any type or
    // relation test runs.
    if (block & 0x10000)
        return false;
    if ((mask & 0x100) && playerNumber)
        return true;
    if ((mask & 0x20) && (block & 0x10))
        return true;
    if ((mask & 0x4) && (charFlags & kAvCharAttention))
        return true;
    // Relations above 6 become 0. This keeps the table index in range and then fails the !r test.
    const uint32_t r = relation <= 6 ? relation : 0;
    if (!(mask & typeCode) || !(mask & kRelationBits[r]) || !r)
        return false;
    if (charFlags & kAvCharDead) {
        if (!(block & 0x8))
            return false;
        // 0x1F800 is the union of the dead-exclusion bits. A mask bit matching this relation's
        // entry rejects the character.
        if ((mask & 0x1F800) && (mask & kDeadExclusion[r]))
            return false;
        if ((current.state & kAvStateLayer3) && (mask & 0x20000))
            return false;
        if ((mask & 0x4000000) && weight)
            *weight = 1.0f;
    } else if (mask & kLivingExclusion[r]) {
        return false;
    }
    if ((mask & 0x2000000) && (charFlags & kAvCharObserved))
        return false;
    // The weight is only ever raised to 1, and only when a pointer was passed. Every other passing
    // path leaves it at 0.
    if ((mask & 0x8000000) && r == 6 && weight)
        *weight = 1.0f;
    return true;
}
