#include "ExePump.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExeTime.h"
#include "OsLock.h"

// The registry has a lock of its own, never held together with the timer
// lock nor while a pump runs. A fixed array: the snapshot that each run
// takes lives on the worker's stack, so a run allocates nothing.
namespace {
struct Registry {
    OsLock lock;
    ExePumpProc pumps[kExePumpMax];
    uint32_t count = 0;
    Registry() { OsLockInit(&lock); }
};
}  // namespace

static Registry s_registry;

void ExePumpRegister(ExePumpProc pump) {
    ASSERT(pump);
    ExeIoStart();
    OsLockEnter(&s_registry.lock);
    ASSERT(s_registry.count < kExePumpMax);
    s_registry.pumps[s_registry.count++] = pump;
    OsLockLeave(&s_registry.lock);
}

void ExePumpUnregister(ExePumpProc pump) {
    OsLockEnter(&s_registry.lock);
    for (uint32_t i = 0; i < s_registry.count; ++i) {
        if (s_registry.pumps[i] == pump) {
            s_registry.pumps[i] = s_registry.pumps[--s_registry.count];
            break;
        }
    }
    OsLockLeave(&s_registry.lock);
}

uint32_t ExePumpCount() {
    OsLockEnter(&s_registry.lock);
    uint32_t count = s_registry.count;
    OsLockLeave(&s_registry.lock);
    return count;
}

uint32_t ExeRunPumps(uint32_t nowMs, uint32_t worker) {
    ExeThreadSetSlots(nullptr);
    ExePumpProc pumps[kExePumpMax];
    OsLockEnter(&s_registry.lock);
    uint32_t count = s_registry.count;
    for (uint32_t i = 0; i < count; ++i)
        pumps[i] = s_registry.pumps[i];
    OsLockLeave(&s_registry.lock);

    ExeIoSetNoWait(0);
    uint32_t result = kExePumpNoWish;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t wait = pumps[i](nowMs, worker);
        if (wait < result)
            result = wait;
    }
    ExeIoSetNoWait(1);
    ExeThreadSetSlots(nullptr);
    return result;
}

void AssertCanWait() {
    if (ExeIoGetNoWait())
        AssertFail("AssertCanWait", __FILE__, __LINE__);
}
