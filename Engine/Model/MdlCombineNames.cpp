/*
 * Merges the texture and material file names of the parts into one list each, so that names
 * differing only in case share one index. Add joins a relative name to its part's folder, hashes
 * its lowercased form, and returns either the index of a stored equal name or the index of a newly
 * appended one. For textures, a per-slot table is checked first, so a filled slot always returns
 * its first name. NamesToList copies the collected text into one block behind a pointer table.
 */
#include "File.h"
#include "Mem.h"
#include "MdlCombineLocal.h"
#include "Str.h"
#include <cstring>

// Texture and material file names of the parts, merged without duplicates.

namespace {

constexpr uint32_t kMaxName = 260;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;

// Names of a part opened by path are relative to its folder unless they
// are file ids or rooted.
bool Relative(const wchar_t* name) {
    // A name that FileNameToId accepts stays as given.
    if (FileNameToId(name))
        return false;
    if (name[0] == L'\\' || name[0] == L'/')
        return false;
    // A second character of ':' marks a drive-rooted name such as C:.
    return !(name[0] && name[1] == L':');
}

uint32_t Add(MdlCombineNames* n, const wchar_t* directory, const wchar_t* name) {
    wchar_t joined[kMaxName];
    if (directory && Relative(name)) {
        StrCopyW(joined, directory, kMaxName);
        StrCatW(joined, name, kMaxName);
        name = joined;
    }
    wchar_t folded[kMaxName];
    StrCopyLowerW(folded, name, kMaxName);
    // The hash is taken over the lowercased bytes (two per character), so case variants land in
    // one bucket; the lookup then compares case-blind.
    const uint32_t hash = HashBytes(folded, 2 * StrLenW(folded));
    MdlCombineNames::Name* found = n->table.Find(
        hash, [&](const MdlCombineNames::Name* e) { return !StrCompareNoCaseW(n->Get(e->index), name); });
    if (found)
        return found->index;
    auto* e = new MdlCombineNames::Name();
    e->index = n->names.Count();
    e->offset = n->text.Count();
    n->text.AddRange(name, StrLenW(name) + 1);
    n->names.Add(e);
    n->table.Insert(e, hash);
    return e->index;
}

}  // namespace

MdlCombineNames::MdlCombineNames() { table.Init(HASH_OFFSET(Name, link), 16, 1024); }

MdlCombineNames::~MdlCombineNames() {
    table.Clear();
    for (Name* e : names)
        delete e;
}

uint32_t MdlCombineAddTextureName(MdlCombineNames* n, const wchar_t* directory, const wchar_t* name, uint32_t kind) {
    ASSERT(n && name);
    const uint32_t slot = kind == kNoSlot ? kNoSlot : (kind & 0x1F);
    // Once a slot is filled, this name is not looked at: a later part's slot-2 texture maps to the
    // first part's index.
    if (slot < 6 && n->slotFirst[slot] >= 0)
        return uint32_t(n->slotFirst[slot]);
    uint32_t index = Add(n, directory, name);
    if (slot < 6) {
        n->slotFirst[slot] = int32_t(index);
        n->slotUsed[slot] = 1;
        ++n->slotsUsed;
    }
    return index;
}

uint32_t MdlCombineAddMaterialName(MdlCombineNames* n, const wchar_t* directory, const wchar_t* name) {
    ASSERT(n && name);
    return Add(n, directory, name);
}

void MdlCombineNamesToList(const MdlCombineNames* n, ModelStringList* list) {
    ASSERT(n && list && !list->strings);
    list->count = n->names.Count();
    if (!list->count)
        return;
    const uint32_t pointers = list->count * uint32_t(sizeof(wchar_t*));
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(pointers + 2 * n->text.Count(), 0));
    auto* text = reinterpret_cast<wchar_t*>(block + pointers);
    memcpy(text, n->text.data, 2 * n->text.Count());
    list->strings = reinterpret_cast<const wchar_t**>(block);
    for (uint32_t k = 0; k < list->count; ++k)
        list->strings[k] = text + n->names.data[k]->offset;
}
