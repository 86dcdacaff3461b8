#include "ExeFileArchive.h"
#include "Cmp.h"
#include "Crc.h"
#include "EdError.h"
#include "ExeArchiveFormat.h"
#include "ExeFileLocal.h"
#include "ExeIoFile.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <algorithm>
#include <cstring>

// One stored stream lent to handles. Every handle's token holds a
// reference; the record stays in its archive's table while any does.
struct ExeFileStream {
    HashLink link{};
    int32_t refs = 0;
    bool valid = false;   // has an entry index and sits in the table
    uint32_t entry = 0;   // MFT entry index, the table's key
    uint32_t id = 0;
    uint32_t stream = 0;
    uint32_t crc = 0;     // expected of the stored bytes until they were checked
    bool checked = true;  // the stored bytes passed (or need no) CRC check
    ExeFileData* data = nullptr;
};

struct ExeArchiveFile : ExeFileObject {
    ~ExeArchiveFile() override;
    void OnRequestDone(uint32_t kind, uint32_t result) override;

    ExeArchiveObject* archive = nullptr;
    ExeFileStream* current = nullptr;  // the record whose buffer the archive call in progress uses
    bool writable = false;
    bool modified = false;
    Hash<ExeFileStream> streams;       // by entry index, the index itself serving as hash
};

// Built only by ExeFileArchiveOpen, which fills it before the archive opens.
static ExeFileObject* CreateArchiveFile() {
    auto* file = new ExeArchiveFile;
    file->streams.Init(HASH_OFFSET(ExeFileStream, link), 8, 1024);
    return file;
}

static ExeArchiveFile* Archive(ExeFileObject* object) {
    ASSERT(object && object->kind == kExeFileKindArchive);
    return static_cast<ExeArchiveFile*>(object);
}

ExeArchiveFile::~ExeArchiveFile() {
    if (streams.Count()) {
        // Every handle must close its entries first: report which did not.
        Array<char> text;
        for (ExeFileStream* s = streams.First(); s; s = streams.Next(s))
            StrAppendPrintfA(&text, "File 0x%x:0x%x\r\n", s->id, s->stream);
        EdReportAddSection("Open files", text.Data());
        ASSERT(!"archive closed with open streams");
    }
    if (archive) {
        uint64_t usedEnd = ExeArchiveClose(archive);
        archive = nullptr;
        // Changes may have left free blocks at the end: the file is cut to
        // what the archive uses. An unchanged file keeps its length.
        if (backEnd && modified) {
            IoFileClose(backEnd, uint32_t(usedEnd), uint32_t(usedEnd >> 32));
            backEnd = nullptr;
        }
    }
}

void ExeArchiveFile::OnRequestDone(uint32_t kind, uint32_t result) {
    if (archive)
        ExeArchiveIoComplete(archive, kind, result == 0 && !writeError);
    ExeFileBusyDrop(this);
}

// ---- callbacks given to the archive (under the lock)

static bool CallbackFlush(void* owner) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    ExeFileBusyAdd(file);
    IoFileFlush(file->backEnd, 1, IoFile::kSizeUnchanged, IoFile::kSizeUnchanged, 1);
    return true;
}

static bool CallbackNotify(void* owner) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    ExeFileBusyAdd(file);
    IoFileNotify(file->backEnd, 1, 1);
    return true;
}

static bool CallbackRead(void* owner, uint64_t offset, uint32_t size, void* destination) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    // Stream reads only ever fill the buffer of the record being opened.
    ASSERT(file->current && destination == file->current->data && size == file->current->data->length);
    ExeFileDataStartRead(file->current->data, file, offset);
    return true;
}

static uint32_t CallbackReadSync(void* owner, uint64_t offset, void* bytes, uint32_t size) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    IoFileRead(file->backEnd, bytes, uint32_t(offset), uint32_t(offset >> 32), size, IoFile::kTransferSync, 0);
    // Synchronous reads happen while the archive opens, when the size at
    // open is the file's size.
    if (offset >= file->size)
        return 0;
    return file->size - offset < size ? uint32_t(file->size - offset) : size;
}

