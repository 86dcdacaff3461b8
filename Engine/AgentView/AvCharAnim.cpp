#include "AvCharAnim.h"
#include "AvChar.h"
#include "AvUtil.h"
#include "EdError.h"
#include "OsLock.h"
#include "Str.h"
#include "Time.h"
#include <algorithm>
#include <iterator>

// A set names itself through a named object, which makes it a class
// without standard layout; its links still sit at fixed offsets (no
// virtual bases), which is all the intrusive lists and the hash need.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Fidgets are the idle flourishes a character plays now and then; their
// codes are kept sorted for the bisection.
constexpr uint32_t kFidgetCodes[] = {0x3036f616, 0x313ac9d1, 0x358f8a7b, 0x48a1b171, 0x5e4178ff, 0xbec590c6};
static_assert(std::is_sorted(std::begin(kFidgetCodes), std::end(kFidgetCodes)));

struct Cache {
    uint32_t lastSweep = 0;
    bool started = false;
    List idle{int32_t(offsetof(AvCharAnimSet, idleLink))};
    Hash<AvCharAnimSet> sets;
};

// Made on first use, so that a static initialiser elsewhere may ask; the
// sweep clock starts then.
Cache& C() {
    static Cache cache;
    if (!cache.started) {
        cache.started = true;
        cache.sets.Init(HASH_OFFSET(AvCharAnimSet, hashLink), 8);
        cache.lastSweep = TimeGetMs();
    }
    return cache;
}

void Destroy(Cache& c, AvCharAnimSet* set) {
    ListUnlink(&set->idleLink);
    c.sets.Remove(set);
    delete set;
}

// Only the idle list is walked, at most once per interval.
void Sweep(Cache& c) {
    if (ListEmpty(&c.idle))
        return;
    const uint32_t now = TimeGetMs();
    if (int32_t(now - c.lastSweep) < int32_t(kAvAnimSweepMs))
        return;
    c.lastSweep = now;
    for (auto* s = ListFirstAs<AvCharAnimSet>(&c.idle); s;) {
        auto* next = ListNextAs<AvCharAnimSet>(&c.idle, s);
        if (int32_t(now - s->releasedAt) > int32_t(kAvAnimIdleMs)) {
            OsInterlockedDecrement(&s->refCount);
            Destroy(c, s);
        }
        s = next;
    }
}

// In place, middle element as pivot, pending ranges on a stack of our own
// rather than the call stack (a model has thousands of keys at most, but
// the depth stays logarithmic whatever their order).
void SortKeys(uint32_t* keys, uint32_t n) {
    if (n < 2)
        return;
    struct Range {
        int32_t lo, hi;
    };
    Range stack[64];
    uint32_t top = 0;
    stack[top++] = {0, int32_t(n) - 1};
    while (top) {
        const Range r = stack[--top];
        int32_t i = r.lo, j = r.hi;
        const uint32_t pivot = keys[r.lo + (r.hi - r.lo) / 2];
        while (i <= j) {
            while (keys[i] < pivot)
                ++i;
            while (keys[j] > pivot)
                --j;
            if (i <= j)
                std::swap(keys[i++], keys[j--]);
        }
        // The larger part waits; the smaller is taken next, which bounds
        // the stack by log2 of the count.
        Range left{r.lo, j}, right{i, r.hi};
        if (left.hi - left.lo > right.hi - right.lo)
            std::swap(left, right);
        if (right.lo < right.hi)
            stack[top++] = right;
        if (left.lo < left.hi)
            stack[top++] = left;
    }
}

}  // namespace

bool AvCharAnimIsFidget(uint32_t code) {
    if ((code - 0x30000000u) % 23u != 4)
        return false;
    return std::binary_search(std::begin(kFidgetCodes), std::end(kFidgetCodes), code);
}

AvCharAnimSet::AvCharAnimSet() {
    ListLinkConstruct(&idleLink, int32_t(offsetof(AvCharAnimSet, idleLink)));
}

AvCharAnimSet::~AvCharAnimSet() = default;

