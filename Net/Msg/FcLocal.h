#pragma once
#include "Array.h"
#include "FcApi.h"
#include "FcDep.h"
#include <cstdint>

// Between the file client (FcApi.cpp) and its store (FcArchive.cpp).
// Lock order: the client's lock, then the store's (or the pool's, or the
// dependency table's). The store calls the client only with its own lock
// left.

// The client, for the pool's hooks and for the store.
void FcServerChanged(uint32_t exeId, uint32_t listId, uint32_t third);
uint32_t FcFileArrived(uint32_t fileId, uint32_t checksum, uint32_t size, uint32_t storedSize, uint8_t* data);
void FcRequeueAfter(uint32_t fileId);
// A stored file failed verification: fetch it again whole; a second
// failure drops the server.
void FcRefetch(uint32_t fileId, uint32_t baseId);
// Send what is outstanding; with check, also look for complete batches.
void FcKick(bool check);
// The store has written a dependency list (base id 4097 or 4096).
void FcListStored(uint32_t fileId, uint32_t baseId, const void* bytes, uint32_t size);

// The store. Register, arrived, query, reset and the mode run with the
// client's lock held.
void FcStoreBind();
void FcStoreStart(ExeArchiveFile* archive, void* slots);
// True when the archive holds the version; otherwise a job is kept for it
// and haveId (0 for none) and parked (received bytes are held) are set.
bool FcStoreRegister(FcDepContext** context, uint32_t priority, uint32_t fileId, uint32_t baseId,
                     uint32_t* haveId, bool* parked);
// Takes data. False when the file was not wanted in this state (no job, or
// one already holding bytes): the data is freed and the caller refuses it.
bool FcStoreArrived(uint32_t fileId, uint32_t haveId, uint32_t checksum, uint32_t size, uint32_t storedSize,
                    uint8_t* data);
enum : uint32_t { kFcStoreWanted = 0, kFcStoreParked = 1, kFcStoreDone = 2 };
uint32_t FcStoreQuery(uint32_t fileId, uint32_t* haveId);
// File ids stored since the last call, appended in order.
void FcStoreTakeFinished(Array<uint32_t>* fileIds);
uint32_t FcStorePump();
void FcStoreSetMode(uint32_t lowestPriority, bool defer);
void FcStoreResetPriorities();
void FcStoreCleanup();
void FcStoreStop();