static bool CallbackWrite(void* owner, uint64_t offset, const void* bytes, uint32_t size) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    if (file->current && bytes == ExeFileDataBytes(file->current->data)) {
        ExeFileDataStartWrite(file->current->data, file, offset, size, false);
        return true;
    }
    // The archive's own tables change after the call: write a copy, which
    // the request keeps alive.
    ExeFileData* copy = ExeFileDataCreate(bytes, size);
    ExeFileDataStartWrite(copy, file, offset, size, false);
    ExeFileDataRelease(copy);
    return true;
}

static bool CallbackWriteSync(void* owner, uint64_t offset, const void* bytes, uint32_t size) {
    ExeArchiveFile* file = static_cast<ExeArchiveFile*>(owner);
    IoFileWrite(file->backEnd, bytes, uint32_t(offset), uint32_t(offset >> 32), size, IoFile::kTransferSync, 0);
    return true;
}

// ---- opening and closing

ExeArchiveFile* ExeFileArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error,
                                   ExeArchiveProgressProc progress, void* user) {
    ASSERT(path);
    uint32_t ignored;
    if (!error)
        error = &ignored;
    ExeFileLock();
    ExeFileThrottleWait();
    // The whole archive is always readable; the layer's open needs only the
    // write and share bits.
    ExeFileObject* object = ExeFileOpenObject(path, kExeFileKindArchive, flags & (kExeFileWrite | kExeFileShareRead),
                                              error, CreateArchiveFile);
    ExeArchiveFile* file = object ? Archive(object) : nullptr;
    if (file && !file->archive) {
        // A file that could be opened only for reading gets no way to write.
        bool canWrite = file->status == 0;
        ExeArchiveCallbacks callbacks{};
        callbacks.owner = file;
        callbacks.read = CallbackRead;
        callbacks.readSync = CallbackReadSync;
        if (canWrite) {
            callbacks.flush = CallbackFlush;
            callbacks.notify = CallbackNotify;
            callbacks.write = CallbackWrite;
            callbacks.writeSync = CallbackWriteSync;
        }
        file->writable = canWrite && (flags & kExeFileWrite);
        file->archive = ExeArchiveOpen(flags & kExeFileWrite, callbacks, file->size, progress, user);
        if (!file->archive) {
            ExeFileObjectRelease(file);
            *error = kExeFileArchiveUnusable;
            file = nullptr;
        }
    }
    // A later opener that asks to write a file opened for reading and writing
    // may: the archive was given its write callbacks then.
    if (file && (flags & kExeFileWrite) && !file->status)
        file->writable = true;
    ExeFileUnlock();
    return file;
}

void ExeFileArchiveAddRef(ExeArchiveFile* file) {
    ExeFileLock();
    ExeFileObjectAddRef(Archive(file));
    ExeFileUnlock();
}

void ExeFileArchiveRelease(ExeArchiveFile* file) {
    ExeFileLock();
    ExeFileObjectRelease(Archive(file));
    ExeFileUnlock();
}

ExeFileObject* ExeFileArchiveObjectOf(ExeArchiveFile* file) {
    return file;
}

bool ExeFileArchiveIsWritable(ExeArchiveFile* file) {
    ExeFileLock();
    bool writable = Archive(file)->writable;
    ExeFileUnlock();
    return writable;
}

// ---- stream records

static ExeFileStream* FindRecord(ExeArchiveFile* file, uint32_t entry) {
    return file->streams.Find(entry, [entry](ExeFileStream* s) { return s->entry == entry; });
}

static ExeFileStream* FindOpenRecord(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
    uint32_t entry = ExeArchiveFind(file->archive, id, uint8_t(stream));
    return entry ? FindRecord(file, entry) : nullptr;
}

static void RecordAddRef(ExeArchiveFile* file, ExeFileStream* record) {
    ++record->refs;
    ExeFileObjectAddRef(file);
}

