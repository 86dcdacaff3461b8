/*
 * Keeps one attribute record per agent in a list sorted by agent id and found by bisection. Each
 * record holds the rows, the list of shown attributes (present), the unspent and total points, and
 * a queue of pending changes. A raise or lower is applied to its row at once, queued under an id
 * taken from a free list, and sent. The server's row and point updates are laid under the changes
 * still pending, and its answer to the oldest change removes and undoes that change. Refresh
 * decides from the agent's professions and open chapters which rows are shown, and each change to
 * points or rows is broadcast as an event.
 */
#include "ChCliLocal.h"
#include "CharData.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include <new>

using namespace ChCli;

namespace {

// A full update carries three words per attribute (attribute, base rank, effective rank), so one
// update holds at most 16 attributes.
constexpr uint32_t kSetAllMaxWords = 48;

CAttribStore& Store() { return ChCliContextGet()->attrib; }

// Null when the agent has no record; in that case at is only the position where a record would be
// inserted.
CAttribRecord* Find(AgentId agent) {
    CAttribStore& s = Store();
    bool found;
    uint32_t at = ChCliBisect(s.records, agent, &found);
    return found ? &s.records.data[at] : nullptr;
}

// Like Find, but a missing record also logs a refusal that names the caller; callers still get
// null and must check for it.
CAttribRecord* Need(AgentId agent, const char* caller) {
    CAttribRecord* r = Find(agent);
    if (!r)
        ChCliRefuse(caller, "agent %u has no attribute record", agent);
    return r;
}

void FreeRecord(CAttribRecord* r) {
    r->changes.Free();
    r->freeIds.Free();
    r->present.Free();
}

void Broadcast(FrEvent<const ChCliAttribEvent*> code, AgentId agent, uint32_t value) {
    const ChCliAttribEvent event = {agent, value};
    FrBroadcast(code, &event);
}

void BroadcastRow(AgentId agent, const ChCliAttribRow* row) {
    ChCliAttribRowEvent event = {agent, row};
    FrBroadcast(kChCliEventAttribRow, &event);
}

// Attribute numbers from the server are checked against the rows in force
// before any of these runs.
bool InTable(uint32_t attribute) { return attribute < ConstAttribTable().Count(); }
// 0 stands for no profession, so an attribute outside the table is never raisable, and Refresh
// never keeps it for its profession.
uint32_t ProfessionOf(uint32_t attribute) { return InTable(attribute) ? ConstAttribProfession(attribute) : 0; }
bool IsPrimary(uint32_t attribute) { return InTable(attribute) && ConstAttribIsPrimary(attribute); }

// rankCost is what lowering from the current base rank refunds, and nextRankCost is the price of
// the next rank. The raise is barred (-1) when the attribute has no profession, when the agent
// lacks that profession, or when it is a primary attribute of a profession other than the agent's
// primary one.
void UpdateCosts(AgentId agent, ChCliAttribRow* row) {
    const uint32_t base = uint32_t(row->baseRank);
    row->rankCost = CharDataAttribRankRefund(base);
    row->nextRankCost = CharDataAttribRankCost(base);
    const uint32_t p = ProfessionOf(row->attribute);
    if (!p || !ChCliProfHas(agent, p) || (p != ChCliProfGetPrimary(agent) && IsPrimary(row->attribute)))
        row->nextRankCost = -1;
}

// Clamps the deltas so that neither the base rank nor the unspent points go below zero. The
// clamped values are written back into the queued change, so Undo later reverses exactly what was
// applied; for example, baseRank 0 with rankDelta -1 stores rankDelta 0.
void Apply(CAttribRecord* r, CAttribChange* change) {
    ChCliAttribRow* row = &r->rows[change->attribute];
    if (change->rankDelta < 0 && row->baseRank + change->rankDelta < 0)
        change->rankDelta = -row->baseRank;
    if (change->pointsDelta < 0 && r->unspent + change->pointsDelta < 0)
        change->pointsDelta = -r->unspent;
    row->baseRank += change->rankDelta;
    row->effectiveRank += change->rankDelta;
    r->unspent += change->pointsDelta;
    ASSERT(row->baseRank >= 0 && r->unspent >= 0);
    Broadcast(kChCliEventAttribPoints, r->agent, uint32_t(r->unspent));
}

// Reverses an applied change and clamps the results at zero, because server updates in between may
// have set the row or the points below what the change had added.
void Undo(AgentId agent, CAttribRecord* r, const CAttribChange& change) {
    ChCliAttribRow* row = &r->rows[change.attribute];
    row->baseRank -= change.rankDelta;
    row->effectiveRank -= change.rankDelta;
    r->unspent -= change.pointsDelta;
    if (row->baseRank < 0)
        row->baseRank = 0;
    if (row->effectiveRank < 0)
        row->effectiveRank = 0;
    if (r->unspent < 0)
        r->unspent = 0;
    // Keep the costs those of the base rank; the server's row follows.
    if (row->attribute == change.attribute)
        UpdateCosts(agent, row);
    Broadcast(kChCliEventAttribPoints, agent, uint32_t(r->unspent));
}

// Ids freed by answered or discarded changes are reused first; only when none are free does nextId
// count up.
uint32_t TakeId(CAttribRecord* r) {
    if (r->freeIds.count)
        return r->freeIds.Pop();
    return r->nextId++;
}

// Sets a row from the server's ranks and lays the pending changes of the
// attribute over them again, in queue order.
void SetRow(CAttribRecord* r, uint32_t attribute, int32_t base, int32_t effective) {
    // Example: a server base of 3 with one pending raise of this attribute gives baseRank 4. A
    // pending lower on a server base of 0 is clamped to 0 and stored that way.
    ChCliAttribRow* row = &r->rows[attribute];
    row->attribute = attribute;
    row->baseRank = base;
    row->effectiveRank = effective;
    for (CAttribChange& change : r->changes) {
        if (change.attribute != attribute)
            continue;
        if (change.rankDelta < 0 && row->baseRank + change.rankDelta < 0)
            change.rankDelta = -row->baseRank;
        row->baseRank += change.rankDelta;
        row->effectiveRank += change.rankDelta;
    }
    // Costs follow the base rank as it stands after the pending changes.
    UpdateCosts(r->agent, row);
}

// Adds the attributes of a profession that are not shown yet.
void AddProfession(CAttribRecord* r, uint32_t profession, bool withPrimary) {
    uint32_t cursor = 0;
    // ConstAttribNextOfProfession advances cursor on each call and returns kConstAttribNone when
    // there are no more attributes.
    for (uint32_t a; (a = ConstAttribNextOfProfession(profession, &cursor)) != kConstAttribNone;) {
        if (!withPrimary && IsPrimary(a))
            continue;
        // Attributes that are already shown keep their rows; only attributes new to present are
        // reset to rank 0.
        if (!ChCliSetInsert(&r->present, a))
            continue;
        SetRow(r, a, 0, 0);
        BroadcastRow(r->agent, &r->rows[a]);
    }
}

bool IsOpen(uint32_t profession, uint32_t mask) {
    // Profession 0 and numbers beyond the table are never open, and a chapter of 32 or more cannot
    // be in the 32-bit mask. For example, chapter 3 is open when bit 3 of mask is set.
    if (!profession || profession >= ConstCharProfessionTable().Count())
        return false;
    const uint32_t chapter = ConstCharProfessionChapter(profession);
    return chapter < 32 && (mask >> chapter & 1);
}

void Refresh(CAttribRecord* r) {
    const AgentId agent = r->agent;
    uint32_t primary = 0, secondary = 0, mask = 0;
    // Without a profession record the agent has no profession open.
    if (const CProfession* professions = ChCliProfFind(agent)) {
        primary = professions->primary;
        secondary = professions->secondary;
        mask = ~0u;
        // Only the controlled agent is limited by chapters. The link chosen by bit 0 of kindFlag
        // gives the mask, and a null link leaves every chapter open.
        if (agent && agent == ChCliGetControlledAgentId()) {
            const ChCliLinks& links = ChCliGetLinks();
            auto chapters = (professions->kindFlag & 1) ? links.chapterMask2 : links.chapterMask;
            mask = chapters ? chapters() : ~0u;
        }
    }
    // Walks backwards so that RemoveAt(i) does not shift entries that are still to be visited.
    for (uint32_t i = r->present.count; i-- > 0;) {
        const uint32_t a = r->present[i];
        const uint32_t p = ProfessionOf(a);
        // A row stays when the agent has the attribute's profession, a primary attribute belongs
        // to the agent's primary profession, and the profession's chapter is open. A row with any
        // nonzero rank is kept whatever these conditions say.
        const bool stays = p && ChCliProfHas(agent, p) && (p == primary || !IsPrimary(a)) && IsOpen(p, mask);
        ChCliAttribRow* row = &r->rows[a];
        if (stays || row->baseRank || row->effectiveRank)
            continue;
        r->present.RemoveAt(i);
        MemZero(row, sizeof *row);
        Broadcast(kChCliEventAttribGone, agent, a);
    }
    // The primary profession brings its primary attributes as well; the secondary profession
    // brings only its others.
    if (IsOpen(primary, mask))
        AddProfession(r, primary, true);
    if (IsOpen(secondary, mask))
        AddProfession(r, secondary, false);
}

}  // namespace

