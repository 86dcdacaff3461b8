/*
 * Applies the server's quest, objective and map messages to the context's tables and tells the
 * views through FrBroadcast events. Quest records are kept sorted by id: an add or info message
 * creates a missing record through FindOrInsert, while details, markers, moves and activation
 * refuse a quest the log does not hold. Records own their texts through ChCliStrSet and
 * ChCliStrFree, so removal and map reset free the texts before the records go. Incoming ids are
 * checked against kChCliQuestIdMax, and the incoming description against the encoded-string rules,
 * before anything is stored.
 */
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include <cmath>

using namespace ChCli;

namespace {


// The quest's record, or null when the log has none with that id.
CQuest* Find(ChCliContext* c, uint32_t quest) {
    bool found;
    const uint32_t at = ChCliBisect(c->quests, quest, &found);
    return found ? &c->quests.data[at] : nullptr;
}

// A new record starts zeroed, with both marker coordinates infinite and no map. The insert keeps
// the sorted order, so pointers into the table taken earlier may no longer name the same record.
CQuest* FindOrInsert(ChCliContext* c, uint32_t quest, bool* inserted) {
    bool found;
    const uint32_t at = ChCliBisect(c->quests, quest, &found);
    *inserted = !found;
    if (!found) {
        CQuest fresh;
        MemZero(&fresh, sizeof fresh);
        fresh.id = quest;
        fresh.markerX = fresh.markerY = INFINITY;
        fresh.mapId = kChCliQuestNoMap;
        c->quests.Insert(at, fresh);
    }
    return &c->quests.data[at];
}

// Refusal of a message for a quest the log does not hold.
CQuest* Require(ChCliContext* c, uint32_t quest, const char* function) {
    CQuest* q = Find(c, quest);
    if (!q)
        ChCliRefuse(function, "quest %u is not in the quest log", quest);
    return q;
}

void FreeQuestStrings(CQuest* q) {
    for (wchar_t** s : {&q->name, &q->description, &q->objective, &q->details1, &q->details2})
        ChCliStrFree(s);
}

void SetTexts(CQuest* q, const wchar_t* name, const wchar_t* description, const wchar_t* objective) {
    ASSERT(name && description && objective);
    ChCliStrSet(&q->name, name);
    ChCliStrSet(&q->description, description);
    ChCliStrSet(&q->objective, objective);
}

// The second marker word is always reset to 0, whatever it held.
void SetMarker(CQuest* q, float x, float y, uint32_t plane, uint32_t mapId) {
    q->markerX = x;
    q->markerY = y;
    q->markerWords[0] = plane;
    q->markerWords[1] = 0;
    q->mapId = mapId;
}

// flags is passed apart from the record, so an event can carry flags other than the stored ones.
ChCliQuestEvent EventOf(const CQuest& q, uint32_t flags) {
    return {q.id, q.markerX, q.markerY, q.markerWords[0], q.markerWords[1], q.mapId, flags};
}

void SendQuest(FrEvent<const ChCliQuestEvent*> code, const CQuest& q) {
    const ChCliQuestEvent event = EventOf(q, q.flags);
    FrBroadcast(code, &event);
}

bool QuestIdFits(uint32_t quest, const char* function) {
    if (quest < kChCliQuestIdMax)
        return true;
    return ChCliRefuse(function, "quest id %u not below %u", quest, kChCliQuestIdMax);
}

// The quest's name (the record's second text) is the quest log's entry and
// is decoded as an encoded string; only a quest whose flags show it inside a
// text of the log's own may leave it empty. A plain text, or an empty one
// shown alone, would reach the decoder of the log's entry.
bool NameFits(uint32_t quest, uint32_t flags, const wchar_t* name, const char* function) {
    // An empty text passes only with the marker flag; any other text must pass TextIsValid. The
    // pointer must not be null, because its first unit is read.
    const auto* encoded = reinterpret_cast<const uint16_t*>(name);
    if (!encoded[0] && (flags & kChCliQuestMarkerSent))
        return true;
    if (TextIsValid(encoded))
        return true;
    return ChCliRefuse(function, "quest %u name is not a valid encoded string", quest);
}

CObjective* FindObjective(ChCliContext* c, uint32_t id) {
    bool found;
    const uint32_t at = ChCliBisect(c->objectives, id, &found);
    return found ? &c->objectives.data[at] : nullptr;
}

}  // namespace

// The removed event goes out even when no record matched. If the removed quest was active,
// activeQuest becomes 0.
void ChCliQuestRemove(uint32_t quest) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->quests, quest, &found);
    if (found) {
        FreeQuestStrings(&c->quests.data[at]);
        c->quests.RemoveAt(at);
    }
    if (c->activeQuest == quest)
        c->activeQuest = 0;
    FrBroadcast(kChCliEventQuestRemoved, &quest);
}

