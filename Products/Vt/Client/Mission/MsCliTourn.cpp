/*
 * Keeps the client's copy of the server's tournament list in two tables. 0x174 starts a refresh by
 * making the table not shown the filling one and emptying it. 0x176 and 0x179 put tournaments into
 * the filling table, and 0x175 makes it the shown table that the readers use. Outside a refresh
 * both pointers name the same table, so the edits of 0x177 to 0x179 show at once and announce a
 * list change. Registrations sit in an unordered array searched by slot. Match entries from 0x17D
 * wait in a pending array until 0x17E moves them into one of a tournament's lists, and most
 * messages end by choosing the tournament reminder again.
 */
#include "ConstTournament.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Log.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCliLocal.h"
#include "PyCli.h"
#include "Str.h"
#include "TextApi.h"
#include "Time.h"
#include <cstring>
#include <new>

using namespace MissionMsg;
using MsCli::CMatchList;
using MsCli::CRegistration;
using MsCli::CTournament;
using MsCli::CTournamentTable;
using MsCli::CTournaments;

namespace {

// A list fetched this recently stands; one this old is fetched whole.
constexpr uint32_t kListFresh = 2000;
// MsCliRequestTournamentList skips a list younger than kListFresh ms, asks with version 0 for one
// older than kListStale ms, and in between sends the low byte of the stored version.
constexpr uint32_t kListStale = 60000;
// Map types that show the reminder, and the kind of tournament each shows.
constexpr uint32_t kMapTypeKind1 = 4;
// Map type 4 reminds of tournaments whose kind is 1, and map type 15 of those whose kind is 0.
constexpr uint32_t kMapTypeKind0 = 15;
// Registration statuses that are reminded of (1, 4, 6, 7, 8, 9, 10, 11, 12).
constexpr uint32_t kRemindedStatuses = 0x1FD2;
// Reminder texts and kinds by tournament state.
constexpr uint32_t kTextStarting = 59884;     // state 1
constexpr uint32_t kTextRegistered = 63053;   // state 2, status 1
constexpr uint32_t kTextPartyMode = 59885;    // state 2, party mode
constexpr uint32_t kTextGather = 61782;       // state 2, otherwise
constexpr uint32_t kTextRunning = 59901;      // state 3
// These kinds travel in the reminder event beside its text.
constexpr uint32_t kKindPlain = 4;
constexpr uint32_t kKindGather = 5;
constexpr uint32_t kKindLeader = 6;
// Text argument codes: numbers, a wide text, encoded strings.
constexpr uint32_t kArgFirst = 1, kArgSecond = 2, kArgTeam = 8, kArgName = 10, kArgFormat = 12;

// Handlers use the main context directly, while the readers below go through MsCliFind, which may
// give none.
CTournaments& State() { return MsCliMainContext()->tournaments; }


// The field's byte offset is worked out from the record's format array of count entries; the
// template below passes the array's length as that count.
uint32_t Read(const void* record, const uint32_t* format, uint32_t count, uint32_t field) {
    return GameMsgReadU32(record, GameMsgFieldOffset(format, count, field));
}
template <size_t N>
uint32_t Read(const void* record, const uint32_t (&format)[N], uint32_t field) {
    return Read(record, format, uint32_t(N), field);
}
// The pointer goes straight into the record and is not terminated by this code, so callers copy it
// with a bounded StrCopyW before use.
template <size_t N>
const wchar_t* Text(const void* record, const uint32_t (&format)[N], uint32_t field) {
    return reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) + Field(format, field));
}

// The list owns its entries. It was built with placement new in MEM_ALLOC memory, so its
// destructor is run by hand before the block is freed.
void FreeList(CMatchList* list) {
    for (MsCliMatchEntry* entry : list->entries)
        MemFree(entry);
    list->~CMatchList();
    MemFree(list);
}

void FreeTournament(CTournament* t) {
    for (CMatchList* list : t->lists)
        if (list)
            FreeList(list);
    t->~CTournament();
    MemFree(t);
}

// Afterwards the table has no slot array and a used count of 0, as after MsCliTournClear.
void EmptyTable(CTournamentTable* table) {
    for (CTournament* t : table->slots)
        if (t)
            FreeTournament(t);
    table->slots.Free();
    table->used = 0;
}

void FreePending(CTournaments& s) {
    for (MsCliMatchEntry* entry : s.pending)
        MemFree(entry);
    s.pending.Free();
}