static void RecordRelease(ExeArchiveFile* file, ExeFileStream* record) {
    ASSERT(record->refs > 0);
    if (--record->refs == 0) {
        if (record->valid)
            file->streams.Remove(record);
        if (record->data)
            ExeFileDataRelease(record->data);
        delete record;
    }
    ExeFileObjectRelease(file);  // may destroy the archive file: the caller's last use
}

static void CheckStream(uint32_t stream) {
    ASSERT(stream <= 255);
}

bool ExeFileArchiveOpenEntry(ExeArchiveFile* file, uint32_t id, uint32_t stream, uint32_t flags, uintptr_t* token) {
    ASSERT(id && token && !*token);
    CheckStream(stream);
    ExeFileLock();
    Archive(file);
    bool ok;
    if (!(flags & (kExeArchiveEntryRead | kExeArchiveEntryWrite))) {
        ok = ExeArchiveFind(file->archive, id, uint8_t(stream)) != 0;
    } else if (!(flags & kExeArchiveEntryRead)) {
        ok = true;
    } else {
        ExeFileThrottleWait();
        uint32_t size = 0, trailer = 0;
        uint32_t entry = ExeArchiveGetInfo(file->archive, id, uint8_t(stream), &size, &trailer);
        if (!entry) {
            ok = (flags & kExeArchiveEntryWrite) != 0;
        } else {
            ExeFileStream* record = FindRecord(file, entry);
            if (!record) {
                record = new ExeFileStream;
                record->valid = true;
                record->entry = entry;
                record->id = id;
                record->stream = stream;
                file->streams.Insert(record, entry);
                // The read fills it whole (or empties it on failure).
                record->data = ExeFileDataCreate(size ? kExeFileDataUnset : nullptr, size);
                record->data->trailer = trailer;
                if (size) {
                    file->current = record;
                    ExeArchiveRead(file->archive, entry, record->data, &record->crc);
                    file->current = nullptr;
                    record->checked = false;
                }
            }
            RecordAddRef(file, record);
            *token = reinterpret_cast<uintptr_t>(record);
            ok = true;
        }
    }
    ExeFileUnlock();
    return ok;
}

void ExeFileArchiveCloseEntry(ExeArchiveFile* file, uint32_t id, uint32_t stream, uintptr_t* token) {
    ASSERT(token);
    (void)id;
    (void)stream;
    ExeFileLock();
    Archive(file);
    if (*token) {
        // Keep the file alive past the record's release, which drops a reference.
        ExeFileObjectAddRef(file);
        RecordRelease(file, reinterpret_cast<ExeFileStream*>(*token));
        *token = 0;
        ExeFileObjectRelease(file);
    }
    ExeFileUnlock();
}

// A handle reads only what it opened: a stream deleted under it is a bug of
// the code that deleted it.
static ExeFileStream* RecordForReading(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
    ExeFileStream* record = FindOpenRecord(file, id, stream);
    if (!record) {
        LogPrintfA(2, "File 0x%x stream 0x%x deleted while open for reading", id, stream);
        ASSERT(!"stream deleted while open for reading");
    }
    return record;
}

bool ExeFileArchiveIsReady(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
    CheckStream(stream);
    ExeFileLock();
    Archive(file);
    ExeFileStream* record = RecordForReading(file, id, stream);
    bool ready = record->data->state != kExeDataReading;
    ExeFileUnlock();
    return ready;
}

// The stored bytes failed a check: an empty result, and a writable archive
// removes the stream at its next open so that it is fetched again.
static const void* Corrupt(ExeArchiveFile* file, ExeFileStream* record, uint8_t* bytes, uint32_t* length) {
    LogPrintfA(2, "File 0x%x stream 0x%x is corrupt", record->id, record->stream);
    record->data->error = 1;
    record->data->length = 0;
    record->data->trailer = 0;
    *length = 0;
    if (file->writable)
        ExeArchiveRequestRepair(file->archive);
    return bytes;
}

