// The guard-page heap: the fuzz executable's stand-in for the runtime heap
// under MemAlloc and operator new. mingw has no address sanitizer, so an
// overrun is made to fault where it happens instead: each block ends at
// the end of its own committed pages, and the page after it is never
// committed. Freed pages are decommitted (any later use faults) and kept
// out of use until many later frees have passed. The few bytes that the
// alignment leaves between a block's end and its page's end hold a
// pattern that is checked when the block is freed.
#include "Fuzz.h"
#include "Mem.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

constexpr size_t kPage = 4096;
#ifdef _WIN64
constexpr size_t kAlign = 16;
constexpr size_t kArenaTries[] = {size_t(16) << 30, size_t(4) << 30, size_t(1) << 30};
#else
constexpr size_t kAlign = 8;
// Blocks of more than kSmallBins pages take reservations of their own
// outside the arena, so the arena leaves room for them.
constexpr size_t kArenaTries[] = {size_t(512) << 20, size_t(384) << 20, size_t(256) << 20};
#endif
constexpr uint32_t kMagic = 0x46555A5A;  // "ZZUF"
constexpr uint8_t kSlackByte = 0xB7;

// At the start of a run's first page, before the block.
struct Header {
    uint32_t magic;
    uint32_t pages;  // data pages; the guard page follows them
    size_t size;
    uint32_t check;  // magic ^ pages ^ size: an underrun that hits the header shows
    uint32_t unused;
};

// A run of pages out of use: quarantined or free. Kept in a table of its
// own because a decommitted page cannot hold a link.
struct Run {
    uintptr_t start;
    uint32_t pages;  // with the guard page
    int32_t next;    // index of the next run in its list, -1 at the end
};

constexpr uint32_t kRunCount = 1u << 18;
constexpr uint32_t kSmallBins = 64;  // runs up to this many pages come from the arena
constexpr uint32_t kQuarantineRuns = 1u << 16;
constexpr size_t kQuarantinePages = (size_t(64) << 20) / kPage;

Run s_runs[kRunCount];
int32_t s_freeNodes = -1;  // unused entries of s_runs
uint32_t s_nodesMade;
int32_t s_bins[kSmallBins + 1];  // free runs of exactly n pages
int32_t s_large = -1;            // free runs of more pages
// The quarantine is a ring of node indices, oldest first.
int32_t s_quarantine[kQuarantineRuns];
uint32_t s_quarantineHead;
uint32_t s_quarantineCount;
size_t s_quarantinedPages;

uintptr_t s_arena;
uintptr_t s_arenaEnd;
uintptr_t s_bump;

size_t s_live;
size_t s_peak;
// The client takes images of up to 256 MiB: a few of those at once are
// still input it must survive.
size_t s_limit = size_t(640) << 20;
volatile LONG s_lock;

struct Lock {
    Lock() {
        while (InterlockedExchange(&s_lock, 1))
            SwitchToThread();
    }
    ~Lock() { InterlockedExchange(&s_lock, 0); }
};

bool InArena(const void* p) {
    auto a = uintptr_t(p);
    return s_arena && a >= s_arena && a < s_arenaEnd;
}

bool IsLarge(const void* block);

// Blocks from the arena or with reservations of their own; anything else
// was made by the runtime heap before this one was installed.
bool Ours(const void* p) {
    return InArena(p) || IsLarge(p);
}

int32_t NewNode(uintptr_t start, uint32_t pages) {
    int32_t n;
    if (s_freeNodes >= 0) {
        n = s_freeNodes;
        s_freeNodes = s_runs[n].next;
    } else {
        if (s_nodesMade == kRunCount)
            return -1;
        n = int32_t(s_nodesMade++);
    }
    s_runs[n] = {start, pages, -1};
    return n;
}

void DropNode(int32_t n) {
    s_runs[n].next = s_freeNodes;
    s_freeNodes = n;
}

void PutFree(int32_t n) {
    uint32_t pages = s_runs[n].pages;
    int32_t* head = pages <= kSmallBins ? &s_bins[pages] : &s_large;
    s_runs[n].next = *head;
    *head = n;
}

// The oldest quarantined run becomes free for reuse.
bool ReleaseOldest() {
    if (!s_quarantineCount)
        return false;
    int32_t n = s_quarantine[s_quarantineHead];
    s_quarantineHead = (s_quarantineHead + 1) % kQuarantineRuns;
    --s_quarantineCount;
    s_quarantinedPages -= s_runs[n].pages;
    PutFree(n);
    return true;
}

