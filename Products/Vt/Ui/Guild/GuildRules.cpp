/*
 * Holds the guild interface's rules and text builders: invitation expiry and buttons, invite
 * costs, member lookup, offline-duration splitting and sorting, category keys and headers, member
 * menus, confirmation texts and alliance buttons. Beyond constant tables the functions keep no
 * state of their own. Each one reads the client's current state through GuCli and MsCli queries
 * and returns a decision, a text id or an encoded string. The row frames call these per member, so
 * their results change as soon as the client's ranks, stages or member records change.
 */
#include "GuildLocal.h"
#include "EdError.h"
#include "GuCli.h"
#include "GuCliLocal.h"
#include "ConstTime.h"
#include "ItemName.h"
#include "MsCli.h"
#include "TextApi.h"
#include <cstddef>
#include <cwchar>

namespace {

// Text id used for "no text". A row whose confirmText equals it sends without asking.
constexpr uint32_t kTextNone = 100298;
// Lifetime of an invitation in minutes.
constexpr uint32_t kInvitationMinutes = 480;

// Read only through GuildInviteEditGetRow, which asserts an index from 0 to 2.
const GuildInviteEditRow kEditRows[3] = {
    {1000, 28231, 32, kTextNone, kGuildTxInviteGuild, 523},
    {100, 28232, 20, kTextNone, kGuildTxInviteGuest, 524},
    {100, 28233, 20, kTextNone, kGuildTxInviteMember, 525},
};

// Seconds of the units above seconds; the last (a year) ends the scale.
const uint32_t kUnitSeconds[7] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};

// Online means any nonzero status.
bool Online(const GuildMemberRec& m) { return m.status != 0; }

// Null names compare as empty strings, so they sort before any real name.
int CompareNames(const wchar_t* a, const wchar_t* b) { return wcscmp(a ? a : L"", b ? b : L""); }

}  // namespace

// ---- Invitations --------------------------------------------------------

GuildRemaining GuildInvitationGetExpiry(uint32_t elapsedAtArrival, uint32_t clockAtArrival, uint32_t now) {
    // Unsigned subtraction keeps now - clockAtArrival correct across a wrap of the millisecond
    // clock. Example: 100 minutes at arrival plus 600000 ms later gives 110 elapsed and 370
    // remaining.
    const uint32_t elapsed = elapsedAtArrival + (now - clockAtArrival) / 60000;
    if (elapsed >= kInvitationMinutes)
        return {0, 0};
    const uint32_t remaining = kInvitationMinutes - elapsed;
    // Whole hours are rounded up: 370 minutes gives 7 hours. Below 60 minutes the minutes are
    // returned as they are, and 480 or more elapsed returns {0, 0}.
    if (remaining >= 60)
        return {(remaining + 59) / 60, 0};
    return {0, remaining};
}

const uint16_t* GuildInvitationExpiryText(GuildRemaining r) {
    return r.hours ? TextEncodeStringArgs(519, 1, r.hours, 0) : TextEncodeStringArgs(520, 1, r.minutes, 0);
}

// Alliance invitations show both buttons only to a leader, guest invitations show only accept and
// only when the map allows travel, and all other kinds show both.
GuildInvitationButtons GuildInvitationListRule(uint32_t kind, uint32_t ownRank, uint32_t mapAllowsTravel,
                                               uint32_t selected, uint32_t marker, uint32_t pending) {
    GuildInvitationButtons b{};
    switch (kind) {
    case kGuildInviteAlliance:
        b.acceptShown = b.declineShown = ownRank == kGuildRankLeader;
        break;
    case kGuildInviteGuest:
        b.acceptShown = mapAllowsTravel != 0;
        break;
    default:
        b.acceptShown = b.declineShown = true;
    }
    b.acceptEnabled = b.acceptShown && selected && !marker && !pending;
    // Unlike accept, decline stays enabled while a request is pending.
    b.declineEnabled = b.declineShown && selected && !marker;
    b.layout = b.declineShown  ? L"GuildInvitationList-AcceptDecline"
               : b.acceptShown ? L"GuildInvitationList-Accept"
                               : L"GuildInvitationList";
    return b;
}

const GuildInviteEditRow* GuildInviteEditGetRow(uint32_t row) {
    ASSERT(row <= 2);
    return &kEditRows[row];
}

// True as soon as one non-whitespace character is found; a null, empty or all-space name is
// refused.
bool GuildInviteNameUsable(const wchar_t* text) {
    if (!text)
        return false;
    for (; *text; ++text)
        if (!iswspace(*text))
            return true;
    return false;
}