const void* ExeFileArchiveGetData(ExeArchiveFile* file, uint32_t id, uint32_t stream, uint32_t* length) {
    ASSERT(length);
    CheckStream(stream);
    ExeFileLock();
    Archive(file);
    ExeFileStream* record = RecordForReading(file, id, stream);
    // Keep the record while the lock waits for the load.
    ++record->refs;
    ExeFileObjectAddRef(file);
    ExeFileData* data = record->data;
    uint32_t stored = 0, trailer = 0, error = 0;
    uint8_t* bytes = ExeFileDataLock(data, &stored, &trailer, &error);
    if (data != record->data) {
        // A write or a decompression replaced the buffer while we waited.
        ExeFileDataUnlock(data);
        data = record->data;
        bytes = ExeFileDataLock(data, &stored, &trailer, &error);
    }
    const void* result = bytes;
    *length = stored;
    if (!error && !record->checked) {
        record->checked = true;
        if (CrcCompute(0, bytes, stored) != record->crc)
            error = 1;
    }
    if (error) {
        result = Corrupt(file, record, bytes, length);
    } else if (trailer) {
        uint32_t uncompressed = 0;
        uint32_t payload = stored - trailer;
        if (trailer > stored || !ExeArchiveParseTrailer(bytes + payload, trailer, &uncompressed)) {
            result = Corrupt(file, record, bytes, length);
        } else if (!uncompressed) {
            *length = payload;
        } else if (uncompressed > kExeArchiveMaxUncompressed || uncompressed < payload) {
            // A length no content file has, or one the payload cannot
            // decode into: the trailer is damaged.
            LogPrintfA(2, "ExeFileArchiveGetData(): file 0x%x stream 0x%x claims %u bytes from %u", id, stream,
                       uncompressed, payload);
            result = Corrupt(file, record, bytes, length);
        } else {
            ExeFileData* plain = ExeFileDataCreate(kExeFileDataUnset, uncompressed);  // filled on success
            if (CmpDecompress(ExeFileDataBytes(plain), uncompressed, bytes, payload, nullptr, 0)) {
                ExeFileDataUnlock(data);
                ExeFileDataRelease(record->data);
                record->data = plain;
                result = ExeFileDataLock(plain, length, nullptr, nullptr);
            } else {
                ExeFileDataRelease(plain);
                result = Corrupt(file, record, bytes, length);
            }
        }
    }
    RecordRelease(file, record);
    ExeFileUnlock();
    return result;
}

// Makes record the current stream and stores its buffer: n stored bytes
// ending in a trailer of t bytes. Answers the entry index.
static uint32_t Store(ExeArchiveFile* file, ExeFileStream* record, uint32_t n, uint32_t t) {
    file->current = record;
    uint32_t entry = ExeArchiveWrite(file->archive, record->id, uint8_t(record->stream),
                                     ExeFileDataBytes(record->data), n, t);
    file->current = nullptr;
    return entry;
}

void ExeFileArchiveWrite(ExeArchiveFile* file, uint32_t id, uint32_t stream, const void* bytes, uint32_t size,
                         uint32_t flags, uintptr_t* token) {
    ASSERT(id && token && (bytes || !size));
    CheckStream(stream);
    ExeFileLock();
    Archive(file);
    ASSERT(file->writable);
    ExeFileThrottleWait();
    file->modified = true;
    ExeFileStream* record = FindOpenRecord(file, id, stream);
    if (!record) {
        record = new ExeFileStream;
        record->id = id;
        record->stream = stream;
    }
    if (!*token) {
        RecordAddRef(file, record);
        *token = reinterpret_cast<uintptr_t>(record);
    }
    if (record->data)
        ExeFileDataRelease(record->data);
    // Filled below up to the stored length, which is all that is written.
    record->data = ExeFileDataCreate(size ? kExeFileDataUnset : nullptr, size);
    record->checked = true;
    uint8_t* out = ExeFileDataBytes(record->data);
    uint32_t stored = size, trailer = 0;
    if (flags & kExeArchiveStoreRaw) {
        if (size)
            memcpy(out, bytes, size);
    } else if (size) {
        uint32_t packed = size;
        CmpCompress(out, &packed, bytes, size, nullptr, 0, 0);
        // The trailer records the length the reader decompresses to; it is
        // worth it only when it still fits in what compression saved.
        if (packed < size && size - packed >= 8) {
            uint8_t record8[8] = {8, 0, 0x01, 0x80, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                                  uint8_t(size >> 24)};
            memcpy(out + packed, record8, 8);
            stored = packed + 8;
            trailer = 8;
        } else if (packed < size) {
            memcpy(out, bytes, size);
        }
    }
    record->data->length = stored;
    record->data->trailer = trailer;
    uint32_t entry = Store(file, record, stored, trailer);
    if (!record->valid) {
        record->valid = true;
        record->entry = entry;
        file->streams.Insert(record, entry);
    } else {
        ASSERT(record->entry == entry);
    }
    ExeFileUnlock();
}

