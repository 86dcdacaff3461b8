#pragma once
// Content download as the rest of the client sees it: the local content
// archive, the start-up splash with the self-update, the download requests
// and the one progress figure that the screens show.
#include "Array.h"
#include <cstdint>

struct ExeArchiveFile;

// ---- The local archive ("Vt.dat" beside the program) ----

// Counts the open (also when nothing is opened). With open set and no
// archive yet: opens it, up to 10 attempts 500 ms apart, repairing it with
// a progress window when needed; the error window after the last failure.
uint32_t DnArchiveOpen(uint32_t open);
void DnArchiveClose();  // the last close turns auto-commit on and closes it
void DnArchiveSetAutoCommit(uint32_t on);
ExeArchiveFile* DnArchiveGet();
// Copies the installation discs' content into the local archive. 0 when
// the user cancelled.
uint32_t DnArchiveImportDiscs();

// ---- Bloating: shipped content into its working form ----

enum : uint32_t {
    kDnBloatNone = 0,
    kDnBloatTexture = 1,    // "ATEX"
    kDnBloatServerMap = 2,  // chunked kind 1: never shipped to clients; stored as it is
    kDnBloatMap = 3,        // chunked kind 3
    kDnBloatModel = 4,      // chunked kind 2
    kDnBloatModel5 = 5,     // chunked kind 5
    kDnBloatTerrain = 6,    // "ATTX"
    kDnBloatKind8 = 7,      // chunked kind 8
    kDnBloatKindCount = 8,
};
uint32_t DnBloatGetKind(uint32_t size, const void* data);
// 3 (main event context only, may be deferred) for maps, else 0.
uint32_t DnBloatGetStoreKind(uint32_t size, const void* data);
// Returns the continuation, non-null while the work goes on (call again
// with the same slot). failed is set when the bloat failed; form receives
// the working form when the kind has one (else it stays empty and the
// shipped bytes are what is stored).
void* DnBloatFile(uint32_t fileId, uint32_t size, const void* data, uint32_t* failed, Array<uint8_t>* form,
                  void** slot);

// ---- Start-up windows ----

// The modal start-up error window with the text (wrapped) and "OK".
void DnErrorShow(const char* text);

// The dialog for a copy that runs from another folder than the installed
// one: 0 run (or patch, with flagB), 1 reinstall, 2 uninstall, 3 closed.
// flagA leaves out the first choice.
uint32_t DnInstallDialog(const char* folder, uint32_t flagA, uint32_t flagB);

// ---- The download system ----

void DnInit(uint32_t enable);  // start-up enables it; disabling frees the tracking lists
uint32_t DnIsEnabled();
// Start-up thread: finishes a pending self-update, makes sure this is the
// only running copy and opens the archive. 0: do not start.
uint32_t DnStart();
// The main context's start: the file client and the splash run (the
// executable's update, disc import, the start-up list). 0: do not go on.
uint32_t DnRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument,
               uint32_t hostFlags);
void DnCloseSplash();
void DnShutdown();  // outside any event context
// 0 and 3: store priority 1 and up at once; 1 and 2: priority 2, deferred;
// 4: as 1 and 2 with the larger transfer window.
void DnSetMode(uint32_t mode);

// Request flags.
enum : uint32_t {
    kDnTrackA = 1,         // tracked in list A
    kDnSendNow = 2,        // send what is collected now
    kDnNoExpand = 4,       // no dependency expansion
    kDnLowPriority = 8,    // tracked requests only
    kDnUrgent = 0x10,
    kDnWholeList = 0x20,   // every file of the dependency list
    kDnTrackB = 0x10000,   // tracked in list B
};
uint32_t DnRequest(uint32_t count, const uint32_t* ids, uint32_t flags);  // the batch, or ~0 while suspended
void DnRequestFileList(uint32_t count, const uint32_t* ids, uint32_t flags);
void DnSetSuspended(uint32_t suspended);  // a cinematic: tracked requests wait for its end
uint32_t DnIsSuspended();
uint32_t DnLowPriorityForbidden();
void DnCancelTracked(uint32_t list);  // 0 list A, 1 list B
void DnCancelAll();
void DnRequestStartLists(uint32_t which);
// list 1: once every requested file is done; list 2: once the file client
// is idle too. Called at once when nothing was requested since.
void DnAddCallback(void (*function)(), uint32_t list);
void DnRemoveCallback(void (*function)());
uint32_t DnWasRequested();
uint32_t DnPump();
uint32_t DnPumpNoSend();  // for the loading screen
void DnTrackBegin(uint32_t freeze, uint32_t forbidLowPriority);
void DnTrackEnd();
// Every frame: no allocation unless something was collected to send. Any
// out pointer may be null.
void DnPoll(uint32_t* key, uint32_t* percent, uint32_t* units, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
            int32_t* remaining);
uint32_t DnPollBytes(uint32_t* bytes);  // files done, 0 once complete
