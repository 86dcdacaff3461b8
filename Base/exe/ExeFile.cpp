#include "ExeFileLocal.h"
#include "Crc.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExeIoFile.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsPath.h"
#include "OsStr.h"
#include "Str.h"
#include <cstring>
#include <new>

static_assert(sizeof(ExeFileData) % 8 == 0);  // the bytes that follow stay aligned

// The table's link sits in a class with virtual functions, where offsetof
// is not guaranteed: measure it on storage shaped like the object.
static int32_t LinkOffset() {
    alignas(ExeFileObject) static char shape[sizeof(ExeFileObject)];
    auto* object = reinterpret_cast<ExeFileObject*>(shape);
    return int32_t(reinterpret_cast<char*>(&object->link) - shape);
}

// One lock over every object of the layer; the table of open files by path.
// Built on first use so that static initialisation order cannot bite.
struct ExeFileState {
    OsLock lock;
    Hash<ExeFileObject> table;
    uint64_t inFlight = 0;  // bytes of reads and writes started and not completed
    uint32_t throttle = 0;
    uint32_t throttleWaits = 0;  // times an open found too much in flight

    ExeFileState() {
        OsLockInit(&lock);
        table.Init(LinkOffset(), 8, 1024);
    }
};

static ExeFileState& State() {
    static ExeFileState* state = new ExeFileState;
    return *state;
}

void ExeFileLock() {
    OsLockEnter(&State().lock);
}

void ExeFileUnlock() {
    OsLockLeave(&State().lock);
}

void ExeFileThrottleWait() {
    ExeFileState& s = State();
    for (uint32_t ms = 0; s.throttle && s.inFlight >= s.throttle; ms = 1) {
        ++s.throttleWaits;
        ExeFileUnlock();
        ExeSleep(ms);
        ExeFileLock();
    }
}

void ExeFileSetThrottle(uint32_t limit) {
    ExeFileLock();
    State().throttle = limit;
    ExeFileUnlock();
}

uint64_t ExeFileGetBytesInFlight() {
    ExeFileLock();
    uint64_t bytes = State().inFlight;
    ExeFileUnlock();
    return bytes;
}

uint32_t ExeFileGetThrottleWaits() {
    ExeFileLock();
    uint32_t waits = State().throttleWaits;
    ExeFileUnlock();
    return waits;
}

void ExeFileAddBytesInFlight(int64_t delta) {
    ExeFileLock();
    State().inFlight += uint64_t(delta);
    ExeFileUnlock();
}

// ---- data buffers

ExeFileData* ExeFileDataCreate(const void* bytes, uint32_t length) {
    ASSERT(length <= 0x7fffffffu - sizeof(ExeFileData) - 2);
    auto* data = static_cast<ExeFileData*>(MEM_ALLOC(uint32_t(sizeof(ExeFileData)) + length + 2, 0));
    new (data) ExeFileData{};
    data->refs = 1;
    data->length = length;
    uint8_t* b = ExeFileDataBytes(data);
    if (bytes == kExeFileDataUnset)
        ;  // a read fills every byte (zeros past the end)
    else if (bytes && length)
        memcpy(b, bytes, length);
    else
        memset(b, 0, length);
    b[length] = b[length + 1] = 0;
    return data;
}

uint8_t* ExeFileDataBytes(ExeFileData* data) {
    return reinterpret_cast<uint8_t*>(data + 1);
}

ExeFileData* ExeFileDataOf(const void* bytes) {
    ASSERT(bytes);
    return reinterpret_cast<ExeFileData*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes))) - 1;
}

void ExeFileDataAddRef(ExeFileData* data) {
    data->refs.fetch_add(1);
}

void ExeFileDataRelease(ExeFileData* data) {
    int32_t before = data->refs.fetch_sub(1);
    ASSERT(before > 0);
    if (before == 1) {
        ASSERT(data->state == kExeDataIdle && data->locks == 0);
        data->~ExeFileData();
        MemFree(data);
    }
}

uint8_t* ExeFileDataLock(ExeFileData* data, uint32_t* length, uint32_t* trailer, uint32_t* error) {
    if (data->locks++ == 0)
        ExeFileDataAddRef(data);
    while (data->state == kExeDataReading) {
        uint32_t request = data->request;
        ExeFileUnlock();
        IoRequestWait(request, 0xffffffffu);
        ExeFileLock();
    }
    if (length)
        *length = data->length;
    if (trailer)
        *trailer = data->trailer;
    if (error)
        *error = data->error;
    return ExeFileDataBytes(data);
}

void ExeFileDataUnlock(ExeFileData* data) {
    ASSERT(data->locks > 0);
    if (--data->locks == 0)
        ExeFileDataRelease(data);
}

