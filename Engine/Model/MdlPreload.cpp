#include "EdError.h"
#include "Hash.h"
#include "List.h"
#include "MdlApi.h"
#include "MdlCluster.h"
#include "Mem.h"

// Models read ahead: the working stream of a file id is opened for an
// asynchronous read, and once it is in memory a hidden instance keeps the
// cache entries of the model until game code creates it for real. The
// table is the main thread's alone.

namespace {

constexpr uint32_t kWorkingStream = 2;

struct PreloadEntry {
    uint32_t fileId;
    HFile file;  // until finished
    HashLink hashLink;
    ListLink ageLink;
    HModel model;  // once finished
    ListLink pendingLink;
};

Hash<PreloadEntry> s_table;
List s_age{LIST_OFFSET(PreloadEntry, ageLink)};  // the least recently asked first
List s_pending{LIST_OFFSET(PreloadEntry, pendingLink)};
uint32_t s_count = 0;

void InitTable() {
    if (!HashBucketCount(&s_table))
        s_table.Init(HASH_OFFSET(PreloadEntry, hashLink), kHashDefaultBuckets);
}

PreloadEntry* Find(uint32_t id) {
    if (!HashBucketCount(&s_table))
        return nullptr;
    return s_table.Find(HashU32(id), [id](const PreloadEntry* e) { return e->fileId == id; });
}

// Only once the read is complete: creating the model then costs no wait.
void TryFinish(PreloadEntry* e) {
    if (e->model || !e->file || !FileIsReady(e->file))
        return;
    wchar_t name[4] = {};
    FileIdToName(e->fileId, name);
    e->model = ModelCreate(name, Vec3{0.0f, 0.0f, 0.0f}, 0, nullptr);
    ListUnlinkElement(&s_pending, e);
    HandleClose(e->file);
    e->file = nullptr;
}

void Free(PreloadEntry* e) {
    HandleCloseIfSet(e->file);
    HandleCloseIfSet(e->model);
    s_table.Remove(e);
    ListUnlinkElement(&s_age, e);
    ListUnlinkElement(&s_pending, e);
    e->~PreloadEntry();
    MemFree(e);
    --s_count;
}

}  // namespace

uint32_t ModelPreload(const wchar_t* name) {
    ASSERT(name);
    const uint32_t id = FileNameToId(name);
    if (!id)
        return 1;
    InitTable();
    if (PreloadEntry* e = Find(id)) {
        TryFinish(e);
        ListInsert(&s_age, e, kListBefore, nullptr);
        return e->model ? 1 : 0;
    }
    if (ModelCacheContains(kMdlEntryGeometry, name) || !FileExistsId(nullptr, id, kWorkingStream))
        return 1;
    HFile file = FileOpenArchiveId(nullptr, id, kWorkingStream, kFileRead, nullptr);
    if (!file)
        return 1;  // it vanished between the two looks: the creation will say so
    auto* e = new (MEM_ALLOC(sizeof(PreloadEntry), kMemZero)) PreloadEntry{};
    e->fileId = id;
    e->file = file;
    ListLinkConstruct(&e->ageLink, LIST_OFFSET(PreloadEntry, ageLink));
    ListLinkConstruct(&e->pendingLink, LIST_OFFSET(PreloadEntry, pendingLink));
    s_table.Insert(e, HashU32(id));
    ListInsert(&s_age, e, kListBefore, nullptr);
    ListInsert(&s_pending, e, kListBefore, nullptr);
    ++s_count;
    TryFinish(e);
    return e->model ? 1 : 0;
}

void ModelPreloadTick() {
    for (auto* e = ListFirstAs<PreloadEntry>(&s_pending); e;) {
        auto* next = ListNextAs(&s_pending, e);
        TryFinish(e);
        e = next;
    }
    // A file still being read is never dropped: its read would be wasted.
    for (auto* e = ListFirstAs<PreloadEntry>(&s_age); e && s_count > kModelPreloadKeep;) {
        auto* next = ListNextAs(&s_age, e);
        if (e->model)
            Free(e);
        e = next;
    }
}

void ModelPreloadClear() {
    while (auto* e = ListFirstAs<PreloadEntry>(&s_age))
        Free(e);
    ASSERT(s_count == 0);
}

uint32_t ModelPreloadCount() { return s_count; }
