/*
 * Keeps the search entries in an array indexed by entry id, where a null slot means the id is not
 * held, and keeps two bitsets of ids that record contacts with the own entry. The read functions
 * look up or walk that array. The request functions send only after checking the leader flag, the
 * own id or that the target id is held. The receive routines create, overwrite or free entries and
 * set or clear bits, and each change is announced with a broadcast. 1E3 replaces the own id and
 * empties both bitsets, so contact bits only hold for the own id they arrived under.
 */
#include "EdError.h"
#include "Mem.h"
#include "PartyMsg.h"
#include "PartyMsgLocal.h"
#include "PyCliLocal.h"
#include "TextApi.h"
#include <cstring>

// The party-search board: the entries the server advertises in this outpost,
// the own party's entry and who contacted whom. The windows read it; the
// requests only ask the server, whose answers change it.

using namespace PartyClient;
using PartyMsg::At;
using PartyMsg::Word;

namespace {

PyCliContext* Ctx() { return PyCliGetContext(); }

// This is the one "is held" test: an id past the array or a freed slot gives null, and requests
// and receive routines drop such ids.
SearchEntry* Held(PyCliContext* c, uint32_t id) {
    return id < c->searchEntries.count ? c->searchEntries.data[id] : nullptr;
}

// Words past the stored count read as 0, so an id never set needs no storage; for example, i = 70
// reads bit 6 of word 2.
bool TestBit(const Array<uint32_t>& set, uint32_t i) {
    return i / 32 < set.count && ((set.data[i / 32] >> (i % 32)) & 1);
}

// Growing fills only the new words with zeros, so earlier bits survive; for example, i = 40 with
// one word resizes to two, zeroes word 1 and sets bit 8 in it.
void SetBit(Array<uint32_t>* set, uint32_t i) {
    const uint32_t word = i / 32;
    if (word >= set->count) {
        const uint32_t from = set->count;
        set->Resize(word + 1);
        memset(set->data + from, 0, (set->count - from) * sizeof(uint32_t));
    }
    set->data[word] |= 1u << (i % 32);
}

// Clearing the last set bit of the last word drops the trailing zero words,
// so the count always covers exactly the highest set bit.
void ClearBit(Array<uint32_t>* set, uint32_t i) {
    const uint32_t word = i / 32;
    // An id past the stored words is already clear.
    if (word >= set->count)
        return;
    set->data[word] &= ~(1u << (i % 32));
    // The scan goes on past the cleared word, so every trailing zero word is dropped, not only the
    // one just cleared.
    uint32_t n = set->count;
    while (n && !set->data[n - 1])
        --n;
    set->SetCount(n);
}

// Copies a received text field into a fixed one, cut and terminated.
template <size_t N>
void CopyText(wchar_t (&to)[N], const uint8_t* from) {
    // Each 16-bit unit is read with memcpy, so the record field need not be aligned; at most N - 1
    // units are kept, and for example N = 4 with "ABCDE" gives "ABC" and a terminator.
    size_t i = 0;
    for (; i + 1 < N; ++i) {
        uint16_t c;
        memcpy(&c, from + 2 * i, 2);
        if (!c)
            break;
        to[i] = wchar_t(c);
    }
    to[i] = 0;
}


}  // namespace

// Each slot's entry is freed before the array that holds the pointers.
void PyCliFreeSearchEntries(PyCliContext* c) {
    for (SearchEntry* entry : c->searchEntries)
        MemFree(entry);
    c->searchEntries.Free();
}

// ---- Reads ---------------------------------------------------------------

uint32_t PyCliGetOwnSearchId() { return Ctx()->searchOwnId; }

const SearchEntry* PyCliGetSearchEntry(uint32_t id) { return Held(Ctx(), id); }

// The cursor is the index after the last slot returned, so a walk starts at 0 and resumes where it
// stopped; null slots are skipped, and at the end it returns null with the cursor at the count.
const SearchEntry* PyCliNextSearchEntry(uint32_t* cursor) {
    ASSERT(cursor);
    PyCliContext* c = Ctx();
    while (*cursor < c->searchEntries.count) {
        const SearchEntry* entry = c->searchEntries.data[(*cursor)++];
        if (entry)
            return entry;
    }
    return nullptr;
}

