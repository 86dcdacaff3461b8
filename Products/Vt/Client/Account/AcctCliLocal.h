#pragma once
#include "AcctCliApi.h"
#include "Array.h"
#include "Hash.h"
#include <cstdint>

// The account client's records, shared by its files and its tests.

struct AcctCliUpgradeEntry {
    uint32_t upgrade;
    uint32_t first;  // index into the values array it belongs with
    uint32_t count;
};

// Bit arrays never keep trailing zero words; a bit past the last word is
// clear.
struct AcctCliUnlockStore {
    ArrayBits heroBits;
    Array<uint32_t> upgradeValues{64};
    Array<AcctCliUpgradeEntry> upgradeEntries;  // sorted by upgrade
    ArrayBits upgradeBits;
    Array<uint32_t> pendingValues{64};
    Array<AcctCliUpgradeEntry> pendingEntries{21};  // in arrival order, ascending
    ArrayBits pendingBits{64};
    ArrayBits skillBits;
    uint32_t flags = 0;  // kAcctCliUnlockCommitted
};
enum : uint32_t { kAcctCliUnlockCommitted = 1 };

namespace AcctCliTemplate {

struct CFolder {
    HashLink link;
    uint32_t id;
    wchar_t* name;  // below the type's folder, no trailing backslash; owned
    uint32_t type;
};

// One class per type so that the cache has the type's record.
struct CEntry {
    HashLink link{};
    uint32_t id = 0;
    wchar_t* name = nullptr;  // the key: the cleaned path without extension; owned
    // The file as it lies on disk below the type's folder, extension
    // included; owned. A name found on disk can differ from it (cleaning
    // drops full stops), and the file must still be found.
    wchar_t* fileName = nullptr;
    uint32_t kind = 0;  // 0: a text file, the only kind there is
    uint32_t type = 0;

    virtual ~CEntry();
    // The cached record counts as read when its first word is non-zero.
    virtual void* Cache() = 0;
    virtual uint32_t CacheSize() const = 0;
};
struct CSkillEntry : CEntry {
    AcctSkillTemplate cache{};
    void* Cache() override { return &cache; }
    uint32_t CacheSize() const override { return sizeof(cache); }
};
struct CEquipEntry : CEntry {
    AcctEquipTemplate cache{};
    void* Cache() override { return &cache; }
    uint32_t CacheSize() const override { return sizeof(cache); }
};

// Ids are slots; slot 0 is never used. A removed entry's id goes on the
// free list, and the next new entry takes the most recently freed one.
template <class T>
struct CIdTable {
    Array<T*> slots{64};
    Array<uint32_t> freeIds;
    Hash<T> byKey;
};

enum : uint32_t { kStateNotListed = 0, kStateListing = 1, kStateListed = 2 };

}  // namespace AcctCliTemplate

struct AcctCliTemplateStore {
    uint32_t state[2] = {};
    AcctCliTemplate::CIdTable<AcctCliTemplate::CFolder> folders;
    AcctCliTemplate::CIdTable<AcctCliTemplate::CEntry> templates;
};

struct AcctCliContext {
    Array<AcctCliCounter> counters{21};  // sorted by id
    AcctCliTemplateStore templates;
    AcctCliUnlockStore unlocks;
};

// The current event context's account client (asserted).
AcctCliContext* AcctCliGetContext();

// The unlock store's updates, as the receive handlers call them after
// checking the message's fields.
void AcctCliUnlockClearHero(AcctCliUnlockStore* store, uint32_t hero);
void AcctCliUnlockSetHero(AcctCliUnlockStore* store, uint32_t hero, uint32_t value, uint32_t a, uint32_t b,
                          uint32_t quiet);
void AcctCliUnlockSetHeroes(AcctCliUnlockStore* store, uint32_t count, const uint32_t* words);
void AcctCliUnlockRemoveUpgrade(AcctCliUnlockStore* store, uint32_t upgrade);
void AcctCliUnlockSetUpgrade(AcctCliUnlockStore* store, uint32_t upgrade, uint32_t quiet, uint32_t count,
                             const uint32_t* values);
void AcctCliUnlockAddPending(AcctCliUnlockStore* store, uint32_t upgrade, uint32_t count, const uint32_t* values);
void AcctCliUnlockCommit(AcctCliUnlockStore* store);
void AcctCliUnlockDropPending(AcctCliUnlockStore* store);
void AcctCliUnlockClearSkill(AcctCliUnlockStore* store, uint32_t skill);
void AcctCliUnlockSetSkill(AcctCliUnlockStore* store, uint32_t skill, uint32_t quiet);
void AcctCliUnlockSetSkills(AcctCliUnlockStore* store, uint32_t count, const uint32_t* words);

// Template store life: set up empty, and torn down removing every template
// with its event.
void AcctCliTemplateStoreInit(AcctCliTemplateStore* store);
void AcctCliTemplateStoreClear(AcctCliTemplateStore* store);

// Cleans a name in place of out (capacity characters): leading characters
// up to the space and then leading full stops are skipped, characters
// below 32 and . * : / < > | " ? dropped, trailing characters up to the
// space removed. True when something is left.
bool AcctCliTemplateCleanName(wchar_t* out, const wchar_t* name, uint32_t capacity);

// The store's entries: a live id (asserted); the entry of a key or null;
// an entry taking its id and key; an entry leaving with its event.
AcctCliTemplate::CEntry* AcctCliTemplateGetEntry(uint32_t id);
AcctCliTemplate::CEntry* AcctCliTemplateFind(const wchar_t* name, uint32_t kind, uint32_t type);
uint32_t AcctCliTemplateAdd(AcctCliTemplate::CEntry* entry);
void AcctCliTemplateRemove(AcctCliTemplate::CEntry* entry);
// A cleaned name from the UI, made a path below the type folder: one
// leading backslash is dropped; kAcctCliResultBadName (logged for function)
// when it is then empty, still leads with a backslash, has an empty part or
// names a device in any part; else kAcctCliResultOk.
uint32_t AcctCliTemplateCheckName(wchar_t* name, const char* function);
// The type folder joined with a file's path below it; false when the whole
// would not fit a path.
bool AcctCliTemplateFilePath(uint32_t type, const wchar_t* fileName, wchar_t* out);

// Tests point the template folders at a folder of their own; null goes
// back to the program's data folder.
void AcctCliTestSetDataFolder(const wchar_t* folder);
