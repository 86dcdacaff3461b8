#pragma once
#include <cstdint>
#include "Array.h"
#include "OsLock.h"

// Hands out small integer ids for objects and recycles freed ids, most
// recently freed first. Id 0 is never handed out: it means "no object".
struct IdMgr {
    Array<void*> slots{64};    // slots[0] stays null
    Array<uint32_t> freeIds{64};  // a stack
};

void IdMgrMake(IdMgr* ids);
void IdMgrDestroy(IdMgr* ids);
uint32_t IdMgrAdd(IdMgr* ids, void* object);
// Id 0 gives null; any other id must be in use.
void* IdMgrGet(const IdMgr* ids, uint32_t id);
void IdMgrRemove(IdMgr* ids, uint32_t id);
bool IdMgrIsValid(const IdMgr* ids, uint32_t id);

// The variant shared between threads: every operation takes its lock.
struct IdMgrLocked {
    IdMgr ids;
    OsLock lock;
};

void IdMgrLockedMake(IdMgrLocked* ids);
void IdMgrLockedDestroy(IdMgrLocked* ids);
uint32_t IdMgrLockedAdd(IdMgrLocked* ids, void* object);
void* IdMgrLockedGet(IdMgrLocked* ids, uint32_t id);
void IdMgrLockedRemove(IdMgrLocked* ids, uint32_t id);
bool IdMgrLockedIsValid(IdMgrLocked* ids, uint32_t id);
