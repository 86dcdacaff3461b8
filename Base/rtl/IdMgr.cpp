/*
 * Maps small ids to objects through an array indexed by id, with slot 0 kept null. Removing an id
 * nulls its slot and pushes the id on the free stack, which the next add pops, so the slot array
 * only grows. Each locked function wraps one plain call between entering and leaving the lock.
 */
#include "IdMgr.h"
#include "EdError.h"

void IdMgrMake(IdMgr* ids) {
    ASSERT_AS(ids, "IdMgr.h");
    ids->slots.Free();
    ids->freeIds.Free();
    ids->slots.Add(nullptr);
}

void IdMgrDestroy(IdMgr* ids) {
    ids->slots.Free();
    ids->freeIds.Free();
}

uint32_t IdMgrAdd(IdMgr* ids, void* object) {
    ASSERT_AS(ids && object, "IdMgr.h");
    if (!ids->slots.count)
        ids->slots.Add(nullptr);  // a manager never made starts as made
    if (ids->freeIds.count) {
        uint32_t id = ids->freeIds.Pop();
        ids->slots[id] = object;
        return id;
    }
    ids->slots.Add(object);
    // The appended object's index is its id, for example 1 for the first add after Make.
    return ids->slots.count - 1;
}

void* IdMgrGet(const IdMgr* ids, uint32_t id) {
    ASSERT_AS(ids && id < ids->slots.count, "IdMgr.h");
    void* object = ids->slots.data[id];
    ASSERT_AS(object || id == 0, "IdMgr.h");
    return object;
}

void IdMgrRemove(IdMgr* ids, uint32_t id) {
    // Removing a free id asserts, so no id sits twice on the free stack to be handed to two
    // objects.
    ASSERT_AS(ids && id < ids->slots.count && ids->slots.data[id], "IdMgr.h");
    ids->slots.data[id] = nullptr;
    ids->freeIds.Add(id);
}

bool IdMgrIsValid(const IdMgr* ids, uint32_t id) {
    // Id 0 and ids past the array read as invalid; unlike Get, this never asserts.
    return id < ids->slots.count && ids->slots.data[id];
}

void IdMgrLockedMake(IdMgrLocked* ids) {
    OsLockInit(&ids->lock);
    IdMgrMake(&ids->ids);
}

void IdMgrLockedDestroy(IdMgrLocked* ids) {
    IdMgrDestroy(&ids->ids);
    OsLockDelete(&ids->lock);
}

uint32_t IdMgrLockedAdd(IdMgrLocked* ids, void* object) {
    OsLockEnter(&ids->lock);
    uint32_t id = IdMgrAdd(&ids->ids, object);
    OsLockLeave(&ids->lock);
    return id;
}

void* IdMgrLockedGet(IdMgrLocked* ids, uint32_t id) {
    OsLockEnter(&ids->lock);
    void* object = IdMgrGet(&ids->ids, id);
    OsLockLeave(&ids->lock);
    return object;
}

void IdMgrLockedRemove(IdMgrLocked* ids, uint32_t id) {
    OsLockEnter(&ids->lock);
    IdMgrRemove(&ids->ids, id);
    OsLockLeave(&ids->lock);
}

bool IdMgrLockedIsValid(IdMgrLocked* ids, uint32_t id) {
    OsLockEnter(&ids->lock);
    bool valid = IdMgrIsValid(&ids->ids, id);
    OsLockLeave(&ids->lock);
    return valid;
}