GuildInviteStep GuildInviteEditDecide(uint32_t row, uint32_t carriedGold, const wchar_t* name,
                                      const uint16_t** text) {
    const GuildInviteEditRow* r = GuildInviteEditGetRow(row);
    *text = nullptr;
    // Refuses with the shortfall: a cost of 100 with 40 carried puts 60 into the text.
    if (carriedGold < r->goldCost) {
        *text = TextEncodeStringArgs(r->noGoldText, 10, ItemNameFormatGold(r->goldCost - carriedGold, 0), 8, name, 0);
        return kGuildInviteStepRefuse;
    }
    // A free row, or one with no confirmation text, sends at once; otherwise the player is asked
    // with the full cost.
    if (!r->goldCost || r->confirmText == kTextNone)
        return kGuildInviteStepSend;
    *text = TextEncodeStringArgs(r->confirmText, 10, ItemNameFormatGold(r->goldCost, 0), 8, name, 0);
    return kGuildInviteStepAsk;
}

// ---- Members ------------------------------------------------------------

bool GuildMemberFromName(const wchar_t* name, GuildMemberRec* out) {
    // name must be the name field inside a GuildClient::Member, because the record is found by
    // stepping back offsetof bytes from it.
    if (!name)
        return false;
    // The client hands out its record's name field.
    const auto* m = reinterpret_cast<const GuildClient::Member*>(reinterpret_cast<const char*>(name) -
                                                                  offsetof(GuildClient::Member, name));
    *out = {m->name, m->displayName, m->nameC, m->text, m->valueA, m->time, m->valueB, m->category, m->valueC,
            m->slot};
    return true;
}

bool GuildMemberGet(uint32_t memberId, GuildMemberRec* out) { return GuildMemberFromName(GuCliGetMember(memberId), out); }

// Picks the largest unit that fits and truncates the count: 5430 seconds gives unit 2, count 1,
// and 59 seconds gives unit 0, count 59.
GuildDuration GuildDurationSplit(uint32_t seconds) {
    uint32_t unit = 0;
    if (seconds >= 31556926)
        unit = 6;
    else if (seconds > 2629743)
        unit = 5;
    else if (seconds >= 604800)
        unit = 4;
    else if (seconds >= 86400)
        unit = 3;
    else if (seconds >= 3600)
        unit = 2;
    else if (seconds >= 60)
        unit = 1;
    return {unit, seconds / kUnitSeconds[unit]};
}

uint32_t GuildMemberOfflineSeconds(const GuildMemberRec& m, uint32_t clock) {
    // Example: 90 minutes offline with 30000 ms since receipt gives 30 + 5400 = 5430 seconds.
    return (clock - m.clockAtReceipt) / 1000 + m.minutesOffline * 60;
}

GuildDuration GuildMemberOfflineDuration(const GuildMemberRec& m, uint32_t clock) {
    // A zero minutesOffline counts as unknown; the count 0 makes GuildMemberStatusText fall back
    // to text 493.
    if (!m.minutesOffline)
        return {1, 0};
    return GuildDurationSplit(GuildMemberOfflineSeconds(m, clock));
}

// Returns 1 when p sorts after q. Online members come first, ordered by name. Offline members with
// a known time follow, the longer time later, then those with an unknown time, with names breaking
// ties.
int GuildMemberCompare(const GuildMemberRec& p, const GuildMemberRec& q, uint32_t clock) {
    if (Online(p) != Online(q))
        return Online(p) ? 0 : 1;
    if (Online(p))
        return CompareNames(p.characterName, q.characterName) > 0;
    const bool pKnown = p.minutesOffline != 0, qKnown = q.minutesOffline != 0;
    if (pKnown && qKnown) {
        GuildDuration a = GuildMemberOfflineDuration(p, clock), b = GuildMemberOfflineDuration(q, clock);
        if (a.unit != b.unit)
            return a.unit > b.unit;
        if (a.count != b.count)
            return a.count > b.count;
    } else if (pKnown != qKnown) {
        return qKnown ? 1 : 0;
    }
    return CompareNames(p.characterName, q.characterName) > 0;
}

// Sort key per rank: 5 first, then 4, 3, 1 and 2, with any other rank last.
uint32_t GuildMemberCategoryKey(uint32_t rank) {
    switch (rank) {
    case 5: return 0;
    case 4: return 1;
    case 3: return 2;
    case 1: return 3;
    case 2: return 4;
    default: return 5;
    }
}