void FreeRegistrations(CTournaments& s) {
    for (CRegistration* r : s.registrations)
        MemFree(r);
    s.registrations.Free();
}

// Null for a null table or a slot past the array; a slot inside the array can also be null, so
// callers still test the result.
CTournament* At(const CTournamentTable* table, uint32_t slot) {
    return table && slot < table->slots.count ? table->slots.data[slot] : nullptr;
}

// The table the readers see; null on a thread without the map client.
const CTournamentTable* Shown() {
    const MsCli::CContext* c = MsCliFind();
    return c ? c->tournaments.shown : nullptr;
}

// This bound caps how far Put grows the slot array for 0x176 and 0x179 records.
bool SlotFits(uint32_t slot, const char* routine) {
    if (slot < kMsCliTournamentSlots)
        return true;
    LogPrintfA(2, "%s: tournament slot %u beyond the table's %u", routine, slot, kMsCliTournamentSlots);
    return false;
}

// The first registration for the slot, or count when none.
uint32_t FindRegistration(const CTournaments& s, uint32_t slot) {
    for (uint32_t i = 0; i < s.registrations.count; ++i)
        if (s.registrations.data[i]->slot == slot)
            return i;
    return s.registrations.count;
}

// Only the first registration of the slot goes. RemoveAtUnordered may move the last entry into the
// gap, so the order of registrations carries no meaning.
void RemoveRegistration(CTournaments& s, uint32_t slot) {
    const uint32_t at = FindRegistration(s, slot);
    if (at == s.registrations.count)
        return;
    MemFree(s.registrations.data[at]);
    s.registrations.RemoveAtUnordered(at);
}

// During a refresh, edits reach only the hidden filling table; 0x175 announces them all when it
// swaps tables.
void ListChanged(const CTournaments& s) {
    if (s.shown == s.filling)
        FrBroadcast(kMsCliEventTournamentList);
}

// The caller must know the slot holds a tournament. The used count drops by one to match.
void DeleteAt(CTournamentTable* table, uint32_t slot) {
    CTournament*& t = table->slots.data[slot];
    FreeTournament(t);
    t = nullptr;
    --table->used;
}

// Puts the tournament of a 0x176 or 0x179 record into the filling table.
void Put(const void* record) {
    // Callers check the slot with SlotFits first. A 0x179 record is read with the k176 layout.
    CTournaments& s = State();
    const uint32_t slot = Read(record, k176, 1);
    auto* t = new (MEM_ALLOC(sizeof(CTournament), kMemZero)) CTournament;
    MsCliTournament& r = t->shown;
    r.slot = slot;
    r.kind = Read(record, k176, 2);
    r.nameText = Read(record, k176, 3);
    r.f4 = Read(record, k176, 4);
    r.f6 = Read(record, k176, 6);
    r.f7 = Read(record, k176, 7);
    r.startTime = Read(record, k176, 8);
    r.f9 = Read(record, k176, 9);
    r.f10 = Read(record, k176, 10);
    r.firstCount = Read(record, k176, 11);
    r.format = Read(record, k176, 12);
    r.secondCount = Read(record, k176, 13);
    r.f14 = Read(record, k176, 14);
    r.f15 = Read(record, k176, 15);
    r.f16 = Read(record, k176, 16);
    r.f17 = Read(record, k176, 17);
    r.f18 = Read(record, k176, 18);
    r.f19 = Read(record, k176, 19);
    r.f21 = Read(record, k176, 21);
    r.f20 = Read(record, k176, 20);
    r.f22 = Read(record, k176, 22);
    r.state = Read(record, k176, 23);
    // The server's clock may differ from ours: the start time is read
    // against the difference at arrival.
    r.clockOffset = int32_t(TimeGetUnixSeconds() - Read(record, k176, 5));
    CTournamentTable* table = s.filling;
    // Growing to slot + 1 entries and nulling every new entry keeps At and the readers from seeing
    // stray pointers in the slots in between.
    if (slot >= table->slots.count) {
        const uint32_t old = table->slots.count;
        table->slots.Resize(slot + 1);
        for (uint32_t i = old; i <= slot; ++i)
            table->slots.data[i] = nullptr;
    }
    // Replacing a tournament leaves used as it was; only a slot that was empty counts up.
    if (CTournament* old = table->slots.data[slot])
        FreeTournament(old);
    else
        ++table->used;
    table->slots.data[slot] = t;
}

