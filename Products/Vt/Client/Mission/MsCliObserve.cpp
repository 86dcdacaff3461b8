/*
 * Builds the list of matches that can be observed. Each 1A2 message adds one match, with up to two
 * teams and their names copied into storage the match owns, to a pending list. A 1A3 frees the
 * shown list, moves the pending matches in, indexes them by match id and announces the new list.
 * Readers get matches by index or id, and a refresh asks the server again only after
 * kMsCliRefreshWait has passed since the last request. Matches are placement-constructed in
 * MEM_ALLOC memory and must be freed through FreeMatch.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Log.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCliLocal.h"
#include "Str.h"
#include <new>

using namespace MissionMsg;
using MsCli::CObservedMatch;
using MsCli::CObserveStore;

namespace {

constexpr uint32_t kTeamsMax = 2;
constexpr uint32_t kTeamNameRoom = 48;
// Field numbers of 0x1A2's format: the header, the team count and the
// first team group.
constexpr uint32_t kFieldTeamCount = 7;
constexpr uint32_t kFieldTeamFirst = 8;
constexpr uint32_t kFieldTeamName = 17;
// Bytes from the first team field to the end of the 48-unit name; team i's fields lie i times this
// past team 0's.
constexpr uint32_t kTeamGroupSize =
    GameMsgFieldOffset(k1A2, kFieldTeamName) + 2 * kTeamNameRoom - GameMsgFieldOffset(k1A2, kFieldTeamFirst);

CObserveStore& Store() { return MsCliMainContext()->observe; }

// Pairs with the placement new in MsCliOnMsg1A2: destroy, then free the raw memory.
void FreeMatch(CObservedMatch* m) {
    m->~CObservedMatch();
    MemFree(m);
}

uint32_t Read(const void* record, uint32_t offset) { return GameMsgReadU32(record, offset); }

}  // namespace

// Matches are unlinked from byId before any is freed; pending ones are not in byId, since only
// MsCliOnMsg1A3 inserts them.
void MsCliObserveClear(MsCli::CContext* context) {
    CObserveStore& s = context->observe;
    while (CObservedMatch* m = s.byId.First())
        s.byId.Remove(m);
    for (CObservedMatch* m : s.matches)
        FreeMatch(m);
    s.matches.Free();
    for (CObservedMatch* m : s.pending)
        FreeMatch(m);
    s.pending.Free();
    // Zero time lets the next refresh ask at once.
    s.requestTime = 0;
}

uint32_t MsCliOnMsg1A2(const void* record, void*) {
    CObserveStore& s = Store();
    const uint32_t teams = Read(record, Field(k1A2, kFieldTeamCount));
    if (teams > kTeamsMax) {
        LogPrintfA(2, "MsCliOnMsg1A2(): %u teams, more than %u", teams, kTeamsMax);
        return 1;
    }
    // Further matches are dropped until a 1A3 empties the pending list.
    if (s.pending.count >= kMsCliPendingMax) {
        LogPrintfA(2, "MsCliOnMsg1A2(): more than %u matches wait for the end of their list", kMsCliPendingMax);
        return 1;
    }
    auto* m = new (MEM_ALLOC(sizeof(CObservedMatch), kMemZero)) CObservedMatch;
    MsCliObservedMatch& r = m->shown;
    r.matchId = Read(record, Field(k1A2, 1));
    r.f2 = Read(record, Field(k1A2, 2));
    r.f3 = Read(record, Field(k1A2, 3));
    r.f4 = Read(record, Field(k1A2, 4));
    r.f5 = Read(record, Field(k1A2, 5));
    r.f6 = Read(record, Field(k1A2, 6));
    r.teamCount = teams;
    m->names.SetCapacity(teams * 32);
    uint32_t starts[kTeamsMax] = {};
    for (uint32_t i = 0; i < teams; ++i) {
        const uint32_t base = i * kTeamGroupSize;
        auto field = [&](uint32_t n) { return Read(record, Field(k1A2, n) + base); };
        const auto* name = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) +
                                                           Field(k1A2, kFieldTeamName) + base);
        uint32_t length = 0;
        // At most 47 units are copied, so a name filling its room is cut and still terminated.
        while (length < kTeamNameRoom - 1 && name[length])
            ++length;
        starts[i] = m->names.count;
        m->names.AddRange(name, length);
        m->names.Add(L'\0');
        MsCliObservedTeam& team = r.teams[i];
        const uint32_t flags = field(kFieldTeamFirst);
        team.flagA = flags & 1;
        team.flagB = (flags >> 1) & 1;
        team.g2 = field(kFieldTeamFirst + 1);
        team.g3 = field(kFieldTeamFirst + 2);
        team.g4 = field(kFieldTeamFirst + 3);
        team.g5 = field(kFieldTeamFirst + 4);
        team.g6 = field(kFieldTeamFirst + 5);
        team.g7 = field(kFieldTeamFirst + 6);
        team.g8 = field(kFieldTeamFirst + 7);
        team.g9 = field(kFieldTeamFirst + 8);
    }
    // Only now: appending may have moved the names.
    for (uint32_t i = 0; i < teams; ++i)
        r.teams[i].name = m->names.data + starts[i];
    s.pending.Add(m);
    return 1;
}

uint32_t MsCliOnMsg1A3(const void*, void*) {
    CObserveStore& s = Store();
    // The old list is freed before the pending one replaces it, so pointers taken earlier from
    // MsCliGetObservedMatch no longer hold.
    for (CObservedMatch* m : s.matches) {
        s.byId.Remove(m);
        FreeMatch(m);
    }
    s.matches.Clear();
    for (CObservedMatch* m : s.pending) {
        s.byId.Insert(m, HashU32(m->shown.matchId));
        s.matches.Add(m);
    }
    s.pending.Clear();
    FrBroadcast(kMsCliEventObservedMatches);
    return 1;
}

uint32_t MsCliGetObservedMatchCount() { return Store().matches.count; }

const MsCliObservedMatch* MsCliGetObservedMatch(uint32_t index) {
    const CObserveStore& s = Store();
    return index < s.matches.count ? &s.matches.data[index]->shown : nullptr;
}

const MsCliObservedMatch* MsCliFindObservedMatch(uint32_t matchId) {
    const CObservedMatch* m =
        Store().byId.Find(HashU32(matchId), [matchId](const CObservedMatch* e) { return e->shown.matchId == matchId; });
    return m ? &m->shown : nullptr;
}

void MsCliRefreshObservedMatches() {
    CObserveStore& s = Store();
    const uint32_t now = MsCliNowMs();
    // Within the wait the server is not asked again; the current list is announced anew. Unsigned
    // subtraction keeps the test right when the millisecond clock wraps.
    if (s.requestTime && now - s.requestTime < kMsCliRefreshWait) {
        FrBroadcast(kMsCliEventObservedMatches);
        return;
    }
    MsCliSend96();
    s.requestTime = now;
}

void MsCliRequestObserveMatch(uint32_t matchId) {
    // The windows offer only matches of the list, but a list the server
    // sends meanwhile may drop the one the player has chosen.
    if (!MsCliFindObservedMatch(matchId)) {
        LogPrintfA(2, "MsCliRequestObserveMatch(): match %u is not in the list; not asked for", matchId);
        return;
    }
    MsCliSend94(matchId);
}
