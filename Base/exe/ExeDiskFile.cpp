#include "ExeFileLocal.h"
#include "EdError.h"
#include "ExeIoFile.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"

// One write in flight per disk file; later writes and size changes wait in
// this queue, in order. A node without data changes the size to offset.
struct CWriteNode {
    ListLink link;
    uint64_t offset;
    uint32_t size;
    uint32_t afterFlush;  // a flush must reach the disk before this write starts
    ExeFileData* data;
};

struct ExeDiskFile : ExeFileObject {
    ExeFileData* data = nullptr;  // the whole file
    uint32_t flushesPending = 0;
    uint32_t writesInProgress = 0;  // 0 or 1
    uint64_t physicalEnd = 0;  // the largest end written, or the size at open
    uint64_t logicalSize = 0;  // the size last written, or the size at open
    bool sized = false;        // the two above set from the size at open
    List queue{int32_t(offsetof(CWriteNode, link))};

    ~ExeDiskFile() override;
    void OnRequestDone(uint32_t kind, uint32_t result) override;
};

static ExeFileObject* CreateDiskFile() {
    return new ExeDiskFile;
}

static ExeDiskFile* Disk(ExeFileObject* file) {
    ASSERT(file && file->kind == kExeFileKindDisk);
    return static_cast<ExeDiskFile*>(file);
}

ExeDiskFile::~ExeDiskFile() {
    ASSERT(ListEmpty(&queue) && !busy);
    if (data)
        ExeFileDataRelease(data);
    // A shorter content than was ever written is cut only now, so that a
    // file rewritten without the exact flag is not cut on every write.
    if (backEnd) {
        if (logicalSize < physicalEnd)
            IoFileClose(backEnd, uint32_t(logicalSize), uint32_t(logicalSize >> 32));
        else
            IoFileClose(backEnd, IoFile::kSizeUnchanged, IoFile::kSizeUnchanged);
        backEnd = nullptr;
    }
}

static void StartWrite(ExeDiskFile* file, ExeFileData* data, uint64_t offset, uint32_t size) {
    ExeFileBusyAdd(file);
    file->writesInProgress++;
    if (offset + size > file->physicalEnd)
        file->physicalEnd = offset + size;
    ExeFileDataStartWrite(data, file, offset, size, true);
}

// newSize all ones: flush only.
static void StartFlush(ExeDiskFile* file, uint64_t newSize) {
    ExeFileBusyAdd(file);
    file->flushesPending++;
    uint32_t low = IoFile::kSizeUnchanged, high = IoFile::kSizeUnchanged;
    if (newSize != ~uint64_t(0)) {
        low = uint32_t(newSize);
        high = uint32_t(newSize >> 32);
        file->physicalEnd = newSize;
    }
    IoFileFlush(file->backEnd, 1, low, high, 1);
}

// data null: a size change to offset.
static void QueueRequest(ExeDiskFile* file, ExeFileData* data, uint64_t offset, uint32_t size, bool afterFlush) {
    bool busy = file->flushesPending || file->writesInProgress || !ListEmpty(&file->queue);
    if (!busy && !afterFlush) {
        if (data)
            StartWrite(file, data, offset, size);
        else
            StartFlush(file, offset);
        return;
    }
    auto* node = static_cast<CWriteNode*>(MEM_ALLOC(sizeof(CWriteNode), kMemZero));
    node->offset = offset;
    node->size = size;
    node->afterFlush = afterFlush;
    node->data = data;
    if (data)
        ExeFileDataAddRef(data);
    if (ListEmpty(&file->queue))
        ExeFileObjectAddRef(file);
    ListInsert(&file->queue, node, kListBefore, nullptr);
    if (afterFlush && !busy)
        StartFlush(file, ~uint64_t(0));
}