// Gives null for any state but 1 to 3, so the reminder passes over such a tournament. In state 2,
// status 1 wins over party mode, and party mode gives the leader kind only when a party state
// exists and this player leads it. The tournament's name is encoded with the team and format
// first, then placed into the outer text.
const uint16_t* ReminderText(const CTournament& t, const CRegistration& reg, uint32_t* kind) {
    const MsCliTournament& r = t.shown;
    const uint16_t* format = ConstTournamentLabelText(r.format, r.firstCount, r.secondCount);
    switch (r.state) {
    case 1:
        *kind = kKindPlain;
        return TextEncodeStringArgs(kTextStarting, kArgName, TextEncodeString(r.nameText), 0);
    case 2: {
        uint32_t text = kTextGather;
        *kind = kKindGather;
        if (reg.status == 1) {
            text = kTextRegistered;
            *kind = kKindPlain;
        } else if (PyCliGetModeFlag()) {
            text = kTextPartyMode;
            *kind = PyCliHasPartyState() && PyCliIsLeader() ? kKindLeader : kKindPlain;
        }
        const uint16_t* name = TextEncodeStringArgs(r.nameText, kArgTeam, reg.team, kArgFormat, format, 0);
        return TextEncodeStringArgs(text, kArgFirst, r.firstCount, kArgSecond, r.secondCount, kArgName, name,
                                    kArgTeam, reg.team, kArgFormat, format, 0);
    }
    case 3: {
        *kind = kKindPlain;
        const uint16_t* name = TextEncodeStringArgs(r.nameText, kArgFormat, format, kArgFirst, r.firstCount,
                                                    kArgSecond, r.secondCount, 0);
        return TextEncodeStringArgs(kTextRunning, kArgName, name, kArgFormat, format, kArgFirst, r.firstCount,
                                    kArgSecond, r.secondCount, 0);
    }
    default:
        return nullptr;
    }
}

// The team of 0x17A and 0x17C, field 4 of both. The reminder shows it as a
// plain text argument, which a character below kTextLiteralFirst would end
// or split: such a message is refused with a line.
template <size_t N>
bool ReadTeam(const char* routine, const void* record, const uint32_t (&format)[N], wchar_t (&team)[32]) {
    StrCopyW(team, Text(record, format, 4), 32);
    if (TextIsLiteral(team))
        return true;
    LogPrintfA(2, "%s(%u): the team holds a character below U+%04X", routine, Read(record, format, 1),
               kTextLiteralFirst);
    return false;
}

}  // namespace

// A receiveTime of 0 means a list was never stamped (see MsCliRequestTournamentList), so a clock
// reading of 0 is returned as 1.
uint32_t MsCliNowMs() {
    const uint32_t now = TimeGetMs();
    return now ? now : 1;
}

// Both pointers end on table 0, so no refresh is left running.
void MsCliTournClear(MsCli::CContext* context) {
    CTournaments& s = context->tournaments;
    EmptyTable(&s.tables[0]);
    EmptyTable(&s.tables[1]);
    s.shown = s.filling = &s.tables[0];
    s.flags = 0;
    FreeRegistrations(s);
    FreePending(s);
}

// ---- Messages -------------------------------------------------------------------

uint32_t MsCliOnMsg174(const void*, void*) {
    CTournaments& s = State();
    if (s.shown != s.filling) {
        LogPrintfA(2, "MsCliOnMsg174(): a tournament refresh while one runs");
        return 1;
    }
    // Registrations are dropped when a refresh starts.
    s.filling = s.shown == &s.tables[0] ? &s.tables[1] : &s.tables[0];
    EmptyTable(s.filling);
    FreeRegistrations(s);
    return 1;
}

uint32_t MsCliOnMsg175(const void*, void*) {
    CTournaments& s = State();
    if (s.shown == s.filling) {
        LogPrintfA(2, "MsCliOnMsg175(): the end of a tournament refresh that did not start");
        return 1;
    }
    // The old shown table is emptied before the swap. After it shown equals filling, so
    // ListChanged below does broadcast.
    EmptyTable(s.shown);
    s.shown = s.filling;
    FrBroadcast(kMsCliEventTournaments);
    ListChanged(s);
    MsCliUpdateTournamentReminder();
    return 1;
}

uint32_t MsCliOnMsg176(const void* record, void*) {
    if (!SlotFits(Read(record, k176, 1), "MsCliOnMsg176()"))
        return 1;
    Put(record);
    ListChanged(State());
    MsCliUpdateTournamentReminder();
    return 1;
}

