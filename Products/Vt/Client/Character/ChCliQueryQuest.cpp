/*
 * Quests and objectives are kept sorted by id and found by ChCliBisect, while markers are indexed
 * by their own number, and an empty slot holds number 0. The getters fill their outputs with empty
 * texts, zeros or an infinite marker before looking, so the caller's buffers are defined even on a
 * miss. Iterators take a cursor that starts at 0 and signal the end with ~0u, 0 or a zeroed copy.
 * The quest requests first require the quest to be in the log, then go through Send.
 */
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include <cstring>
#include <cmath>

using namespace ChCli;

// Read access for the quest log, the challenge window, the compass, the
// world map and the party search to the quest, objective, marker and map
// tables, and the player's quest choices on their way to the server.

namespace {

// Absent texts are answered with this empty string, so callers never receive null from OrEmpty.
const wchar_t kEmpty[] = L"";

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : kEmpty; }

// ChCliBisect reports whether the id is present; only then does the returned position hold that
// quest.
CQuest* FindQuest(ChCliContext* c, uint32_t quest) {
    bool found;
    const uint32_t at = ChCliBisect(c->quests, quest, &found);
    return found ? &c->quests.data[at] : nullptr;
}

CQuest* NeedQuest(uint32_t quest, const char* function) {
    CQuest* q = FindQuest(ChCliContextGet(), quest);
    if (!q)
        ChCliRefuse(function, "quest %u is not in the quest log", quest);
    return q;
}

// Sends when there is somewhere to send to; without a game connection the
// message is dropped and logged.
template <class F>
bool Send(const char* caller, uint32_t code, F send) {
    if (!ChCliCanSend(caller, code))
        return false;
    send();
    return true;
}

void CopyMarker(const CMapMarker& m, ChCliMarkerCopy* out) {
    *out = {m.number, m.x, m.y, m.plane, m.reserved, m.state, m.valueA, m.valueB, m.label};
}

// A bit beyond the stored words reads as 0. Bit 37 lies in word 1 at bit 5.
uint32_t TestBit(const Array<uint32_t>& set, uint32_t bit) {
    const uint32_t word = bit / 32;
    return word < set.count && (set.data[word] >> (bit % 32) & 1) ? 1 : 0;
}

// Combines one map's bit from two consecutive sets into 0-3: the first set contributes 2 and the
// second 1. A map set only in the second set answers 1.
uint32_t TestPair(uint32_t first, uint32_t mapId) {
    const ChCliContext* c = ChCliContextGet();
    return 2 * TestBit(c->mapBits[first], mapId) + TestBit(c->mapBits[first + 1], mapId);
}

}  // namespace

// ---- Quests -------------------------------------------------------------------

uint32_t ChCliNextQuestId(uint32_t* index) {
    // Returns the quest at *index and advances the cursor, so ids come out in ascending order; ~0u
    // ends the walk.
    ASSERT(index);
    const ChCliContext* c = ChCliContextGet();
    if (*index >= c->quests.count)
        return ~0u;
    return c->quests.data[(*index)++].id;
}

const uint32_t* ChCliGetQuestBits(uint32_t* count) {
    const ChCliContext* c = ChCliContextGet();
    if (count)
        *count = c->questBits.count;
    return c->questBits.data;
}

bool ChCliGetQuestInfo(uint32_t quest, ChCliQuestInfo* out) {
    ASSERT(out);
    *out = {kEmpty, kEmpty, 0};
    const CQuest* q = NeedQuest(quest, "ChCliGetQuestInfo");
    if (!q)
        return false;
    *out = {OrEmpty(q->name), OrEmpty(q->description), q->flags};
    return true;
}

