/*
 * Stores each friend entry in one heap record, reachable by index through a slot array and by
 * name, character name and account id through three intrusive hashes. Every add, remove and rename
 * keeps the slots, the per-kind counts and the hashes in step. The FriendEntry handed out is the
 * record's first member, so it converts back to the record. The table is set up on the first add
 * and checked empty at exit.
 */
#include "FriendLocal.h"
#include "Array.h"
#include "EdError.h"
#include "Hash.h"
#include "Mem.h"
#include "Str.h"
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The entry the callers see comes first, so that a FriendEntry* handed out
// is the record itself.
struct CFriend {
    FriendEntry entry;
    HashLink byName;
    HashLink byCharacter;
    HashLink byAccount;
};
static_assert(offsetof(CFriend, entry) == 0);

// Main event context only.
struct CTable {
    // Ready puts a null here, so index 0 is never handed out and FriendTableAt reads 0 as none.
    Array<CFriend*> entries{64};  // index 0 stays null
    // Removing index 3 and then index 5 makes the next two adds take 5, then 3.
    Array<uint32_t> freed{64};    // the top is reused first
    uint32_t counts[kFriendKindCount] = {};
    Hash<CFriend> byName;
    Hash<CFriend> byCharacter;
    Hash<CFriend> byAccount;
} s_table;

// At exit every entry must be gone: the screen manager's shutdown empties
// the list, and whatever is left would be a leak of the table's own.
struct CExitCheck {
    ~CExitCheck() {
        for (uint32_t i = 0; i < s_table.entries.count; ++i)
            ASSERT(!s_table.entries.data[i]);
        for (uint32_t n : s_table.counts)
            ASSERT(!n);
        ASSERT(!s_table.byName.Count() && !s_table.byCharacter.Count() && !s_table.byAccount.Count());
    }
} s_exitCheck;

void Ready() {
    // Slots are nulled, never popped, so once slot 0 exists the setup is not repeated, not even
    // after RemoveAll.
    if (s_table.entries.count)
        return;
    s_table.entries.Add(nullptr);
    s_table.byName.Init(HASH_OFFSET(CFriend, byName));
    s_table.byCharacter.Init(HASH_OFFSET(CFriend, byCharacter));
    s_table.byAccount.Init(HASH_OFFSET(CFriend, byAccount));
}

CFriend* Of(FriendEntry* entry) { return reinterpret_cast<CFriend*>(entry); }

uint32_t HashName(const wchar_t* name) { return StrHashW(name); }

CFriend* FindIn(const Hash<CFriend>& table, const wchar_t* name, wchar_t (FriendEntry::*field)[kFriendNameMax]) {
    if (!name || !name[0] || !HashBucketCount(&table))
        return nullptr;
    // The full name in the chosen field is compared, since different names can share a hash.
    return table.Find(HashName(name), [&](const CFriend* f) { return !StrCompareW((&f->entry)->*field, name); });
}

}  // namespace

bool FriendAccountIsZero(const uint8_t account[16]) {
    static const uint8_t kZero[16] = {};
    // A null account counts as zero; FriendAdd passes null for local entries.
    return !account || !memcmp(account, kZero, 16);
}

FriendEntry* FriendTableAdd(uint32_t kind, uint32_t status, const uint8_t account[16], const wchar_t* name,
                            const wchar_t* characterName) {
    ASSERT(kind < kFriendKindCount && name && name[0] && characterName);
    Ready();
    // The replaced entry's index is pushed onto the freed stack and popped again below, so the new
    // entry takes over the old index.
    if (FriendEntry* old = FriendTableFindName(name))
        FriendTableRemove(old);
    // The zeroed memory leaves the account zero when none is passed, which keeps the entry out of
    // the account hash.
    auto* f = new (MEM_ALLOC(sizeof(CFriend), kMemZero)) CFriend;
    FriendEntry& e = f->entry;
    e.kind = kind;
    e.status = status;
    if (account)
        memcpy(e.account, account, 16);
    StrCopyW(e.name, name, kFriendNameMax);
    // StrCopyW keeps at most 19 characters plus the terminator.
    StrCopyW(e.characterName, characterName[0] ? characterName : name, kFriendNameMax);
    if (s_table.freed.count) {
        e.index = s_table.freed.Pop();
        s_table.entries.data[e.index] = f;
    } else {
        e.index = s_table.entries.count;
        s_table.entries.Add(f);
    }
    ++s_table.counts[kind];
    s_table.byName.Insert(f, HashName(e.name));
    s_table.byCharacter.Insert(f, HashName(e.characterName));
    // Only non-zero ids are hashed, which is why removal and FriendTableSetAccount check
    // membership first.
    if (!FriendAccountIsZero(e.account))
        s_table.byAccount.Insert(f, HashBytes(e.account, 16));
    return &e;
}