// A replacement for a slot that holds nothing is kept as a new record.
uint32_t MsCliOnMsg179(const void* record, void*) {
    const uint32_t slot = Read(record, k179, 1);
    if (!SlotFits(slot, "MsCliOnMsg179()"))
        return 1;
    CTournaments& s = State();
    // After a delete, used has dropped by one, and Put, finding an empty slot, adds it back.
    if (At(s.filling, slot))
        DeleteAt(s.filling, slot);
    else
        LogPrintfA(2, "MsCliOnMsg179(): no tournament at slot %u to replace; kept as new", slot);
    Put(record);
    ListChanged(s);
    MsCliUpdateTournamentReminder();
    return 1;
}

uint32_t MsCliOnMsg177(const void* record, void*) {
    const uint32_t slot = Read(record, k177, 1);
    CTournaments& s = State();
    if (!At(s.filling, slot)) {
        LogPrintfA(2, "MsCliOnMsg177(): no tournament at slot %u to remove", slot);
        return 1;
    }
    // The tournament's registration goes with it.
    RemoveRegistration(s, slot);
    DeleteAt(s.filling, slot);
    ListChanged(s);
    return 1;
}

uint32_t MsCliOnMsg178(const void* record, void*) {
    const uint32_t slot = Read(record, k178, 1);
    CTournaments& s = State();
    CTournament* t = At(s.filling, slot);
    if (!t) {
        LogPrintfA(2, "MsCliOnMsg178(): no tournament at slot %u to clear", slot);
        return 1;
    }
    // The tournament stays in its slot; only its match lists and its first registration are
    // dropped.
    for (CMatchList* list : t->lists)
        if (list)
            FreeList(list);
    t->lists.Free();
    RemoveRegistration(s, slot);
    ListChanged(s);
    MsCliUpdateTournamentReminder();
    return 1;
}

uint32_t MsCliOnMsg17A(const void* record, void*) {
    CTournaments& s = State();
    if (s.registrations.count >= kMsCliRegistrationMax) {
        LogPrintfA(2, "MsCliOnMsg17A(): more than %u registrations", kMsCliRegistrationMax);
        return 1;
    }
    decltype(CRegistration::team) team;
    if (!ReadTeam("MsCliOnMsg17A", record, k17A, team))
        return 1;
    // A second registration for a slot is added as well; lookups by slot always find the first.
    auto* r = static_cast<CRegistration*>(MEM_ALLOC(sizeof(CRegistration), kMemZero));
    r->slot = Read(record, k17A, 1);
    r->value = Read(record, k17A, 2);
    r->status = Read(record, k17A, 3);
    memcpy(r->team, team, sizeof team);
    s.registrations.Add(r);
    FrBroadcast(kMsCliEventTournaments);
    MsCliUpdateTournamentReminder();
    return 1;
}

// A value of 0 matches any registration of the slot.
uint32_t MsCliOnMsg17B(const void* record, void*) {
    CTournaments& s = State();
    const uint32_t slot = Read(record, k17B, 1), value = Read(record, k17B, 2);
    // Only the first match is removed. The broadcast and the reminder update run even when nothing
    // matched.
    for (uint32_t i = 0; i < s.registrations.count; ++i) {
        CRegistration* r = s.registrations.data[i];
        if (r->slot == slot && (!value || r->value == value)) {
            MemFree(r);
            s.registrations.RemoveAtUnordered(i);
            break;
        }
    }
    FrBroadcast(kMsCliEventTournaments);
    MsCliUpdateTournamentReminder();
    return 1;
}

uint32_t MsCliOnMsg17C(const void* record, void*) {
    CTournaments& s = State();
    // An unknown slot is ignored without a log line, and only the slot's first registration is
    // updated.
    const uint32_t at = FindRegistration(s, Read(record, k17C, 1));
    if (at == s.registrations.count)
        return 1;
    CRegistration* r = s.registrations.data[at];
    decltype(r->team) team;
    if (!ReadTeam("MsCliOnMsg17C", record, k17C, team))
        return 1;
    r->value = Read(record, k17C, 2);
    r->status = Read(record, k17C, 3);
    memcpy(r->team, team, sizeof team);
    FrBroadcast(kMsCliEventTournaments);
    MsCliUpdateTournamentReminder();
    return 1;
}