void Quarantine(uintptr_t start, uint32_t pages) {
    while (s_quarantineCount == kQuarantineRuns || s_quarantinedPages + pages > kQuarantinePages) {
        if (!ReleaseOldest())
            break;
    }
    int32_t n = NewNode(start, pages);
    if (n < 0)
        return;  // the table is full: those pages stay out of use for good
    s_quarantine[(s_quarantineHead + s_quarantineCount) % kQuarantineRuns] = n;
    ++s_quarantineCount;
    s_quarantinedPages += pages;
}

// A reserved run of pages (guard included), or 0 when the arena is used up.
uintptr_t TakeRun(uint32_t pages) {
    for (int pass = 0; pass < 2; ++pass) {
        if (pages <= kSmallBins && s_bins[pages] >= 0) {
            int32_t n = s_bins[pages];
            s_bins[pages] = s_runs[n].next;
            uintptr_t start = s_runs[n].start;
            DropNode(n);
            return start;
        }
        if (s_arenaEnd - s_bump >= size_t(pages) * kPage) {
            uintptr_t start = s_bump;
            s_bump += size_t(pages) * kPage;
            return start;
        }
        // Larger free runs are split; the rest goes back to the lists.
        for (int32_t* link = &s_large; *link >= 0; link = &s_runs[*link].next) {
            int32_t n = *link;
            if (s_runs[n].pages < pages)
                continue;
            *link = s_runs[n].next;
            uintptr_t start = s_runs[n].start;
            uint32_t rest = s_runs[n].pages - pages;
            if (rest) {
                s_runs[n] = {start + size_t(pages) * kPage, rest, -1};
                PutFree(n);
            } else {
                DropNode(n);
            }
            return start;
        }
        // Used up: the quarantine gives everything back early.
        while (ReleaseOldest()) {
        }
    }
    return 0;
}

// Larger blocks have reservations of their own (their sizes vary too much
// for runs that are never merged again), found through a table by address.
struct Large {
    uintptr_t block;  // 0: empty; 1: removed
    uintptr_t base;
};
constexpr uint32_t kLargeSlots = 1u << 15;
Large s_largeBlocks[kLargeSlots];
// Freed reservations wait here, decommitted, before they are released.
constexpr uint32_t kLargeQuarantine = 64;
uintptr_t s_largeQuarantine[kLargeQuarantine];
size_t s_largeBytes[kLargeQuarantine];
uint32_t s_largeNext;
size_t s_largeQuarantined;  // bytes reserved by the quarantine
constexpr size_t kLargeQuarantineBytes = size_t(128) << 20;

void ReleaseLargeQuarantine() {
    Lock lock;
    for (uintptr_t& slot : s_largeQuarantine) {
        if (slot)
            VirtualFree(reinterpret_cast<void*>(slot), 0, MEM_RELEASE);
        slot = 0;
    }
    s_largeQuarantined = 0;
}

uint32_t LargeSlot(uintptr_t block) {
    return uint32_t((uint64_t(block) * 0x9E3779B97F4A7C15ull) >> 40) & (kLargeSlots - 1);
}

Large* LargeFind(const void* p) {
    auto block = uintptr_t(p);
    for (uint32_t i = LargeSlot(block), n = 0; n < kLargeSlots; i = (i + 1) & (kLargeSlots - 1), ++n) {
        if (s_largeBlocks[i].block == block)
            return &s_largeBlocks[i];
        if (!s_largeBlocks[i].block)
            return nullptr;
    }
    return nullptr;
}

uint32_t s_largeRemoved;  // entries marked removed, which lookups step over

// Removed entries are dropped once they make lookups long.
void LargeRemove(Large* entry) {
    entry->block = 1;
    if (++s_largeRemoved < kLargeSlots / 4)
        return;
    static Large live[kLargeSlots];
    uint32_t n = 0;
    for (Large& e : s_largeBlocks) {
        if (e.block > 1)
            live[n++] = e;
        e = {0, 0};
    }
    s_largeRemoved = 0;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = LargeSlot(live[i].block);; k = (k + 1) & (kLargeSlots - 1))
            if (!s_largeBlocks[k].block) {
                s_largeBlocks[k] = live[i];
                break;
            }
}

