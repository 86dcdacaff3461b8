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