uint32_t MsCliOnMsg17D(const void* record, void*) {
    CTournaments& s = State();
    if (s.pending.count >= kMsCliPendingMax) {
        LogPrintfA(2, "MsCliOnMsg17D(): more than %u matches wait for their list", kMsCliPendingMax);
        return 1;
    }
    // The tournament window shows the name and the tag as plain text
    // arguments, which a character below kTextLiteralFirst would end or split.
    decltype(MsCliMatchEntry::name) name;
    decltype(MsCliMatchEntry::tag) tag;
    StrCopyW(name, Text(record, k17D, 2), 32);
    StrCopyW(tag, Text(record, k17D, 3), 5);
    if (!TextIsLiteral(name) || !TextIsLiteral(tag)) {
        LogPrintfA(2, "MsCliOnMsg17D(%u): the name or the tag holds a character below U+%04X", Read(record, k17D, 1),
                   kTextLiteralFirst);
        return 1;
    }
    auto* e = static_cast<MsCliMatchEntry*>(MEM_ALLOC(sizeof(MsCliMatchEntry), kMemZero));
    e->g1 = Read(record, k17D, 1);
    memcpy(e->name, name, sizeof name);
    memcpy(e->tag, tag, sizeof tag);
    const uint32_t g4 = Read(record, k17D, 4);
    // Example: 5 stays 5, while 0xFFFF or any larger value is stored as -1.
    e->g4 = g4 >= 0xFFFF ? -1 : int32_t(g4);
    e->g5 = Read(record, k17D, 5);
    e->g6 = Read(record, k17D, 6);
    e->g7 = Read(record, k17D, 7);
    e->g8 = Read(record, k17D, 8);
    e->g9 = Read(record, k17D, 9);
    e->g10 = Read(record, k17D, 10);
    e->g11 = Read(record, k17D, 11);
    e->g12 = Read(record, k17D, 12);
    e->g13 = Read(record, k17D, 13);
    e->g14 = Read(record, k17D, 14);
    e->g15 = Read(record, k17D, 15);
    e->g16 = Read(record, k17D, 16);
    e->g17 = Read(record, k17D, 17);
    e->g18 = Read(record, k17D, 18);
    e->g19 = Read(record, k17D, 19);
    e->g20 = Read(record, k17D, 20);
    // The entry waits here until the next 0x17E claims it.
    s.pending.Add(e);
    return 1;
}