void ExeDiskFile::OnRequestDone(uint32_t kind, uint32_t result) {
    if (kind == IoFile::kFlush) {
        ASSERT(flushesPending > 0);
        flushesPending--;
    } else {
        ASSERT(kind == IoFile::kWrite && writesInProgress > 0);
        writesInProgress--;
    }
    // The busy count this request held stays until the end, so that the
    // object outlives whatever is started below.
    auto* node = static_cast<CWriteNode*>(ListFirst(&queue));
    if (node && kind == IoFile::kWrite && node->afterFlush) {
        StartFlush(this, ~uint64_t(0));
        node = nullptr;
    } else if (node && kind == IoFile::kFlush && flushesPending) {
        node = nullptr;
    }
    if (node) {
        ListUnlinkElement(&queue, node);
        if (node->data) {
            StartWrite(this, node->data, node->offset, node->size);
            ExeFileDataRelease(node->data);
        } else {
            StartFlush(this, node->offset);
        }
        MemFree(node);
        if (ListEmpty(&queue))
            ExeFileObjectRelease(this);  // cannot be the last: the busy count holds one
    }
    ExeFileBusyDrop(this);
}

ExeFileObject* ExeFileObjectOf(ExeDiskFile* file) {
    return file;
}

ExeDiskFile* ExeFileOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    ASSERT(path && error);
    ExeFileLock();
    ExeFileThrottleWait();
    ExeFileObject* object = ExeFileOpenObject(path, kExeFileKindDisk, flags, error, CreateDiskFile);
    ExeDiskFile* file = object ? Disk(object) : nullptr;
    if (file && !file->sized) {
        file->physicalEnd = file->logicalSize = file->size;
        file->sized = true;
    }
    if (file && (flags & kExeFileRead) && !file->data) {
        // The file's size comes from the disk: a file this layer cannot hold
        // in one buffer is refused, not asserted.
        if (file->size > 0x7ffffff0u - sizeof(ExeFileData)) {
            LogPrintfA(2, "ExeFileOpen(): \"%S\" is too large to load", path);
            ExeFileObjectRelease(file);
            *error = 3;
            file = nullptr;
        } else {
            file->data = ExeFileDataCreate(kExeFileDataUnset, uint32_t(file->size));
            if (file->size)
                ExeFileDataStartRead(file->data, file, 0);
        }
    }
    ExeFileUnlock();
    return file;
}

void ExeFileRelease(ExeDiskFile* file) {
    ExeFileLock();
    ExeFileObjectRelease(Disk(file));
    ExeFileUnlock();
}

bool ExeFileIsReady(ExeDiskFile* file) {
    ExeFileLock();
    bool ready = !Disk(file)->data || file->data->state != kExeDataReading;
    ExeFileUnlock();
    return ready;
}

const void* ExeFileGetData(ExeDiskFile* file, uint32_t* length) {
    ASSERT(length);
    ExeFileLock();
    ASSERT(Disk(file)->data);
    const void* bytes = ExeFileDataLock(file->data, length, nullptr, nullptr);
    ExeFileUnlock();
    return bytes;
}

void ExeFileFreeData(const void* bytes) {
    ExeFileLock();
    ExeFileDataUnlock(ExeFileDataOf(bytes));
    ExeFileUnlock();
}

void ExeFileWrite(ExeDiskFile* file, const void* bytes, uint32_t size, bool exact) {
    ASSERT(bytes || !size);
    ExeFileLock();
    Disk(file);
    ExeFileThrottleWait();
    if (file->data)
        ExeFileDataRelease(file->data);
    file->data = ExeFileDataCreate(bytes, size);
    uint64_t logical = file->logicalSize;
    if (exact && size != logical) {
        if (size < logical) {
            if (size)
                QueueRequest(file, file->data, 0, size, false);
            QueueRequest(file, nullptr, size, 0, false);
        } else {
            // Grow first and make it durable, then overwrite the old part:
            // a crash in between leaves the old content with a tail, never a
            // file whose head is new and whose tail is missing.
            // From an empty file the tail is the whole buffer: no copy.
            if (!logical) {
                QueueRequest(file, file->data, 0, size, false);
            } else {
                uint32_t tail = size - uint32_t(logical);
                ExeFileData* part = ExeFileDataCreate(static_cast<const uint8_t*>(bytes) + logical, tail);
                QueueRequest(file, part, logical, tail, false);
                ExeFileDataRelease(part);
                QueueRequest(file, file->data, 0, uint32_t(logical), true);
            }
        }
    } else if (size) {
        QueueRequest(file, file->data, 0, size, false);
    }
    file->logicalSize = size;
    ExeFileUnlock();
}
