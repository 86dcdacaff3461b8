/*
 * Plants the move marker and eight flags as ghost effects through the function table that the
 * ghost module fills, and keeps each live ghost's handle. Placing first ends whatever ghost the
 * slot held, then creates a new one only while the views are shown and both create and end are
 * set. The end callback nulls the slot when a timed ghost runs out. Shutdown only forgets the
 * handles, because the ghost module frees them.
 */
#include "AvMarker.h"
#include "AvManager.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <iterator>

namespace {

AvMarkerGhostOps s_ops;
HHandle s_moveMarker = nullptr;
HHandle s_flags[kAvFlagCount] = {};

// Maps a flag index to its model file. Several indices share a file, which AvFlagReadAhead asks
// for only once.
constexpr uint32_t kFlagFiles[kAvFlagCount] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};
static_assert(std::size(kFlagFiles) == kAvFlagCount);

// Both create and end are required, so any ghost that is planted can later be ended.
bool CanPlant() { return AvViewsShown() && s_ops.create && s_ops.end; }

void MoveMarkerEnded(HHandle ghost) {
    ASSERT(ghost == s_moveMarker);
    s_moveMarker = nullptr;
}

// The callback receives only the ghost, so its slot is found by matching the handle.
void FlagEnded(HHandle ghost) {
    for (HHandle& slot : s_flags) {
        if (slot == ghost) {
            slot = nullptr;
            return;
        }
    }
    ASSERT(!"a flag's ghost ended that is in no slot");
}

}  // namespace

AvMarkerGhostOps& AvMarkerGetGhostOps() { return s_ops; }

bool AvPlaceMoveMarker(const AgPos& at) {
    AvMoveMarkerClear();
    if (!CanPlant())
        return false;
    s_moveMarker = s_ops.create(kAvMoveMarkerFile, at, 0);
    if (!s_moveMarker)
        return false;
    if (s_ops.setEndCallback)
        s_ops.setEndCallback(s_moveMarker, MoveMarkerEnded);
    return true;
}

HHandle AvGetMoveMarker() { return s_moveMarker; }

void AvMoveMarkerForget() { s_moveMarker = nullptr; }

void AvMoveMarkerClear() {
    // The slot is nulled before ending, so it is empty even when end is not set.
    HHandle marker = s_moveMarker;
    s_moveMarker = nullptr;
    if (marker && s_ops.end)
        s_ops.end(marker);
}

bool AvFlagPlace(uint32_t index, const AgPos& at) {
    ASSERT(index < kAvFlagCount);
    AvFlagRemove(index);
    if (!CanPlant())
        return false;
    // A flag's model file that has not been read ahead yet gives no ghost:
    // the flag is not planted this time (the read-ahead is under way).
    HHandle ghost = s_ops.create(kFlagFiles[index], at, INFINITY);
    if (!ghost) {
        LogPrintfA(2, "AvFlagPlace(): flag %u not planted: its model file %u is not read ahead yet", index, kFlagFiles[index]);
        return false;
    }
    s_flags[index] = ghost;
    if (s_ops.setEndCallback)
        s_ops.setEndCallback(ghost, FlagEnded);
    return true;
}

void AvFlagRemove(uint32_t index) {
    ASSERT(index < kAvFlagCount);
    HHandle ghost = s_flags[index];
    s_flags[index] = nullptr;
    if (ghost && s_ops.end)
        s_ops.end(ghost);
}

HHandle AvFlagGet(uint32_t index) {
    ASSERT(index < kAvFlagCount);
    return s_flags[index];
}

uint32_t AvFlagFile(uint32_t index) {
    ASSERT(index < kAvFlagCount);
    return kFlagFiles[index];
}

void AvFlagReadAhead() {
    if (!s_ops.readAhead)
        return;
    // A file is requested only if no earlier index uses it. With this table, indices 0 to 3 are
    // requested and 4 to 7 repeat index 1's file.
    for (uint32_t i = 0; i < kAvFlagCount; ++i) {
        bool asked = false;
        for (uint32_t k = 0; k < i; ++k)
            asked = asked || kFlagFiles[k] == kFlagFiles[i];
        if (!asked)
            s_ops.readAhead(kFlagFiles[i]);
    }
}

void AvFlagShutdown() {
    for (HHandle& slot : s_flags)
        slot = nullptr;
}