bool ChCliRecvQuestAdd(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId, uint32_t flags,
                       const wchar_t* name, const wchar_t* description, const wchar_t* objective,
                       uint32_t reward) {
    ASSERT(name && description && objective);
    // The checks run before the record is touched. The description is checked against the flags a
    // known quest already holds, or against the incoming flags for a new one.
    if (!QuestIdFits(quest, "ChCliRecvQuestAdd"))
        return false;
    ChCliContext* c = ChCliContextGet();
    // A quest the log knows keeps its flags, which decide how its name shows.
    const CQuest* known = Find(c, quest);
    if (!NameFits(quest, known ? known->flags : flags, description, "ChCliRecvQuestAdd"))
        return false;
    bool inserted;
    CQuest* q = FindOrInsert(c, quest, &inserted);
    // A quest the log knows keeps what it was told of its details and marker.
    if (inserted)
        q->flags = flags;
    SetTexts(q, name, description, objective);
    SetMarker(q, x, y, plane, mapId);
    q->reward = reward;
    // The quest becomes the active one. The event carries the incoming flags even when a known
    // record keeps its old ones.
    c->activeQuest = quest;
    const ChCliQuestEvent event = EventOf(*q, flags);
    FrBroadcast(kChCliEventQuest, &event);
    return true;
}

bool ChCliRecvQuestInfo(uint32_t quest, uint32_t flags, const wchar_t* name, const wchar_t* description,
                        const wchar_t* objective, uint32_t reward) {
    // Bit 0 says the details arrived; only the details message may set it.
    if (flags & kChCliQuestDetailsSent)
        return ChCliRefuse("ChCliRecvQuestInfo", "quest %u flags 0x%x claim details", quest, flags);
    if (!QuestIdFits(quest, "ChCliRecvQuestInfo"))
        return false;
    ASSERT(name && description && objective);
    if (!NameFits(quest, flags, description, "ChCliRecvQuestInfo"))
        return false;
    ChCliContext* c = ChCliContextGet();
    bool inserted;
    CQuest* q = FindOrInsert(c, quest, &inserted);
    // Flags are replaced whole, so a known quest loses its details and marker bits. Its marker is
    // reset to none, and the active quest is left alone.
    q->flags = flags;
    SetTexts(q, name, description, objective);
    q->reward = reward;
    SetMarker(q, INFINITY, INFINITY, 0, kChCliQuestNoMap);
    SendQuest(kChCliEventQuest, *q);
    return true;
}

bool ChCliRecvQuestDetails(uint32_t quest, const wchar_t* details1, const wchar_t* details2) {
    ASSERT(details1 && details2);
    CQuest* q = Require(ChCliContextGet(), quest, "ChCliRecvQuestDetails");
    if (!q)
        return false;
    // This flag lets ChCliGetQuestDetails answer and lets the second-text message replace
    // details2.
    q->flags |= kChCliQuestDetailsSent;
    ChCliStrSet(&q->details1, details1);
    ChCliStrSet(&q->details2, details2);
    SendQuest(kChCliEventQuestDetails, *q);
    return true;
}

bool ChCliRecvQuestDetails2(uint32_t quest, const wchar_t* details2) {
    ASSERT(details2);
    CQuest* q = Require(ChCliContextGet(), quest, "ChCliRecvQuestDetails2");
    if (!q)
        return false;
    // A second text only replaces one that the details message brought.
    if (!(q->flags & kChCliQuestDetailsSent))
        return true;
    ChCliStrSet(&q->details2, details2);
    SendQuest(kChCliEventQuestDetails, *q);
    return true;
}

bool ChCliRecvQuestMarker(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId) {
    CQuest* q = Require(ChCliContextGet(), quest, "ChCliRecvQuestMarker");
    if (!q)
        return false;
    // The marker flag lets an empty description pass NameFits on a later add for this quest.
    q->flags |= kChCliQuestMarkerSent;
    SetMarker(q, x, y, plane, mapId);
    SendQuest(kChCliEventQuestMarker, *q);
    return true;
}

bool ChCliRecvQuestMove(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId) {
    ChCliContext* c = ChCliContextGet();
    CQuest* q = Require(c, quest, "ChCliRecvQuestMove");
    if (!q)
        return false;
    SetMarker(q, x, y, plane, mapId);
    // Only a move of the active quest reaches the views; other quests change silently.
    if (c->activeQuest == quest)
        SendQuest(kChCliEventQuestMove, *q);
    return true;
}