bool LargeInsert(uintptr_t block, uintptr_t base) {
    for (uint32_t i = LargeSlot(block), n = 0; n < kLargeSlots; i = (i + 1) & (kLargeSlots - 1), ++n) {
        if (s_largeBlocks[i].block <= 1) {
            s_largeBlocks[i] = {block, base};
            return true;
        }
    }
    return false;
}

// While a leak is looked for, blocks made are noted with their callers,
// and struck off when freed: what is left names where a leak was made.
// A session's input makes tens of thousands of blocks, and the one that
// stays may be any of them: the notes are a table hashed on the block's
// address, large enough for all of them. A freed note is marked, not
// emptied, so that the search for a later block goes past it.
constexpr uint32_t kTracked = 1u << 17;
// Deep enough to reach past the heap's own calls and operator new to the
// code that made the block.
constexpr uint32_t kTrackDepth = 12;
struct Tracked {
    const void* block;
    size_t size;
    void* callers[kTrackDepth];
};
Tracked s_tracked[kTracked];
const void* const kFreedNote = reinterpret_cast<const void*>(1);
bool s_tracking;
// Blocks made while every note was taken, and the bytes of blocks made
// before the notes began that were freed since: with the noted blocks
// still live, they account for the change in live bytes.
size_t s_trackMissed, s_trackOlderFreed;
volatile LONG s_trackLock;

struct TrackLock {
    TrackLock() {
        while (InterlockedExchange(&s_trackLock, 1))
            SwitchToThread();
    }
    ~TrackLock() { InterlockedExchange(&s_trackLock, 0); }
};

uint32_t TrackSlot(const void* block) {
    return uint32_t((uintptr_t(block) >> 4) * 2654435761u) & (kTracked - 1);
}

void Track(const void* block, size_t size) {
    if (!s_tracking)
        return;
    // The walk may take the system's own locks: never under ours.
    void* callers[kTrackDepth] = {};
    FuzzCallers(callers, kTrackDepth, 0);
    TrackLock lock;
    for (uint32_t i = 0, at = TrackSlot(block); i < kTracked; ++i, at = (at + 1) & (kTracked - 1)) {
        Tracked& t = s_tracked[at];
        if (t.block && t.block != kFreedNote)
            continue;
        t.block = block;
        t.size = size;
        memcpy(t.callers, callers, sizeof(callers));
        return;
    }
    ++s_trackMissed;
}

size_t SizeOf(const void* block);

void Untrack(const void* block) {
    if (!s_tracking)
        return;
    const size_t size = SizeOf(block);
    TrackLock lock;
    for (uint32_t i = 0, at = TrackSlot(block); i < kTracked; ++i, at = (at + 1) & (kTracked - 1)) {
        Tracked& t = s_tracked[at];
        if (!t.block)
            break;
        if (t.block == block) {
            t.block = kFreedNote;
            return;
        }
    }
    s_trackOlderFreed += size;
}

size_t Rounded(size_t size) {
    return (size + kAlign - 1) & ~(kAlign - 1);
}

uint32_t PagesFor(size_t rounded) {
    return uint32_t((rounded + sizeof(Header) + kPage - 1) / kPage) + 1;
}

Header* HeaderOf(const void* block) {
    return reinterpret_cast<Header*>((uintptr_t(block) - sizeof(Header)) & ~(kPage - 1));
}