// Stores bytes already in their stored form (payload and trailer) through a
// temporary record; no handle may have (id, stream) open.
static void StoreStored(ExeArchiveFile* file, uint32_t id, uint32_t stream, const void* bytes, uint32_t size,
                        uint32_t trailer) {
    ASSERT(file->writable && trailer <= size);
    ExeFileStream temporary;
    temporary.id = id;
    temporary.stream = stream;
    ASSERT(!FindOpenRecord(file, id, stream));
    temporary.data = ExeFileDataCreate(bytes, size);
    file->modified = true;
    Store(file, &temporary, size, trailer);
    ExeFileDataRelease(temporary.data);  // a started write keeps its own reference
}

void ExeFileArchiveWriteStored(ExeArchiveFile* file, uint32_t id, uint32_t stream, const void* bytes, uint32_t size,
                               uint32_t trailer) {
    ASSERT(id && (bytes || !size));
    CheckStream(stream);
    ExeFileLock();
    Archive(file);
    ExeFileThrottleWait();
    StoreStored(file, id, stream, bytes, size, trailer);
    ExeFileUnlock();
}

void ExeFileArchiveGetState(ExeArchiveFile* file, ExeArchiveState* state) {
    ASSERT(state);
    ExeFileLock();
    ExeArchiveGetState(Archive(file)->archive, state);
    ExeFileUnlock();
}

// ---- forwarded operations

bool ExeFileArchiveExists(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
    CheckStream(stream);
    ExeFileLock();
    bool exists = ExeArchiveFind(Archive(file)->archive, id, uint8_t(stream)) != 0;
    ExeFileUnlock();
    return exists;
}

bool ExeFileArchiveDelete(ExeArchiveFile* file, uint32_t id) {
    ExeFileLock();
    bool deleted = false;
    if (Archive(file)->writable) {
        deleted = ExeArchiveDelete(file->archive, id);
        file->modified = true;
    }
    ExeFileUnlock();
    return deleted;
}

bool ExeFileArchiveAlias(ExeArchiveFile* file, uint32_t newId, uint32_t existingId) {
    ASSERT(newId);
    ExeFileLock();
    bool done = false;
    if (Archive(file)->writable) {
        done = ExeArchiveAlias(file->archive, newId, existingId);
        file->modified = true;
    }
    ExeFileUnlock();
    return done;
}

bool ExeFileArchiveGetIdRange(ExeArchiveFile* file, uint32_t id, uint32_t* lowest, uint32_t* highest) {
    ASSERT(lowest && highest);
    ExeFileLock();
    bool found = ExeArchiveGetIdRange(Archive(file)->archive, id, lowest, highest);
    ExeFileUnlock();
    return found;
}

void ExeFileArchiveSetAutoCommit(ExeArchiveFile* file, bool on) {
    ExeFileLock();
    if (Archive(file)->writable)
        ExeArchiveSetAutoCommit(file->archive, on);
    ExeFileUnlock();
}

void ExeFileArchiveRequestCheck(ExeArchiveFile* file) {
    ExeFileLock();
    if (Archive(file)->writable)
        ExeArchiveRequestRepair(file->archive);
    ExeFileUnlock();
}

