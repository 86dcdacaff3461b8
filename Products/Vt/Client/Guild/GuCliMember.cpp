/*
 * Keeps the own guild's roster from the kS12A to kS130 records, with members stored by slot,
 * hashed by name, and counted in total and per category. GuCliOnMsg12A adds or replaces a member,
 * and GuCliOnMsg12B removes one. GuCliOnMsg12C, 12E, 12F and 130 each fill one part of a single
 * shared MemberUpdate and set its bit. GuCliOnMsg12D then applies the set parts to the named
 * member, broadcasts, and frees the update. Readers hand out the member's name field, which
 * GuCliIsMemberOnline maps back to the record.
 */
#include "EdError.h"
#include "GuCliLocal.h"
#include "GuildMsgLocal.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include "Time.h"
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

using namespace GuildClient;
using GuildMsg::At;
using GuildMsg::Word;

// The own guild's roster: members in numbered slots (reused like the
// invitations' slots), found by name. Changes to one member come as a
// pending update, built up by several messages and applied by the one that
// names the member.

namespace {

GuCliContext* Ctx() { return GuCliGetContext(); }

Member* FindByName(GuCliContext* c, const wchar_t* name) {
    return c->membersByName.Find(StrHashW(name), [name](const Member* m) { return !wcscmp(m->name, name); });
}

// The record leaves the name hash before its memory goes, so a later lookup cannot reach freed
// memory.
void Destroy(GuCliContext* c, Member* m) {
    c->membersByName.Remove(m);
    MemFree(m);
}

// The totals are lowered from the member's current category, and the remove event is sent only
// after the record is freed, carrying just the slot.
void Remove(GuCliContext* c, Member* m) {
    const uint32_t slot = m->slot;
    c->freeMembers.Add(slot);
    c->members.data[slot] = nullptr;
    ASSERT(c->memberTotal && c->memberCounts[m->category]);
    --c->memberTotal;
    --c->memberCounts[m->category];
    Destroy(c, m);
    GuCliBroadcast(kGuCliEventMemberRemove, slot);
}

// The pending update, made on the first message that adds to it.
MemberUpdate* Pending(GuCliContext* c) {
    if (!c->pendingUpdate)
        c->pendingUpdate = new (MEM_ALLOC(sizeof(MemberUpdate), kMemZero)) MemberUpdate();
    return c->pendingUpdate;
}

// A name for a log line: characters beyond ASCII show as '?'.
struct LogName {
    char text[20];
    // Keeps at most 19 characters and terminates them; anything outside printable ASCII, 32 to
    // 126, becomes '?', so a name can go into a narrow log format.
    explicit LogName(const wchar_t* name) {
        uint32_t i = 0;
        for (; i + 1 < sizeof text && name[i]; ++i)
            text[i] = name[i] >= 32 && name[i] < 127 ? char(name[i]) : '?';
        text[i] = 0;
    }
};

// A name field of a received record as a terminated wide string.
template <size_t N>
void ReadName(wchar_t (&out)[20], const void* record, const uint32_t (&format)[N], uint32_t n) {
    // Reads up to 20 units of the field into the 20-character buffer, cut to fit and terminated.
    GuCliCopyText(out, 20, At(record, format, n), 20);
}

}  // namespace

// Unlike the invitations, each record must leave the name hash, so Destroy is called rather than a
// bare free; then slot 0 is restored as the null entry.
void GuCliMembersClear(GuCliContext* c) {
    for (Member* m : c->members) {
        if (m)
            Destroy(c, m);
    }
    c->members.Clear();
    c->members.Add(nullptr);
    c->freeMembers.Clear();
    c->memberTotal = 0;
    memset(c->memberCounts, 0, sizeof c->memberCounts);
}

void GuCliPendingUpdateFree(GuCliContext* c) {
    MemFree(c->pendingUpdate);
    c->pendingUpdate = nullptr;
}