// ---- Queries --------------------------------------------------------------

const ChCliAttribRow* ChCliAttribGetRow(AgentId agent, uint32_t attribute) {
    ASSERT(attribute < kChCliAttribRows);
    CAttribRecord* r = Find(agent);
    return r ? &r->rows[attribute] : nullptr;
}

const ChCliAttribRow* ChCliAttribNext(AgentId agent, uint32_t* index) {
    ASSERT(index);
    CAttribRecord* r = Find(agent);
    // index counts positions in present, not attribute numbers; the caller starts it at 0 and
    // passes it back on each call.
    if (!r || *index >= r->present.count)
        return nullptr;
    return &r->rows[r->present[(*index)++]];
}

int32_t ChCliAttribGetPoints(AgentId agent) {
    CAttribRecord* r = Find(agent);
    return r ? r->unspent : 0;
}

int32_t ChCliAttribGetPointsTotal(AgentId agent) {
    CAttribRecord* r = Find(agent);
    return r ? r->total : 0;
}

// ---- The player's commands ------------------------------------------------

int32_t ChCliAttribRaise(AgentId agent, uint32_t attribute) {
    ASSERT(attribute < kChCliAttribRows);
    CAttribRecord* r = Need(agent, "ChCliAttribRaise");
    if (!r)
        return 0;
    const int32_t cost = r->rows[attribute].nextRankCost;
    // When refusing, the cost itself is returned: 0 or -1 when the rank cannot be raised,
    // otherwise the price the points do not cover. For example, unspent 5 with nextRankCost 6
    // returns 6.
    if (cost <= 0 || r->unspent < cost)
        return cost;
    const uint32_t id = TakeId(r);
    // The cost goes in as a negative points delta, which Apply may clamp.
    CAttribChange* change = r->changes.Add({id, attribute, +1, -cost});
    Apply(r, change);
    // Costs are recomputed after the base rank has moved, so the row event carries the new prices.
    UpdateCosts(agent, &r->rows[attribute]);
    BroadcastRow(agent, &r->rows[attribute]);
    return int32_t(ChCliSendAttribChange(kChCliMsgAttribRaise, agent, id, attribute));
}