void ExeFileArchiveEnumerate(ExeArchiveFile* file, Array<ExeArchiveStreamRecord>* records) {
    ASSERT(records);
    ExeFileLock();
    ExeArchiveEnumerate(Archive(file)->archive, records);
    ExeFileUnlock();
}

// ---- copying between archives

namespace ExeFileArchive {

enum : uint8_t { kCopyStream = 1, kGroupEnd = 2 };
constexpr uint32_t kStagingBit = 0x80000000u;
constexpr uint32_t kCopyThrottle = 0x4000000;  // 64 MB in flight at most

// A file of the source that is copied: its streams are staged under the
// staging id, which is cleared before the first of them arrives.
struct CGroup {
    uint32_t lowestId;
    uint32_t highestId;
    bool started;
    bool failed;  // a source stream could not be read: the file is not copied
};

}  // namespace ExeFileArchive

using ExeFileArchive::CGroup;
using Record = ExeArchiveStreamRecord;

static bool ByIdAndStream(const Record& a, const Record& b) {
    return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
}

static bool ByOffset(const Record& a, const Record& b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return ByIdAndStream(a, b);
}

static CGroup* FindGroup(Array<CGroup>* groups, uint32_t lowestId) {
    CGroup* end = groups->end();
    CGroup* g = std::lower_bound(groups->begin(), end, lowestId,
                                 [](const CGroup& x, uint32_t id) { return x.lowestId < id; });
    ASSERT(g != end && g->lowestId == lowestId);
    return g;
}

// Marks the streams to copy and the last stream (by offset) of each copied
// file; answers the bytes to copy. A file is skipped when the destination
// holds all its streams, or holds one of them under a newer highest id;
// otherwise every stream of it is copied, so that the file ends whole even
// when the destination held part of it.
static uint64_t PlanCopy(Array<Record>* source, const Array<Record>& destination, Array<CGroup>* groups) {
    uint64_t total = 0;
    uint32_t d = 0;
    uint32_t n = source->Count();
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i;
        bool missing = false, newer = false;
        for (; j < n && (*source)[j].lowestId == (*source)[i].lowestId; ++j) {
            const Record& r = (*source)[j];
            while (d < destination.Count() && ByIdAndStream(destination[d], r))
                ++d;
            if (d < destination.Count() && destination[d].lowestId == r.lowestId && destination[d].stream == r.stream) {
                newer |= destination[d].highestId > r.highestId;
                ++d;
            } else {
                missing = true;
            }
        }
        bool copy = missing && !newer;
        uint32_t last = i;
        for (uint32_t k = i; k < j; ++k) {
            Record& r = (*source)[k];
            r.flags = copy ? ExeFileArchive::kCopyStream : 0;
            if (copy)
                total += r.byteCount;
            if (r.offset >= (*source)[last].offset)
                last = k;
        }
        if (copy) {
            (*source)[last].flags |= ExeFileArchive::kGroupEnd;
            groups->Add(CGroup{(*source)[i].lowestId, (*source)[i].highestId, false, false});
        }
        i = j;
    }
    return total;
}

// Copies one stored stream as it is (compressed form, trailer and all)
// from source's (highest id, stream) to destination's staging id. False
// when the source stream cannot be had intact.
static bool CopyStream(ExeArchiveFile* source, ExeArchiveFile* destination, const Record& r, uint32_t staging) {
    uintptr_t token = 0;
    if (!ExeFileArchiveOpenEntry(source, r.highestId, r.stream, kExeArchiveEntryRead, &token))
        return false;
    ExeFileLock();
    ExeFileThrottleWait();
    auto* record = reinterpret_cast<ExeFileStream*>(token);
    ExeFileData* data = record->data;
    uint32_t stored = 0, trailer = 0, error = 0;
    uint8_t* bytes = ExeFileDataLock(data, &stored, &trailer, &error);
    if (!error && !record->checked) {
        record->checked = true;
        error = CrcCompute(0, bytes, stored) != record->crc;
    }
    bool ok = !error && data->trailer <= stored;
    if (error) {
        uint32_t ignored;
        Corrupt(source, record, bytes, &ignored);
    } else if (ok) {
        StoreStored(destination, staging, r.stream, bytes, stored, trailer);
    }
    ExeFileDataUnlock(data);
    ExeFileUnlock();
    ExeFileArchiveCloseEntry(source, r.highestId, r.stream, &token);
    return ok;
}

