#include "FcDep.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "Pool.h"
#include <cstring>
#include <new>

namespace {

struct LookupFileDepend {
    HashLink link;
    uint32_t baseId;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depFirst;  // into s_deps
    uint32_t emitted;   // the generation of the expansion that emitted it
    uint32_t visit;     // cycle check: 0 not seen, 1 on the path, 2 done
};

}  // namespace

// What an expansion emits, one per base id in emission order; an entry's
// emitted mark stands in for a set of the base ids already out.
using SortFileDepend = FcPair;

struct FcDepContext {
    Array<uintptr_t> stack{64};  // LookupFileDepend*, bit 0 set once its dependencies were pushed
    Array<SortFileDepend> out{64};
};

static OsLock s_lock;
static Hash<LookupFileDepend> s_table;
static Pool s_pool;
static Array<uint32_t> s_deps{64};
static uint32_t s_generation;
static const bool s_initialized = [] {
    OsLockInit(&s_lock);
    // Lists name tens of thousands of files: chains stay short that way.
    s_table.Init(HASH_OFFSET(LookupFileDepend, link), 2048, 65536);
    return true;
}();

static uint32_t ReadWord(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static LookupFileDepend* Find(uint32_t baseId) {
    return s_table.Find(HashU32(baseId), [&](LookupFileDepend* e) { return e->baseId == baseId; });
}

static void ClearLocked() {
    while (LookupFileDepend* e = s_table.First()) {
        s_table.Remove(e);
        PoolFree(&s_pool, e);
    }
    PoolFreeAll(&s_pool);
    s_deps.SetCapacity(0, 0);
}

// Walks one record from offset (just after the previous one): codes 1 and
// 3 to 5, the offset of its first dependency and of its terminator.
static uint32_t ScanRecord(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t* fileId, uint32_t* baseId,
                           uint32_t* terminator) {
    if (size - offset < 8)
        return kFcDepShort;
    *fileId = ReadWord(bytes + offset);
    *baseId = ReadWord(bytes + offset + 4);
    if (!*fileId)
        return kFcDepNoFileId;
    if (!*baseId)
        return kFcDepNoBaseId;
    for (uint32_t at = offset + 8; size - at >= 4; at += 4) {
        if (!ReadWord(bytes + at)) {
            *terminator = at;
            return kFcDepOk;
        }
    }
    return kFcDepNoTerminator;
}

static uint32_t CheckHeader(const void* buffer, uint32_t size) {
    if (!buffer || size < 4)
        return kFcDepShort;
    if (ReadWord(static_cast<const uint8_t*>(buffer)))
        return kFcDepBadHeader;
    return kFcDepOk;
}

// Depth-first over the dependencies with an explicit stack of (entry, next
// dependency index); an entry met again while it is on the path closes a
// cycle, which would make every expansion through it run for ever.
static bool HasCycle() {
    Array<uintptr_t> stack{64};
    for (LookupFileDepend* root = s_table.First(); root; root = s_table.Next(root))
        root->visit = 0;
    for (LookupFileDepend* root = s_table.First(); root; root = s_table.Next(root)) {
        if (root->visit)
            continue;
        root->visit = 1;
        *stack.Grow(2) = reinterpret_cast<uintptr_t>(root);
        stack.Last() = 0;
        while (stack.Count()) {
            auto* e = reinterpret_cast<LookupFileDepend*>(stack[stack.Count() - 2]);
            uintptr_t& next = stack.Last();
            if (next == e->depCount) {
                e->visit = 2;
                stack.SetCount(stack.Count() - 2);
                continue;
            }
            LookupFileDepend* d = Find(s_deps[e->depFirst + uint32_t(next++)]);
            if (d->visit == 1)
                return true;
            if (d->visit == 0) {
                d->visit = 1;
                uintptr_t* top = stack.Grow(2);
                top[0] = reinterpret_cast<uintptr_t>(d);
                top[1] = 0;
            }
        }
    }
    return false;
}

static uint32_t ParseLocked(const uint8_t* bytes, uint32_t size) {
    uint32_t code = CheckHeader(bytes, size);
    if (code)
        return code;
    for (uint32_t offset = 4; offset < size;) {
        uint32_t fileId = 0, baseId = 0, terminator = 0;
        code = ScanRecord(bytes, size, offset, &fileId, &baseId, &terminator);
        if (code)
            return code;
        if (Find(baseId))
            return kFcDepDuplicate;
        auto* e = static_cast<LookupFileDepend*>(PoolAlloc(&s_pool, sizeof(LookupFileDepend), __FILE__));
        memset(e, 0, sizeof(*e));
        e->baseId = baseId;
        e->fileId = fileId;
        e->depFirst = s_deps.Count();
        e->depCount = (terminator - offset - 8) / 4;
        if (e->depCount)
            memcpy(s_deps.Grow(e->depCount), bytes + offset + 8, e->depCount * 4);
        s_table.Insert(e, HashU32(baseId));
        offset = terminator + 4;
    }
    for (LookupFileDepend* e = s_table.First(); e; e = s_table.Next(e)) {
        for (uint32_t k = 0; k < e->depCount; ++k) {
            if (!Find(s_deps[e->depFirst + k])) {
                LogPrintfA(2, "FcDepParse(): %#x:%#x depends on %#x, which the list lacks", e->fileId, e->baseId,
                           s_deps[e->depFirst + k]);
                return kFcDepMissing;
            }
        }
    }
    if (HasCycle())
        return kFcDepCycle;
    s_deps.SetCapacity(s_deps.Count());
    return kFcDepOk;
}

uint32_t FcDepParse(const void* buffer, uint32_t size) {
    OsLockEnter(&s_lock);
    ClearLocked();
    uint32_t code = ParseLocked(static_cast<const uint8_t*>(buffer), size);
    if (code) {
        LogPrintfA(2, "FcDepParse(): dependency list refused (%u)", code);
        ClearLocked();
    }
    OsLockLeave(&s_lock);
    return code;
}

void FcDepClear() {
    OsLockEnter(&s_lock);
    ClearLocked();
    OsLockLeave(&s_lock);
}

uint32_t FcDepCount() {
    OsLockEnter(&s_lock);
    uint32_t n = s_table.Count();
    OsLockLeave(&s_lock);
    return n;
}

uint32_t FcDepFileIdOf(uint32_t baseId) {
    OsLockEnter(&s_lock);
    LookupFileDepend* e = Find(baseId);
    uint32_t fileId = e ? e->fileId : 0;
    OsLockLeave(&s_lock);
    return fileId;
}

void FcDepFreeContext(FcDepContext* context) {
    if (!context)
        return;
    context->~FcDepContext();
    MemFree(context);
}

static void Push(FcDepContext* c, LookupFileDepend* e, uintptr_t expanded) {
    *c->stack.Grow(1) = reinterpret_cast<uintptr_t>(e) | expanded;
}

// An entry already emitted by this expansion is never pushed or expanded
// again, so shared dependencies cost one visit however many entries name
// them; the table holds no cycle (parsing refuses one), so the walk ends.
void FcDepExpand(Array<FcPair>* pairs, FcDepContext** context, bool noDependencies) {
    ASSERT(pairs && context);
    if (!*context)
        *context = new (MEM_ALLOC(sizeof(FcDepContext), kMemZero)) FcDepContext;
    FcDepContext* c = *context;
    c->stack.SetCount(0);
    c->out.SetCount(0);
    OsLockEnter(&s_lock);
    if (++s_generation == 0) {
        for (LookupFileDepend* e = s_table.First(); e; e = s_table.Next(e))
            e->emitted = 0;
        s_generation = 1;
    }
    const uint32_t generation = s_generation;
    for (uint32_t k = pairs->Count(); k--;) {
        if (LookupFileDepend* e = Find((*pairs)[k].baseId))
            Push(c, e, noDependencies ? 1 : 0);
    }
    while (c->stack.Count()) {
        uintptr_t top = c->stack.Last();
        c->stack.SetCount(c->stack.Count() - 1);
        auto* e = reinterpret_cast<LookupFileDepend*>(top & ~uintptr_t(1));
        if (e->emitted == generation)
            continue;
        if (!(top & 1) && e->depCount) {
            Push(c, e, 1);
            for (uint32_t k = 0; k < e->depCount; ++k) {
                LookupFileDepend* d = Find(s_deps[e->depFirst + k]);
                ASSERT(d);  // parsing refused lists naming unknown dependencies
                if (d->emitted != generation)
                    Push(c, d, 0);
            }
            continue;
        }
        e->emitted = generation;
        *c->out.Grow(1) = SortFileDepend{e->fileId, e->baseId};
    }
    OsLockLeave(&s_lock);
    pairs->SetCount(0);
    if (c->out.Count())
        memcpy(pairs->Grow(c->out.Count()), c->out.Data(), c->out.Count() * sizeof(FcPair));
}

void FcDepListAll(Array<FcPair>* pairs) {
    ASSERT(pairs);
    OsLockEnter(&s_lock);
    for (LookupFileDepend* e = s_table.First(); e; e = s_table.Next(e))
        *pairs->Grow(1) = FcPair{e->fileId, e->baseId};
    OsLockLeave(&s_lock);
}

// In place on the base id with an explicit stack of ranges: the middle
// element is the pivot, the smaller part is pushed and the larger one
// continued, so the stack stays within 2 log n ranges.
static void SortByBaseId(FcPair* a, uint32_t n) {
    int32_t stack[128];
    uint32_t depth = 0;
    int32_t lo = 0, hi = int32_t(n) - 1;
    for (;;) {
        while (lo < hi) {
            uint32_t pivot = a[lo + (hi - lo) / 2].baseId;
            int32_t i = lo, j = hi;
            while (i <= j) {
                while (a[i].baseId < pivot)
                    ++i;
                while (a[j].baseId > pivot)
                    --j;
                if (i <= j) {
                    FcPair t = a[i];
                    a[i++] = a[j];
                    a[j--] = t;
                }
            }
            // [lo, j] and [i, hi] are left.
            if (j - lo < hi - i) {
                if (lo < j) {
                    stack[depth++] = lo;
                    stack[depth++] = j;
                }
                lo = i;
            } else {
                if (i < hi) {
                    stack[depth++] = i;
                    stack[depth++] = hi;
                }
                hi = j;
            }
        }
        if (!depth)
            return;
        hi = stack[--depth];
        lo = stack[--depth];
    }
}

uint32_t FcDepParseSorted(const void* buffer, uint32_t size, Array<FcPair>* pairs) {
    ASSERT(pairs);
    pairs->SetCount(0);
    uint32_t code = CheckHeader(buffer, size);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint32_t offset = 4; !code && offset < size;) {
        uint32_t fileId = 0, baseId = 0, terminator = 0;
        code = ScanRecord(bytes, size, offset, &fileId, &baseId, &terminator);
        if (!code)
            *pairs->Grow(1) = FcPair{fileId, baseId};
        offset = terminator + 4;
    }
    if (!code) {
        SortByBaseId(pairs->Data(), pairs->Count());
        for (uint32_t k = 1; k < pairs->Count(); ++k) {
            if ((*pairs)[k].baseId == (*pairs)[k - 1].baseId)
                code = kFcDepDuplicate;
        }
    }
    if (code) {
        LogPrintfA(2, "FcDepParseSorted(): dependency list refused (%u)", code);
        pairs->SetCount(0);
    }
    *pairs->Grow(1) = FcPair{0xFFFFFFFFu, 0xFFFFFFFFu};
    return code;
}
