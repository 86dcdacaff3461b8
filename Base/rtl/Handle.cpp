#include "Handle.h"
#include "HandleOrder.h"
#include "EdError.h"
#include "List.h"
#include "Mem.h"
#include "OsLock.h"
#include <cstdio>
#include <cstring>

// Six words. While the record is free, typeName's word links the next free
// record instead.
struct HandleRecord {
    CRefObject* object;  // null once closed
    union {
        const char* typeName;
        HandleRecord* nextFree;
    };
    uint32_t accessKey;  // 0 = unchecked; kClosedKey once closed
    HandleCloseProc onClose;
    HandleDuplicateProc onDuplicate;
    uint32_t serial;  // order of creation, for HandleOldestSince
};

namespace Handle {
constexpr uint32_t kRecordsPerBlock = 256;
constexpr uint32_t kClosedKey = 0xffffffffu;

struct CBlock {
    HandleRecord records[kRecordsPerBlock];
    ListLink link;
};
}  // namespace Handle

using namespace Handle;

// Zero at load time, so the pool needs no start-up code for these. Closed
// records go to s_free[s_toggle]; records are taken from the other list, so
// a handle just closed is not handed out again until that list runs dry.
static HandleRecord* s_free[2];
static uint32_t s_toggle;
static uint32_t s_live;
static uint32_t s_blocks;
static uint32_t s_serial;  // the next record's; wraps after 2^32 handles
static List s_blockList;  // constructed by its own start-up code below
static OsLock s_lock;

namespace {
// Two initialisers in this order; their clean-ups run at exit in reverse:
// the lock goes first, then the block list is emptied. Remaining blocks are
// only unlinked, never freed: their handles were never closed, so their
// objects keep their references and no close callback runs.
struct CBlockListInit {
    CBlockListInit() { ListInit(&s_blockList, LIST_OFFSET(CBlock, link)); }
    ~CBlockListInit() {
        if (!ListEmpty(&s_blockList))
            ListUnlinkAll(&s_blockList);
        ListUnlink(&s_blockList.head);
    }
};
struct CLockInit {
    CLockInit() { OsLockInit(&s_lock); }
    ~CLockInit() { OsLockDelete(&s_lock); }
};
CBlockListInit s_blockListInit;
CLockInit s_lockInit;
}  // namespace

CRefObject::~CRefObject() {
    ASSERT_AS(m_refs.load() == 0, "Handle.h");
}

void CRefObject::Release() {
    int32_t before = m_refs.fetch_add(-1);
    ASSERT_AS(before > 0, "Handle.h");
    if (before == 1)
        delete this;
}

static HandleRecord* PopFree(uint32_t which) {
    HandleRecord* record = s_free[which];
    if (record)
        s_free[which] = record->nextFree;
    return record;
}

static void PushFree(uint32_t which, HandleRecord* record) {
    record->nextFree = s_free[which];
    s_free[which] = record;
}

// Under the lock.
static HandleRecord* TakeRecord() {
    HandleRecord* record = PopFree(s_toggle ^ 1);
    if (!record) {
        s_toggle ^= 1;
        record = PopFree(s_toggle ^ 1);
    }
    if (!record) {
        ASSERT_AS(uint64_t(s_blocks) * kRecordsPerBlock == s_live, "Handle.h");
        CBlock* block = static_cast<CBlock*>(MemAlloc(sizeof(CBlock), 0, "List.h", 0));
        ListLinkConstruct(&block->link, LIST_OFFSET(CBlock, link));
        ListInsert(&s_blockList, block, kListBefore, nullptr);
        ++s_blocks;
        for (uint32_t i = kRecordsPerBlock - 1; i >= 1; --i) {
            HandleRecord* r = &block->records[i];
            r->object = nullptr;
            r->accessKey = kClosedKey;
            r->onClose = nullptr;
            r->onDuplicate = nullptr;
            PushFree(s_toggle ^ 1, r);
        }
        record = &block->records[0];
    }
    ASSERT_AS(s_live != 0xffffffffu, "Handle.h");
    ++s_live;
    return record;
}