void ExeFileDataStartRead(ExeFileData* data, ExeFileObject* owner, uint64_t offset) {
    ASSERT(data->state == kExeDataIdle && data->length);
    ExeFileDataAddRef(data);
    ExeFileObjectAddRef(owner);
    ++owner->transfers;
    data->owner = owner;
    State().inFlight += data->length;
    data->error = 0;
    data->state = kExeDataReading;
    data->request = IoFileRead(owner->backEnd, ExeFileDataBytes(data), uint32_t(offset), uint32_t(offset >> 32),
                               data->length, IoFile::kTransferNotify, 0);
}

void ExeFileDataStartWrite(ExeFileData* data, ExeFileObject* owner, uint64_t offset, uint32_t size,
                           bool namesOwner, uint32_t first) {
    ASSERT(data->state == kExeDataIdle && size && first <= data->length && size <= data->length - first &&
           !data->expectedCrc);
    ExeFileDataAddRef(data);
    ExeFileObjectAddRef(owner);
    ++owner->transfers;
    data->owner = owner;
    State().inFlight += size;
    data->error = 0;
    data->state = kExeDataWriting;
    // A write may start inside the buffer: the request's word carries where,
    // so that the completion finds the buffer's header again.
    data->request = IoFileWrite(owner->backEnd, ExeFileDataBytes(data) + first, uint32_t(offset), uint32_t(offset >> 32),
                                size, IoFile::kTransferNotify, first << 1 | (namesOwner ? 1 : 0));
}

// A request on the buffer's bytes completed (kind 1 read, 3 write).
static void DataComplete(ExeFileData* data, uint32_t kind, const IoFile::CRequestInfo* info) {
    ASSERT((kind == IoFile::kRead && data->state == kExeDataReading) ||
           (kind == IoFile::kWrite && data->state == kExeDataWriting));
    data->state = kExeDataIdle;
    State().inFlight -= info->length;
    ExeFileObject* owner = data->owner;
    data->owner = nullptr;
    ASSERT(owner->transfers > 0);
    --owner->transfers;
    if (kind == IoFile::kRead) {
        // Zeros in place of unread bytes would pass for content: a failed
        // read leaves an empty buffer marked in error, as a bad check does.
        bool failed = info->result != 0;
        if (failed)
            LogPrintfA(2, "ExeFileOnRequestDone(): read of \"%S\" failed (%u)", owner->path, info->result);
        else if (data->expectedCrc && CrcCompute(0, ExeFileDataBytes(data), data->length) != data->expectedCrc)
            failed = true;  // the reader reports it
        if (failed) {
            data->error = 1;
            data->length = 0;
            data->trailer = 0;
        }
        data->expectedCrc = 0;
    }
    ExeFileObjectRelease(owner);
    ExeFileDataRelease(data);
}

// ---- file objects

ExeFileObject::~ExeFileObject() {
    ExeFileState& s = State();
    if (HashContains(&s.table, this))
        s.table.Remove(this);
    if (backEnd)
        IoFileClose(backEnd, IoFile::kSizeUnchanged, IoFile::kSizeUnchanged);
    MemFree(path);
}

void ExeFileObjectAddRef(ExeFileObject* file) {
    file->refs.fetch_add(1);
}

void ExeFileObjectRelease(ExeFileObject* file) {
    int32_t before = file->refs.fetch_sub(1);
    ASSERT(before > 0);
    if (before == 1)
        delete file;
}

void ExeFileBusyAdd(ExeFileObject* file) {
    if (file->busy++ == 0)
        ExeFileObjectAddRef(file);
}

void ExeFileBusyDrop(ExeFileObject* file) {
    ASSERT(file->busy > 0);
    if (--file->busy == 0)
        ExeFileObjectRelease(file);
}

void ExeFileWaitIdle(ExeFileObject* file) {
    while (file->busy || file->transfers) {
        ExeFileUnlock();
        ExeSleep(1);
        ExeFileLock();
    }
}

void ExeFileOnRequestDone(W9xFileObject* backEnd, uint32_t kind, void* info, void* context) {
    auto* request = static_cast<const IoFile::CRequestInfo*>(info);
    auto* file = *static_cast<ExeFileObject**>(context);
    ExeFileLock();
    // Keep the object alive through its own completion, which may drop the
    // last of the other references.
    ExeFileObjectAddRef(file);
    if ((kind == IoFile::kFlush || kind == IoFile::kWrite) && request->result) {
        LogPrintfA(2, "ExeFileOnRequestDone(): %s of \"%S\" failed (%u)", kind == IoFile::kFlush ? "flush" : "write",
                   file->path, request->result);
        if (!file->writeError)
            file->writeError = request->result;
    }
    // The buffer first: the requester may start its next write at once.
    if (kind == IoFile::kRead || kind == IoFile::kWrite) {
        uint32_t first = kind == IoFile::kWrite ? request->user >> 1 : 0;
        DataComplete(ExeFileDataOf(static_cast<uint8_t*>(request->buffer) - first), kind, request);
    }
    if (request->user & 1)
        file->OnRequestDone(kind, request->result);
    ExeFileObjectRelease(file);
    ExeFileUnlock();
}