// Category and names are checked before the old member is touched, so a rejected record leaves any
// existing entry in place.
uint32_t GuCliOnMsg12A(const void* record, void*) {
    using GuildMsg::kS12A;
    GuCliContext* c = Ctx();
    wchar_t name[20];
    ReadName(name, record, kS12A, 1);
    const uint32_t category = Word(record, kS12A, 9);
    if (category >= kMemberCategories)
        return GuCliIgnore("GuCliOnMsg12A", "member \"%s\": category %u is unknown", LogName(name).text,
                           category);
    // The roster shows the three names as plain text arguments, which a
    // character below kTextLiteralFirst would end or split.
    wchar_t displayName[20], nameC[20];
    ReadName(displayName, record, kS12A, 2);
    ReadName(nameC, record, kS12A, 3);
    if (!TextIsLiteral(name) || !TextIsLiteral(displayName) || !TextIsLiteral(nameC))
        return GuCliIgnore("GuCliOnMsg12A", "member \"%s\": a name holds a character below U+%04X",
                           LogName(name).text, kTextLiteralFirst);
    // A repeated name replaces the member. Example: re-sending a member held in slot 3 frees slot
    // 3, sends its remove event, and the new record takes slot 3 again from the top of the free
    // list.
    if (Member* old = FindByName(c, name))
        Remove(c, old);
    auto* m = new (MEM_ALLOC(sizeof(Member), kMemZero)) Member();
    m->self = m->name;
    memcpy(m->name, name, sizeof name);
    // An empty display name falls back to the member's name.
    memcpy(m->displayName, displayName[0] ? displayName : name, sizeof displayName);
    memcpy(m->nameC, nameC, sizeof nameC);
    GuCliCopyText(m->text, uint32_t(std::size(m->text)), At(record, kS12A, 4), 64);
    m->valueA = Word(record, kS12A, 6);
    m->valueB = Word(record, kS12A, 7);
    m->valueC = Word(record, kS12A, 8);
    m->category = category;
    m->time = TimeGetMs();
    // Slot choice and table growth work as for invitations: the last freed slot first, otherwise a
    // new entry at count, zeroed before use.
    uint32_t slot = c->members.count;
    if (c->freeMembers.count) {
        slot = c->freeMembers.Last();
        c->freeMembers.SetCount(c->freeMembers.count - 1);
    }
    if (c->members.count <= slot) {
        const uint32_t old = c->members.count;
        c->members.Resize(slot + 1);
        memset(c->members.data + old, 0, (slot + 1 - old) * sizeof(Member*));
    }
    m->slot = slot;
    c->members.data[slot] = m;
    c->membersByName.Insert(m, StrHashW(m->name));
    ++c->memberTotal;
    ++c->memberCounts[category];
    const GuCliMemberEvent event = {m->self};
    FrBroadcast(kGuCliEventMemberAdd, &event);
    return 1;
}

// A name not held is ignored without a log line.
uint32_t GuCliOnMsg12B(const void* record, void*) {
    GuCliContext* c = Ctx();
    wchar_t name[20];
    ReadName(name, record, GuildMsg::kS12B, 1);
    if (Member* m = FindByName(c, name))
        Remove(c, m);
    return 1;
}

// The name is checked before the pending update is made, so a rejected record does not create one.
uint32_t GuCliOnMsg12C(const void* record, void*) {
    wchar_t displayName[20];
    ReadName(displayName, record, GuildMsg::kS12C, 1);
    if (!TextIsLiteral(displayName))
        return GuCliIgnore("GuCliOnMsg12C", "the display name holds a character below U+%04X", kTextLiteralFirst);
    MemberUpdate* u = Pending(Ctx());
    memcpy(u->displayName, displayName, sizeof displayName);
    u->bits |= kUpdateDisplayName;
    return 1;
}

// Text is taken as is, with no literal check, and overwrites any text already pending.
uint32_t GuCliOnMsg12E(const void* record, void*) {
    MemberUpdate* u = Pending(Ctx());
    GuCliCopyText(u->text, uint32_t(std::size(u->text)), At(record, GuildMsg::kS12E, 2), 64);
    u->bits |= kUpdateText;
    return 1;
}