// Under the lock. The last live record returns the pool to its start state.
static void FreeRecord(HandleRecord* record) {
    PushFree(s_toggle, record);
    ASSERT_AS(s_live != 0, "Handle.h");
    if (--s_live)
        return;
    while (void* block = ListFirst(&s_blockList)) {
        ListUnlinkElement(&s_blockList, block);
        MemFree(block);
    }
    s_blocks = 0;
    s_free[0] = s_free[1] = nullptr;
    s_toggle = 0;
}

static HHandle MakeHandle(CRefObject* object, const char* typeName, uint32_t accessKey,
                          HandleCloseProc onClose, HandleDuplicateProc onDuplicate) {
    object->AddRef();
    OsLockEnter(&s_lock);
    HandleRecord* record = TakeRecord();
    record->serial = s_serial++;
    OsLockLeave(&s_lock);
    record->object = object;
    record->typeName = typeName;
    record->accessKey = accessKey;
    record->onClose = onClose;
    record->onDuplicate = onDuplicate;
    return record;
}

HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                     HandleCloseProc onClose, HandleDuplicateProc onDuplicate) {
    ASSERT_AS(object, "Handle.h");
    return MakeHandle(object, typeName, accessKey, onClose, onDuplicate);
}

static bool IsLive(HHandle handle) {
    return handle->object && handle->accessKey != kClosedKey;
}

CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    ASSERT_AS(IsLive(handle), "Handle.h");
    if (handle->accessKey && handle->accessKey != accessKey) {
        char message[80];
        _snprintf(message, sizeof message, "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
                  accessKey, handle->accessKey, unsigned(reinterpret_cast<uintptr_t>(handle->object)));
        message[sizeof message - 1] = 0;
        AssertFail(message, "Handle.h", __LINE__);
    }
    return handle->object;
}

HHandle HandleDuplicate(HHandle handle) {
    ASSERT_AS(handle && IsLive(handle), "Handle.h");
    HHandle copy = MakeHandle(handle->object, handle->typeName, handle->accessKey, handle->onClose,
                              handle->onDuplicate);
    if (copy->onDuplicate)
        copy->onDuplicate(handle, copy);
    return copy;
}

void HandleClose(HHandle handle) {
    ASSERT_AS(handle && IsLive(handle), "Handle.h");
    handle->object->Release();
    handle->object = nullptr;
    handle->accessKey = kClosedKey;
    if (handle->onClose)
        handle->onClose(handle);
    OsLockEnter(&s_lock);
    FreeRecord(handle);
    OsLockLeave(&s_lock);
}

void HandleCloseIfSet(HHandle handle) {
    if (handle)
        HandleClose(handle);
}

const char* HandleGetTypeName(HHandle handle) {
    ASSERT_AS(handle && IsLive(handle), "Handle.h");
    return handle->typeName;
}

uint32_t HandleLiveCount() {
    OsLockEnter(&s_lock);
    uint32_t live = s_live;
    OsLockLeave(&s_lock);
    return live;
}

uint32_t HandleBlockCount() {
    OsLockEnter(&s_lock);
    uint32_t blocks = s_blocks;
    OsLockLeave(&s_lock);
    return blocks;
}

uint32_t HandleMark() {
    OsLockEnter(&s_lock);
    uint32_t mark = s_serial;
    OsLockLeave(&s_lock);
    return mark;
}

HHandle HandleOldestSince(uint32_t mark, const char* typeName) {
    ASSERT_AS(typeName, "Handle.h");
    HHandle oldest = nullptr;
    OsLockEnter(&s_lock);
    // Ages relative to the mark, so that a serial that wrapped still sorts
    // after the mark.
    const uint32_t now = s_serial - mark;
    for (auto* block = static_cast<CBlock*>(ListFirst(&s_blockList)); block;
         block = static_cast<CBlock*>(ListNext(&s_blockList, block))) {
        for (HandleRecord& r : block->records) {
            if (!IsLive(&r) || r.serial - mark >= now || strcmp(r.typeName, typeName) != 0)
                continue;
            if (!oldest || r.serial - mark < oldest->serial - mark)
                oldest = &r;
        }
    }
    OsLockLeave(&s_lock);
    return oldest;
}
