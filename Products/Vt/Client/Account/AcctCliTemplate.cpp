/*
 * Keeps the client's list of saved templates and their folders for the two template types, built
 * by walking each type's folder on disk. Templates and folders each live in an id table and in a
 * hash keyed by a case-insensitive hash of the name. The id table is a slot array whose freed ids
 * are reused. Lookup by name and lookup by id agree only while AcctCliTemplateAdd,
 * AcctCliTemplateRemove and RemoveFolder keep both structures updated. AcctCliTemplateListType
 * fills a type once, and AcctCliTemplateResetType empties it so it can be listed again. Names are
 * paths below the type folder separated by backslashes, and the folder walks match them by prefix.
 */
#include "AcctCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "InInstall.h"
#include "Log.h"
#include "Mem.h"
#include "OsPath.h"
#include "Path.h"
#include "Str.h"
#include <cstring>
#include <cwchar>

using AcctCliTemplate::CEntry;
using AcctCliTemplate::CFolder;

// The type folders below the program's data folder.
static const wchar_t* const kTypeFolders[2] = {L"Templates/Skills", L"Templates/Equipment"};

// When not empty, DataFolder uses this instead of the documents folder, so the paths of both types
// follow it.
static wchar_t s_testDataFolder[kPathMax];

// A null folder empties the override, and paths fall back to the documents folder.
void AcctCliTestSetDataFolder(const wchar_t* folder) {
    if (folder)
        StrCopyW(s_testDataFolder, folder, kPathMax);
    else
        s_testDataFolder[0] = 0;
}

// Both strings come from StrDupW, in listing and in saving; folders free their name in
// RemoveFolder instead.
AcctCliTemplate::CEntry::~CEntry() {
    MemFree(name);
    MemFree(fileName);
}

// The link's place in an entry as the hash sees it (through the base).
static int32_t EntryLinkOffset() {
    // The offset is measured from the CEntry part of a skill entry, so it depends only on CEntry's
    // layout. It therefore also holds for equipment entries, which are inserted as CEntry pointers
    // too.
    AcctCliTemplate::CSkillEntry probe;
    CEntry* base = &probe;
    return int32_t(reinterpret_cast<char*>(&base->link) - reinterpret_cast<char*>(base));
}

void AcctCliTemplateStoreInit(AcctCliTemplateStore* store) {
    // With slot 0 filled, TakeId hands out ids from 1. The walks below can then use 0 both as the
    // cursor that starts a walk and as the one that ends it.
    store->folders.slots.Add(nullptr);  // id 0 is never given out
    store->templates.slots.Add(nullptr);
    store->folders.byKey.Init(HASH_OFFSET(CFolder, link), 4);
    store->templates.byKey.Init(EntryLinkOffset(), 8);
}

// ---- ids

template <class T>
static uint32_t TakeId(AcctCliTemplate::CIdTable<T>* table, T* element) {
    // Freed ids are reused, last freed first, before the table grows. With slots [null, A, B] and
    // id 1 freed, the next element gets 1; with none freed it gets 3.
    uint32_t id;
    if (!table->freeIds.Empty()) {
        id = table->freeIds.Pop();
        table->slots[id] = element;
    } else {
        id = table->slots.Count();
        table->slots.Add(element);
    }
    element->id = id;
    return id;
}

template <class T>
static void ReleaseId(AcctCliTemplate::CIdTable<T>* table, uint32_t id) {
    // The slot is nulled, not removed, so other ids keep their places and every loop over the
    // slots must skip nulls.
    table->slots[id] = nullptr;
    table->freeIds.Add(id);
}

CEntry* AcctCliTemplateGetEntry(uint32_t id) {
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    // Id 0, freed ids and ids past the end all fail the check.
    ASSERT(id && id < store->templates.slots.Count() && store->templates.slots[id]);
    return store->templates.slots[id];
}

static CFolder* GetFolder(uint32_t id) {
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    ASSERT(id && id < store->folders.slots.Count() && store->folders.slots[id]);
    return store->folders.slots[id];
}

// ---- keys

CEntry* AcctCliTemplateFind(const wchar_t* name, uint32_t kind, uint32_t type) {
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    // The hash covers the name alone, so templates of the same name but another kind or type share
    // a bucket and are told apart by the predicate.
    return store->templates.byKey.Find(StrHashNoCaseW(name), [&](const CEntry* e) {
        return e->kind == kind && e->type == type && !StrCompareNoCaseW(e->name, name);
    });
}