// This reads the set that 1E0 fills when the own id comes as the second word.
uint32_t PyCliIsContactedBy(uint32_t id) { return TestBit(Ctx()->contactedOwn, id) ? 1 : 0; }
// This reads the set that 1E0 fills when the own id comes as the first word.
uint32_t PyCliHasContacted(uint32_t id) { return TestBit(Ctx()->contactedByOwn, id) ? 1 : 0; }

// ---- Requests --------------------------------------------------------------

void PyCliSearchPost(uint32_t value, const wchar_t* text, uint32_t id) {
    ASSERT(text);
    // Only the leader posts; the value is cut to its low byte, and an id that is not held goes out
    // as 0.
    if (!PyCliIsLeader())
        return;
    PyCliSendB1(value & 0xFF, text, Held(Ctx(), id) ? id : 0);
}

void PyCliSearchWithdraw() {
    if (PyCliIsLeader())
        PyCliSendB2();
}

// An id that is not held is dropped without a message.
void PyCliSearchRequestB3(uint32_t id) {
    if (Held(Ctx(), id))
        PyCliSendB3(id);
}

void PyCliSearchRequestB4(uint32_t id) {
    if (Held(Ctx(), id))
        PyCliSendB4(id);
}

void PyCliSearchRequestB5(uint32_t value) {
    // This is sent only after 1E3 has named a nonzero own id.
    if (Ctx()->searchOwnId)
        PyCliSendB5(value & 0xFF);
}

// ---- Receive routines -------------------------------------------------------

uint32_t PyCliOnMsg1E0(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t a = Word(record, PartyMsg::kS1E0, 1);
    const uint32_t b = Word(record, PartyMsg::kS1E0, 2);
    // If either id is not held, nothing changes; the routine still returns 1, as all of these
    // routines do on every path.
    if (!Held(c, a) || !Held(c, b))
        return 1;
    // If neither id is the own one, the record changes nothing.
    if (a == c->searchOwnId) {
        SetBit(&c->contactedByOwn, b);
        PyCliBroadcast(kPyCliEventContactedByOwn, {b});
    } else if (b == c->searchOwnId) {
        SetBit(&c->contactedOwn, a);
        PyCliBroadcast(kPyCliEventContactedOwn, {a});
    }
    return 1;
}

uint32_t PyCliOnMsg1E1(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t a = Word(record, PartyMsg::kS1E1, 1);
    const uint32_t b = Word(record, PartyMsg::kS1E1, 2);
    // This undoes 1E0 for the same pair: the bit goes into the same set 1E0 would have used, and
    // both directions broadcast one shared event.
    if (!Held(c, a) || !Held(c, b))
        return 1;
    if (a == c->searchOwnId) {
        ClearBit(&c->contactedByOwn, b);
        PyCliBroadcast(kPyCliEventContactCleared, {b});
    } else if (b == c->searchOwnId) {
        ClearBit(&c->contactedOwn, a);
        PyCliBroadcast(kPyCliEventContactCleared, {a});
    }
    return 1;
}