void AvCharAnimBuild(AvCharAnimSet* set, HModel model, const wchar_t* name, bool fidgets) {
    ASSERT(set && model);
    set->name.SetName(name);
    set->rows.Clear();
    set->fidgets.Clear();
    set->keys.Clear();
    set->resolution.Clear();

    // The model layer keeps one code per sequence index; variants share it.
    Array<uint32_t> codes{64};
    ModelGetSequenceIds(model, &codes);
    ModelGetSequenceIds(model, &set->keys);
    SortKeys(set->keys.Data(), set->keys.Count());

    set->rows.SetCapacity(codes.Count());
    if (fidgets)
        set->fidgets.SetCapacity(std::size(kFidgetCodes));
    for (uint32_t i = 0; i < codes.Count();) {
        uint32_t end = i + 1;
        while (end < codes.Count() && codes[end] == codes[i])
            ++end;
        set->rows.Add({codes[i], i, end - i});
        if (fidgets && AvCharAnimIsFidget(codes[i]))
            set->fidgets.Add(codes[i]);
        i = end;
    }
    // The resolution cache names a row in 16 bits, one value kept for
    // "none": rows past that are model data no lookup can name.
    if (set->rows.Count() > kAvAnimMaxRows) {
        AvLogPrintf(2, "AvCharAnimAcquire: model has %u sequence codes, only %u are used", set->rows.Count(),
                    kAvAnimMaxRows);
        set->rows.SetCount(kAvAnimMaxRows);
    }
    set->rows.SetCapacity(set->rows.Count());
    set->fidgets.SetCapacity(set->fidgets.Count());

    set->resolution.Make(kAvAnimResolutionCount);
    std::fill(set->resolution.begin(), set->resolution.end(), uint16_t(0));
}

AvCharAnimSet* AvCharAnimAcquire(HModel model, bool fidgets) {
    ASSERT(model);
    Cache& c = C();
    Sweep(c);
    wchar_t name[261] = {};
    ModelGetFileName(model, 260, name);
    name[260] = 0;
    const uint32_t hash = StrHashNoCaseW(name);
    AvCharAnimSet* set =
        c.sets.Find(hash, [&](const AvCharAnimSet* s) { return StrCompareNoCaseW(s->name.GetName(), name) == 0; });
    if (set) {
        ListUnlink(&set->idleLink);
    } else {
        set = new AvCharAnimSet;
        AvCharAnimBuild(set, model, name, fidgets);
        c.sets.Insert(set, hash);
        OsInterlockedIncrement(&set->refCount);  // the cache's
    }
    OsInterlockedIncrement(&set->refCount);
    return set;
}

void AvCharAnimRelease(AvCharAnimSet* set) {
    ASSERT(set);
    Cache& c = C();
    Sweep(c);
    ASSERT(set->refCount > 0);
    const int32_t left = OsInterlockedDecrement(&set->refCount);
    if (left == 0) {
        Destroy(c, set);
    } else if (left == 1) {
        set->releasedAt = TimeGetMs();
        ListInsert(&c.idle, set, kListBefore, nullptr);
    }
}

void AvCharAnimReleaseAll() {
    Cache& c = C();
    while (auto* s = ListFirstAs<AvCharAnimSet>(&c.idle)) {
        ASSERT(s->refCount == 1);
        OsInterlockedDecrement(&s->refCount);
        Destroy(c, s);
    }
    // Emptied: the next run of the views starts its sweep clock afresh.
    c.lastSweep = TimeGetMs();
}

uint32_t AvCharAnimSetCount() { return C().sets.Count(); }

bool AvCharAnimIsIdle(const AvCharAnimSet* set) {
    return set && ListIsLinked(&C().idle, set);
}

void AvCharReleaseAnimSets(AvCharView* view) {
    ASSERT(view);
    if (view->animSet)
        AvCharAnimRelease(view->animSet);
    if (view->costumeAnimSet)
        AvCharAnimRelease(view->costumeAnimSet);
    view->animSet = view->costumeAnimSet = nullptr;
}