// The staged file replaces what the destination held under its ids: every
// id that named the destination's old content (and its delta source) goes,
// then the lowest and highest ids name the staged content and the staging
// id goes. The staging id itself is never deleted by the loop.
static void FinishGroup(ExeArchiveFile* destination, const CGroup& group) {
    ExeArchiveObject* a = destination->archive;
    uint32_t staging = group.highestId | ExeFileArchive::kStagingBit;
    uint32_t lo, hi;
    while (ExeArchiveGetIdRange(a, group.lowestId, &lo, &hi) && hi != staging && lo != staging) {
        bool deleted = ExeArchiveDelete(a, hi);
        if ((hi | ExeFileArchive::kStagingBit) != staging)
            ExeArchiveDelete(a, hi | ExeFileArchive::kStagingBit);
        if (lo == hi || !deleted)
            break;
    }
    ExeArchiveAlias(a, group.lowestId, staging);
    ExeArchiveAlias(a, group.highestId, staging);
    if (staging != group.highestId)
        ExeArchiveDelete(a, staging);
}

void ExeFileArchiveCopy(ExeArchiveFile* source, ExeArchiveFile* destination, Array<Record>* sourceList,
                        ExeArchiveCopyProgress progress, void* user, bool* cancelled) {
    ASSERT(sourceList && sourceList->Count() && source != destination);
    ASSERT(ExeFileArchiveIsWritable(destination));
    if (cancelled)
        *cancelled = false;
    Array<Record> destinationList;
    ExeFileArchiveEnumerate(destination, &destinationList);
    std::sort(sourceList->begin(), sourceList->end(), ByIdAndStream);
    std::sort(destinationList.begin(), destinationList.end(), ByIdAndStream);
    Array<CGroup> groups;
    uint64_t total = PlanCopy(sourceList, destinationList, &groups);
    // Read the source front to back.
    std::sort(sourceList->begin(), sourceList->end(), ByOffset);

    ExeFileArchiveSetAutoCommit(destination, false);
    ExeFileSetThrottle(ExeFileArchive::kCopyThrottle);
    uint64_t done = 0;
    for (const Record& r : *sourceList) {
        if (!(r.flags & ExeFileArchive::kCopyStream))
            continue;
        CGroup* group = FindGroup(&groups, r.lowestId);
        uint32_t staging = r.highestId | ExeFileArchive::kStagingBit;
        if (!group->failed) {
            ExeFileLock();
            if (!group->started) {
                // Old content under the staging id (a delta source) would mix
                // with the staged streams.
                group->started = true;
                ExeArchiveDelete(destination->archive, staging);
                destination->modified = true;
            }
            ExeFileUnlock();
            group->failed = !CopyStream(source, destination, r, staging);
        }
        if (r.flags & ExeFileArchive::kGroupEnd) {
            ExeFileLock();
            if (group->failed)
                ExeArchiveDelete(destination->archive, staging);
            else
                FinishGroup(destination, *group);
            destination->modified = true;
            ExeFileUnlock();
            group->started = false;
        }
        done += r.byteCount;
        if (progress && !progress(user, done, total)) {
            if (cancelled)
                *cancelled = true;
            break;
        }
    }
    // A cancelled copy leaves no half-staged file behind.
    ExeFileLock();
    for (const CGroup& g : groups)
        if (g.started)
            ExeArchiveDelete(destination->archive, g.highestId | ExeFileArchive::kStagingBit);
    ExeFileUnlock();
    ExeFileSetThrottle(0);
    ExeFileArchiveSetAutoCommit(destination, true);
}