uint32_t ChCliGetQuestDetails(uint32_t quest, ChCliQuestDetailsInfo* out) {
    ASSERT(out);
    *out = {kEmpty, kEmpty, kEmpty, 0};
    const CQuest* q = NeedQuest(quest, "ChCliGetQuestDetails");
    // Answers 0 with empty texts until the details message has set kChCliQuestDetailsSent on the
    // record.
    if (!q || !(q->flags & kChCliQuestDetailsSent))
        return 0;
    *out = {OrEmpty(q->details1), OrEmpty(q->details2), OrEmpty(q->objective), q->reward};
    return 1;
}

uint32_t ChCliGetActiveQuest(uint32_t* quest, ChCliQuestMarker* marker, uint32_t* mapId) {
    ChCliContext* c = ChCliContextGet();
    // activeQuest may name no record, for example ~0u after clearing. The outputs then read 0, an
    // infinite marker and no map.
    const CQuest* q = FindQuest(c, c->activeQuest);
    if (quest)
        *quest = q ? q->id : 0;
    if (marker)
        *marker = q ? ChCliQuestMarker{q->markerX, q->markerY, {q->markerWords[0], q->markerWords[1]}}
                    : ChCliQuestMarker{INFINITY, INFINITY, {0, 0}};
    if (mapId)
        *mapId = q ? q->mapId : kChCliQuestNoMap;
    return q ? 1 : 0;
}

// The compass, the map and the quest log follow the active quest through the
// quest-move event, as they do when the server moves it.
bool ChCliSetActiveQuest(uint32_t quest) {
    ChCliContext* c = ChCliContextGet();
    const CQuest* q = NeedQuest(quest, "ChCliSetActiveQuest");
    if (!q)
        return false;
    c->activeQuest = quest;
    // A quest whose marker coordinates are both infinite has no marker yet. It gets no move event,
    // and its message carries 1 instead of 0.
    if (std::isinf(q->markerX) && std::isinf(q->markerY)) {
        Send("ChCliSetActiveQuest", kChCliMsgQuestActive, [&] { CharMsgSend16(quest, 1); });
        return true;
    }
    const ChCliQuestEvent event = {q->id, q->markerX, q->markerY, q->markerWords[0], q->markerWords[1], q->mapId,
                                   q->flags};
    FrBroadcast(kChCliEventQuestMove, &event);
    Send("ChCliSetActiveQuest", kChCliMsgQuestActive, [&] { CharMsgSend16(quest, 0); });
    return true;
}

// -1, not 0: no quest record answers until the server names a new one.
void ChCliClearActiveQuest() {
    ChCliContextGet()->activeQuest = ~0u;
    FrBroadcast(kChCliEventActiveQuestCleared);
    Send("ChCliClearActiveQuest", kChCliMsgQuestClear, [] { CharMsgSend14(); });
}

bool ChCliSendQuestLogRequest(uint32_t quest) {
    if (!NeedQuest(quest, "ChCliSendQuestLogRequest"))
        return false;
    return Send("ChCliSendQuestLogRequest", kChCliMsgQuestLog, [&] { CharMsgSend12(quest); });
}

bool ChCliSendQuestChallengeRequest(uint32_t quest) {
    if (!NeedQuest(quest, "ChCliSendQuestChallengeRequest"))
        return false;
    return Send("ChCliSendQuestChallengeRequest", kChCliMsgQuestChallenge, [&] { CharMsgSend13(quest); });
}

// ---- Objectives and lists ----------------------------------------------------------

uint32_t ChCliNextObjectiveId(uint32_t* index) {
    ASSERT(index);
    const ChCliContext* c = ChCliContextGet();
    if (*index >= c->objectives.count)
        return ~0u;
    return c->objectives.data[(*index)++].id;
}

// When the id is absent, this returns the refusal's result and leaves text empty and flags 0.
bool ChCliGetObjective(uint32_t id, const wchar_t** text, uint32_t* flags) {
    ASSERT(text && flags);
    *text = kEmpty;
    *flags = 0;
    const ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->objectives, id, &found);
    if (!found)
        return ChCliRefuse("ChCliGetObjective", "objective %u is not held", id);
    *text = OrEmpty(c->objectives.data[at].text);
    *flags = c->objectives.data[at].flags;
    return true;
}