void* Allocate(size_t size) {
    if (size > s_limit || s_live + size > s_limit) {
        char detail[128];
        snprintf(detail, sizeof(detail), "%zu bytes asked with %zu live (limit %zu)", size, s_live, s_limit);
        FuzzReportFinding("memory", detail);
    }
    size_t rounded = Rounded(size);
    uint32_t pages = PagesFor(rounded);
    if (pages > kSmallBins) {
        // Data pages and the guard page in a reservation of their own.
        void* base = VirtualAlloc(nullptr, size_t(pages) * kPage, MEM_RESERVE, PAGE_NOACCESS);
        if (!base) {
            // The quarantine's reservations hold address space that a
            // 32-bit process may need for this block: they go first.
            ReleaseLargeQuarantine();
            base = VirtualAlloc(nullptr, size_t(pages) * kPage, MEM_RESERVE, PAGE_NOACCESS);
        }
        if (!base)
            return nullptr;
        size_t dataBytes = size_t(pages - 1) * kPage;
        VirtualAlloc(base, dataBytes, MEM_COMMIT, PAGE_READWRITE);
        auto* header = static_cast<Header*>(base);
        header->magic = kMagic;
        header->pages = pages - 1;
        header->size = size;
        header->check = kMagic ^ (pages - 1) ^ uint32_t(size);
        auto* block = static_cast<uint8_t*>(base) + dataBytes - rounded;
        memset(block + size, kSlackByte, rounded - size);
        {
            Lock lock;
            if (!LargeInsert(uintptr_t(block), uintptr_t(base))) {
                VirtualFree(base, 0, MEM_RELEASE);
                return nullptr;
            }
            s_live += size;
            if (s_live > s_peak)
                s_peak = s_live;
        }
        // The walk may take the system's own locks: never under the heap's.
        Track(block, size);
        return block;
    }
    uintptr_t start;
    {
        Lock lock;
        start = TakeRun(pages);
        if (start) {
            s_live += size;
            if (s_live > s_peak)
                s_peak = s_live;
        }
    }
    if (!start)
        return nullptr;
    size_t dataBytes = size_t(pages - 1) * kPage;
    if (!VirtualAlloc(reinterpret_cast<void*>(start), dataBytes, MEM_COMMIT, PAGE_READWRITE))
        return nullptr;
    auto* header = reinterpret_cast<Header*>(start);
    header->magic = kMagic;
    header->pages = pages - 1;
    header->size = size;
    header->check = kMagic ^ (pages - 1) ^ uint32_t(size);
    auto* block = reinterpret_cast<uint8_t*>(start + dataBytes - rounded);
    memset(block + size, kSlackByte, rounded - size);
    Track(block, size);
    return block;
}

Header* CheckedHeader(const void* block, const char* what) {
    Header* header = HeaderOf(block);
    if (header->magic != kMagic || header->check != (kMagic ^ header->pages ^ uint32_t(header->size)))
        FuzzReportFinding("heap", "a block's header was overwritten (a write before its start), or no block of ours");
    uintptr_t end = uintptr_t(header) + size_t(header->pages) * kPage;
    if (uintptr_t(block) != end - Rounded(header->size)) {
        char detail[96];
        snprintf(detail, sizeof(detail), "%s of a pointer inside a block, not at its start", what);
        FuzzReportFinding("heap", detail);
    }
    const auto* tail = static_cast<const uint8_t*>(block) + header->size;
    for (size_t i = 0; i < Rounded(header->size) - header->size; ++i) {
        if (tail[i] != kSlackByte) {
            char detail[96];
            snprintf(detail, sizeof(detail), "a write past the end of a block of %zu bytes", header->size);
            FuzzReportFinding("heap", detail);
        }
    }
    return header;
}

void ReleaseLarge(void* block) {
    Header* header = CheckedHeader(block, "free");
    size_t size = header->size;
    size_t bytes = size_t(header->pages + 1) * kPage;
    VirtualFree(header, bytes - kPage, MEM_DECOMMIT);
    Lock lock;
    LargeRemove(LargeFind(block));
    s_live -= size;
    auto evict = [](uint32_t at) {
        if (s_largeQuarantine[at]) {
            VirtualFree(reinterpret_cast<void*>(s_largeQuarantine[at]), 0, MEM_RELEASE);
            s_largeQuarantined -= s_largeBytes[at];
            s_largeQuarantine[at] = 0;
        }
    };
    // The oldest go until this one fits the quarantine's share of the
    // address space.
    for (uint32_t i = 0; i < kLargeQuarantine && s_largeQuarantined + bytes > kLargeQuarantineBytes; ++i)
        evict((s_largeNext + i) % kLargeQuarantine);
    uint32_t at = s_largeNext++ % kLargeQuarantine;
    evict(at);
    if (bytes > kLargeQuarantineBytes) {
        VirtualFree(header, 0, MEM_RELEASE);
        return;
    }
    s_largeQuarantine[at] = uintptr_t(header);
    s_largeBytes[at] = bytes;
    s_largeQuarantined += bytes;
}

bool IsLarge(const void* block) {
    Lock lock;
    return LargeFind(block) != nullptr;
}

void Release(void* block) {
    Untrack(block);
    if (IsLarge(block)) {
        ReleaseLarge(block);
        return;
    }
    Header* header = CheckedHeader(block, "free");
    uint32_t pages = header->pages;
    size_t size = header->size;
    uintptr_t start = uintptr_t(header);
    VirtualFree(header, size_t(pages) * kPage, MEM_DECOMMIT);
    Lock lock;
    s_live -= size;
    Quarantine(start, pages + 1);
}

size_t SizeOf(const void* block) {
    return CheckedHeader(block, "size")->size;
}

