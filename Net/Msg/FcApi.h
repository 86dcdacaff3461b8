#pragma once
#include "Array.h"
#include <cstdint>

// The file client: the one entry through which content files are asked
// for. Callers name files by base id; each call becomes a batch owned by
// the caller's property set (its ids count from 1 per set), expanded
// through the dependency list into file versions, of which the archive's
// missing ones are fetched from the active file server, verified and
// stored. Callers poll a batch's state or get a completion event.

struct ExeArchiveFile;

// Filled by FcGetProgress, in this order.
struct FcProgress {
    uint32_t currentBytes;      // received of the file now arriving, 0 if none
    uint32_t currentSize;       // that file's stored size
    uint32_t done;              // files done
    uint32_t doneWithoutDownload;
    uint32_t released;          // requests released
    uint32_t created;           // requests created
    uint32_t totalBytes;        // received since the start
    uint32_t waiting;           // 1 while a batch has unresolved ids or the server's ids are unknown
};
static_assert(sizeof(FcProgress) == 32);

// FcRequestFiles flags.
enum : uint32_t {
    kFcPriorityMask = 3,        // 0 to 2, 2 the most urgent
    kFcPostCompletion = 0x10,   // post an event (target 0, the u32 batch id) when complete
    kFcNoDependencies = 0x20,
    kFcWholeList = 0x40,        // every file of the dependency list
};
// The code of the completion event (EvtPost, target 0, payload the u32 batch id).
constexpr uint32_t kFcBatchDoneCode = 0x4663;

// FcGetState and FcGetProgress answers beside the pool's (FcSrv.h):
// 0 looking up, 1 connecting, 2 connected, 3 gone (the batch no longer
// exists, or for FcGetProgress: everything asked for is done), 4 no server.

// On the main event context. hostFlags go to the server host names.
void FcInit(ExeArchiveFile* archive, uint32_t hostFlags);
// Outside any event handler: waits until every lookup, connection and
// timer of the client is gone; unfinished files stay parked in the archive
// for the next start.
void FcShutdown();

// Returns the batch id (never 0). A base id the dependency list lacks is
// dropped from the batch.
uint32_t FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags);
// An id without a batch of the caller's is ignored.
void FcCancel(uint32_t batchId);
// batchId 0: any batch of any caller.
uint32_t FcGetState(uint32_t batchId);
uint32_t FcGetProgress(FcProgress* progress);
// Main event context only: one store pass for files that must be stored
// there; 1 when something was stored.
uint32_t FcPumpArchive();
// Bits 0-1: the lowest priority stored at once (lower ones are parked);
// bit 30: defer what may wait; bit 31: window mode 1.
void FcSetMode(uint32_t mode);
uint32_t FcRequestExecutable();
// *id: 0 until a server has named it. Returns 3 once known, else the pool state.
uint32_t FcGetExecutableId(uint32_t* id);
uint32_t FcGetClientPort();

enum : uint32_t {
    kFcBaseDepList = 4097,
    kFcBaseDepListOld = 4096,
    kFcBaseExecutable = 4102,
};

// How the store turns a verified file into its working form. Without
// procedures every file is stored as it arrived.
struct FcBloatProcs {
    // Bit 0: only on the main event context; bit 1: may wait while stores are deferred.
    uint32_t (*storeKind)(uint32_t size, const void* data);
    // Non-null while bloating goes on (call again with the same slot); sets
    // *failed on failure; out receives the working form when one is made.
    void* (*bloat)(uint32_t fileId, uint32_t size, const void* data, uint32_t* failed, Array<uint8_t>* out,
                   void** continuation);
};
void FcSetBloat(const FcBloatProcs* procs);  // null: none