void FriendTableRemove(FriendEntry* entry) {
    ASSERT(entry && FriendTableAt(entry->index) == entry);
    CFriend* f = Of(entry);
    s_table.freed.Add(entry->index);
    // The slot is nulled rather than removed, so the other entries keep their indexes.
    s_table.entries.data[entry->index] = nullptr;
    ASSERT(s_table.counts[entry->kind]);
    --s_table.counts[entry->kind];
    s_table.byName.Remove(f);
    s_table.byCharacter.Remove(f);
    if (HashContains(&s_table.byAccount, f))
        s_table.byAccount.Remove(f);
    // The record was built with placement new, so its destructor runs before the memory is freed.
    f->~CFriend();
    MemFree(f);
}

void FriendTableRemoveAll() {
    for (uint32_t i = 1; i < s_table.entries.count; ++i) {
        if (CFriend* f = s_table.entries.data[i])
            FriendTableRemove(&f->entry);
    }
}

FriendEntry* FriendTableAt(uint32_t index) {
    if (!index || index >= s_table.entries.count || !s_table.entries.data[index])
        return nullptr;
    return &s_table.entries.data[index]->entry;
}

FriendEntry* FriendTableFindName(const wchar_t* name) {
    CFriend* f = FindIn(s_table.byName, name, &FriendEntry::name);
    return f ? &f->entry : nullptr;
}

FriendEntry* FriendTableFindAccount(const uint8_t account[16]) {
    if (FriendAccountIsZero(account) || !HashBucketCount(&s_table.byAccount))
        return nullptr;
    CFriend* f = s_table.byAccount.Find(HashBytes(account, 16),
                                        [&](const CFriend* c) { return !memcmp(c->entry.account, account, 16); });
    return f ? &f->entry : nullptr;
}

void FriendTableSetKind(FriendEntry* entry, uint32_t kind) {
    // Moving from kind 1 to kind 2 takes one from counts[1] and adds one to counts[2]; no hash key
    // depends on the kind.
    ASSERT(entry && kind < kFriendKindCount && entry->kind < kFriendKindCount);
    --s_table.counts[entry->kind];
    entry->kind = kind;
    ++s_table.counts[kind];
}

static void Rekey(Hash<CFriend>* table, FriendEntry* entry, wchar_t* field, const wchar_t* name) {
    ASSERT(entry && name);
    wchar_t copy[kFriendNameMax];
    // The copy is cut to 19 characters first, so a longer name whose first 19 characters match the
    // held one counts as unchanged and does nothing.
    StrCopyW(copy, name, kFriendNameMax);
    if (!copy[0] || !StrCompareW(field, copy))
        return;
    // Taken out of the hash before the field changes, then put back under the new name's hash, so
    // finds by the new name work.
    table->Remove(Of(entry));
    StrCopyW(field, copy, kFriendNameMax);
    table->Insert(Of(entry), HashName(field));
}

void FriendTableSetName(FriendEntry* entry, const wchar_t* name) {
    Rekey(&s_table.byName, entry, entry->name, name);
}

void FriendTableSetCharacterName(FriendEntry* entry, const wchar_t* name) {
    Rekey(&s_table.byCharacter, entry, entry->characterName, name);
}

void FriendTableSetAccount(FriendEntry* entry, const uint8_t account[16]) {
    ASSERT(entry && !FriendAccountIsZero(account));
    // An unchanged id does nothing; an entry that had a zero id enters the account hash here for
    // the first time.
    if (!memcmp(entry->account, account, 16))
        return;
    CFriend* f = Of(entry);
    if (HashContains(&s_table.byAccount, f))
        s_table.byAccount.Remove(f);
    memcpy(entry->account, account, 16);
    s_table.byAccount.Insert(f, HashBytes(account, 16));
}

const FriendEntry* FriendGetEntry(uint32_t index) {
    FriendEntry* e = FriendTableAt(index);
    ASSERT(e);
    return e;
}

const FriendEntry* FriendFindByCharacterName(const wchar_t* name) {
    CFriend* f = FindIn(s_table.byCharacter, name, &FriendEntry::characterName);
    return f ? &f->entry : nullptr;
}

const FriendEntry* FriendFindByName(const wchar_t* name) { return FriendTableFindName(name); }

const FriendEntry* FriendFindByAccount(const uint8_t account[16]) { return FriendTableFindAccount(account); }

const FriendEntry* FriendNext(uint32_t* cursor) {
    ASSERT(cursor);
    // The cursor is left one past the slot returned, so the next call resumes after it.
    while (*cursor < s_table.entries.count) {
        CFriend* f = s_table.entries.data[(*cursor)++];
        if (f)
            return &f->entry;
    }
    return nullptr;
}

uint32_t FriendCount(uint32_t kind) {
    ASSERT(kind < kFriendKindCount);
    return s_table.counts[kind];
}

uint32_t FriendIsIgnored(const wchar_t* characterName) {
    const FriendEntry* e = FriendFindByCharacterName(characterName);
    return e && e->kind == kFriendKindIgnored;
}