void ChCliAttribLower(AgentId agent, uint32_t attribute) {
    ASSERT(attribute < kChCliAttribRows);
    CAttribRecord* r = Need(agent, "ChCliAttribLower");
    if (!r || r->rows[attribute].baseRank <= 0)
        return;
    const uint32_t id = TakeId(r);
    // The refund is the cost of the current base rank, read before Apply lowers that rank.
    CAttribChange* change = r->changes.Add({id, attribute, -1, r->rows[attribute].rankCost});
    Apply(r, change);
    UpdateCosts(agent, &r->rows[attribute]);
    BroadcastRow(agent, &r->rows[attribute]);
    ChCliSendAttribChange(kChCliMsgAttribLower, agent, id, attribute);
}

uint32_t ChCliAttribSendAll(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
    ASSERT((attributes && ranks) || !count);
    if (!Need(agent, "ChCliAttribSendAll"))
        return 0;
    if (count > kChCliAttribSendMax) {
        ChCliRefuse("ChCliAttribSendAll", "%u pairs, a message holds %u", count, kChCliAttribSendMax);
        return 0;
    }
    // Nothing is applied or queued locally; only the message goes out.
    return ChCliSendAttribSet(agent, count, attributes, ranks);
}

// ---- Updates from the server ----------------------------------------------

bool ChCliAttribCreate(AgentId agent, uint32_t unspent, uint32_t total) {
    // Bisection gives the sorted position, and the new record is slotted in there so the list
    // stays ordered by agent.
    CAttribStore& s = Store();
    bool found;
    uint32_t at = ChCliBisect(s.records, agent, &found);
    if (found)
        return ChCliRefuse("ChCliAttribCreate", "agent %u has an attribute record already", agent);
    s.records.Grow(1);
    // Records from at onwards move up one slot byte by byte. count already includes the new slot,
    // hence count - 1 - at.
    ArrayMoveBytes(&s.records.data[at + 1], &s.records.data[at], (s.records.count - 1 - at) * sizeof(CAttribRecord));
    CAttribRecord* r = &s.records.data[at];
    // The slot still holds the bytes of the record that moved up, so it is zeroed before its
    // arrays are constructed in place.
    MemZero(r, sizeof *r);
    new (&r->changes) Array<CAttribChange>(16);
    new (&r->freeIds) Array<uint32_t>(64);
    new (&r->present) Array<uint32_t>(64);
    r->agent = agent;
    r->unspent = int32_t(unspent);
    r->total = int32_t(total);
    return true;
}

