#include "TextLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <new>

using Text::CCache;
using Text::CEntry;
using Text::CStringFile;

constexpr uint32_t kRecordHeader = 6;      // u16 length, u16 base, u8 width, u8 unused
constexpr uint32_t kIdleMs = 60000;        // an unused record is kept this long
constexpr uint32_t kEvictPerTick = 128;    // bounds the eviction work of one frame
constexpr uint32_t kFastPollUntilMs = 256;  // then every 128 ms instead of every 32

static const TextFileOps kFileInterface = {FileOpen, FileIsReady, FileReadAll, FileFreeData, HandleClose};
static const TextFileOps* s_files = &kFileInterface;
static TextResumeProc s_resume = TextDecodeResume;

void TextCacheSetFileOps(const TextFileOps* ops) {
    s_files = ops ? ops : &kFileInterface;
}

void TextCacheSetResume(TextResumeProc resume) {
    s_resume = resume ? resume : TextDecodeResume;
}

void TextCacheConfigure(TextDownloadProc download, uint32_t stringsPerFile) {
    CCache& cache = TextContextGet()->cache;
    ASSERT(stringsPerFile && !cache.stringsPerFile);
    cache.download = download;
    cache.stringsPerFile = stringsPerFile;
    cache.entries.Init(HASH_OFFSET(CEntry, hashLink), 64, 8192);
}

void TextCacheSetFiles(uint32_t row, uint32_t fileCount, const wchar_t* const* names) {
    CCache& cache = TextContextGet()->cache;
    ASSERT(row < kTextLanguageRows && cache.stringsPerFile && cache.rows[row].Empty());
    ASSERT(names || !fileCount);
    ASSERT(uint64_t(fileCount) * cache.stringsPerFile <= 0xFFFFFFFFu);
    Array<CStringFile>& files = cache.rows[row];
    // Sized once: the records' load-list links must never move.
    files.Make(fileCount);
    for (uint32_t i = 0; i < fileCount; ++i) {
        CStringFile& file = files[i];
        MemZero(&file, sizeof(file));
        ASSERT(names[i]);
        file.name = StrDupW(names[i]);
        file.row = row;
        file.firstId = i * cache.stringsPerFile;
        file.endId = (i + 1) * cache.stringsPerFile;
    }
}

uint64_t TextCacheIdLimit(const TextContext* context) {
    const CCache& cache = context->cache;
    if (!cache.stringsPerFile)
        return kTextNoIdLimit;
    uint32_t files = context->language < kTextLanguageRows ? cache.rows[context->language].count : 0;
    return uint64_t(cache.stringsPerFile) * files;
}

static CEntry* Find(CCache& cache, uint32_t stringId, uint32_t row) {
    return cache.entries.Find(stringId, [&](CEntry* e) { return e->stringId == stringId && e->language == row; });
}

static CEntry* Create(CCache& cache, uint32_t stringId, uint32_t row) {
    auto* entry = new (MEM_ALLOC(sizeof(CEntry), kMemZero)) CEntry;
    entry->stringId = stringId;
    entry->language = row;
    cache.entries.Insert(entry, stringId);
    return entry;
}

// Every use moves the entry to the back of the table's list, which is the
// least-recently-used order that eviction walks from the front.
static void Touch(CCache& cache, CEntry* entry) {
    entry->lastUse = cache.clock;
    cache.entries.Insert(entry, entry->stringId);
}

static void FreeEntry(CCache& cache, CEntry* entry) {
    cache.entries.Remove(entry);
    ListUnlink(&entry->readyLink);
    MemFree(entry->record);
    entry->~CEntry();
    MemFree(entry);
}

void TextCacheRequest(uint32_t row, uint32_t stringId, TextDecodeRequest* request) {
    CCache& cache = TextContextGet()->cache;
    ASSERT(row < kTextLanguageRows);
    ASSERT(uint64_t(stringId) < uint64_t(cache.stringsPerFile) * cache.rows[row].count);
    CEntry* entry = Find(cache, stringId, row);
    if (!entry)
        entry = Create(cache, stringId, row);
    Touch(cache, entry);
    entry->waiters.Add(request);
    if (entry->record) {
        ListInsert(&cache.ready, entry, kListBefore, nullptr);
    } else {
        // Queued again at the back even when it is listed already.
        CStringFile* file = &cache.rows[row][stringId / cache.stringsPerFile];
        ListInsert(&cache.loading, file, kListBefore, nullptr);
    }
}

// A record of the file; an empty text that nobody asked for is not kept.
static void Store(CCache& cache, uint32_t row, uint32_t stringId, const uint8_t* record, uint32_t length) {
    CEntry* entry = Find(cache, stringId, row);
    if (!entry) {
        if (length <= kRecordHeader)
            return;
        entry = Create(cache, stringId, row);
    }
    Touch(cache, entry);
    if (!entry->record)
        entry->record = static_cast<uint8_t*>(MEM_ALLOC_COPY(record, length, 0));
}