bool ChCliRecvQuestActivate(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId) {
    ChCliContext* c = ChCliContextGet();
    CQuest* q = Require(c, quest, "ChCliRecvQuestActivate");
    if (!q)
        return false;
    // activeQuest is set before the broadcast, so a listener that reads it already sees this
    // quest.
    c->activeQuest = quest;
    SetMarker(q, x, y, plane, mapId);
    SendQuest(kChCliEventQuestActivated, *q);
    return true;
}

bool ChCliRecvQuestRemove(uint32_t quest) {
    // The quest log takes the removal of a quest it never held, but only of
    // an id an add could have brought.
    if (!QuestIdFits(quest, "ChCliRecvQuestRemove"))
        return false;
    ChCliQuestRemove(quest);
    return true;
}

bool ChCliRecvQuestDone(uint32_t quest) {
    if (!QuestIdFits(quest, "ChCliRecvQuestDone"))
        return false;
    ChCliContext* c = ChCliContextGet();
    // Quest 70 lies in word 2 at bit 6. With one stored word, the set grows by 2 words, which are
    // zeroed before the bit is set.
    const uint32_t word = quest / 32;
    if (word >= c->questBits.count) {
        const uint32_t old = c->questBits.count;
        c->questBits.Grow(word + 1 - old);
        MemZero(c->questBits.data + old, (word + 1 - old) * sizeof(uint32_t));
    }
    c->questBits.data[word] |= 1u << (quest % 32);
    // The done bit is set first; then the record goes and the removal event follows.
    ChCliQuestRemove(quest);
    return true;
}

bool ChCliRecvQuestBits(uint32_t count, const uint32_t* words) {
    if (count > kChCliQuestBitWordsMax)
        return ChCliRefuse("ChCliRecvQuestBits", "%u words, at most %u", count, kChCliQuestBitWordsMax);
    ASSERT(words || !count);
    // The words are handed over as count * 4 bytes.
    ArrayBitsAssignBytes(&ChCliContextGet()->questBits, words, count * 4);
    return true;
}

bool ChCliRecvQuestReward(uint32_t a, uint32_t b, uint32_t c) {
    // The item words keep the order 4, a, c, b. When all three values are zero, the notice carries
    // no item.
    const uint32_t item[4] = {4, a, c, b};
    const bool none = !a && !b && !c;
    const ChCliItemNotice notice = {0, none ? 0u : 1u, none ? nullptr : item};
    FrBroadcast(kChCliEventQuestReward, &notice);
    return true;
}

// ---- Objectives and the map's lists ---------------------------------------

bool ChCliRecvObjectiveAdd(uint32_t id, uint32_t flags, const wchar_t* text) {
    ASSERT(text);
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->objectives, id, &found);
    // A duplicate id is accepted silently and keeps its old text and flags. A new id is refused
    // once kChCliObjectiveMax objectives are held.
    if (found)
        return true;
    if (c->objectives.count >= kChCliObjectiveMax)
        return ChCliRefuse("ChCliRecvObjectiveAdd", "the map has %u objectives already", kChCliObjectiveMax);
    CObjective fresh = {id, nullptr, flags};
    ChCliStrSet(&fresh.text, text);
    c->objectives.Insert(at, fresh);
    // The event's text is the copy now owned by the stored record.
    const ChCliObjectiveEvent event = {id, fresh.text, flags};
    FrBroadcast(kChCliEventObjectiveAdded, &event);
    return true;
}

bool ChCliRecvObjectiveDone(uint32_t id) {
    // An unknown id is ignored and still answers true.
    if (CObjective* o = FindObjective(ChCliContextGet(), id)) {
        o->flags |= kChCliObjectiveDone;
        FrBroadcast(kChCliEventObjectiveDone, &id);
    }
    return true;
}

bool ChCliRecvObjectiveText(uint32_t id, const wchar_t* text) {
    ASSERT(text);
    // An unknown id is ignored and still answers true; a known one gets its text replaced and an
    // event.
    if (CObjective* o = FindObjective(ChCliContextGet(), id)) {
        ChCliStrSet(&o->text, text);
        FrBroadcast(kChCliEventObjectiveText, &id);
    }
    return true;
}

// Each owned text is freed before Clear drops the records. The map view then returns to infinite
// coordinates with zero words.
bool ChCliRecvMapReset() {
    ChCliContext* c = ChCliContextGet();
    for (CWeaponSet& set : c->weaponSets)
        ChCliStrFree(&set.name);
    c->weaponSets.Clear();
    for (CObjective& o : c->objectives)
        ChCliStrFree(&o.text);
    c->objectives.Clear();
    c->mapView[0] = c->mapView[1] = INFINITY;
    c->mapViewWords[0] = c->mapViewWords[1] = 0;
    FrBroadcast(kChCliEventMapReset);
    return true;
}