static CFolder* FindFolder(AcctCliTemplateStore* store, const wchar_t* name, uint32_t type) {
    return store->folders.byKey.Find(StrHashNoCaseW(name), [&](const CFolder* f) {
        return f->type == type && !StrCompareNoCaseW(f->name, name);
    });
}

uint32_t AcctCliTemplateAdd(CEntry* entry) {
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    // The id is taken before insertion, so entry->id is already set by the time the hash holds the
    // entry.
    uint32_t id = TakeId(&store->templates, entry);
    store->templates.byKey.Insert(entry, StrHashNoCaseW(entry->name));
    return id;
}

void AcctCliTemplateRemove(CEntry* entry) {
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    // The id is kept because the entry is deleted before the broadcast. Listeners receive an id
    // whose slot is already empty, so AcctCliTemplateGetEntry would assert on it.
    uint32_t id = entry->id;
    store->templates.byKey.Remove(entry);
    ReleaseId(&store->templates, id);
    delete entry;
    FrBroadcast(kAcctCliEventTemplateRemoved, id);
}

static void RemoveFolder(AcctCliTemplateStore* store, CFolder* folder) {
    store->folders.byKey.Remove(folder);
    ReleaseId(&store->folders, folder->id);
    // Folder names come from StrDupW in AcctCliTemplateListType, so they are freed here before the
    // record.
    MemFree(folder->name);
    delete folder;
}

// Every template of the types in mask leaves with its event, and every
// folder with it, in id order.
static void RemoveTypes(AcctCliTemplateStore* store, uint32_t mask) {
    // Removing inside the loop leaves Count() and the later ids unchanged, since removal only
    // nulls a slot.
    for (uint32_t id = 1; id < store->templates.slots.Count(); ++id) {
        CEntry* entry = store->templates.slots[id];
        if (entry && (mask >> entry->type & 1))
            AcctCliTemplateRemove(entry);
    }
    for (uint32_t id = 1; id < store->folders.slots.Count(); ++id) {
        CFolder* folder = store->folders.slots[id];
        if (folder && (mask >> folder->type & 1))
            RemoveFolder(store, folder);
    }
}

void AcctCliTemplateStoreClear(AcctCliTemplateStore* store) {
    // Mask 3 sets bits 0 and 1, one for each of the two types in kTypeFolders.
    RemoveTypes(store, 3);
}

// ---- names

bool AcctCliTemplateCleanName(wchar_t* out, const wchar_t* name, uint32_t capacity) {
    // Leading spaces and control characters go first, then leading dots. Characters below 32 and
    // any of .*:/<>|"? are dropped anywhere, but backslashes stay, so subfolders survive. Trailing
    // spaces and control characters are trimmed last. Example: " ..a:b. " becomes "ab" (the front
    // spaces and dots go, ':' and '.' drop, the final space is trimmed). The output holds at most
    // capacity-1 characters, and false means nothing was left.
    ASSERT(out && name && capacity && out != name);
    while (*name && *name <= 32)
        ++name;
    while (*name == L'.')
        ++name;
    uint32_t n = 0;
    for (; *name && n + 1 < capacity; ++name) {
        wchar_t c = *name;
        if (c < 32 || wcschr(L".*:/<>|\"?", c))
            continue;
        out[n++] = c;
    }
    while (n && out[n - 1] <= 32)
        --n;
    out[n] = 0;
    return n != 0;
}

// Names the system keeps for devices in every folder: a file of such a name
// is the device.
static bool IsDeviceName(const wchar_t* part, uint32_t length) {
    // The part is not terminated at length, so each name is compared on three characters and the
    // length is checked separately. COM1 to LPT9 match, but COM0 and COM10 do not.
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* name : kNames)
        if (length == 3 && !StrCompareNoCaseW(part, name, 3))
            return true;
    if (length == 4 && (!StrCompareNoCaseW(part, L"COM", 3) || !StrCompareNoCaseW(part, L"LPT", 3)))
        return part[3] >= L'1' && part[3] <= L'9';
    return false;
}