// Blocks made before the heap was installed belong to the runtime.
void* HeapAlloc_(size_t size) {
    return Allocate(size);
}

void* HeapResize(void* block, size_t size) {
    if (!Ours(block)) {
        // A runtime block moves into the arena.
        void* moved = Allocate(size);
        if (moved) {
            size_t old = _msize(block);
            memcpy(moved, block, old < size ? old : size);
            free(block);
        }
        return moved;
    }
    size_t old = SizeOf(block);
    void* moved = Allocate(size);
    if (!moved)
        return nullptr;
    memcpy(moved, block, old < size ? old : size);
    Release(block);
    return moved;
}

// A block ends at its guard page: it never grows where it lies.
void* HeapExpand(void* block, size_t size) {
    if (!Ours(block))
        return _expand(block, size);
    return SizeOf(block) == size ? block : nullptr;
}

size_t HeapSize(const void* block) {
    if (!Ours(block))
        return _msize(const_cast<void*>(block));
    return SizeOf(block);
}

void HeapFree(void* block) {
    if (!Ours(block)) {
        free(block);
        return;
    }
    Release(block);
}

const MemHeap kGuardHeap = {HeapAlloc_, HeapResize, HeapExpand, HeapSize, HeapFree, nullptr};

}  // namespace

void FuzzHeapInstall() {
    for (int32_t& bin : s_bins)
        bin = -1;
    for (size_t bytes : kArenaTries) {
        void* arena = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
        if (arena) {
            s_arena = s_bump = uintptr_t(arena);
            s_arenaEnd = s_arena + bytes;
            break;
        }
    }
    if (!s_arena) {
        fprintf(stderr, "FuzzHeapInstall(): no address space for the guard-page heap\n");
        return;
    }
    MemSetHeap(&kGuardHeap);
}

uint8_t* FuzzHeapInputBlock(const uint8_t* data, size_t size) {
    // One page more than needed for the header keeps the block's last byte
    // at its page's end whatever the size.
    uint32_t pages = uint32_t((size + sizeof(Header) + kPage - 1) / kPage) + 1;
    uintptr_t start;
    {
        Lock lock;
        start = TakeRun(pages);
    }
    if (!start)
        FuzzReportFinding("heap", "no address space left for an input");
    size_t dataBytes = size_t(pages - 1) * kPage;
    VirtualAlloc(reinterpret_cast<void*>(start), dataBytes, MEM_COMMIT, PAGE_READWRITE);
    auto* header = reinterpret_cast<Header*>(start);
    header->pages = pages - 1;
    auto* block = reinterpret_cast<uint8_t*>(start + dataBytes - size);
    if (size)
        memcpy(block, data, size);
    return block;
}

void FuzzHeapFreeInputBlock(uint8_t* block) {
    auto* header = reinterpret_cast<Header*>((uintptr_t(block) - sizeof(Header)) & ~(kPage - 1));
    uint32_t pages = header->pages;
    VirtualFree(header, size_t(pages) * kPage, MEM_DECOMMIT);
    Lock lock;
    Quarantine(uintptr_t(header), pages + 1);
}

size_t FuzzHeapLive() {
    return s_live;
}

size_t FuzzHeapPeak() {
    return s_peak;
}

void FuzzHeapResetPeak() {
    s_peak = s_live;
}

void FuzzHeapSetLimit(size_t bytes) {
    s_limit = bytes;
}

void FuzzHeapTrackStart() {
    for (Tracked& t : s_tracked)
        t.block = nullptr;
    s_trackMissed = s_trackOlderFreed = 0;
    s_tracking = true;
}

void FuzzHeapTrackReport(bool print) {
    s_tracking = false;
    if (!print)
        return;
    size_t live = 0;
    for (const Tracked& t : s_tracked) {
        if (!t.block || t.block == kFreedNote)
            continue;
        live += t.size;
        fprintf(stderr, "  still allocated: %zu bytes from", t.size);
        for (void* caller : t.callers)
            if (caller)
                fprintf(stderr, " %p", caller);
        fprintf(stderr, "\n");
    }
    fprintf(stderr, "  %zu bytes of blocks made since are still allocated, %zu bytes of older blocks were freed",
            live, s_trackOlderFreed);
    if (s_trackMissed)
        fprintf(stderr, "; %zu blocks were made with every note taken, and are not named", s_trackMissed);
    fprintf(stderr, "\n");
}