uint32_t GuildMemberCategoryTitleId(uint32_t rank) {
    switch (rank) {
    case 1: return 35881;
    case 2: return 36692;
    case 3: return 36696;
    case 4: return 36699;
    case 5: return 36697;
    default: return kTextNone;
    }
}

const uint16_t* GuildMemberCategoryHeaderText(uint32_t rank, uint32_t members, uint32_t online) {
    const uint16_t* title = TextEncodeString(GuildMemberCategoryTitleId(rank));
    // Leaders and empty categories show the bare title, invited members show a total, and other
    // ranks show online and total counts.
    if (rank == kGuildRankLeader || !members)
        return title;
    if (rank == kGuildRankInvited)
        return TextEncodeStringArgs(33692, 10, title, 1, members, 0);
    return TextEncodeStringArgs(35880, 10, title, 1, online, 2, members, 0);
}

// Only the invited and guest categories can allow an invitation, and only for officers and above.
// Guests also need the guild to reach kGuCliHallStage. Each refusal puts a reason text id in
// *text.
bool GuildMemberCategoryInviteRule(uint32_t rank, uint32_t* text) {
    *text = kTextNone;
    if (MsCliGetMapEntryFlag())
        return false;
    const uint32_t own = GuCliGetOwnRank();
    if (rank == kGuildRankInvited) {
        if (own < kGuildRankOfficer) {
            *text = 36693;
            return false;
        }
        *text = 516;
        return true;
    }
    if (rank == kGuildRankGuest) {
        if (own < kGuildRankOfficer) {
            *text = 36694;
            return false;
        }
        if (GuCliGetGuildStage(0) < kGuCliHallStage) {
            *text = 36695;
            return false;
        }
        *text = 515;
        return true;
    }
    return false;
}

uint32_t GuildMemberStatusTextId(uint32_t status) {
    switch (status) {
    case 0: return 493;
    case 1: return 494;
    case 2: return 492;
    case 3: return 491;
    default: return kTextNone;
    }
}

const uint16_t* GuildMemberStatusText(uint32_t status, GuildDuration d) {
    if (status)
        return TextEncodeString(GuildMemberStatusTextId(status));
    // An unknown offline time reports 0 as its count and so gets the same text as status 0.
    if (!d.count)
        return TextEncodeString(493);
    // Worded as the time formatter words a duration of whole units.
    return ConstTimeFormat(d.count * kUnitSeconds[d.unit]);
}

bool GuildMemberIsSelf(const GuildMemberRec& m) {
    const wchar_t* own = GuCliGetOwnCharacterName();
    return own && m.characterName && wcscmp(own, m.characterName) == 0;
}

bool GuildMemberMenuEnabled(const GuildMemberRec& m) {
    const uint32_t own = GuCliGetOwnRank();
    // Enabled for online members, for oneself, or when the player is at least an officer and
    // outranks the member.
    return Online(m) || (own >= kGuildRankOfficer && own > m.rank) || GuildMemberIsSelf(m);
}

// Entries carry a group that BuildMenu uses to place separators, and an argument that is filled
// into their text.
uint32_t GuildMemberMenuEntries(const GuildMemberRec& m, GuildMenuEntry out[kGuildMenuMax]) {
    uint32_t n = 0;
    const uint32_t own = GuCliGetOwnRank();
    auto add = [&](uint32_t group, uint32_t entry, uint32_t text, const wchar_t* argument, bool disabled) {
        out[n++] = {group, entry, text, argument, disabled};
    };
    const wchar_t* name = m.characterName;
    if (GuildMemberIsSelf(m)) {
        if (own == kGuildRankMember || own == kGuildRankOfficer) {
            add(3, kGuildTxLeave, 564, nullptr, false);
        } else if (own == kGuildRankLeader) {
            bool otherAllied = false;
            const uint32_t ownIndex = GuCliGetOwnGuildIndex();
            for (auto* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e))
                otherAllied |= e->index != ownIndex;
            const wchar_t* guild = GuCliGetGuildName(0);
            // A leading guild with other allied guilds, or a guild with at least two counted
            // members, gets the disband entry disabled; only the remaining case is enabled.
            if (GuCliIsOwnGuildLeading() && otherAllied)
                add(3, kGuildTxDisband, 1852, guild, true);
            else if (GuCliCountMembers345() >= 2)
                add(3, kGuildTxDisband, 641, guild, true);
            else
                add(3, kGuildTxDisband, 567, nullptr, false);
        }
        return n;
    }
    if (Online(m))
        add(0, kGuildMenuWhisper, 443, name, false);
    // Below officer rank only the whisper entry is offered.
    if (own < kGuildRankOfficer)
        return n;
    if (m.rank == kGuildRankInvited) {
        add(1, kGuildTxCancelInvite, 548, name, false);
        return n;
    }
    if (m.rank == kGuildRankMember)
        add(2, kGuildTxKick, 568, name, false);
    if (m.rank == kGuildRankGuest && m.rank < own)
        add(2, kGuildTxRemoveGuest, 563, name, false);
    if ((m.rank == kGuildRankMember || m.rank == kGuildRankOfficer) && m.rank < own)
        add(2, kGuildTxDemote, 562, name, false);
    if (own == kGuildRankLeader && m.rank >= kGuildRankMember)
        add(2, kGuildTxMakeLeader, 561, name, false);
    if (own == kGuildRankLeader && m.rank == kGuildRankOfficer)
        add(2, kGuildTxPromoteOfficer, 560, name, false);
    return n;
}

