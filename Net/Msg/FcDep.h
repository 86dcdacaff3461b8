#pragma once
#include "Array.h"
#include <cstdint>

// The dependency list of the content files: for every base id the file id
// of its current version and the base ids it depends on. The list itself is
// a content file (base id 4097): u32 0, then records {file id, base id,
// dependency base ids..., 0}, little-endian, to the end of the file.
// One table for the process, under its own lock; any thread may call.

struct FcPair {
    uint32_t fileId;
    uint32_t baseId;
};
static_assert(sizeof(FcPair) == 8);

enum FcDepError : uint32_t {
    kFcDepOk = 0,
    kFcDepShort = 1,         // null, under 4 bytes, or a record's two leading words run past the end
    kFcDepBadHeader = 2,     // the first word is not 0
    kFcDepNoFileId = 3,
    kFcDepNoBaseId = 4,
    kFcDepNoTerminator = 5,  // the last record ends before its 0
    kFcDepDuplicate = 6,     // a base id listed twice
    kFcDepMissing = 7,       // a dependency the list does not name
    kFcDepCycle = 8,         // a base id that depends on itself through others
};

// Replaces the table with the list's records. The list comes from a server,
// so everything that would later stop an expansion is refused here; after a
// refusal the table is empty (never half of a list) and the caller fetches
// the list again.
uint32_t FcDepParse(const void* buffer, uint32_t size);
void FcDepClear();
uint32_t FcDepCount();

// Reused by one caller across its expansions; made on first use, freed by
// FcDepFreeContext.
struct FcDepContext;
void FcDepFreeContext(FcDepContext* context);

// Replaces pairs (base ids; file ids ignored) by (file id, base id) of every
// file they need, each base id once and every file after all of its
// dependencies. Base ids the table does not know are dropped.
// noDependencies: only the known requested base ids, in request order.
void FcDepExpand(Array<FcPair>* pairs, FcDepContext** context, bool noDependencies);
// Appends every entry in list order.
void FcDepListAll(Array<FcPair>* pairs);
// The file id of a base id's current version, 0 when the list lacks it.
uint32_t FcDepFileIdOf(uint32_t baseId);

// Parses a list without touching the table into pairs sorted by base id,
// ended by the pair (0xFFFFFFFF, 0xFFFFFFFF). Same codes as FcDepParse;
// on a refusal pairs holds only the terminator.
uint32_t FcDepParseSorted(const void* buffer, uint32_t size, Array<FcPair>* pairs);