// Matches for a tournament that is not there are dropped.
uint32_t MsCliOnMsg17E(const void* record, void*) {
    CTournaments& s = State();
    const uint32_t slot = Read(record, k17E, 1), index = Read(record, k17E, 2);
    // The tournament is looked for in the filling table, so during a refresh lists attach to the
    // incoming tournaments.
    CTournament* t = At(s.filling, slot);
    if (!t) {
        FreePending(s);
        return 1;
    }
    if (index >= t->lists.count) {
        const uint32_t old = t->lists.count;
        t->lists.Resize(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            t->lists.data[i] = nullptr;
    }
    CMatchList*& list = t->lists.data[index];
    if (!list)
        list = new (MEM_ALLOC(sizeof(CMatchList), kMemZero)) CMatchList;
    // Stamping the arrival time lets MsCliRequestTournamentList skip asking again within
    // kListFresh ms.
    list->receiveTime = MsCliNowMs();
    list->version = Read(record, k17E, 3);
    // An existing list is reused: its old entries are freed before the new ones go in.
    for (MsCliMatchEntry* entry : list->entries)
        MemFree(entry);
    list->entries.Clear();
    // Entries are ranked from 1 in arrival order; three pending entries get ranks 1, 2 and 3. They
    // now belong to the list, so pending is cleared, not freed.
    for (uint32_t i = 0; i < s.pending.count; ++i) {
        s.pending.data[i]->rank = i + 1;
        list->entries.Add(s.pending.data[i]);
    }
    s.pending.Clear();
    const MsCliMatchListEvent event = {slot, index};
    FrBroadcast(kMsCliEventMatchList, &event);
    return 1;
}

// ---- Readers ----------------------------------------------------------------------

const MsCliTournament* MsCliGetTournament(uint32_t slot) {
    const CTournament* t = At(Shown(), slot);
    return t ? &t->shown : nullptr;
}

// A position of 0 starts at the first slot. Each call steps past empty slots and leaves *position
// after the slot returned, and null marks the end.
const MsCliTournament* MsCliNextTournament(uint32_t* position) {
    ASSERT(position);
    const CTournamentTable* table = Shown();
    while (table && *position < table->slots.count) {
        if (const CTournament* t = table->slots.data[(*position)++])
            return &t->shown;
    }
    return nullptr;
}

uint32_t MsCliGetTournamentCount() {
    const CTournamentTable* table = Shown();
    return table ? table->used : 0;
}

uint32_t MsCliGetTournamentListCount(uint32_t slot, uint32_t listIndex) {
    const CTournament* t = At(Shown(), slot);
    if (!t || listIndex >= t->lists.count || !t->lists.data[listIndex])
        return 0;
    return t->lists.data[listIndex]->entries.count;
}

const MsCliMatchEntry* MsCliGetTournamentEntry(uint32_t slot, uint32_t listIndex, uint32_t entryIndex) {
    // A count of 0 covers a missing tournament or list, so the chain on the next line is only
    // followed when all of them exist.
    if (entryIndex >= MsCliGetTournamentListCount(slot, listIndex))
        return nullptr;
    return At(Shown(), slot)->lists.data[listIndex]->entries.data[entryIndex];
}

uint32_t MsCliGetRegistrationValue(uint32_t slot) {
    const MsCli::CContext* c = MsCliFind();
    if (!c)
        return 0;
    const CTournaments& s = c->tournaments;
    const uint32_t at = FindRegistration(s, slot);
    return at < s.registrations.count ? s.registrations.data[at]->value : 0;
}

// Example: a list stamped at 10000 ms gives nothing at 11500 (age 1500), its low version byte at
// 30000, and version 0 at 75000 (age 65000). The stamp is moved to now before the send, so calls
// within kListFresh ms of it send nothing. The unsigned subtraction still gives the right age
// across a wrap of the ms clock.
void MsCliRequestTournamentList(uint32_t slot, uint32_t listIndex) {
    CTournament* t = At(Shown(), slot);
    if (!t)
        return;
    uint32_t version = 0;
    if (listIndex < t->lists.count && t->lists.data[listIndex]) {
        CMatchList* list = t->lists.data[listIndex];
        version = list->version & 0xFF;
        const uint32_t now = MsCliNowMs();
        if (list->receiveTime) {
            const uint32_t age = now - list->receiveTime;
            if (age < kListFresh)
                return;
            if (age > kListStale)
                version = 0;
        }
        list->receiveTime = now;
    }
    MsCliSend9D(slot, listIndex, version);
}

void MsCliUpdateTournamentReminder() {
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return;
    CTournaments& s = c->tournaments;
    const uint32_t mapType = MsCliGetMapType();
    // In these cases the function returns before any broadcast, so a reminder already shown stays
    // as it was.
    if (s.shown != s.filling || !s.shown->used || (mapType != kMapTypeKind1 && mapType != kMapTypeKind0))
        return;
    const uint32_t wantedKind = mapType == kMapTypeKind1 ? 1 : 0;
    const uint32_t now = TimeGetUnixSeconds();
    MsCliReminderEvent best = {nullptr, 0, 0, 0xFFFFFFFF};
    for (const CTournament* t : s.shown->slots) {
        if (!t || t->shown.kind != wantedKind)
            continue;
        const uint32_t at = FindRegistration(s, t->shown.slot);
        if (at == s.registrations.count)
            continue;
        const CRegistration& reg = *s.registrations.data[at];
        // Example: start 1300 with a clock offset of 10 at local time 1200 leaves 110 seconds; a
        // start already past gives 0.
        const int64_t left = int64_t(t->shown.startTime) + t->shown.clockOffset - int64_t(now);
        const uint32_t remaining = left > 0 ? uint32_t(left > 0xFFFFFFFF ? 0xFFFFFFFF : left) : 0;
        // The tournament with the fewest seconds left wins. Statuses above 31 are dropped before
        // the shift, and the bit test keeps statuses 1, 4 and 6 to 12: status 4 passes, status 2
        // does not.
        if (remaining >= best.remaining || reg.status > 31 || !(kRemindedStatuses >> reg.status & 1))
            continue;
        uint32_t kind = 0;
        if (const uint16_t* text = ReminderText(*t, reg, &kind))
            best = {text, kind, t->shown.slot, remaining};
    }
    // The flag makes the empty event go out once, when a shown reminder no longer has a tournament
    // to show.
    if (best.text) {
        FrBroadcast(kMsCliEventTournamentReminder, &best);
        s.flags |= MsCli::kReminderShown;
    } else if (s.flags & MsCli::kReminderShown) {
        const MsCliReminderEvent none = {};
        FrBroadcast(kMsCliEventTournamentReminder, &none);
        s.flags &= ~MsCli::kReminderShown;
    }
}