// Walks the records of a whole file. They come from the archive and so are
// checked: a bad one ends the walk, and then nothing of the file is handed
// out (what was stored before it stays). A length below the header or a
// code width of 0 is as bad as one that runs past the end: neither can be
// walked or unpacked.
static bool StoreRecords(CCache& cache, const CStringFile& file, const uint8_t* bytes, uint32_t size) {
    uint32_t offset = 0;
    for (uint32_t id = file.firstId; id < file.endId; ++id) {
        uint32_t left = size - offset;
        const uint8_t* record = bytes + offset;
        uint32_t length = left >= kRecordHeader ? uint32_t(record[0] | record[1] << 8) : 0;
        uint32_t width = left >= kRecordHeader ? record[4] : 0;
        if (left < kRecordHeader || length < kRecordHeader || length > left || width == 0 || width > 16) {
            LogPrintfA(2, "Invalid text string file data at language %u string %u", file.row, id);
            return false;
        }
        Store(cache, file.row, id, record, length);
        offset += length;
    }
    return true;
}

// The poll rate falls from every 32 ms to every 128 ms once a file has been
// waited for a quarter of a second; a counter of 0 polls at once.
static bool PollDue(CStringFile* file, uint32_t elapsedMs) {
    uint32_t old = file->elapsed;
    uint32_t now = old + elapsedMs;
    file->elapsed = now;
    if (!old)
        return true;
    uint32_t shift = old <= kFastPollUntilMs ? 5 : 7;
    return (old >> shift) != (now >> shift);
}

static void Poll(CCache& cache, CStringFile* file, uint32_t elapsedMs) {
    if (!PollDue(file, elapsedMs))
        return;
    uint32_t fileId = FileNameToId(file->name);
    if (fileId && !file->requested) {
        file->requested = 1;
        if (cache.download)
            cache.download(fileId);
    }
    if (!file->file) {
        file->file = s_files->open(file->name, kFileRead, nullptr);
        if (!file->file)
            return;
    }
    if (!s_files->isReady(file->file))
        return;
    uint32_t size = 0;
    const void* bytes = s_files->readAll(file->file, &size);
    bool good = StoreRecords(cache, *file, static_cast<const uint8_t*>(bytes), size);
    s_files->freeData(file->file, bytes);
    s_files->close(file->file);
    file->file = nullptr;
    file->elapsed = 0;
    ListUnlink(&file->loadLink);
    if (!good)
        return;
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        CEntry* entry = Find(cache, id, file->row);
        if (entry && entry->waiters.count)
            ListInsert(&cache.ready, entry, kListBefore, nullptr);
    }
}

// Entries that are waited on or being delivered stay, and so do those
// still waiting for their file; the walk stops at the first of them.
static void Evict(CCache& cache) {
    for (uint32_t freed = 0; freed < kEvictPerTick; ++freed) {
        CEntry* entry = cache.entries.First();
        if (!entry || !entry->record || entry->waiters.count || entry->delivering ||
            cache.clock - entry->lastUse <= kIdleMs)
            return;
        FreeEntry(cache, entry);
    }
}

// A resumed request may request strings (this entry's too) and may start a
// decode that ticks again, which delivers from the ready list and may evict.
// So the ready list is detached first, each entry leaves it before its
// waiters run, each waiter is taken from the live array just before its
// resume, and no pointer into the array or the list is held across one.
// The entry being delivered is not evictable meanwhile.
// Strings that a resumed request asks for and that are held already are
// delivered in the same tick, so a text whose strings are all cached is
// done within it however deep they nest.
static void Deliver(CCache& cache) {
    List pending(LIST_OFFSET(CEntry, readyLink));
    for (;;) {
        if (ListEmpty(&pending)) {
            if (ListEmpty(&cache.ready))
                return;
            ListMoveRange(&pending, &cache.ready, nullptr, nullptr, kListBefore, nullptr);
        }
        CEntry* entry = ListFirstAs<CEntry>(&pending);
        ListUnlinkElement(&pending, entry);
        ++entry->delivering;
        while (entry->waiters.count) {
            TextDecodeRequest* request = entry->waiters.Pop();
            ASSERT(s_resume);
            s_resume(request, entry->stringId, entry->record);
        }
        --entry->delivering;
        // Kept for the next request: a text read from the cache allocates
        // nothing. The storage goes with the entry.
        entry->waiters.Clear();
    }
}

void TextCacheTick(uint32_t elapsedMs) {
    CCache& cache = TextContextGet()->cache;
    cache.clock += elapsedMs;
    if (!cache.stringsPerFile)
        return;
    Evict(cache);
    // A poll unlinks only its own file.
    CStringFile* next = nullptr;
    for (auto* file = ListFirstAs<CStringFile>(&cache.loading); file; file = next) {
        next = ListNextAs<CStringFile>(&cache.loading, file);
        Poll(cache, file, elapsedMs);
    }
    Deliver(cache);
}

void TextCacheFree(TextContext* context) {
    CCache& cache = context->cache;
    while (CEntry* entry = cache.entries.First())
        FreeEntry(cache, entry);
    for (Array<CStringFile>& files : cache.rows) {
        for (CStringFile& file : files) {
            ListUnlink(&file.loadLink);
            if (file.file)
                s_files->close(file.file);
            MemFree(file.name);
        }
        files.Free();
    }
}