// Hands out the objectives array itself, ordered by id; it stays valid only until the table
// changes.
const ChCliObjective* ChCliGetMissionList(uint32_t* count) {
    ASSERT(count);
    const ChCliContext* c = ChCliContextGet();
    *count = c->objectives.count;
    return c->objectives.data;
}

AgentId ChCliNextAvailableMinion(uint32_t* index) {
    ASSERT(index);
    const ChCliContext* c = ChCliContextGet();
    if (*index >= c->availableMinions.count)
        return 0;
    return c->availableMinions.data[(*index)++];
}

uint32_t ChCliNextWeaponSet(uint32_t* index, const wchar_t** name, uint32_t* value) {
    ASSERT(index && name && value);
    const ChCliContext* c = ChCliContextGet();
    if (*index >= c->weaponSets.count) {
        *name = nullptr;
        *value = 0;
        return 0;
    }
    const CWeaponSet& set = c->weaponSets.data[(*index)++];
    *name = set.name;
    *value = set.value;
    return 1;
}

uint32_t ChCliGetEventValueA() { return ChCliContextGet()->eventValues[0]; }

uint32_t ChCliGetEventValueB() { return ChCliContextGet()->eventValues[1]; }

// ---- Map -------------------------------------------------------------------------------

void ChCliGetMapFocus(uint32_t out[4]) {
    ASSERT(out);
    const ChCliContext* c = ChCliContextGet();
    memcpy(out, c->focus, 2 * sizeof(uint32_t));
    out[2] = c->focusWords[0];
    out[3] = c->focusWords[1];
}

// Skips slots whose number is 0 and leaves *index just past the copied marker. At the end it
// zeroes the copy and returns 0.
uint32_t ChCliNextMapMarker(uint32_t* index, ChCliMarkerCopy* out) {
    ASSERT(index && out);
    const ChCliContext* c = ChCliContextGet();
    while (*index < c->markers.count) {
        const CMapMarker& m = c->markers.data[(*index)++];
        if (m.number) {
            CopyMarker(m, out);
            return 1;
        }
    }
    MemZero(out, sizeof *out);
    return 0;
}

// Marker number 0, numbers beyond the table and empty slots all answer 0 with a zeroed copy. A
// used slot must hold its own number.
uint32_t ChCliGetMapMarker(uint32_t number, ChCliMarkerCopy* out) {
    ASSERT(out);
    MemZero(out, sizeof *out);
    const ChCliContext* c = ChCliContextGet();
    if (!number || number >= c->markers.count || !c->markers.data[number].number)
        return 0;
    const CMapMarker& m = c->markers.data[number];
    ASSERT(m.number == number);
    CopyMarker(m, out);
    return 1;
}

uint32_t ChCliTestMapBits(uint32_t mapId) { return TestPair(0, mapId); }

uint32_t ChCliTestMapBitsAlt(uint32_t mapId) { return TestPair(2, mapId); }

// count is optional; the returned words belong to the context and change with it.
const uint32_t* ChCliGetMapBits(uint32_t set, uint32_t* count) {
    ASSERT(set < kChCliMapBitSets);
    const ChCliContext* c = ChCliContextGet();
    if (count)
        *count = c->mapBits[set].count;
    return c->mapBits[set].data;
}

const uint32_t* ChCliGetExploredGrid() { return ChCliContextGet()->explored.data; }

uint32_t ChCliGetExploredGridWords() { return ChCliContextGet()->explored.count; }

void ChCliGetExploredGridSize(uint32_t* width, uint32_t* height) {
    ASSERT(width && height);
    const ChCliContext* c = ChCliContextGet();
    *width = c->exploredWidth;
    *height = c->exploredHeight;
}
