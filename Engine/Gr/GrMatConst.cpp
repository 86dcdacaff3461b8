/*
 * Keeps one process-wide hash from constant names to the index given on first registration and a
 * register count. Lookups by name go through the hash. Lookup by index walks every entry.
 */
#include "GrMatConst.h"
#include <cstddef>
#include <cstring>
#include <new>
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "Str.h"

namespace {

// One heap block: the record, then the name's characters.
struct Entry {
    const char* name;
    uint32_t index;
    uint32_t registers;
    HashLink link;
};

// Entries live until the process ends; the set frees them then.
struct ConstSet {
    Hash<Entry> names;
    uint32_t nextIndex = 0;

    ConstSet() { names.Init(HASH_OFFSET(Entry, link), 8); }
    ~ConstSet() {
        // Each entry's name lives in the same block, so the single delete below frees both.
        while (Entry* entry = names.First()) {
            names.Remove(entry);
            entry->~Entry();
            ::operator delete(entry);
        }
    }
};

ConstSet s_set;

}  // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registerCount) {
    ASSERT(name);
    const uint32_t hash = StrHashA(name);
    if (Entry* entry = s_set.names.Find(hash, [&](const Entry* e) { return StrCompareA(e->name, name) == 0; })) {
        if (entry->registers != registerCount) {
            LogPrintfA(2, "Constant %s already specified as %u registers not %u.", name, entry->registers,
                       registerCount);
            // Only a smaller count replaces the stored one. A name registered with 4 and then with
            // 2 keeps 2; registered with 2 and then with 4, it keeps 2. Both mismatches log.
            if (registerCount < entry->registers)
                entry->registers = registerCount;
        }
        return entry->index;
    }
    const size_t length = strlen(name);
    // One allocation holds the record and a copy of the name just past it. The caller's string
    // need not outlive the call.
    void* block = ::operator new(sizeof(Entry) + length + 1);
    char* copy = static_cast<char*>(block) + sizeof(Entry);
    memcpy(copy, name, length + 1);
    // The index counter advances only for a new name, so a repeated name never uses up an index.
    auto* entry = new (block) Entry{copy, s_set.nextIndex++, registerCount, {}};
    s_set.names.Insert(entry, hash);
    return entry->index;
}

uint32_t GrMatConstFind(const char* name) { return GrMatConstRegister(name, 1); }

const char* GrMatConstGetName(uint32_t index) {
    // A linear walk, so its cost grows with the number of registered names.
    for (const Entry* entry = s_set.names.First(); entry; entry = s_set.names.Next(entry)) {
        if (entry->index == index)
            return entry->name;
    }
    return "";
}