bool ChCliAttribSetPoints(AgentId agent, uint32_t unspent) {
    CAttribRecord* r = Need(agent, "ChCliAttribSetPoints");
    if (!r)
        return false;
    r->unspent = int32_t(unspent);
    // The server's count leaves out pending changes, so their point deltas are laid over it again
    // in queue order, clamped as in Apply.
    for (CAttribChange& change : r->changes) {
        if (change.pointsDelta < 0 && r->unspent + change.pointsDelta < 0)
            change.pointsDelta = -r->unspent;
        r->unspent += change.pointsDelta;
    }
    Broadcast(kChCliEventAttribPoints, agent, unspent);
    return true;
}

bool ChCliAttribSetPointsTotal(AgentId agent, uint32_t total) {
    CAttribRecord* r = Need(agent, "ChCliAttribSetPointsTotal");
    if (!r)
        return false;
    r->total = int32_t(total);
    Broadcast(kChCliEventAttribTotal, agent, total);
    return true;
}

bool ChCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t* words) {
    ASSERT(words || !count);
    // The whole message is checked before the agent is looked up. Example: count 6 gives n = 2,
    // with words[0..1] the attributes, words[2..3] the base ranks and words[4..5] the effective
    // ranks.
    if (count % 3 || count > kSetAllMaxWords)
        return ChCliRefuse("ChCliAttribSetAll", "%u words, not three lists of at most 16", count);
    const uint32_t n = count / 3;
    for (uint32_t i = 0; i < n; ++i)
        if (!InTable(words[i]))
            return ChCliRefuse("ChCliAttribSetAll", "attribute %u beyond the attribute table", words[i]);
    CAttribRecord* r = Need(agent, "ChCliAttribSetAll");
    if (!r)
        return false;
    // A full update replaces the local state. Every pending change is undone and its id freed, so
    // SetRow below finds no changes to lay over.
    for (const CAttribChange& change : r->changes) {
        r->freeIds.Add(change.id);
        Undo(agent, r, change);
    }
    r->changes.Free();
    // Rows missing from the update stay zeroed and hidden, and Refresh may then add profession
    // rows back.
    MemZero(r->rows, sizeof r->rows);
    r->present.Clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = words[i];
        ChCliSetInsert(&r->present, a);
        SetRow(r, a, int32_t(words[n + i]), int32_t(words[2 * n + i]));
        BroadcastRow(agent, &r->rows[a]);
    }
    Refresh(r);
    return true;
}

bool ChCliAttribSetOne(AgentId agent, uint32_t attribute, uint32_t baseRank, uint32_t effectiveRank) {
    if (!InTable(attribute))
        return ChCliRefuse("ChCliAttribSetOne", "attribute %u beyond the attribute table", attribute);
    CAttribRecord* r = Need(agent, "ChCliAttribSetOne");
    if (!r)
        return false;
    // Unlike ChCliAttribSetAll, the pending changes stay, and SetRow lays those for this attribute
    // over the server's ranks.
    ChCliSetInsert(&r->present, attribute);
    SetRow(r, attribute, int32_t(baseRank), int32_t(effectiveRank));
    BroadcastRow(agent, &r->rows[attribute]);
    Refresh(r);
    return true;
}

bool ChCliAttribChangeDone(AgentId agent, uint32_t changeId) {
    CAttribRecord* r = Find(agent);
    if (!r)
        return true;
    // Answers must come in the order the changes were sent, so only the head of the queue is
    // accepted.
    if (!r->changes.count || r->changes[0].id != changeId)
        return ChCliRefuse("ChCliAttribChangeDone", "agent %u: change %u is not the oldest pending", agent,
                           changeId);
    // Copied before RemoveAt, because Undo runs after the slot is gone.
    const CAttribChange change = r->changes[0];
    r->changes.RemoveAt(0);
    r->freeIds.Add(change.id);
    Undo(agent, r, change);
    return true;
}

bool ChCliAttribRefresh(AgentId agent) {
    CAttribRecord* r = Need(agent, "ChCliAttribRefresh");
    if (!r)
        return false;
    Refresh(r);
    return true;
}

void ChCliAttribRemoveAgent(AgentId agent) {
    CAttribStore& s = Store();
    bool found;
    uint32_t at = ChCliBisect(s.records, agent, &found);
    if (!found)
        return;
    // The record's arrays are freed first; then its slot leaves the sorted list.
    FreeRecord(&s.records.data[at]);
    s.records.RemoveAt(at);
}

void ChCliAttribFreeStore(CAttribStore* store) {
    // Frees the arrays of each record and then the list itself; ChCliAttribClearAll does this for
    // the context's store.
    for (CAttribRecord& r : store->records)
        FreeRecord(&r);
    store->records.Free();
}

void ChCliAttribClearAll() { ChCliAttribFreeStore(&Store()); }