ExeFileObject* ExeFileOpenObject(const wchar_t* path, uint32_t kind, uint32_t flags, uint32_t* error,
                                 ExeFileObject* (*create)()) {
    ASSERT(path && error && create);
    ASSERT(!((flags & kExeFileWrite) && (flags & kExeFileShareRead)));
    ExeFileState& s = State();
    uint32_t hash = StrHashNoCaseW(path);
    ExeFileObject* found = s.table.Find(hash, [&](ExeFileObject* f) { return !StrCompareNoCaseW(f->path, path); });
    if (found) {
        if (found->kind != kind) {
            *error = 5;
            return nullptr;
        }
        if ((flags & kExeFileWrite) && found->status) {
            *error = found->status;
            return nullptr;
        }
        ExeFileObjectAddRef(found);
        *error = 0;
        return found;
    }
    ExeFileObject* file = create();
    uint32_t backFlags = 0;
    if (flags & kExeFileWrite)
        backFlags |= IoFile::kOpenCreate;
    if (flags & kExeFileShareRead)
        backFlags |= IoFile::kOpenReadOnly;
    uint32_t status = 0;
    // The back end hands the object back to the notify procedure through the
    // context word, so the object exists before the system file does.
    file->backEnd = IoFileOpen(path, ExeFileOnRequestDone, &status, backFlags, file, &file->size, &file->fileTime);
    if (!file->backEnd) {
        delete file;
        *error = status;
        return nullptr;
    }
    file->path = StrDupW(path);
    file->pathHash = hash;
    file->status = status;
    file->kind = kind;
    s.table.Insert(file, hash);
    *error = status;
    return file;
}

uint64_t ExeFileGetTime(ExeFileObject* file) {
    ASSERT(file);
    ExeFileLock();
    uint64_t time = file->fileTime;
    ExeFileUnlock();
    return time;
}

uint32_t ExeFileGetWriteError(ExeFileObject* file) {
    ASSERT(file);
    ExeFileLock();
    uint32_t error = file->writeError;
    ExeFileUnlock();
    return error;
}

uint32_t ExeFileWaitWrites(ExeFileObject* file) {
    ASSERT(file);
    ExeFileLock();
    // A queued write is started by the completion of the one before it, so
    // the file stays busy until its queue has drained.
    ExeFileWaitIdle(file);
    uint32_t error = file->writeError;
    ExeFileUnlock();
    return error;
}

bool ExeFileDelete(const wchar_t* path, uint32_t* error) {
    ASSERT(path && error);
    ExeFileLock();
    ExeFileState& s = State();
    bool open = s.table.Find(StrHashNoCaseW(path), [&](ExeFileObject* f) { return !StrCompareNoCaseW(f->path, path); });
    bool deleted = false;
    if (open)
        *error = 5;
    else if (!IoFileDelete(path))
        *error = 4;
    else {
        *error = 0;
        deleted = true;
    }
    ExeFileUnlock();
    return deleted;
}

// ---- text

const wchar_t* ExeFileToWideText(const void* bytes, uint32_t length, uint32_t* newLength) {
    ASSERT(bytes && newLength);
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (length >= 2 && in[0] == 0xff && in[1] == 0xfe) {
        *newLength = length;
        return static_cast<const wchar_t*>(bytes);
    }
    ExeFileData* text;
    if (length >= 2 && in[0] == 0xfe && in[1] == 0xff) {
        text = ExeFileDataCreate(bytes, length);
        uint8_t* out = ExeFileDataBytes(text);
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
    } else {
        ASSERT(length <= 0x3fff0000u);
        // Every byte is converted, zeros inside the text too. The input's
        // terminating zero becomes the zero unit that follows every buffer;
        // characters of two bytes leave zeros behind.
        text = ExeFileDataCreate(nullptr, 2 * length + 2);
        auto* out = reinterpret_cast<wchar_t*>(ExeFileDataBytes(text));
        out[0] = 0xfeff;
        OsAnsiToWideCount(out + 1, reinterpret_cast<const char*>(in), length, int32_t(length));
    }
    ExeFileLock();
    ExeFileDataUnlock(ExeFileDataOf(bytes));
    ExeFileDataLock(text, newLength, nullptr, nullptr);
    ExeFileDataRelease(text);  // the lock holds it now
    ExeFileUnlock();
    return reinterpret_cast<const wchar_t*>(ExeFileDataBytes(text));
}
