/*
 * Holds the mission's teams in two indexes at once: byIndex maps the server's team index to its
 * record, and byKey chains every record through its link field, hashed by key. MsnTeamCreate adds
 * a team to both and increases count. The detail calls allocate a detail on first use, and only
 * when the team's flags allow it. MsnTeamGet reads the array, MsnTeamFind searches a key's bucket,
 * and MsnTeamNext walks the hash's list of all records. MsnTeamClear frees every record and detail
 * through the hash, then frees the array, so both indexes empty together.
 */
#include "MsnTeam.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"

MsnTeam::CTable::CTable() {
    // HASH_OFFSET tells the hash where the link sits inside CTeam, so records need no separate
    // nodes.
    byKey.Init(HASH_OFFSET(CTeam, link));
}

MsnTeam::CTable::~CTable() {
    // The destructor frees every record the table still owns.
    MsnTeamClear(this);
}

static uint32_t KeyHash(uint32_t key) {
    return HashBytes(&key, sizeof key);
}

MsnTeam::CTeam* MsnTeamCreate(MsnTeam::CTable* table, uint32_t index, uint32_t key, uint32_t flags,
                              uint32_t value1, uint32_t value2, uint32_t kind, const wchar_t* name) {
    ASSERT(table && name);
    if (index >= MsnTeam::kIndexLimit) {
        LogPrintfA(2, "MsnTeamCreate(): team index %u is out of range", index);
        return nullptr;
    }
    // The duplicate test comes before growing, so a refused create leaves the array unchanged.
    if (MsnTeamGet(table, index)) {
        LogPrintfA(2, "MsnTeamCreate(): team index %u is already in use", index);
        return nullptr;
    }
    if (index >= table->byIndex.count) {
        uint32_t old = table->byIndex.count;
        // New slots up to the index are nulled, so MsnTeamGet reports no team for them.
        table->byIndex.Resize(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            table->byIndex.data[i] = nullptr;
    }
    auto* team = static_cast<MsnTeam::CTeam*>(MEM_ALLOC(sizeof(MsnTeam::CTeam), kMemZero));
    team->key = key;
    team->index = index;
    team->flags = flags;
    team->value1 = value1;
    team->value2 = value2;
    team->kind = kind;
    StrCopyW(team->name, name, 20);
    table->byIndex[index] = team;
    // Inserted under the same KeyHash that MsnTeamFind searches with.
    table->byKey.Insert(team, KeyHash(key));
    ++table->count;
    return team;
}

// The team at index when it may carry the detail, else null with a log line.
static MsnTeam::CTeam* DetailTarget(MsnTeam::CTable* table, uint32_t index, uint32_t flag, const char* function) {
    MsnTeam::CTeam* team = MsnTeamGet(table, index);
    if (!team) {
        LogPrintfA(2, "%s(): no team has index %u", function, index);
        return nullptr;
    }
    if (!(team->flags & flag)) {
        LogPrintfA(2, "%s(): team %u does not take this detail (flags %x)", function, index, team->flags);
        return nullptr;
    }
    return team;
}

bool MsnTeamSetDetailA(MsnTeam::CTable* table, uint32_t index, uint32_t value1, uint32_t value2,
                       const wchar_t* name) {
    ASSERT(table && name);
    MsnTeam::CTeam* team = DetailTarget(table, index, MsnTeam::kFlagDetailA, "MsnTeamSetDetailA");
    if (!team)
        return false;
    if (!team->detailA)
        team->detailA = static_cast<MsnTeam::CDetailA*>(MEM_ALLOC(sizeof(MsnTeam::CDetailA), kMemZero));
    team->detailA->value1 = value1;
    team->detailA->value2 = value2;
    StrCopyW(team->detailA->name, name, 20);
    return true;
}

bool MsnTeamSetDetailB(MsnTeam::CTable* table, uint32_t index, uint32_t value1, uint32_t value2,
                       const uint32_t values[7], const wchar_t* name, const wchar_t* code) {
    ASSERT(table && values && name && code);
    MsnTeam::CTeam* team = DetailTarget(table, index, MsnTeam::kFlagDetailB, "MsnTeamSetDetailB");
    if (!team)
        return false;
    if (!team->detailB)
        team->detailB = static_cast<MsnTeam::CDetailB*>(MEM_ALLOC(sizeof(MsnTeam::CDetailB), kMemZero));
    team->detailB->value1 = value1;
    team->detailB->value2 = value2;
    for (uint32_t i = 0; i < 7; ++i)
        team->detailB->values[i] = values[i];
    StrCopyW(team->detailB->name, name, 32);
    StrCopyW(team->detailB->code, code, 6);
    return true;
}

MsnTeam::CTeam* MsnTeamGet(const MsnTeam::CTable* table, uint32_t index) {
    ASSERT(table);
    return index < table->byIndex.count ? table->byIndex.data[index] : nullptr;
}

MsnTeam::CTeam* MsnTeamFind(const MsnTeam::CTable* table, uint32_t key, uint32_t skip) {
    ASSERT(table);
    // A bucket keeps its teams in creation order, so the skip counts the
    // earlier teams of the key.
    return table->byKey.Find(KeyHash(key), [&](const MsnTeam::CTeam* team) {
        // Teams of other keys in the bucket do not use up the skip, because the && stops before
        // the decrement. With skip 1 and two teams of the key, the first one lowers skip to 0 and
        // the second one matches.
        return team->key == key && skip-- == 0;
    });
}

MsnTeam::CTeam* MsnTeamNext(const MsnTeam::CTable* table, const MsnTeam::CTeam* team) {
    ASSERT(table);
    // Records come back in the hash's creation order, not by index.
    return team ? table->byKey.Next(team) : table->byKey.First();
}

void MsnTeamClear(MsnTeam::CTable* table) {
    ASSERT(table);
    // Taking First again after each removal means no freed record's link is read while walking.
    while (MsnTeam::CTeam* team = table->byKey.First()) {
        table->byKey.Remove(team);
        MemFree(team->detailA);
        MemFree(team->detailB);
        MemFree(team);
    }
    // Every pointer in byIndex now points to freed memory, so the array is freed rather than kept.
    table->byIndex.Free();
    table->count = 0;
}
