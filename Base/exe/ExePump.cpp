#include "ExePump.h"
#include "Array.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExeTime.h"
#include "Mem.h"
#include "OsLock.h"
#include <new>

// The registry has a lock of its own, never held together with the timer
// lock nor while a pump runs. Never destroyed: a worker that outlives the
// exit may still take its snapshot.
namespace {
struct Registry {
    OsLock lock;
    Array<ExePumpProc> pumps;
    Registry() { OsLockInit(&lock); }
};
}  // namespace

static Registry& TheRegistry() {
    static Registry* registry = new (MEM_ALLOC(sizeof(Registry), 0)) Registry;
    return *registry;
}

void ExePumpRegister(ExePumpProc pump) {
    ASSERT(pump);
    ExeIoStart();
    Registry& r = TheRegistry();
    OsLockEnter(&r.lock);
    r.pumps.Add(pump);
    OsLockLeave(&r.lock);
}

void ExePumpUnregister(ExePumpProc pump) {
    Registry& r = TheRegistry();
    OsLockEnter(&r.lock);
    for (uint32_t i = 0; i < r.pumps.count; ++i) {
        if (r.pumps[i] == pump) {
            r.pumps.RemoveAtUnordered(i);
            break;
        }
    }
    OsLockLeave(&r.lock);
}

uint32_t ExePumpCount() {
    Registry& r = TheRegistry();
    OsLockEnter(&r.lock);
    uint32_t count = r.pumps.count;
    OsLockLeave(&r.lock);
    return count;
}

// Snapshots of this many pumps live on the worker's stack, so that a run
// allocates nothing; only a larger registry costs a block per run.
constexpr uint32_t kStackPumps = 16;

uint32_t ExeRunPumps(uint32_t nowMs, uint32_t worker) {
    ExeThreadSetSlots(nullptr);
    ExePumpProc stackPumps[kStackPumps];
    ExePumpProc* pumps = stackPumps;
    Registry& r = TheRegistry();
    OsLockEnter(&r.lock);
    uint32_t count = r.pumps.count;
    if (count > kStackPumps)
        pumps = static_cast<ExePumpProc*>(MEM_ALLOC(count * uint32_t(sizeof(ExePumpProc)), 0));
    for (uint32_t i = 0; i < count; ++i)
        pumps[i] = r.pumps[i];
    OsLockLeave(&r.lock);

    ExeIoSetNoWait(0);
    uint32_t result = kExePumpNoWish;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t wait = pumps[i](nowMs, worker);
        if (wait < result)
            result = wait;
    }
    ExeIoSetNoWait(1);
    ExeThreadSetSlots(nullptr);
    if (pumps != stackPumps)
        MemFree(pumps);
    return result;
}

void AssertCanWait() {
    if (ExeIoGetNoWait())
        AssertFail("AssertCanWait", __FILE__, __LINE__);
}