uint32_t AcctCliTemplateCheckName(wchar_t* name, const char* function) {
    if (name[0] == L'\\')
        memmove(name, name + 1, StrSizeW(name + 1));
    if (!name[0])
        return kAcctCliResultBadName;
    const wchar_t* part = name;
    for (;;) {
        const wchar_t* end = wcschr(part, L'\\');
        uint32_t length = uint32_t(end ? end - part : StrLenW(part));
        // The system drops trailing spaces from a part, so "CON " is CON
        // and " " no name at all.
        while (length && part[length - 1] == L' ')
            --length;
        if (!length) {
            LogPrintfA(2, "%s: \"%S\" has an empty folder or name", function, name);
            return kAcctCliResultBadName;
        }
        if (IsDeviceName(part, length)) {
            LogPrintfA(2, "%s: \"%S\" names a device", function, name);
            return kAcctCliResultBadName;
        }
        if (!end)
            return kAcctCliResultOk;
        part = end + 1;
    }
}

// ---- folders and paths

static void DataFolder(wchar_t* out) {
    if (s_testDataFolder[0])
        StrCopyW(out, s_testDataFolder, kPathMax);
    else
        InGetDocumentsDir(out, kPathMax);
}

// out must hold kAcctCliTemplateNameMax characters. When the full-path call fails, the joined path
// is kept as it is.
void AcctCliTemplateGetFolderPath(uint32_t type, wchar_t* out) {
    ASSERT(type < 2 && out);
    wchar_t data[kPathMax];
    DataFolder(data);
    PathJoin(out, data, kTypeFolders[type], kAcctCliTemplateNameMax);
    // One separator throughout, so that the paths the disk gives back
    // begin with it.
    wchar_t full[kPathMax];
    if (PathGetFullPath(full, out, kPathMax))
        StrCopyW(out, full, kAcctCliTemplateNameMax);
}

// The file name follows the folder path after one backslash, and the total must stay below
// kAcctCliTemplateNameMax to leave room for the terminator. For example, a 100-character folder
// plus "a.txt" needs 106 characters and the terminator. On failure, out still holds the folder
// path.
bool AcctCliTemplateFilePath(uint32_t type, const wchar_t* fileName, wchar_t* out) {
    AcctCliTemplateGetFolderPath(type, out);
    uint32_t folder = StrLenW(out);
    if (folder + 1 + StrLenW(fileName) >= kAcctCliTemplateNameMax)
        return false;
    out[folder] = L'\\';
    StrCopyW(out + folder + 1, fileName, kAcctCliTemplateNameMax - folder - 1);
    return true;
}

// ---- listing

// The path below the type folder of something found in it, cleaned.
static bool FoundName(const wchar_t* folder, const wchar_t* path, wchar_t* relative, wchar_t* clean) {
    // An empty relative path (the type folder itself) is rejected, as is a path that cleans to
    // nothing.
    return PathRelative(relative, true, folder, true, path, kPathMax) && relative[0] &&
           AcctCliTemplateCleanName(clean, relative, kAcctCliTemplateNameMax);
}

// Runs once per type, since the state leaves kStateNotListed here and only
// AcctCliTemplateResetType sets it back. Folders are recorded first, then each .txt file becomes
// an entry. The entry's name is its cleaned relative path without extension, and its fileName is
// the raw relative path. The searches recurse, so names carry their subfolders. When two items
// clean to the same name, only the first found is kept.
void AcctCliTemplateListType(uint32_t type) {
    ASSERT(type < 2);
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    if (store->state[type] != AcctCliTemplate::kStateNotListed)
        return;
    store->state[type] = AcctCliTemplate::kStateListing;
    wchar_t folder[kPathMax], pattern[kPathMax], relative[kPathMax], clean[kPathMax];
    AcctCliTemplateGetFolderPath(type, folder);
    Array<OsPath::CFindEntry> found;
    // Hidden and system entries are left out.
    if (AcctCliTemplateFilePath(type, L"*", pattern))
        PathFindFiles(&found, pattern, OsPath::kFolder | OsPath::kRecurse);
    for (const OsPath::CFindEntry& entry : found) {
        if (!FoundName(folder, entry.path, relative, clean) || FindFolder(store, clean, type))
            continue;
        auto* record = new CFolder{};
        record->name = StrDupW(clean);
        record->type = type;
        TakeId(&store->folders, record);
        store->folders.byKey.Insert(record, StrHashNoCaseW(record->name));
    }
    found.Clear();
    if (AcctCliTemplateFilePath(type, L"*.txt", pattern))
        PathFindFiles(&found, pattern, OsPath::kFile | OsPath::kRecurse);
    for (const OsPath::CFindEntry& entry : found) {
        // The system's pattern also matches longer extensions through
        // short names.
        if (StrCompareNoCaseW(PathGetExtension(entry.path), L".txt"))
            continue;
        wchar_t path[kPathMax];
        PathRemoveExtension(path, entry.path, kPathMax);
        if (!FoundName(folder, path, relative, clean) || AcctCliTemplateFind(clean, 0, type))
            continue;
        CEntry* record = type == kAcctCliTemplateSkill ? static_cast<CEntry*>(new AcctCliTemplate::CSkillEntry)
                                                        : new AcctCliTemplate::CEquipEntry;
        record->name = StrDupW(clean);
        wchar_t fileName[kPathMax];
        // fileName stays raw so the file can be found again even when cleaning changed the name it
        // is listed under.
        PathRelative(fileName, true, folder, true, entry.path, kPathMax);
        record->fileName = StrDupW(fileName);
        // Listed templates get kind 0, the kind the folder walks return and AcctCliTemplateDelete
        // deletes a file for.
        record->kind = 0;
        record->type = type;
        AcctCliTemplateAdd(record);
    }
    // The state is set before the broadcast, so listeners already see the type as listed.
    store->state[type] = AcctCliTemplate::kStateListed;
    FrBroadcast(kAcctCliEventTypeListed, type);
}