// Zero means no confirmation, so GuildMemberConfirm runs the action straight away.
uint32_t GuildMemberConfirmTextId(uint32_t type) {
    switch (type) {
    case 1: return 608;
    case 2: return 609;
    case 3: return 640;
    case 11: return 611;
    case 13: return 613;
    case 15: return 614;
    case 16: return 615;
    case 18: return 616;
    default: return 0;
    }
}

// ---- Alliance -----------------------------------------------------------

uint32_t GuildAllianceCategoryKey(uint32_t role) { return ~role; }

const uint16_t* GuildAllianceCategoryHeaderText(uint32_t role, uint32_t guilds) {
    // Only counts above one are shown in the header.
    const uint32_t title = role == 1 ? 506 : role == 2 ? 505 : role == 3 ? 504 : kTextNone;
    if (guilds > 1)
        return TextEncodeStringArgs(33692, 10, TextEncodeString(title), 1, guilds, 0);
    return TextEncodeString(title);
}

// Checks run in a set order, so the first failing condition decides the reason text; the result is
// true only when every check passes.
bool GuildAllianceInviteRule(uint32_t* text) {
    *text = kTextNone;
    if (MsCliGetMapEntryFlag())
        return false;
    uint32_t faction = 0, points = 0;
    GuCliGetGuildFaction(0, &faction, &points);
    if (!GuCliIsOwnGuildLeading())
        *text = 33164;
    else if (GuCliGetGuildStage(0) < kGuCliCapeStage)
        *text = 33165;
    else if (faction == kGuCliNoFaction)
        *text = 33162;
    else
        *text = 514;
    return *text == 514;
}

void GuildAllianceButtonRule(const GuildAllianceState& s, GuildAllianceButton out[8]) {
    // All eight buttons start hidden and disabled; only indices 3 to 7 are ever set.
    for (uint32_t i = 0; i < 8; ++i)
        out[i] = {};
    const uint32_t ownIndex = GuCliGetOwnGuildIndex();
    const bool leads = GuCliIsOwnGuildLeading() != 0;
    // A selected value of 0 means no guild is selected, so ownSelected stays false then.
    const bool ownSelected = s.selected && s.selected == ownIndex;
    const uint32_t role = s.selected ? GuCliGetAllianceRole(s.selected) : 0;
    const bool free = !s.pending;

    out[3].shown = leads && s.selected && !ownSelected && role != 1;
    out[3].enabled = out[3].shown && s.selected && free;
    out[4].shown = ownSelected && GuCliGetOwnRank() == kGuildRankLeader;
    out[4].enabled = out[4].shown && free && GuCliGetAllianceRole(ownIndex) != kGuCliRoleLeader;
    if (s.leaveHallButton) {
        out[5].shown = ownSelected;
        out[5].enabled = ownSelected && free;
    }
    out[6].shown = leads && s.selected && role == 1;
    out[6].enabled = out[6].shown && free;
    if (s.travelButton) {
        // The travel button is hidden only when the own guild is selected while the leave-hall
        // button is offered.
        out[7].shown = !(ownSelected && s.leaveHallButton);
        out[7].enabled = s.selected && free && out[7].shown && GuCliGetGuildStage(s.selected) >= kGuCliHallStage &&
                         role != 1;
    }
}

const uint16_t* GuildMotdAuthorText(const wchar_t* name) {
    // A null or empty name gives TextEncodeString(0) instead of the author line.
    return name && name[0] ? TextEncodeStringArgs(579, 7, name, 0) : TextEncodeString(0);
}