uint32_t GuCliOnMsg12F(const void* record, void*) {
    MemberUpdate* u = Pending(Ctx());
    u->valueA = Word(record, GuildMsg::kS12F, 1);
    u->valueC = Word(record, GuildMsg::kS12F, 2);
    u->bits |= kUpdateValues;
    return 1;
}

uint32_t GuCliOnMsg130(const void* record, void*) {
    GuCliContext* c = Ctx();
    const uint32_t category = Word(record, GuildMsg::kS130, 1);
    if (category >= kMemberCategories)
        return GuCliIgnore("GuCliOnMsg130", "member category %u is unknown", category);
    MemberUpdate* u = Pending(c);
    u->category = category;
    u->bits |= kUpdateCategory;
    return 1;
}

// Without any prior 12C, 12E, 12F or 130 there is nothing to apply, and the record is refused.
uint32_t GuCliOnMsg12D(const void* record, void*) {
    GuCliContext* c = Ctx();
    wchar_t name[20];
    ReadName(name, record, GuildMsg::kS12D, 1);
    MemberUpdate* u = c->pendingUpdate;
    if (!u)
        return GuCliIgnore("GuCliOnMsg12D", "member \"%s\": no update is pending", LogName(name).text);
    // An update for a member not (yet) held waits for the next 0x12D.
    Member* m = FindByName(c, name);
    if (!m)
        return 1;
    // The old time and valueC are kept for the event, so listeners can compare them with the new
    // ones; time only changes when the values part is applied.
    const uint32_t time = m->time, valueC = m->valueC;
    if (u->bits & kUpdateDisplayName)
        memcpy(m->displayName, u->displayName, sizeof m->displayName);
    if (u->bits & kUpdateText)
        memcpy(m->text, u->text, sizeof m->text);
    if (u->bits & kUpdateValues) {
        m->valueA = u->valueA;
        m->valueC = u->valueC;
        m->time = TimeGetMs();
    }
    // Moving a member between categories shifts one unit of count, leaving memberTotal as it was.
    if (u->bits & kUpdateCategory) {
        ASSERT(c->memberCounts[m->category]);
        --c->memberCounts[m->category];
        m->category = u->category;
        ++c->memberCounts[m->category];
    }
    const GuCliMemberUpdateEvent event = {m->self, time, valueC};
    FrBroadcast(kGuCliEventMemberUpdate, &event);
    // The update is freed only once applied, so each applied update starts from a fresh zeroed
    // block with no bits set.
    GuCliPendingUpdateFree(c);
    return 1;
}

const wchar_t* GuCliGetMember(uint32_t slot) {
    GuCliContext* c = Ctx();
    const Member* m = slot < c->members.count ? c->members.data[slot] : nullptr;
    return m ? m->self : nullptr;
}

// Same cursor walk as the invitations: the cursor points past the last returned slot, and nulls
// are skipped.
const wchar_t* GuCliNextMember(uint32_t* cursor) {
    ASSERT(cursor);
    GuCliContext* c = Ctx();
    while (*cursor < c->members.count) {
        const Member* m = c->members.data[(*cursor)++];
        if (m)
            return m->self;
    }
    return nullptr;
}

bool GuCliIsMemberOnline(const wchar_t* member) {
    ASSERT(member);
    // The name handed out is the record's own field.
    const auto* m = reinterpret_cast<const Member*>(reinterpret_cast<const char*>(member) - offsetof(Member, name));
    ASSERT(m->self == member);
    return m->valueC != 0;
}

// Adds the counts of categories 3, 4 and 5; a member with no category update stays in the category
// GuCliOnMsg12A gave it.
uint32_t GuCliCountMembers345() {
    const GuCliContext* c = Ctx();
    return c->memberCounts[3] + c->memberCounts[4] + c->memberCounts[5];
}