uint32_t PyCliOnMsg1E2(const void* record, void*) {
    using PartyMsg::kS1E2;
    PyCliContext* c = Ctx();
    const uint32_t id = Word(record, kS1E2, 1);
    // The board shows the message and the name as plain text arguments,
    // which a character below kTextLiteralFirst would end or split.
    decltype(SearchEntry::text) text;
    decltype(SearchEntry::name) name;
    CopyText(text, At(record, kS1E2, 8));
    CopyText(name, At(record, kS1E2, 9));
    // Both texts are copied into locals and checked before the array is touched, so a rejected
    // record leaves any held entry unchanged.
    if (!TextIsLiteral(text) || !TextIsLiteral(name))
        return PyCliIgnore("PyCliOnMsg1E2", "search entry %u: a text holds a character below U+%04X", id,
                           kTextLiteralFirst);
    // The array grows to id + 1 and the new slots are set to null; for example, count 3 and id 5
    // add null slots 3 and 4, and slot 5 is filled below.
    if (id >= c->searchEntries.count) {
        const uint32_t from = c->searchEntries.count;
        c->searchEntries.Resize(id + 1);
        for (uint32_t i = from; i < c->searchEntries.count; ++i)
            c->searchEntries.data[i] = nullptr;
    }
    SearchEntry*& slot = c->searchEntries.data[id];
    const bool created = !slot;
    // A zeroed allocation is made only for an empty slot. An entry already held is overwritten in
    // place, which keeps pointers that listeners hold, and it is reported as a change with mask 0
    // instead of an add.
    if (created)
        slot = static_cast<SearchEntry*>(MEM_ALLOC(sizeof(SearchEntry), kMemZero));
    SearchEntry* entry = slot;
    entry->id = id;
    entry->valueB = Word(record, kS1E2, 2);
    entry->valueC = Word(record, kS1E2, 3);
    entry->valueD = Word(record, kS1E2, 4);
    entry->valueE = Word(record, kS1E2, 5);
    entry->valueF = Word(record, kS1E2, 6);
    entry->valueG = Word(record, kS1E2, 7);
    memcpy(entry->text, text, sizeof text);
    memcpy(entry->name, name, sizeof name);
    entry->valueJ = Word(record, kS1E2, 10);
    entry->valueK = Word(record, kS1E2, 11);
    entry->valueL = Word(record, kS1E2, 12);
    entry->valueM = Word(record, kS1E2, 13);
    if (created)
        PyCliBroadcast(kPyCliEventSearchAdd, {entry});
    else
        PyCliBroadcast(kPyCliEventSearchChange, {entry, 0});
    return 1;
}

uint32_t PyCliOnMsg1E3(const void* record, void*) {
    PyCliContext* c = Ctx();
    // The contact sets are relative to the own id, so both are emptied whenever it is replaced,
    // even with the same value.
    c->searchOwnId = Word(record, PartyMsg::kS1E3, 1);
    c->contactedByOwn.Clear();
    c->contactedOwn.Clear();
    PyCliBroadcast(kPyCliEventSearchOwn, {c->searchOwnId});
    return 1;
}

uint32_t PyCliOnMsg1E4(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t id = Word(record, PartyMsg::kS1E4, 1);
    SearchEntry* entry = Held(c, id);
    if (!entry)
        return PyCliIgnore("PyCliOnMsg1E4", "search entry %u is not held", id);
    // Contact bits for the entry are cleared, and the clear event is sent, before the remove
    // event.
    if (TestBit(c->contactedByOwn, id) || TestBit(c->contactedOwn, id)) {
        ClearBit(&c->contactedByOwn, id);
        ClearBit(&c->contactedOwn, id);
        PyCliBroadcast(kPyCliEventContactCleared, {id});
    }
    MemFree(entry);
    // The slot is nulled but the array does not shrink, so Held and the walk treat the id as gone.
    c->searchEntries.data[id] = nullptr;
    PyCliBroadcast(kPyCliEventSearchRemove, {id});
    return 1;
}

uint32_t PyCliOnMsg1E5(const void* record, void*) {
    SearchEntry* entry = Held(Ctx(), Word(record, PartyMsg::kS1E5, 1));
    if (!entry)
        return 1;
    entry->valueD = Word(record, PartyMsg::kS1E5, 2);
    entry->valueE = Word(record, PartyMsg::kS1E5, 3);
    // The DE mask is broadcast even when both values came back unchanged.
    PyCliBroadcast(kPyCliEventSearchChange, {entry, kPyCliSearchChangedDE});
    return 1;
}

uint32_t PyCliOnMsg1E7(const void* record, void*) {
    SearchEntry* entry = Held(Ctx(), Word(record, PartyMsg::kS1E7, 1));
    if (!entry)
        return 1;
    // Only fields that differ go into the mask, and an update that changes nothing sends no
    // broadcast.
    const uint32_t f = Word(record, PartyMsg::kS1E7, 2);
    const uint32_t g = Word(record, PartyMsg::kS1E7, 3);
    uint32_t mask = 0;
    if (f != entry->valueF) {
        entry->valueF = f;
        mask |= kPyCliSearchChangedF;
    }
    if (g != entry->valueG) {
        entry->valueG = g;
        mask |= kPyCliSearchChangedG;
    }
    if (mask)
        PyCliBroadcast(kPyCliEventSearchChange, {entry, mask});
    return 1;
}
