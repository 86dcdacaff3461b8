#include "ExeFileLocal.h"
#include "EdError.h"
#include "ExeIoFile.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <cstring>

// One write in flight per disk file; later writes and size changes wait in
// this queue, in order. A node without data changes the size to offset.
// A write sends size bytes of data from its byte first.
struct CWriteNode {
    ListLink link;
    uint64_t offset;
    uint32_t size;
    uint32_t first;
    uint32_t afterFlush;  // a flush must reach the disk before this write starts
    uint32_t ready;       // 0 while ExeFileWrite still copies its bytes
    ExeFileData* data;
};

// A large write is copied and sent in pieces of this size, so that the
// disk takes the first pieces while the caller's thread copies the next.
static constexpr uint32_t kWritePiece = 4u << 20;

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

static void StartWrite(ExeDiskFile* file, ExeFileData* data, uint64_t offset, uint32_t size, uint32_t first) {
    ExeFileBusyAdd(file);
    file->writesInProgress++;
    if (offset + size > file->physicalEnd)
        file->physicalEnd = offset + size;
    ExeFileDataStartWrite(data, file, offset, size, true, first);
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

// Starts the first queued request when nothing is in flight and its bytes
// are there. (A flush it waits for has then completed: one starts as soon
// as such a request is first in the queue.)
static void StartQueued(ExeDiskFile* file) {
    auto* node = static_cast<CWriteNode*>(ListFirst(&file->queue));
    if (!node || !node->ready || file->flushesPending || file->writesInProgress)
        return;
    ListUnlinkElement(&file->queue, node);
    if (node->data) {
        StartWrite(file, node->data, node->offset, node->size, node->first);
        ExeFileDataRelease(node->data);
    } else {
        StartFlush(file, node->offset);
    }
    MemFree(node);
    // Never the last reference: the request just started holds the busy count.
    if (ListEmpty(&file->queue))
        ExeFileObjectRelease(file);
}

// data null: a size change to offset. A request that is not ready waits in
// the queue, and holds up everything behind it, until MarkReady.
static CWriteNode* QueueRequest(ExeDiskFile* file, ExeFileData* data, uint64_t offset, uint32_t size,
                                uint32_t first, bool afterFlush, bool ready = true) {
    bool busy = file->flushesPending || file->writesInProgress || !ListEmpty(&file->queue);
    if (!busy && !afterFlush && ready) {
        if (data)
            StartWrite(file, data, offset, size, first);
        else
            StartFlush(file, offset);
        return nullptr;
    }
    auto* node = static_cast<CWriteNode*>(MEM_ALLOC(sizeof(CWriteNode), kMemZero));
    node->offset = offset;
    node->size = size;
    node->first = first;
    node->afterFlush = afterFlush;
    node->ready = ready;
    node->data = data;
    if (data)
        ExeFileDataAddRef(data);
    if (ListEmpty(&file->queue))
        ExeFileObjectAddRef(file);
    ListInsert(&file->queue, node, kListBefore, nullptr);
    if (afterFlush && !busy)
        StartFlush(file, ~uint64_t(0));
    return node;
}

static void MarkReady(ExeDiskFile* file, CWriteNode* node) {
    node->ready = 1;
    StartQueued(file);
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
    if (node && kind == IoFile::kWrite && node->afterFlush)
        StartFlush(this, ~uint64_t(0));
    else
        StartQueued(this);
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

namespace {
// One range of the new content to send, at the same offset in the file.
struct CWriteRange {
    uint32_t offset, size;
    bool afterFlush;
};
}  // namespace

void ExeFileWrite(ExeDiskFile* file, const void* bytes, uint32_t size, bool exact) {
    ASSERT(bytes || !size);
    ExeFileLock();
    Disk(file);
    ExeFileThrottleWait();
    // The order of the ranges on disk follows from the sizes alone.
    uint64_t logical = file->logicalSize;
    CWriteRange ranges[2];
    uint32_t rangeCount = 0;
    bool cut = false;
    if (exact && size < logical) {
        if (size)
            ranges[rangeCount++] = {0, size, false};
        cut = true;
    } else if (exact && size > logical && logical) {
        // Grow first and make it durable, then overwrite the old part:
        // a crash in between leaves the old content with a tail, never a
        // file whose head is new and whose tail is missing.
        ranges[rangeCount++] = {uint32_t(logical), size - uint32_t(logical), false};
        ranges[rangeCount++] = {0, uint32_t(logical), true};
    } else if (size) {
        ranges[rangeCount++] = {0, size, false};
    }
    if (file->data)
        ExeFileDataRelease(file->data);
    file->logicalSize = size;

    // A small content is copied at once, as one buffer. A large one is
    // queued in pieces that are not ready yet, in their order, so that
    // writes from other threads queue behind them all; each piece is copied
    // outside the lock and then released to the disk.
    if (size <= kWritePiece) {
        file->data = ExeFileDataCreate(bytes, size);
        for (uint32_t i = 0; i < rangeCount; ++i)
            QueueRequest(file, file->data, ranges[i].offset, ranges[i].size, ranges[i].offset, ranges[i].afterFlush);
        if (cut)
            QueueRequest(file, nullptr, size, 0, 0, false);
        ExeFileUnlock();
        return;
    }
    ExeFileData* data = ExeFileDataCreate(kExeFileDataUnset, size);
    file->data = data;
    ExeFileDataAddRef(data);  // ours until every piece is copied
    uint32_t pieceCount = 0;
    for (uint32_t i = 0; i < rangeCount; ++i)
        pieceCount += (ranges[i].size + kWritePiece - 1) / kWritePiece;
    auto** pieces = static_cast<CWriteNode**>(MEM_ALLOC(pieceCount * sizeof(CWriteNode*), 0));
    uint32_t n = 0;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        for (uint32_t at = 0; at < ranges[i].size; at += kWritePiece) {
            uint32_t offset = ranges[i].offset + at;
            uint32_t length = std::min(kWritePiece, ranges[i].size - at);
            pieces[n++] = QueueRequest(file, data, offset, length, offset, ranges[i].afterFlush && !at, false);
        }
    }
    if (cut)
        QueueRequest(file, nullptr, size, 0, 0, false);
    ExeFileUnlock();
    const auto* from = static_cast<const uint8_t*>(bytes);
    uint8_t* to = ExeFileDataBytes(data);
    for (uint32_t i = 0; i < pieceCount; ++i) {
        memcpy(to + pieces[i]->offset, from + pieces[i]->offset, pieces[i]->size);
        ExeFileLock();
        MarkReady(file, pieces[i]);
        ExeFileUnlock();
    }
    MemFree(pieces);
    ExeFileLock();
    ExeFileDataRelease(data);
    ExeFileUnlock();
}