uint32_t AcctCliTemplateIsTypeListed(uint32_t type) {
    ASSERT(type < 2);
    return AcctCliGetContext()->templates.state[type] == AcctCliTemplate::kStateListed;
}

// Entries leave first, each with its removal event, then folders. The next AcctCliTemplateListType
// reads the disk anew.
void AcctCliTemplateResetType(uint32_t type) {
    ASSERT(type < 2);
    AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    RemoveTypes(store, 1u << type);
    store->state[type] = AcctCliTemplate::kStateNotListed;
}

// ---- walks and fields

// name begins with folder and no backslash follows: a folder whose name
// merely ends in folder's (XSub\\ beside Sub\\) is another folder.
static bool InFolder(const wchar_t* name, const wchar_t* folder) {
    // With folder "Sub\", "Sub\a" is in it, "Sub\x\a" is deeper and is not, and "XSub\a" fails the
    // prefix. An empty folder matches only names without any backslash, the top level.
    const uint32_t length = StrLenW(folder);
    return !StrCompareNoCaseW(name, folder, length) && !wcschr(name + length, L'\\');
}

// A cursor walk in id order. Start with *id at 0; each call moves it to the next kind 0 template
// of the type directly in folder and returns 1. At the end it returns 0 and sets *id back to 0,
// ready for a new walk.
uint32_t AcctCliTemplateNextInFolder(uint32_t type, const wchar_t* folder, uint32_t* id) {
    ASSERT(type < 2 && folder && id);
    const AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    for (uint32_t next = *id + 1; next < store->templates.slots.Count(); ++next) {
        const CEntry* entry = store->templates.slots[next];
        if (entry && entry->type == type && entry->kind == 0 && InFolder(entry->name, folder)) {
            *id = next;
            return 1;
        }
    }
    *id = 0;
    return 0;
}

// The same cursor walk over folders. Since folder names are relative paths, a parent of "" yields
// the top-level folders.
uint32_t AcctCliTemplateNextFolder(uint32_t type, const wchar_t* parent, uint32_t* folderId) {
    ASSERT(type < 2 && parent && folderId);
    const AcctCliTemplateStore* store = &AcctCliGetContext()->templates;
    for (uint32_t next = *folderId + 1; next < store->folders.slots.Count(); ++next) {
        const CFolder* folder = store->folders.slots[next];
        if (folder && folder->type == type && InFolder(folder->name, parent)) {
            *folderId = next;
            return 1;
        }
    }
    *folderId = 0;
    return 0;
}

const wchar_t* AcctCliTemplateGetFolderName(uint32_t folderId) {
    return GetFolder(folderId)->name;
}

// Returns a pointer into the stored name just after its last backslash, so "Sub\Fire" gives
// "Fire".
const wchar_t* AcctCliTemplateGetDisplayName(uint32_t id) {
    const wchar_t* name = AcctCliTemplateGetEntry(id)->name;
    const wchar_t* last = wcsrchr(name, L'\\');
    return last ? last + 1 : name;
}

uint32_t AcctCliTemplateGetKind(uint32_t id) {
    return AcctCliTemplateGetEntry(id)->kind;
}

uint32_t AcctCliTemplateGetType(uint32_t id) {
    return AcctCliTemplateGetEntry(id)->type;
}
